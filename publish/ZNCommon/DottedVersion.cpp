/*
 * Turns dotted version texts into numbers and ranks two of them by the first number that differs,
 * so that 10 counts as more than 9 where a text comparison would not.
 */
#include "publish/ZNCommon/DottedVersion.h"

#include <cstddef>

namespace tidora {

namespace {

constexpr size_t kMaxParts = 5;
constexpr size_t kMaxDigits = 8;
constexpr size_t kComparedParts = 4;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

void SplitDottedVersion(std::string_view text, DottedVersionNumbers& numbers) {
  // A zero byte ends the text, as it ended the C string the versions were once kept in.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    text = text.substr(0, nul);
  }
  size_t pos = 0;
  for (size_t part = 0; part < kMaxParts; ++part) {
    const size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    const size_t digits = pos - start;
    const bool atEnd = pos == text.size();
    // Tested before the value is built: eight digits reach at most 99999999, which fits an int,
    // and a rejected part leaves its entry untouched.
    if (digits > kMaxDigits || (!atEnd && text[pos] != '.')) return;
    int value = 0;
    for (size_t i = start; i < pos; ++i) value = value * 10 + (text[i] - '0');
    numbers[part] = value;
    if (atEnd) return;
    // After a final dot, as in "1.2.", the next pass starts at the end of the text and stores an
    // empty part as 0.
    ++pos;  // past the dot
  }
}

int CompareDottedVersions(std::string_view first, std::string_view second) {
  DottedVersionNumbers a{};
  DottedVersionNumbers b{};
  SplitDottedVersion(first, a);
  SplitDottedVersion(second, b);
  for (size_t i = 0; i < kComparedParts; ++i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

}  // namespace tidora
