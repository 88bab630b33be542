/*
 * Turns text into numbers in two ways. The lenient readers skip leading space, take one sign, read
 * as far as the text fits and clamp instead of failing; longLongValue does this for integers and
 * doubleValue for reals, and the narrower types go through them and clamp again. The strict
 * numberIn accepts a text only when all of it is one number within a given range, and numberFault
 * turns its refusal into a message. Nothing here keeps state between calls.
 */
#include "platform/foundation/NumberParsing.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/foundation/PrintedLine.h"

namespace platform {
namespace {

// Compares characters directly, so the result does not depend on the locale as std::isspace does,
// and a negative char may be passed as it is.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view skipSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  return text.substr(i);
}

// Removes a leading sign and answers whether it was '-'.
bool takeSign(std::string_view& text) {
  // At most one sign is taken: "+-3" leaves "-3", which has no digit in front and so reads as 0.
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
  bool negative = text.front() == '-';
  text.remove_prefix(1);
  return negative;
}

size_t countDigits(std::string_view text, size_t from) {
  size_t i = from;
  while (i < text.size() && isDigit(text[i])) ++i;
  return i - from;
}

}  // namespace

int64_t longLongValue(std::string_view text) {
  text = skipSpace(text);
  bool negative = takeSign(text);
  // Accumulate toward the negative side, which holds one more value than the positive one.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (char c : text) {
    if (!isDigit(c)) break;
    int digit = c - '0';
    // Checks before multiplying that value * 10 - digit stays at or above kMin. The division
    // truncates toward zero: with value at -922337203685477580, digit 8 gives the limit
    // -922337203685477580 and passes, landing exactly on kMin, while digit 9 gives
    // -922337203685477579 and clamps.
    if (value < (kMin + digit) / 10) return negative ? kMin : kMax;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // kMin has no positive counterpart, so negating it would overflow; "9223372036854775808" without
  // a minus gives kMax.
  return value == kMin ? kMax : -value;
}

int64_t integerValue(std::string_view text) {
  return longLongValue(text);
}

int32_t intValue(std::string_view text) {
  int64_t value = longLongValue(text);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

double doubleValue(std::string_view text) {
  text = skipSpace(text);
  // The sign is taken off here and put back at the end, since from_chars accepts no '+'.
  bool negative = takeSign(text);

  // Measure the numeric prefix: integer digits, fraction, exponent (only with digits).
  size_t integerDigits = countDigits(text, 0);
  size_t end = integerDigits;
  size_t fractionDigits = 0;
  if (end < text.size() && text[end] == '.') {
    fractionDigits = countDigits(text, end + 1);
    end += 1 + fractionDigits;
  }
  if (integerDigits == 0 && fractionDigits == 0) return 0.0;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    size_t at = end + 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t exponentDigits = countDigits(text, at);
    // For "1e+" the search for digits starts at index 3 and finds none, so end stays at 1 and the
    // value is 1.
    if (exponentDigits > 0) end = at + exponentDigits;
  }

  std::string_view number = text.substr(0, end);
  double value = 0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Out of range either way: it overflowed when the first significant digit stands at or
    // above the units place once the exponent is applied, else it underflowed.
    size_t firstSignificant = number.find_first_not_of("0.");
    bool overflow = false;
    if (firstSignificant != std::string_view::npos && isDigit(number[firstSignificant])) {
      size_t point = number.find('.');
      if (point == std::string_view::npos) point = integerDigits;
      int64_t place = firstSignificant < point ? static_cast<int64_t>(point - firstSignificant - 1)
                                               : -static_cast<int64_t>(firstSignificant - point);
      size_t e = number.find_first_of("eE");
      // longLongValue clamps, so an exponent of any length keeps its direction instead of
      // wrapping.
      int64_t exponent = e == std::string_view::npos ? 0 : longLongValue(number.substr(e + 1));
      // In "0.001e312" the first significant digit is at index 4 and the point at 1, so place is
      // -3 and 312 >= 3 means overflow. In "1e-400" place is 0 and -400 >= 0 fails, so the result
      // is 0.
      overflow = exponent >= -place;
    }
    value = overflow ? HUGE_VAL : 0.0;
  } else if (result.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}

float floatValue(std::string_view text) {
  double value = doubleValue(text);
  // Tested before the cast, because converting a double beyond float's range is undefined.
  if (value > std::numeric_limits<float>::max()) return HUGE_VALF;
  if (value < -std::numeric_limits<float>::max()) return -HUGE_VALF;
  return static_cast<float>(value);
}

bool boolValue(std::string_view text) {
  text = skipSpace(text);
  if (text.empty()) return false;
  char c = text.front();
  // Letters are tested before the sign is dropped, so "+YES" is false: no digit follows its sign.
  if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
  takeSign(text);
  while (!text.empty() && text.front() == '0') text.remove_prefix(1);
  return !text.empty() && text.front() >= '1' && text.front() <= '9';
}

std::optional<double> numberIn(double value, const NumberRange& range) {
  // Finiteness must be tested apart from the range: NaN makes both range comparisons false and
  // would pass them where fractions are allowed.
  if (!std::isfinite(value) || (range.whole && std::trunc(value) != value)) return std::nullopt;
  if (value < range.low || value > range.high) return std::nullopt;
  return value;
}

std::optional<double> numberIn(std::string_view text, const NumberRange& range) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  // from_chars takes no '+' but reads "inf", "nan" and a lone '.': none of them is a number here.
  if (digits.empty() || !isDigit(digits.front())) return std::nullopt;
  const char* end = text.data() + text.size();
  double value = 0;
  if (range.whole) {
    // Read as an integer, not a double, so that "2.0" and "1e2" stop short of the end and are
    // refused.
    int64_t whole = 0;
    const auto read = std::from_chars(text.data(), end, whole);
    if (read.ec != std::errc() || read.ptr != end) return std::nullopt;
    // Ranges are of doubles: a whole number beyond 2^53 could round into one.
    if (whole > (int64_t{1} << 53) || whole < -(int64_t{1} << 53)) return std::nullopt;
    value = static_cast<double>(whole);
  } else {
    const auto read = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (read.ec != std::errc() || read.ptr != end) return std::nullopt;
  }
  return numberIn(value, range);
}

std::string numberFault(std::string_view text, const NumberRange& range, std::string_view what) {
  // Tests whether the optional holds a value, not the value itself, so "0" counts as a number.
  return numberIn(text, range) ? std::string() : refusedNumber(text, what);
}

std::string refusedNumber(std::string_view text, std::string_view what) {
  constexpr size_t kShownCharacters = 40;
  return printedText(text, kShownCharacters) + " is not " + std::string(what);
}

}  // namespace platform
