/*
 * Pins down the behaviour callers rely on in the regex wrapper, mostly through tables of text,
 * pattern and expected result run through the one-shot functions. The tables separate an invalid
 * pattern, which must fill the error string, from a valid one that finds nothing, which must leave
 * it empty. Non-ASCII cases check that characters, bytes and UTF-16 units are not confused. Option
 * flags and sharing between threads are tested on compiled Regex objects.
 */
#include "platform/foundation/Regex.h"

#include <gtest/gtest.h>

#include <thread>

namespace platform {
namespace {

TEST(RegexTest, InvalidPatternsAreErrorValues) {
  // Among these, "a{2,1}" has its maximum below its minimum, the named-group pattern defines one
  // name twice, and the empty pattern is refused by ICU instead of matching empty text.
  for (std::string_view bad :
       {"(", "a)", "[a-", "*a", "a{2,1}", "\\", "(?<name>a)(?<name>b)", ""}) {
    std::string error;
    EXPECT_FALSE(Regex::create(bad, {}, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;

    // Cleared before each call so that every function has to write its own message.
    error.clear();
    EXPECT_FALSE(regexMatches("a", bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    error.clear();
    EXPECT_FALSE(regexFirstMatch("a", bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    error.clear();
    EXPECT_FALSE(regexSplit("a", bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    error.clear();
    EXPECT_FALSE(regexReplace("a", bad, "b", &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(RegexTest, MatchesMeansTheWholeText) {
  struct Case {
    std::string_view text;
    std::string_view pattern;
    bool matches;
  };
  // The digit pattern needs 1, one digit from 3 to 9 and nine more, 11 characters in all, so a
  // single extra character at either end must fail. "a*" accepts the empty text because zero
  // repeats are allowed.
  const Case cases[] = {
      {"13812345678", "1[3-9]\\d{9}", true},
      {"x13812345678", "1[3-9]\\d{9}", false},  // a match inside is not enough
      {"13812345678x", "1[3-9]\\d{9}", false},
      {"user@example.com", "[\\w.+-]+@[\\w-]+\\.[\\w.]+", true},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\\p{Han}{2}", true},  // counts characters, not bytes
      {"\xF0\x9F\x98\x80", ".", true},                    // an emoji is one character
      {"ABC", "(?i)abc", true},
      {"", "a*", true},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(regexMatches(c.text, c.pattern, &error), c.matches) << c.text << " ~ " << c.pattern;
    // Checked for the false cases too: a valid pattern that does not match is not an error.
    EXPECT_TRUE(error.empty());
  }
}

TEST(RegexTest, FirstMatchReportsGroupsAndUtf16Range) {
  const auto match =
      regexFirstMatch("\xF0\x9F\x98\x80 v2.10-beta", "v(\\d+)\\.(\\d+)(-rc)?(-\\w*)");
  ASSERT_TRUE(match);
  // The whole match plus four captures. The optional "-rc" group keeps its slot even though it is
  // absent, so "-beta" stays at index 4.
  ASSERT_EQ(match->groups.size(), 5u);
  EXPECT_EQ(match->groups[0], "v2.10-beta");
  EXPECT_EQ(match->groups[1], "2");
  EXPECT_EQ(match->groups[2], "10");
  EXPECT_EQ(match->groups[3], std::nullopt);  // did not take part
  EXPECT_EQ(match->groups[4], "-beta");
  EXPECT_EQ(match->location, 3u);  // the emoji is two units, then a space
  EXPECT_EQ(match->length, 10u);

  std::string error;
  EXPECT_FALSE(regexFirstMatch("abc", "\\d", &error));
  EXPECT_TRUE(error.empty());  // no match is not an error

  const auto empty = regexFirstMatch("ab", "a(x?)b");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->groups[1], "");  // took part, captured nothing
}

TEST(RegexTest, AllMatchesAndOptions) {
  const auto regex =
      Regex::create("^item(\\d)$", RegexOptions{.caseInsensitive = true, .multiline = true});
  ASSERT_TRUE(regex);
  const auto all = regex->allMatches("item1\nITEM2\nxitem3\nitem4");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].groups[1], "1");
  EXPECT_EQ(all[1].groups[1], "2");
  EXPECT_EQ(all[2].groups[1], "4");

  EXPECT_FALSE(Regex::create("a.b")->matches("a\nb"));
  EXPECT_TRUE(Regex::create("a.b", {.dotMatchesLineBreaks = true})->matches("a\nb"));
}

TEST(RegexTest, Split) {
  struct Case {
    std::string_view text;
    std::string_view pattern;
    std::vector<std::string> pieces;
  };
  // A separator at either end gives an empty piece there, and empty text still gives one empty
  // piece. In the last case the separator is a three-byte character, so cutting at UTF-16
  // positions must still yield whole UTF-8 characters.
  const Case cases[] = {
      {"a, b,c", ",\\s*", {"a", "b", "c"}},
      {"a,,b,", ",", {"a", "", "b", ""}},
      {",a", ",", {"", "a"}},
      {"abc", ",", {"abc"}},
      {"", ",", {""}},
      {"abc", "x*", {"abc"}},  // empty matches do not split
      {"\xE4\xB8\xAD\xE3\x80\x81\xE6\x96\x87", "\xE3\x80\x81", {"\xE4\xB8\xAD", "\xE6\x96\x87"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(regexSplit(c.text, c.pattern), c.pieces) << c.text << " / " << c.pattern;
  }
}

TEST(RegexTest, ReplaceWithGroups) {
  struct Case {
    std::string_view text;
    std::string_view pattern;
    std::string_view replacement;
    std::optional<std::string> expected;
  };
  // In the third case the template is \$$1: an escaped dollar sign followed by group 1, which
  // gives "$5". The last two templates refer to a group by number and by name that the pattern
  // does not define.
  const Case cases[] = {
      {"2024-03-05", "(\\d+)-(\\d+)-(\\d+)", "$3/$2/$1", "05/03/2024"},
      {"a1b22c", "\\d+", "#", "a#b#c"},
      {"price 5", "(\\d)", "\\$$1", "price $5"},
      {"none", "\\d", "x", "none"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "(\\p{Han})", "[$1]", "[\xE4\xB8\xAD][\xE6\x96\x87]"},
      {"abc", "b", "$2", std::nullopt},  // no group 2
      {"abc", "(b)", "${name}", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(regexReplace(c.text, c.pattern, c.replacement, &error), c.expected)
        << c.text << " / " << c.pattern << " -> " << c.replacement;
    // The error must be set exactly when no result is expected; a text without matches comes back
    // unchanged and without error.
    EXPECT_EQ(error.empty(), c.expected.has_value());
  }
  // Long results grow the output buffer.
  const std::string many(1000, 'a');
  // The first buffer holds 1000 + 2 + 16 = 1018 units but 2000 are needed, so this takes the
  // second attempt in replace.
  EXPECT_EQ(regexReplace(many, "a", "bb")->size(), 2000u);
}

TEST(RegexTest, OneCompiledPatternServesManyThreads) {
  const auto regex = Regex::create("(\\d+)");
  ASSERT_TRUE(regex);
  std::vector<std::thread> threads;
  // Atomic because several threads may increment it.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads run; the regex is shared by
    // reference, which is the point of the test.
    threads.emplace_back([&, t] {
      // Each thread searches for its own number, 0, 1000, 2000 or 3000, so match state leaking
      // between threads would give a wrong group.
      const std::string text = "n" + std::to_string(t * 1000);
      for (int i = 0; i < 200; ++i) {
        const auto match = regex->firstMatch(text);
        if (!match || match->groups[1] != std::to_string(t * 1000)) ++wrong;
      }
    });
  }
  // All threads must finish before the count is read and before the locals they refer to are
  // destroyed.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace platform
