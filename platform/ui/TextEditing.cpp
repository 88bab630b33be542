/*
 * Works on UTF-8 text through UTF-16 indexes, which are translated to byte offsets before anything
 * is cut. The cluster functions convert to UTF-16 and share one boundary list, where neighbouring
 * entries delimit one character. The editing steps build on these: a backspace range comes from
 * the boundaries, and a replacement goes through replaceUtf16Range, which validates before it
 * builds.
 */
#include "platform/ui/TextEditing.h"

#include <unicode/ubrk.h>
#include <unicode/utypes.h>

#include <memory>

#include "platform/foundation/Strings.h"

namespace platform::ui {
namespace {

struct BreakIteratorCloser {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;

// The UTF-16 indexes where grapheme clusters begin, plus the text's length; {0} for "".
std::vector<size_t> clusterBoundaries(const std::u16string& units) {
  // Starting with 0 lets callers pair entry i - 1 with entry i; empty text has no pair and so
  // yields no cluster.
  std::vector<size_t> boundaries{0};
  if (units.empty()) return boundaries;
  UErrorCode status = U_ZERO_ERROR;
  // ICU reads the units in place instead of copying them, so `units` must outlive the iterator.
  BreakIterator it(ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(units.data()),
                             static_cast<int32_t>(units.size()), &status));
  if (U_FAILURE(status) || !it) {
    // Without ICU's rules, every code point stands alone; a surrogate pair stays whole.
    for (size_t i = 1; i < units.size(); ++i) {
      const bool lowHalf = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
      if (!lowHalf) boundaries.push_back(i);
    }
    boundaries.push_back(units.size());
    return boundaries;
  }
  // The iterator starts at 0, so the first ubrk_next gives the end of the first cluster and the
  // last gives the text's length. "a😀b" yields {0, 1, 3, 4}.
  for (int32_t b = ubrk_next(it.get()); b != UBRK_DONE; b = ubrk_next(it.get())) {
    boundaries.push_back(static_cast<size_t>(b));
  }
  return boundaries;
}

}  // namespace

std::optional<std::string> replaceUtf16Range(std::string_view text, TextRange range,
                                             std::string_view replacement) {
  // Subtracting avoids the overflow that location + length could hit: for "abc" and {1, SIZE_MAX},
  // end() wraps to 0, but the length is compared with 3 - 1 = 2 and refused.
  if (range.location > utf16Length(text) || range.length > utf16Length(text) - range.location) {
    return std::nullopt;
  }
  // For "a😀b" and {1, 2} the byte offsets are 1 and 5, as the emoji takes four bytes.
  const std::optional<size_t> begin = utf8OffsetFromUtf16Index(text, range.location);
  const std::optional<size_t> end = utf8OffsetFromUtf16Index(text, range.end());
  if (!begin || !end) return std::nullopt;
  std::string result;
  result.reserve(text.size() - (*end - *begin) + replacement.size());
  result.append(text.substr(0, *begin));
  result.append(replacement);
  result.append(text.substr(*end));
  return result;
}

std::vector<std::string> graphemeClusters(std::string_view text) {
  const std::u16string units = toUtf16(text);
  const std::vector<size_t> boundaries = clusterBoundaries(units);
  std::vector<std::string> clusters;
  clusters.reserve(boundaries.size());
  for (size_t i = 1; i < boundaries.size(); ++i) {
    clusters.push_back(toUtf8(
        std::u16string_view(units).substr(boundaries[i - 1], boundaries[i] - boundaries[i - 1])));
  }
  return clusters;
}

std::optional<TextRange> graphemeRangeBefore(std::string_view text, size_t end) {
  if (end == 0) return std::nullopt;
  const std::vector<size_t> boundaries = clusterBoundaries(toUtf16(text));
  for (size_t i = 1; i < boundaries.size(); ++i) {
    if (boundaries[i] == end) return TextRange{boundaries[i - 1], end - boundaries[i - 1]};
  }
  return std::nullopt;
}

bool replaceAndPlaceCursor(std::string& text, TextRange& selection, TextRange range,
                           std::string_view replacement) {
  const std::optional<std::string> changed = replaceUtf16Range(text, range, replacement);
  if (!changed) return false;
  text = *changed;
  // Replacing {1, 1} of "abc" with "XY" puts the cursor at 1 + 2 = 3.
  selection = TextRange{range.location + utf16Length(replacement), 0};
  return true;
}

std::optional<TextRange> rangeToDeleteBackward(std::string_view text, TextRange selection) {
  if (selection.length != 0) return selection;
  return graphemeRangeBefore(text, selection.location);
}

size_t typeCharacters(std::string_view text, const std::function<bool()>& stillEditing,
                      const std::function<bool(const std::string&)>& type) {
  size_t accepted = 0;
  // The clusters are cut into their own strings before the first callback runs. A refused
  // character is skipped and not counted, and typing goes on with the next.
  for (const std::string& character : graphemeClusters(text)) {
    if (!stillEditing()) break;
    if (type(character)) ++accepted;
  }
  return accepted;
}

}  // namespace platform::ui
