#include "platform/net/FormEncoding.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(FormEncodingTest, PercentEncodesEverythingButUnreservedBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~"},
      {"a b", "a%20b"},
      {"&=+?#/%", "%26%3D%2B%3F%23%2F%25"},
      {"h\xC3\xA9llo", "h%C3%A9llo"},      // UTF-8 bytes above 0x7F, not sign-extended
      {"\xE4\xB8\x96", "%E4%B8%96"},       // a CJK character
      {std::string("\0\n", 2), "%00%0A"},  // control bytes
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) {
    EXPECT_EQ(percentEncode(text), encoded) << text;
  }
}

TEST(FormEncodingTest, JoinsFieldsInOrder) {
  EXPECT_EQ(encodeForm({{"b", "2"}, {"a b", "x&y=z"}, {"empty", ""}}),
            "b=2&a%20b=x%26y%3Dz&empty=");
  EXPECT_EQ(encodeForm({}), "");
}

TEST(FormEncodingTest, DecodesAsAServerReadsAQuery) {
  const std::pair<std::string, std::string> cases[] = {
      {"k%2F1", "k/1"},
      {"a+b%20c", "a b c"},
      {"%2B%26%3D%25", "+&=%"},
      {"%e4%B8%96", "\xE4\xB8\x96"},
      {"%ff%00x", std::string("\xFF\0x", 3)},  // any byte, UTF-8 or not
      // A "%" that starts no escape stays.
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%4g", "%zz%4g"},
      {"%%41", "%A"},
      {"", ""},
  };
  for (const auto& [text, decoded] : cases) {
    EXPECT_EQ(formDecode(text), decoded) << text;
  }
  // What percentEncode writes reads back whole.
  const std::string all = [] {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
  }();
  EXPECT_EQ(formDecode(percentEncode(all)), all);
}

}  // namespace
}  // namespace platform
