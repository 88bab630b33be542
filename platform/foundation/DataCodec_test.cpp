/*
 * Checks hex and Base64 in both directions, on fixed texts and on round trips. Malformed texts sit
 * in lists whose entries must all decode to nullopt, apart from valid results such as empty data.
 * Wrapped output is checked for where its breaks fall as well as for reading back.
 */
#include "platform/foundation/DataCodec.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Decoders answer with bytes, so expected text is converted to Data before it is compared.
Data bytes(std::string_view text) {
  return Data(text.begin(), text.end());
}

TEST(HexTest, EncodesLowerCaseAndDecodesEitherCase) {
  // All 256 byte values, so every hex digit occurs in both the high and the low place.
  const Data all = [] {
    Data d;
    for (int i = 0; i < 256; ++i) d.push_back(static_cast<uint8_t>(i));
    return d;
  }();
  const std::string hex = hexEncode(all);
  EXPECT_EQ(hex.substr(0, 8), "00010203");
  EXPECT_EQ(hex.substr(hex.size() - 8), "fcfdfeff");
  EXPECT_EQ(hexDecode(hex), all);
  // Goes through the string_view form with bytes above 0x7F, which must not be widened as negative
  // chars.
  EXPECT_EQ(hexEncode(std::string_view("\x9a\xBC")), "9abc");
  EXPECT_EQ(hexDecode("DeadBEEF"), (Data{0xde, 0xad, 0xbe, 0xef}));
  // Empty text is valid: it gives empty data, not nullopt.
  EXPECT_EQ(hexDecode(""), Data{});
}

TEST(HexTest, RejectsOddLengthAndForeignCharacters) {
  // "a", "abc" and "00 11" have an odd length. The others are even, the last being two bytes, so
  // only the character check can refuse them.
  for (std::string_view bad : {"a", "abc", "0g", "0x00", "00 11", "-1", "\xC3\xA9"}) {
    EXPECT_EQ(hexDecode(bad), std::nullopt) << bad;
  }
}

TEST(Base64Test, KnownVectorsInBothAlphabets) {
  struct Case {
    std::string_view input;
    std::string_view standard;
    std::string_view webSafeUnpadded;
  };
  // The bytes FB FF BF split into 62, 63, 62, 63, the two values on which the alphabets differ.
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/", "-_-_"},
      {"\xFF\xFE", "//4=", "__4"},
  };
  const Base64Options webSafe{.alphabet = Base64Alphabet::WebSafe, .padding = false};
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.input), c.standard);
    EXPECT_EQ(base64Encode(c.input, webSafe), c.webSafeUnpadded);
    EXPECT_EQ(base64Decode(c.standard), bytes(c.input)) << c.standard;
    EXPECT_EQ(base64Decode(c.webSafeUnpadded, Base64Alphabet::WebSafe), bytes(c.input))
        << c.webSafeUnpadded;
  }
}

TEST(Base64Test, DecodeWithOrWithoutPadding) {
  EXPECT_EQ(base64Decode("Zg"), bytes("f"));
  EXPECT_EQ(base64Decode("Zm8"), bytes("fo"));
  EXPECT_EQ(base64Decode("Zm8="), bytes("fo"));
  // A line break between groups is skipped and does not count as a digit.
  EXPECT_EQ(base64Decode("Zm9v\r\nYmFy"), bytes("foobar"));
}

TEST(Base64Test, RejectsMalformedText) {
  struct Case {
    std::string_view text;
    Base64Alphabet alphabet;
  };
  const Case cases[] = {
      {"Z", Base64Alphabet::Standard},         // one character cannot hold a byte
      {"Zm9vY", Base64Alphabet::Standard},     // likewise after whole groups
      {"Zg=", Base64Alphabet::Standard},       // padding short of the group
      {"Zg===", Base64Alphabet::Standard},     // padding past the group
      {"Zm9v=", Base64Alphabet::Standard},     // padding after a whole group
      {"Zg==Zg==", Base64Alphabet::Standard},  // data after padding
      {"=", Base64Alphabet::Standard},
      {"Zm 9v", Base64Alphabet::Standard},  // spaces are not line breaks
      {"Zm9v!", Base64Alphabet::Standard},
      {"-_-_", Base64Alphabet::Standard},  // web-safe characters in the standard alphabet
      {"+/+/", Base64Alphabet::WebSafe},   // and the other way round
  };
  for (const auto& c : cases) EXPECT_EQ(base64Decode(c.text, c.alphabet), std::nullopt) << c.text;
}

TEST(Base64Test, LineWrappingBreaksEveryNCharactersAndReadsBack) {
  Data data;
  // The cast wraps at 256: i = 37 gives 259, stored as 3.
  for (int i = 0; i < 100; ++i) data.push_back(static_cast<uint8_t>(i * 7));
  const std::string wrapped = base64Encode(data, {.lineLength = 64});
  // 100 bytes are 33 whole groups and one byte, so 132 + 4 characters, on lines of 64, 64 and 8.
  ASSERT_EQ(wrapped.size(), 136u + 4);  // 136 characters, breaks after 64 and 128
  EXPECT_EQ(wrapped.find("\r\n"), 64u);
  // The search starts past the first break; the second follows at 64 + 2 + 64.
  EXPECT_EQ(wrapped.find("\r\n", 66), 130u);
  // The one byte left over fills two characters of its group, and padding fills the other two.
  EXPECT_EQ(wrapped.substr(wrapped.size() - 2), "==");
  EXPECT_EQ(base64Decode(wrapped), data);
  // Exactly one line long: no break at all.
  EXPECT_EQ(base64Encode(std::string_view("foobar"), {.lineLength = 8}), "Zm9vYmFy");
  EXPECT_EQ(base64Encode(std::string_view("foobar"), {.lineLength = 4}), "Zm9v\r\nYmFy");
}

}  // namespace
}  // namespace platform
