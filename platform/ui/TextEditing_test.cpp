/*
 * Checks range replacement, cluster cutting and backspace ranges against literal UTF-8 strings.
 * Two of the tests loop over tables in which nullopt stands for a refused request, and
 * SCOPED_TRACE adds the case's name to a failure. The shared strings are chosen so that bytes,
 * code points, UTF-16 units and characters give different counts.
 */
#include "platform/ui/TextEditing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

// "a😀b": the emoji is one character of two UTF-16 units, at [1, 3).
constexpr char kEmojiText[] =
    "a\xF0\x9F\x98\x80"
    "b";
// A thumbs-up with a skin tone: two code points, four UTF-16 units, one character.
constexpr char kThumbsUpTone[] = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
// "e" followed by a combining acute accent: two code points, one character.
constexpr char kCombinedE[] = "e\xCC\x81";

struct ReplaceCase {
  const char* name;
  std::string text;
  TextRange range;
  std::string replacement;
  std::optional<std::string> expected;
};

TEST(TextEditingTest, ReplacesUtf16RangesAndRefusesRangesThatSplitACharacterOrOverrun) {
  // Ranges count units while std::string::insert counts bytes: the spot after the emoji is unit 3
  // but byte 5. Each of the two CJK characters is three bytes and one unit, so {1, 1} replaces the
  // whole second one.
  const std::vector<ReplaceCase> cases = {
      {"insert at the start", "abc", {0, 0}, "x", "xabc"},
      {"insert at the end", "abc", {3, 0}, "x", "abcx"},
      {"replace the middle", "abc", {1, 1}, "XY", "aXYc"},
      {"delete everything", "abc", {0, 3}, "", ""},
      {"replace the whole emoji", kEmojiText, {1, 2}, "-", "a-b"},
      {"insert after the emoji", kEmojiText, {3, 0}, "!", std::string(kEmojiText).insert(5, "!")},
      {"CJK counts one unit", "\xE4\xB8\xAD\xE6\x96\x87", {1, 1}, "x", "\xE4\xB8\xADx"},
      {"start inside the surrogate pair", kEmojiText, {2, 1}, "", std::nullopt},
      {"end inside the surrogate pair", kEmojiText, {1, 1}, "", std::nullopt},
      {"location past the end", "abc", {4, 0}, "x", std::nullopt},
      {"length past the end", "abc", {2, 2}, "x", std::nullopt},
      {"length so large it wraps", "abc", {1, static_cast<size_t>(-1)}, "x", std::nullopt},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replaceUtf16Range(c.text, c.range, c.replacement), c.expected);
  }
}

TEST(TextEditingTest, CutsTextIntoUserPerceivedCharacters) {
  // Eight UTF-16 units in four characters: 1 for the letter, 4 for the toned thumbs-up, 2 for the
  // accented e and 1 for the CJK character.
  const std::string text = std::string("a") + kThumbsUpTone + kCombinedE + "\xE4\xB8\xAD";
  EXPECT_EQ(graphemeClusters(text),
            (std::vector<std::string>{"a", kThumbsUpTone, kCombinedE, "\xE4\xB8\xAD"}));
  // Empty text gives no clusters at all, not one empty cluster.
  EXPECT_TRUE(graphemeClusters("").empty());
  // A bad byte becomes a character of its own instead of swallowing its neighbours.
  EXPECT_EQ(graphemeClusters("a\xFF"
                             "b"),
            (std::vector<std::string>{"a", "\xEF\xBF\xBD", "b"}));
}

struct BackspaceCase {
  const char* name;
  std::string text;
  // The cursor position as a UTF-16 index, not a byte offset.
  size_t end;
  std::optional<TextRange> expected;
};

TEST(TextEditingTest, TheCharacterBeforeTheCursorIsWhatBackspaceRemoves) {
  // The cluster boundaries are 0, 1 and 5. A cursor at 5 therefore removes {1, 4}, while 3 matches
  // no boundary and gives nullopt.
  const std::string toned = std::string("a") + kThumbsUpTone;  // units: a=1, thumbs-up+tone=4
  const std::vector<BackspaceCase> cases = {
      {"plain letter", "abc", 2, TextRange{1, 1}},
      {"emoji with a skin tone goes whole", toned, 5, TextRange{1, 4}},
      {"combining accent goes with its letter", kCombinedE, 2, TextRange{0, 2}},
      {"nothing before the start", "abc", 0, std::nullopt},
      {"past the end", "abc", 4, std::nullopt},
      {"inside a character", toned, 3, std::nullopt},
  };
  for (const BackspaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares whole optionals, so a case fails both when a range is missing and when one turns up
    // unexpectedly.
    EXPECT_EQ(graphemeRangeBefore(c.text, c.end), c.expected);
  }
}

}  // namespace
}  // namespace platform::ui
