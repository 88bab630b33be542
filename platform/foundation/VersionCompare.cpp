#include "platform/foundation/VersionCompare.h"

#include <cstddef>

#include "platform/foundation/Strings.h"

namespace platform {
namespace {

constexpr size_t kMaxParts = 5;
constexpr size_t kMaxDigits = 8;
constexpr size_t kComparedParts = 4;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int literalCompare(std::string_view a, std::string_view b) {
  // UTF-8 orders the same as code points, which differs from UTF-16 units above U+FFFF only
  // against U+E000..U+FFFF; compare in UTF-16 so both agree with the platform's own order.
  if (a == b) return 0;
  const std::u16string ua = toUtf16(a);
  const std::u16string ub = toUtf16(b);
  const int order = ua.compare(ub);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

bool parseDottedVersion(std::string_view text, VersionNumbers& numbers) {
  size_t pos = 0;
  for (size_t part = 0;; ++part) {
    if (part >= kMaxParts) return false;
    const size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    if (pos - start > kMaxDigits) return false;
    const bool atEnd = pos == text.size();
    if (!atEnd && text[pos] != '.') return false;
    uint32_t value = 0;
    for (size_t i = start; i < pos; ++i) value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    numbers[part] = value;
    if (atEnd) return part >= 1;
    ++pos;  // past the dot
    if (pos == text.size()) {
      // A dot at the very end opens an empty last part, which counts only after two others:
      // "1." is a number with a full stop, "1.2." a version.
      if (part + 1 >= kMaxParts) return false;
      numbers[part + 1] = 0;
      return part >= 1;
    }
  }
}

int compareStrings(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && isDigit(a.front()) && isDigit(b.front())) {
    VersionNumbers va{};
    VersionNumbers vb{};
    if (parseDottedVersion(a, va) && parseDottedVersion(b, vb)) {
      for (size_t i = 0; i < kComparedParts; ++i) {
        if (va[i] != vb[i]) return va[i] > vb[i] ? 1 : -1;
      }
      return 0;
    }
  }
  return literalCompare(a, b);
}

}  // namespace platform
