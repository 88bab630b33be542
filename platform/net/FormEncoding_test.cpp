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

}  // namespace
}  // namespace platform
