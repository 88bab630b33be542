/*
 * Runs tables of texts through the number readers and compares each result with a literal, naming
 * the text in the failure trace. The lenient readers come first: reading a prefix, clamping at
 * each width, overflow and underflow of reals, and the words that mean yes. The strict numberIn is
 * then given texts that the lenient readers would take in part, and has to refuse them. The
 * refusal message is compared word for word.
 */
#include "platform/foundation/NumberParsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace platform {
namespace {

constexpr int64_t kLongMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kLongMin = std::numeric_limits<int64_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

// One text with its result at both widths; integerValue is held to the 64-bit column.
struct IntegerCase {
  std::string text;
  int32_t asInt;
  int64_t asLongLong;
};

TEST(NumberParsingTest, IntegersReadTheLeadingNumberAndClampEachToItsOwnWidth) {
  // Around each limit one row just fits and the next goes beyond it: 2147483648 clamps as an int
  // but is exact in 64 bits. "+-3" and "- 3" give 0 because a digit must follow the single sign
  // directly.
  const IntegerCase cases[] = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"42", 42, 42},
      {"  \t\n42", 42, 42},
      {"+7", 7, 7},
      {"-7", -7, -7},
      {"12abc", 12, 12},
      {"3.7", 3, 3},
      {"-3.7", -3, -3},
      {"1e5", 1, 1},
      {"0x1F", 0, 0},
      {"+-3", 0, 0},
      {"- 3", 0, 0},
      {"x12", 0, 0},
      {"007", 7, 7},
      {"2147483647", kIntMax, 2147483647},
      {"2147483648", kIntMax, 2147483648},
      {"-2147483648", kIntMin, -2147483648LL},
      {"-2147483649", kIntMin, -2147483649LL},
      {"9223372036854775807", kIntMax, kLongMax},
      {"9223372036854775808", kIntMax, kLongMax},
      {"-9223372036854775808", kIntMin, kLongMin},
      {"-9223372036854775809", kIntMin, kLongMin},
      {"99999999999999999999999999", kIntMax, kLongMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(intValue(c.text), c.asInt);
    EXPECT_EQ(longLongValue(c.text), c.asLongLong);
    EXPECT_EQ(integerValue(c.text), c.asLongLong);
  }
}

TEST(NumberParsingTest, IntegersStopAtAnEmbeddedZeroByte) {
  using namespace std::string_literals;
  // The s suffix keeps the zero byte inside the text; a plain literal would end there when turned
  // into a string_view, and the byte would never be met. The literal is split because \034 would
  // be read as one octal escape.
  EXPECT_EQ(intValue("12\0"s
                     "34"s),
            12);
}

struct RealCase {
  std::string text;
  double value;
};

