/*
 * Checks the three string helpers against fixed inputs. Trimming is tested call by call, while
 * encoding and decoding run over tables whose rows pair an input with the exact bytes expected
 * back, SCOPED_TRACE identifying a failing row. For decoding, an expected nullopt means the input
 * must be refused, which differs from a result of "".
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "publish/ZNCommon/Extensions/NSString+QFExtend.h"

namespace tidora {
namespace {

TEST(NSStringQFExtendTest, TrimRemovesUnicodeSpaceAndLineBreaks) {
  EXPECT_EQ(trim(" \t\na b\r\n "), "a b");
  EXPECT_EQ(trim("\xc2\xa0x\xc2\xa0"), "x");  // no-break spaces
  EXPECT_EQ(trim(""), "");
}

TEST(NSStringQFExtendTest, EncodeUnicodeUnescapesThenEscapesItsOwnSet) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  // In "100%" the percent sign starts no valid escape, so the raw text is escaped: 1 becomes %31
  // because it is in the escaped set, both zeros stay, and the percent sign becomes %25.
  const Case cases[] = {
      {"abfgh", "abfgh"},
      {"CDEIOSUZ1", "%43%44%45%49%4F%53%55%5A%31"},
      {"ABF029", "ABF029"},
      {"#$'", "#$'"},
      {"![]()*+,-./:;=?@_~& ", "%21%5B%5D%28%29%2A%2B%2C%2D%2E%2F%3A%3B%3D%3F%40%5F%7E%26%20"},
      {"a%20b", "a%20b"},             // an existing escape is not escaped twice
      {"%E4%B8%AD", "%E4%B8%AD"},     // escaped UTF-8 comes back the same
      {"\xe4\xb8\xad", "%E4%B8%AD"},  // raw UTF-8 is escaped
      {"\xe2\x80\x99", "%E2%80%99"},  // U+2019
      {"100%", "%3100%25"},           // a broken escape is taken as it stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encodeUnicode(c.text), c.encoded);
  }
}

TEST(NSStringQFExtendTest, DecodeUnicodeReadsEscapes) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> decoded;
  };
  // The compiler halves the backslashes first, so the backslash-r-backslash-n row holds two before
  // each letter; decoding leaves one before each, and those four characters then become one line
  // feed.
  const Case cases[] = {
      {"plain", "hello", "hello"},
      {"empty", "", ""},
      {"lower-case u", "\\u4e2d\\u6587", "\xe4\xb8\xad\xe6\x96\x87"},
      {"upper-case U", "\\U4E2D", "\xe4\xb8\xad"},
      {"surrogate pair", "\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
      {"lone surrogate", "\\ud83dx", "\xef\xbf\xbdx"},
      {"quotes survive", "say \"hi\"", "say \"hi\""},
      {"escaped line break", "a\\nb", "a\nb"},
      {"literal backslash-r-backslash-n", "a\\\\r\\\\nb", "a\nb"},
      {"octal", "\\101", "A"},
      {"raw UTF-8 passes", "\xe4\xb8\xad\\u0041",
       "\xe4\xb8\xad"
       "A"},
      {"trailing backslash", "abc\\", std::nullopt},
      {"backslash before a quote", "a\\\"b", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeUnicode(c.text), c.decoded);
  }
}

}  // namespace
}  // namespace tidora
