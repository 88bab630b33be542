/*
 * Checks parseJson and toJson against tables of literal texts and values, then against each other
 * in a round trip. Many cases pin an edge: the ends of int64, nesting at and just past
 * kMaxJsonDepth, malformed text, and values JSON has no form for. Types are compared beside values
 * where an integer and a real would count as equal.
 */
#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <limits>

namespace platform {
namespace {

TEST(JsonTest, ParsesEveryKind) {
  struct Case {
    std::string_view text;
    Value expected;
    Value::Type type;
  };
  // The large numbers straddle the int64 range: both its ends stay integers, while INT64_MAX + 1
  // and UINT64_MAX become reals. "1.0" and "1e3" are whole yet real, since a fraction or an
  // exponent makes the parser report a float.
  const Case cases[] = {
      {"null", Value(), Value::Type::Null},
      {"true", Value(true), Value::Type::Bool},
      {"false", Value(false), Value::Type::Bool},
      {"0", Value(0), Value::Type::Integer},
      {"-42", Value(-42), Value::Type::Integer},
      {"9223372036854775807", Value(INT64_MAX), Value::Type::Integer},
      {"-9223372036854775808", Value(INT64_MIN), Value::Type::Integer},
      {"9223372036854775808", Value(9223372036854775808.0), Value::Type::Real},
      {"18446744073709551615", Value(18446744073709551615.0), Value::Type::Real},
      {"1.0", Value(1.0), Value::Type::Real},
      {"2.5e-3", Value(0.0025), Value::Type::Real},
      {"1e3", Value(1000.0), Value::Type::Real},
      {R"("a\"b\\c\n\u00e9\ud83d\ude00")", Value("a\"b\\c\n\xC3\xA9\xF0\x9F\x98\x80"),
       Value::Type::String},
      {"[]", Value(Value::Array{}), Value::Type::Array},
      {"{}", Value(Value::Dictionary{}), Value::Type::Dictionary},
      {R"( {"b": [1, 2.5, "x", null, {"c": false}], "a": {}} )",
       Value(Value::Dictionary{
           {"a", Value::Dictionary{}},
           {"b", Value::Array{1, 2.5, "x", Value(), Value::Dictionary{{"c", false}}}}}),
       Value::Type::Dictionary},
      {R"({"k": 1, "k": 2})", Value(Value::Dictionary{{"k", 2}}), Value::Type::Dictionary},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto value = parseJson(c.text, &error);
    // Has to end the test on failure, because the next lines dereference value.
    ASSERT_TRUE(value) << c.text << ": " << error;
    EXPECT_EQ(*value, c.expected) << c.text;
    EXPECT_EQ(value->type(), c.type) << c.text;  // == alone would let 1 pass for 1.0
  }
}