TEST(NumberParsingTest, DoublesReadDigitsFractionAndAnExponentOnlyWithDigits) {
  // "." and "e5" have no digit before an exponent and give 0. The two e-400 rows lie below the
  // smallest double; in the second the first significant digit stands after the point.
  const RealCase cases[] = {
      {"", 0.0},
      {"abc", 0.0},
      {".", 0.0},
      {"-", 0.0},
      {"e5", 0.0},
      {"1.5", 1.5},
      {"  -2.25xyz", -2.25},
      {"+0.5", 0.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"1E-2", 0.01},
      {"2.5e+1kg", 25.0},
      {"1e", 1.0},
      {"1e+", 1.0},
      {"7.0.1", 7.0},
      {"inf", 0.0},
      {"nan", 0.0},
      {"0x10", 0.0},
      {"+-1", 0.0},
      {"1e-400", 0.0},
      {"0.0000001e-400", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_DOUBLE_EQ(doubleValue(c.text), c.value);
  }
}

TEST(NumberParsingTest, DoublesOutOfRangeBecomeHugeWithTheirSign) {
  EXPECT_EQ(doubleValue("1e400"), HUGE_VAL);
  EXPECT_EQ(doubleValue("-1e400"), -HUGE_VAL);
  // Equals 1e309, past the largest double of about 1.8e308, although its first significant digit
  // stands three places after the point.
  EXPECT_EQ(doubleValue("0.001e312"), HUGE_VAL);
  // The exponent does not fit 64 bits itself; once clamped it must still count as large and
  // positive.
  EXPECT_EQ(doubleValue("1e99999999999999999999999"), HUGE_VAL);
  // With no exponent, the overflow has to be found from the 400 integer digits alone.
  EXPECT_EQ(doubleValue(std::string(400, '9')), HUGE_VAL);
}

TEST(NumberParsingTest, FloatsNarrowTheDoubleAndSaturateBeyondFloatRange) {
  EXPECT_FLOAT_EQ(floatValue("3.25"), 3.25f);
  EXPECT_FLOAT_EQ(floatValue(" 6.1 beta"), 6.1f);
  // 1e39 fits a double but not a float, whose largest value is about 3.4e38, so here the narrowing
  // saturates.
  EXPECT_EQ(floatValue("1e39"), HUGE_VALF);
  EXPECT_EQ(floatValue("-1e39"), -HUGE_VALF);
  EXPECT_EQ(floatValue("junk"), 0.0f);
}

struct BoolCase {
  std::string text;
  bool value;
};

TEST(NumberParsingTest, BoolIsTrueForYesWordsAndNonZeroLeadingDigits) {
  // "0.5" and ".9" are false because a digit from 1 to 9 must come directly after the sign and the
  // zeros, and a '.' stands there instead.
  const BoolCase cases[] = {
      {"YES", true},   {"yes", true},   {"Y", true},     {"true", true}, {"T", true},
      {"  yup", true}, {"1", true},     {"9", true},     {"-7", true},   {"+3", true},
      {"007", true},   {"0001x", true}, {"NO", false},   {"no", false},  {"false", false},
      {"", false},     {"   ", false},  {"0", false},    {"000", false}, {"0.5", false},
      {"-0", false},   {"x1", false},   {"+YES", false}, {"on", false},  {".9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(boolValue(c.text), c.value);
  }
}

TEST(NumberParsingTest, TheStrictReadingTakesAWholeNumberOfItsRangeAndNothingElse) {
  // What is accepted depends on the range: "1e3" is 1000 for kSeconds, while kBadge takes whole
  // numbers written in digits only and refuses "1e2". 9007199254740993 is 2^53 + 1, which no
  // double holds exactly, so even a range up to 1e300 refuses it.
  constexpr NumberRange kBadge{.whole = true, .low = 0, .high = kIntMax};
  constexpr NumberRange kSeconds{.whole = false, .low = 0, .high = 3600};
  const struct {
    std::string text;
    NumberRange range;
    std::optional<double> value;
  } cases[] = {
      {"0", kBadge, 0.0},
      {"2147483647", kBadge, 2147483647.0},
      {"007", kBadge, 7.0},
      {"2147483648", kBadge, std::nullopt},
      {"-5", kBadge, std::nullopt},
      {"99999999999999999999", kBadge, std::nullopt},
      {"9007199254740993", {.whole = true, .low = 0, .high = 1e300}, std::nullopt},
      {"1e10", kBadge, std::nullopt},
      {"1e2", kBadge, std::nullopt},
      {"2.0", kBadge, std::nullopt},
      {"0x10", kBadge, std::nullopt},
      {"+1", kBadge, std::nullopt},
      {" 1", kBadge, std::nullopt},
      {"1 ", kBadge, std::nullopt},
      {"", kBadge, std::nullopt},
      {"-", kBadge, std::nullopt},
      {"abc", kBadge, std::nullopt},
      {std::string("1\0", 2), kBadge, std::nullopt},
      {"-0", {.whole = true, .low = -1, .high = 1}, 0.0},
      {"-2147483648", {.whole = true, .low = kIntMin, .high = kIntMax}, -2147483648.0},
      {"75", kSeconds, 75.0},
      {"0.5", kSeconds, 0.5},
      {"1e3", kSeconds, 1000.0},
      {"5.", kSeconds, 5.0},
      {".5", kSeconds, std::nullopt},
      {"3600.5", kSeconds, std::nullopt},
      {"1e10", kSeconds, std::nullopt},
      {"1e999", kSeconds, std::nullopt},
      {"-1", kSeconds, std::nullopt},
      {"inf", kSeconds, std::nullopt},
      {"nan", kSeconds, std::nullopt},
      {"1e", kSeconds, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(numberIn(c.text, c.range), c.value);
  }
  // Numbers read already keep to the same rules.
  EXPECT_EQ(numberIn(2.5, kBadge), std::nullopt);
  // -0.0 compares equal to 0.0, so it is not below the lower bound.
  EXPECT_EQ(numberIn(-0.0, kBadge), 0.0);
  EXPECT_EQ(numberIn(std::nan(""), kSeconds), std::nullopt);
  // Infinity is refused even when `high` is infinite, since finiteness is tested before the
  // bounds.
  EXPECT_EQ(numberIn(HUGE_VAL, {.whole = false, .low = 0, .high = HUGE_VAL}), std::nullopt);
}

TEST(NumberParsingTest, ARefusedNumberIsToldInOneShortLine) {
  constexpr NumberRange kPort{.whole = true, .low = 0, .high = 65535};
  EXPECT_EQ(numberFault("8080", kPort, "a port number"), "");
  EXPECT_EQ(numberFault("70000", kPort, "a port number from 0 to 65535"),
            "70000 is not a port number from 0 to 65535");
  // The line break is shown as \x0a, which keeps the message on one line.
  EXPECT_EQ(numberFault("1\n2", kPort, "a port number"), "1\\x0a2 is not a port number");
  // 26 nines, the ellipsis and the 13 characters of " (1000 bytes)" add up to the limit of 40.
  EXPECT_EQ(numberFault(std::string(1000, '9'), kPort, "a port number"),
            std::string(26, '9') + "\u2026 (1000 bytes) is not a port number");
}

}  // namespace
}  // namespace platform
