/*
 * Checks the URL escapers and unescapers from tables: a row holds one input and what each function
 * of a pair should make of it. A last test chains the stricter escaper with the plain unescaper
 * and expects the input back. Expectations stream the input, so a failing row can be told by its
 * text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "publish/ZNShare/SDK/Natter/NSString+GTMNSStringURLArgumentsAdditions.h"

namespace tidora {
namespace {

TEST(URLArgumentsTest, Escaping) {
  struct Case {
    const char* text;
    const char* argument;  // gtm_stringByEscapingForURLArgument
    const char* only;      // gtm_stringByEscapingForURLArgumentOnly
  };
  const Case cases[] = {
      {"a b", "a%20b", "a%20b"},
      {"a&b", "a%26b", "a&b"},
      {"100%", "100%25", "100%"},
      {"a%20b", "a%2520b", "a%20b"},  // escapes already present stay with the second
      {"!*'();:@&=+$,/?", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F", "!*'();:@&=+$,/?"},
      {"#[]", "%23%5B%5D", "%23%5B%5D"},
      {"-_.~AZaz09", "-_.~AZaz09", "-_.~AZaz09"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"\xC3\xA9\xE4\xBD\xA0", "%C3%A9%E4%BD%A0", "%C3%A9%E4%BD%A0"},  // UTF-8 bytes
      {"\t\n", "%09%0A", "%09%0A"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gtm_stringByEscapingForURLArgument(c.text), c.argument) << c.text;
    EXPECT_EQ(gtm_stringByEscapingForURLArgumentOnly(c.text), c.only) << c.text;
  }
}

TEST(URLArgumentsTest, Unescaping) {
  // Stands for a decode that fails as a whole, which is not the same as the empty string an empty
  // input gives.
  const std::optional<std::string> nil;
  struct Case {
    const char* text;
    std::optional<std::string> argument;  // gtm_stringByUnescapingFromURLArgument
    std::optional<std::string> json;      // gtm_stringByEncodeByJsonAndUrlEncode
  };
  // Rows with a backslash tell the two apart: "\x4" is plain text to the first, while the second
  // turns it into "%4", which lacks a hex digit and fails.
  const Case cases[] = {
      {"a+b", "a b", "a b"},
      {"a%2Bb", "a+b", "a+b"},
      {"%E4%BD%A0", "\xE4\xBD\xA0", "\xE4\xBD\xA0"},
      {"\\x41", "\\x41", "A"},
      {"\\X41\\x42", "\\X41\\x42", "AB"},
      {"\\xe4\\xbd\\xa0", "\\xe4\\xbd\\xa0", "\xE4\xBD\xA0"},
      {"\\x2B+", "\\x2B ", "+ "},  // a '+' from an escape is no space
      {"a\\b", "a\\b", "a\\b"},
      {"\\", "\\", "\\"},
      {"%zz", nil, nil},
      {"%4", nil, nil},
      {"%FF", nil, nil},  // not UTF-8
      {"\\x4", "\\x4", nil},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gtm_stringByUnescapingFromURLArgument(c.text), c.argument) << c.text;
    EXPECT_EQ(gtm_stringByEncodeByJsonAndUrlEncode(c.text), c.json) << c.text;
  }
}

TEST(URLArgumentsTest, AnEscapedArgumentReadsBack) {
  // Works because the escaper writes '+' as "%2B" and a space as "%20", so the unescaper finds no
  // bare '+' to turn into a space.
  for (const char* text : {"a b&c=d+e%f", "\xE4\xBD\xA0 / ?#[]", "!*'();:@$,"}) {
    EXPECT_EQ(gtm_stringByUnescapingFromURLArgument(gtm_stringByEscapingForURLArgument(text)),
              text);
  }
}

}  // namespace
}  // namespace tidora