TEST(JsonTest, RejectsMalformedText) {
  // Looser readers accept some of these, such as comments, trailing commas, NaN or a leading plus,
  // so the list also pins that parsing stays strict.
  const std::string_view cases[] = {
      "",
      "   ",
      "{",
      "[1, 2",
      "[1,]",
      R"({"a" 1})",
      R"({"a": 1,})",
      R"({1: 2})",
      "tru",
      "nul",
      "01",
      "1.",
      ".5",
      "+1",
      "NaN",
      "Infinity",
      "1e400",  // beyond double
      R"("unterminated)",
      "\"tab\there\"",  // raw control character in a string
      R"("\x41")",      // not a JSON escape
      R"("\ud83d")",    // lone surrogate escape
      "\"\xFF\"",       // invalid UTF-8
      "[1] [2]",        // trailing data
      "{} x",
      "/* comment */ 1",
  };
  for (std::string_view text : cases) {
    std::string error;
    EXPECT_FALSE(parseJson(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(JsonTest, NestingIsLimitedWithoutExhaustingTheStack) {
  const auto nested = [](size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  // Exactly 512 levels pass and 513 fail, which pins the comparison in the builder's depth check.
  EXPECT_TRUE(parseJson(nested(kMaxJsonDepth, '[', ']')));
  std::string error;
  EXPECT_FALSE(parseJson(nested(kMaxJsonDepth + 1, '[', ']'), &error));
  EXPECT_NE(error.find("nesting"), std::string::npos) << error;
  // Far deeper text, and text that never closes, fail the same way.
  EXPECT_FALSE(parseJson(nested(200000, '[', ']')));
  // This text is also unterminated, but the depth limit is met first, at the 513th bracket.
  EXPECT_FALSE(parseJson(std::string(200000, '[')));
  std::string objects;
  // Objects go through the same check as arrays: 513 of them, properly closed around a 1, are
  // refused for their depth alone.
  for (size_t i = 0; i < kMaxJsonDepth + 1; ++i) objects += R"({"a":)";
  objects += "1" + std::string(kMaxJsonDepth + 1, '}');
  EXPECT_FALSE(parseJson(objects));
}

TEST(JsonTest, WritesDataAsBase64AndDatesAsSeconds) {
  const Value value = Value::Dictionary{
      {"data", Data{0xFB, 0xFF, 0x01}}, {"empty", Data{}},
      {"whole", Date{1700000000}},      {"fraction", Date{1700000000.5}},
      {"before1970", Date{-86400}},
  };
  // The bytes FB FF 01 split into the 6-bit groups 62, 63, 60 and 1, which are +, /, 8 and B in
  // the standard alphabet. The keys come out sorted, not in the order given above.
  EXPECT_EQ(toJson(value),
            R"({"before1970":-86400,"data":"+/8B","empty":"","fraction":1700000000.5,)"
            R"("whole":1700000000})");
}

TEST(JsonTest, WritesNumbersStringsAndNonFiniteReals) {
  struct Case {
    Value value;
    std::string_view json;
  };
  const Case cases[] = {
      {Value(), "null"},
      {Value(true), "true"},
      {Value(-7), "-7"},
      {Value(INT64_MIN), "-9223372036854775808"},
      {Value(2.0), "2.0"},  // stays a real when read back
      {Value(0.1), "0.1"},
      {Value(std::numeric_limits<double>::quiet_NaN()), "null"},
      {Value(std::numeric_limits<double>::infinity()), "null"},
      {Value("\xE4\xB8\xAD\"\\/\n\x01"), "\"\xE4\xB8\xAD\\\"\\\\/\\n\\u0001\""},
      {Value("bad\xFF"), "\"bad\xEF\xBF\xBD\""},
      {Value(Value::Array{}), "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(toJson(c.value), c.json);
}

TEST(JsonTest, RoundTripsThroughText) {
  // The numbers are ones that careless handling would lose: 1 << 40 needs more than 32 bits,
  // 0.30000000000000004 needs 17 digits, and 5e-324 is the smallest positive double.
  const Value value = Value::Dictionary{
      {"name", "\xE5\xB0\x8F\xE6\x98\x8E \xF0\x9F\x98\x80"},
      {"count", int64_t{1} << 40},
      {"negative", -3},
      {"ratio", 0.30000000000000004},
      {"tiny", 5e-324},
      {"flags", Value::Array{true, false, Value()}},
      {"nested", Value::Dictionary{{"list", Value::Array{Value::Dictionary{{"k", "v"}}}}}},
  };
  for (bool pretty : {false, true}) {
    const std::string text = toJson(value, pretty);
    const auto back = parseJson(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, value) << text;
    EXPECT_EQ((*back)["count"].type(), Value::Type::Integer);
    EXPECT_EQ((*back)["ratio"].type(), Value::Type::Real);
    // No string in value holds a line break, so one in the text can only come from the
    // indentation.
    EXPECT_EQ(text.find('\n') != std::string::npos, pretty);
  }
  EXPECT_EQ(toJson(Value::Dictionary{{"a", Value::Array{1}}}, true),
            "{\n  \"a\": [\n    1\n  ]\n}");
}

}  // namespace
}  // namespace platform
