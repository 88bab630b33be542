/*
 * Checks the text helpers of the statistics records and the small mappings that choose an
 * encryption type and option. Most tests are tables of input and expected text; the random string
 * has no fixed result, so its length, characters and variety are checked instead.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "publish/QVStat/NSString+QVStat.h"
#include "publish/QVStat/NSString+QVStatV5.h"
#include "publish/QVStat/QVStatEncryptType.h"

namespace tidora {
namespace {

// Escaping works on bytes, so the one character written as e4 b8 ad becomes three escapes.
TEST(QVStatUrlEncode, EscapesDelimitersAndKeepsLettersAndDigits) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"abcXYZ019", "abcXYZ019"},
      {"a b", "a%20b"},
      {"k=v&x/y", "k%3Dv%26x%2Fy"},
      {"-._~", "-._~"},
      {",!$'()*+;@?:#", "%2C%21%24%27%28%29%2A%2B%3B%40%3F%3A%23"},
      {"\n\t\"<>%", "%0A%09%22%3C%3E%25"},
      {"\xe4\xb8\xad", "%E4%B8%AD"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(qvStat_urlEncode(c.text), c.expected) << c.text;
}

// Only the first '#' counts, and a text that starts with one has an empty name.
TEST(QVStatV5Strings, RealActionNameIsTheTextBeforeTheFirstHash) {
  const struct {
    std::string action;
    std::string expected;
  } cases[] = {
      {"iphone_tidora_func_using#with_args", "iphone_tidora_func_using"},
      {"plain", "plain"},
      {"a#b#c", "a"},
      {"#args", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(qvStat_realActionName(c.action), c.expected) << c.action;
}

TEST(QVStatV5Strings, RandomStringHasTheLengthAndOnlyLettersAndDigits) {
  EXPECT_EQ(qvStat_randomStringOfLength(0), "");
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string s = qvStat_randomStringOfLength(8);
    ASSERT_EQ(s.size(), 8u);
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (char c : s) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << s;
    seen.insert(s);
  }
  // 62^8 strings: repeats among twenty mean the generator is not random.
  EXPECT_EQ(seen.size(), 20u);
}

// Without padding the width varies: a newline gives the single digit "a", while a character beyond
// U+FFFF gives two units of four digits, d83d and de00.
TEST(QVStatV5Strings, ToHexWritesEachUtf16UnitUnpadded) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"aZ09", "615a3039"},
      {"\n", "a"},
      {"\xe4\xb8\xad", "4e2d"},
      {"\xf0\x9f\x98\x80", "d83dde00"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(qvStat_toHex(c.text), c.expected) << c.text;
  // Letters and digits lie between 0x30 and 0x7a, two hex digits each, so eight characters give
  // sixteen.
  EXPECT_EQ(qvStat_toHex(qvStat_randomStringOfLength(8)).size(), 16u);
}

TEST(QVStatEncryptType, MapsKeyTypesCharactersAndOptions) {
  EXPECT_EQ(QVStatEncryptTypeForKeyType("100001"), 1);
  EXPECT_EQ(QVStatEncryptTypeForKeyType("100002"), 2);
  // "1000010" begins with a known key type and must still give 0: the whole text has to match.
  for (const char* other : {"", "100003", "1000010", "1"}) {
    EXPECT_EQ(QVStatEncryptTypeForKeyType(other), 0) << other;
  }
  // The argument is the character '1', not the number 1; characters other than '1' and '2' tried
  // here give 0.
  EXPECT_EQ(QVStatEncryptTypeForChar('1'), 1);
  EXPECT_EQ(QVStatEncryptTypeForChar('2'), 2);
  EXPECT_EQ(QVStatEncryptTypeForChar('0'), 0);
  EXPECT_EQ(QVStatEncryptTypeForChar('3'), 0);
  EXPECT_EQ(QVStatEncryptOptionForType(1), 2);
  EXPECT_EQ(QVStatEncryptOptionForType(2), 0);
  EXPECT_EQ(QVStatEncryptOptionForType(0), 0);
}

}  // namespace
}  // namespace tidora
