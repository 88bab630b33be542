/*
 * Checks the raw buffer routines first and then the data and string functions, mostly with tables
 * of input and expected output. The raw and the unpadded forms fill a short last group with zero
 * bits, while the padded form marks it with "=", and much of the checking is about that
 * difference. Round trips over many lengths and byte values back up the tables.
 */
#include "publish/ZNCommon/Extensions/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/DataCodec.h"
#include "publish/ZNCommon/Extensions/NSData+Base64Support.h"
#include "publish/ZNCommon/Extensions/NSString+Base64.h"

namespace tidora {
namespace {

platform::Data bytesOf(std::string_view text) {
  return platform::Data(text.begin(), text.end());
}

TEST(Base64Lengths, RoundUpToWholeGroups) {
  struct Case {
    size_t n, encoded, decoded;
  };
  // The lengths on both sides of a multiple of three and of four show the rounding: 3 bytes still
  // need 4 characters and 4 need 8, while 4 characters need 3 bytes and 5 need 6.
  for (const Case& c : std::vector<Case>{
           {0, 0, 0}, {1, 4, 3}, {2, 4, 3}, {3, 4, 3}, {4, 8, 3}, {5, 8, 6}, {8, 12, 6}}) {
    EXPECT_EQ(Base64EncodedLength(c.n), c.encoded) << c.n;
    EXPECT_EQ(Base64DecodedLength(c.n), c.decoded) << c.n;
  }
}

TEST(Base64EncodeBytes, CompletesTheLastGroupWithZeroBitsAndNoPadding) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{{"", ""},
                                         {"M", "TQAA"},
                                         {"Ma", "TWEA"},
                                         {"Man", "TWFu"},
                                         {"Mann", "TWFubgAA"},
                                         {"\xff\xfe\xfd", "//79"}}) {
    const platform::Data in = bytesOf(c.in);
    // The buffer is exactly as long as needed and filled with "?", which is outside the alphabet,
    // so a position left unwritten shows in the comparison.
    std::string out(Base64EncodedLength(in.size()), '?');
    EXPECT_EQ(Base64EncodeBytes(in, out), c.out.size()) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(Base64EncodeBytes, RefusesAShortBufferWithoutWriting) {
  const platform::Data in = bytesOf("Mann");
  // Four bytes need 8 characters, so 7 is one too few. The first group would have fitted, yet
  // nothing may be written.
  std::string out(7, '?');
  EXPECT_EQ(Base64EncodeBytes(in, out), 0u);
  EXPECT_EQ(out, "???????");
}

TEST(Base64DecodeBytes, ReadsEveryCharacterAndCompletesShortGroups) {
  struct Case {
    std::string in;
    platform::Data out;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"TWFu", bytesOf("Man")},
      // Padding reads as zero bits: padded text decodes with trailing zero bytes.
      {"TWFubg==", {'M', 'a', 'n', 'n', 0, 0}},
      // A short last group is completed with "=" and still gives three bytes.
      {"TWFubg", {'M', 'a', 'n', 'n', 0, 0}},
      {"TQ", {'M', 0, 0}},
      // Characters outside the alphabet read as zero bits instead of failing.
      {"T*Fu", {0x4c, 0x01, 0x6e}},
  };
  for (const Case& c : cases) {
    // Filled with 0xaa so that the expected trailing zeros must really have been written and are
    // not left over from an empty buffer.
    platform::Data out(Base64DecodedLength(c.in.size()), 0xaa);
    // In "T*Fu" the values are 19, 0, 5 and 46. They give 19 * 4 = 0x4c, then 5 / 4 = 1, then the
    // low two bits of 5 above 46, which is 0x6e.
    EXPECT_EQ(Base64DecodeBytes(c.in, out), c.out.size()) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(Base64DecodeBytes, RefusesAShortBufferWithoutWriting) {
  // Six characters need two groups of three bytes, one more than the five given here.
  platform::Data out(5, 0xaa);
  EXPECT_EQ(Base64DecodeBytes(std::string_view("TWFubg"), out), 0u);
  EXPECT_EQ(out, platform::Data(5, 0xaa));
}

TEST(DataBase64, UnpaddedAndPaddedEncodersDifferOnlyInTheLastGroup) {
  struct Case {
    std::string in, unpadded, padded;
  };
  for (const Case& c : std::vector<Case>{{"M", "TQAA", "TQ=="},
                                         {"Ma", "TWEA", "TWE="},
                                         {"Man", "TWFu", "TWFu"},
                                         {"hello world", "aGVsbG8gd29ybGQA", "aGVsbG8gd29ybGQ="}}) {
    EXPECT_EQ(stringByBase64Encode(bytesOf(c.in)), c.unpadded) << c.in;
    EXPECT_EQ(encodeToBase64(bytesOf(c.in)), c.padded) << c.in;
  }
  // Empty data separates the two encoders as well: one answers an empty text, the other no value.
  EXPECT_EQ(stringByBase64Encode(platform::Data{}), "");
  EXPECT_EQ(encodeToBase64(platform::Data{}), std::nullopt);
}

TEST(DataBase64, DecodeFromBase64Table) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const std::vector<Case> cases = {
      {"TWFu", "Man"},
      {"TWFubg==", "Mann"},
      {"TWFubg", "Mann"},
      {"TWFubmE=", "Manna"},
      {"TWFubmE", "Manna"},
      {"", ""},
      // White space anywhere is skipped, as in wrapped text.
      {"TW\nFu\r\n", "Man"},
      {" T\tW\fF u", "Man"},
      // A lone last character makes no complete byte.
      {"TWFuT", "Man"},
      {"TWFuT==", "Man"},
      // One character followed by a single "=" cannot end a group.
      {"TWFuT=", std::nullopt},
      {"TWFuT=x", std::nullopt},
      {"TWF*", std::nullopt},
      {"TWF-", std::nullopt},
      {std::string("TW\0u", 4), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto decoded = decodeFromBase64(c.in);
    // Stops the test on a mismatch, so the expected text is read below only when both sides have a
    // value.
    ASSERT_EQ(decoded.has_value(), c.out.has_value()) << c.in;
    if (decoded) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.out) << c.in;
    }
  }
}

TEST(DataBase64, RoundTripsEveryLengthOfEveryByte) {
  platform::Data data;
  for (int i = 0; i < 300; ++i) {
    // 7 has no factor in common with 256, so the first 256 steps produce every byte value once,
    // while the length grows from 1 to 300.
    data.push_back(static_cast<uint8_t>(i * 7 + 3));
    const auto padded = encodeToBase64(data);
    ASSERT_TRUE(padded);
    EXPECT_EQ(decodeFromBase64(*padded), data) << i;
    // The unpadded form must read back with the platform's strict decoder once padded.
    std::string unpadded = stringByBase64Encode(data);
    ASSERT_EQ(unpadded.size() % 4, 0u);
    const size_t tail = data.size() % 3;
    // Cuts off the characters that hold only filling: two for a tail of one byte, one for a tail
    // of two. Left in place, they would decode as extra zero bytes.
    if (tail != 0) unpadded.resize(unpadded.size() - (3 - tail));
    EXPECT_EQ(decodeFromBase64(unpadded), data) << i;
    // A second decoder reads the same text, so a mistake shared by this encoder and its own
    // decoder would still be noticed.
    EXPECT_EQ(platform::base64Decode(*padded), data) << i;
  }
}

TEST(StringBase64, EncodesTheUtf8BytesWithoutPadding) {
  EXPECT_EQ(stringByBase64Encode(std::string_view("Ma")), "TWEA");
  EXPECT_EQ(stringByBase64Encode(std::string_view("\xe4\xb8\xad")), "5Lit");  // 中
  EXPECT_EQ(stringByBase64Encode(std::string_view("")), "");
}

TEST(StringBase64, DecodeEndsAtTheFirstZeroByte) {
  struct Case {
    std::string in;
    StringEncoding encoding;
    std::optional<std::string> out;
  };
  // "TQBh" decodes to 4D 00 61, so only "M" comes before the zero byte. "5Lg=" gives E4 B8, two
  // bytes of a three-byte character. "6Q==" gives E9, which Latin-1 reads as one character and
  // UTF-8 writes as C3 A9.
  const std::vector<Case> cases = {
      {"TWFubg==", StringEncoding::UTF8, "Mann"},
      {"TWFubg", StringEncoding::UTF8, "Mann"},
      {"TWEA", StringEncoding::UTF8, "Ma"},
      {"5Lit", StringEncoding::UTF8, "\xe4\xb8\xad"},
      {"", StringEncoding::UTF8, ""},
      // Text after a decoded zero byte is cut off, as a C string would be.
      {"TQBh", StringEncoding::UTF8, "M"},
      {"5Lg=", StringEncoding::UTF8, std::nullopt},  // a cut UTF-8 sequence
      {"5Lit", StringEncoding::ASCII, std::nullopt},
      {"TWFu", StringEncoding::ASCII, "Man"},
      {"6Q==", StringEncoding::ISOLatin1, "\xc3\xa9"},  // é
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stringByBase64Decode(c.in, c.encoding), c.out) << c.in;
  }
  // Without an encoding argument the bytes are read as UTF-8.
  EXPECT_EQ(stringByBase64Decode("5Lit"), "\xe4\xb8\xad");
}

TEST(StringBase64, RoundTripsText) {
  for (std::string text :
       {"a", "ab", "abc", "client=1;ver=4.2.12151", "\xe6\x97\xa5\xe6\x9c\xac"}) {
    // The unpadded text of "a" decodes to the letter and two zero bytes, and the cut at the first
    // zero restores it. This works only for texts that hold no zero byte themselves.
    EXPECT_EQ(stringByBase64Decode(stringByBase64Encode(text)), text);
  }
}

}  // namespace
}  // namespace tidora
