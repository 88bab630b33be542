/*
 * Pins the exact text of descriptions with tables of values and expected strings. One table covers
 * top-level scalars, one the bracket and indent layout of collections, and one the quoting rule.
 * The quoting table runs each text through the quoting function alone, then as an array element
 * and as a dictionary key, so the three paths must agree.
 */
#include "platform/foundation/ValueDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// The name only labels a failure through SCOPED_TRACE; the value is the input and the text the
// full expected output.
struct DescriptionCase {
  const char* name;
  Value value;
  std::string text;
};

TEST(ValueDescriptionTest, ScalarsPrintUnquotedAtTheTop) {
  // 9007199254740993 is 2^53 + 1, which a detour through double would print as ...992. The date at
  // 1700000000.5 shows that the half second is left out of the text.
  const DescriptionCase cases[] = {
      {"null", Value(), "<null>"},
      {"yes", Value(true), "1"},
      {"no", Value(false), "0"},
      {"integer", Value(-12), "-12"},
      {"large integer", Value(int64_t{9007199254740993}), "9007199254740993"},
      {"real", Value(3.7), "3.7"},
      {"whole real", Value(100.0), "100"},
      {"tiny real", Value(0.1), "0.1"},
      {"string with spaces", Value("hello world"), "hello world"},
      {"empty string", Value(""), ""},
      {"empty data", Value(Data{}), "<>"},
      {"data", Value(Data{0x0a, 0x1b, 0x2c, 0x3d, 0x4e}), "<0a1b2c3d 4e>"},
      {"eight bytes", Value(Data{1, 2, 3, 4, 5, 6, 7, 8}), "<01020304 05060708>"},
      {"epoch", Value(Date{0}), "1970-01-01 00:00:00 +0000"},
      {"date", Value(Date{1700000000.5}), "2023-11-14 22:13:20 +0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(description(c.value), c.text);
  }
}

TEST(ValueDescriptionTest, CollectionsUseTheOldStyleLayout) {
  // In the nested array the inner "(" has eight spaces in front: four from the outer loop's
  // element indent and four from the inner collection's own. Its ")" gets only the latter four.
  const DescriptionCase cases[] = {
      {"empty array", Value::Array{}, "(\n)"},
      {"empty dictionary", Value::Dictionary{}, "{\n}"},
      {"array", Value::Array{"a", "b"}, "(\n    a,\n    b\n)"},
      {"dictionary in key order", Value::Dictionary{{"b", 2}, {"a", "x"}},
       "{\n    a = x;\n    b = 2;\n}"},
      {"nested array", Value::Array{Value::Array{1, 2}, 3},
       "(\n        (\n        1,\n        2\n    ),\n    3\n)"},
      {"dictionary in dictionary", Value::Dictionary{{"k", Value::Dictionary{{"n", 1}}}},
       "{\n    k =     {\n        n = 1;\n    };\n}"},
      {"empty array in dictionary", Value::Dictionary{{"list", Value::Array{}}},
       "{\n    list =     (\n    );\n}"},
      {"scalars inside", Value::Array{Value(), true, 1.5, Data{0xff}, Date{0}},
       "(\n    \"<null>\",\n    1,\n    \"1.5\",\n    <ff>,\n    \"1970-01-01 00:00:00 +0000\"\n)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(description(c.value), c.text);
  }
}

TEST(ValueDescriptionTest, StringsInCollectionsAreQuotedOnlyWhenTheyNeedIt) {
  // The control character case passes an explicit length of 2, the letter and the byte 0x01.
  const DescriptionCase cases[] = {
      {"letters and digits", "abc123", "abc123"},
      {"empty", "", "\"\""},
      {"space", "a b", "\"a b\""},
      {"underscore key style", "user_id", "\"user_id\""},
      {"negative number text", "-1", "\"-1\""},
      {"quote and backslash", "say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"line break and tab", "a\nb\tc", "\"a\\nb\\tc\""},
      {"control character", std::string("a\x01", 2), "\"a\\U0001\""},
      {"non-ASCII", "\xe4\xb8\xad", "\"\\U4e2d\""},
      {"non-BMP as two units", "\xf0\x9f\x98\x80", "\"\\Ud83d\\Ude00\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case value must be a string, since the pointer is dereferenced without a check.
    const std::string& text = *c.value.stringPtr();
    EXPECT_EQ(quotedIfNeeded(text), c.text);
    EXPECT_EQ(description(Value::Array{c.value}), "(\n    " + c.text + "\n)");
    // The 1 stays bare as a lone digit, so any quotes in the result come from the key.
    EXPECT_EQ(description(Value::Dictionary{{text, 1}}), "{\n    " + c.text + " = 1;\n}");
  }
}

}  // namespace
}  // namespace platform
