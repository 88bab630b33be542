// The process's one string comparison. Texts that both read as dotted versions ("1.10",
// "2.0.0.0") are ordered by their numbers, so 1.10 comes after 1.9; every other pair is ordered
// literally. Sorting, the hot-update filters and whatever else orders texts go through
// compareStrings so that versions are never ordered as plain text anywhere. Pure functions; any
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

// The five numbers a dotted version may carry; only the first four are ever compared.
using VersionNumbers = std::array<uint32_t, 5>;

// Reads `text` part by part from the left: a part is zero to eight decimal digits ended by "."
// or by the end of the text, an empty part being 0. Each number is stored in `numbers` as it is
// read, so a failed read leaves the numbers read before the failure (the others unchanged).
// True when the end of the text is reached after at least two parts; false at a part holding
// another character or nine or more digits, at a sixth part, and for a text of one part (no
// dot, or one dot at its very end).
bool parseDottedVersion(std::string_view text, VersionNumbers& numbers);

// -1, 0 or 1 as `a` orders before, with or after `b`. When both texts begin with an ASCII digit
// and both are versions in the sense of parseDottedVersion, their first four numbers are
// compared ("2.0" equals "2.0.0.0", "1.2.3.4.5" equals "1.2.3.4.9"); otherwise the texts are
// compared literally by UTF-16 code units, so "10" orders before "9" and "v1.2" is text.
int compareStrings(std::string_view a, std::string_view b);

// compareStrings(a, b) < 0, for std::sort and ordered containers.
struct VersionAwareLess {
  bool operator()(std::string_view a, std::string_view b) const { return compareStrings(a, b) < 0; }
};

}  // namespace platform
