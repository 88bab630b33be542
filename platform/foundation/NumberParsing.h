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
#include <optional>
#include <string>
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

// The numbers a command-line option, a script's word or a message's field takes: from `low` to
// `high`, both included, and whole ones only when `whole`.
struct NumberRange {
  bool whole = true;
  double low = 0;
  double high = 0;
};

// The strict reading, for numbers a person gives the program rather than the original's texts:
// `text` read whole as a number of `range`. A number is an optional '-' and digits, and, where
// it need not be whole, a fraction and an exponent ("2.5", "1e3"); nothing may come before or
// after it: no white space, '+', hex, "inf" or "nan". nullopt for any other text and for a
// number outside the range, one too large for any type included, so that no caller takes a
// value that wrapped or saturated on its way in.
std::optional<double> numberIn(std::string_view text, const NumberRange& range);
// The same for a number already read (a JSON field's): nullopt when it is not finite, not whole
// where whole ones are asked for, or outside the range.
std::optional<double> numberIn(double value, const NumberRange& range);
// What is wrong with `text` as a number of `range`, in one line: refusedNumber(text, what), with
// `what` as "a port number from 0 to 65535"; empty when `text` is such a number.
std::string numberFault(std::string_view text, const NumberRange& range, std::string_view what);
// "TEXT is not WHAT": the line that refuses a text given for a number. TEXT is shown as
// printedText shows it, cut at 40 characters, so that the line stays one a person can read.
std::string refusedNumber(std::string_view text, std::string_view what);

}  // namespace platform
