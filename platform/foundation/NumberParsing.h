// The original's rules for reading a number out of a string (intValue, integerValue,
// longLongValue, floatValue, doubleValue, boolValue of a string). Every place that turns text
// into a number the way the original did calls these, so the rules live here only.
//
// Common shape: leading white space is skipped, then an optional '+' or '-', then digits; the
// first character that does not fit ends the number and the rest is ignored ("12abc" is 12).
// A text with no number at its start reads as 0. Results out of range are clamped to the
// type's limits instead of wrapping. All functions are pure and safe on any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The leading decimal integer as a 32-bit int: INT32_MAX / INT32_MIN when it is too large.
int32_t intValue(std::string_view text);
// The leading decimal integer as the platform's word-sized integer (64 bits), clamped.
int64_t integerValue(std::string_view text);
// The leading decimal integer as a 64-bit integer, clamped to INT64_MAX / INT64_MIN.
int64_t longLongValue(std::string_view text);

// The leading decimal number: digits, an optional fraction ("1.5", ".5", "5."), and an optional
// exponent that is taken only when digits follow it ("1e3" is 1000, "1e" is 1). No hex, no
// "inf" or "nan" words. Too large gives +/-HUGE_VAL, too small gives 0.
double doubleValue(std::string_view text);
// doubleValue narrowed to float: too large for a float gives +/-HUGE_VALF.
float floatValue(std::string_view text);

// true when the text starts (after white space) with 'Y', 'y', 'T' or 't', or with a number
// whose first significant digit (after an optional sign and leading zeros) is 1-9. So "YES",
// "true", "1", "-7" and "007" are true; "NO", "0", "0.5", "" and "x1" are false.
bool boolValue(std::string_view text);

}  // namespace platform
