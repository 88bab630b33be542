// Comparison of dotted version texts such as "4.2.12151": the new-version check and the settings
// store ask whether the newest version is greater than the running one. Pure functions; any
// thread.
#pragma once

#include <array>
#include <string_view>

namespace tidora {

// Room for the parts SplitDottedVersion reads.
using DottedVersionNumbers = std::array<int, 5>;

// Reads at most five parts of `text` into `numbers`. A part is a run of digits ended by "." or
// by the end of the text; an empty part (a leading dot, two dots in a row) counts as 0. Reading
// stops at the end of the text (or at a zero byte), at a part that ends in any other character
// and at a part of more than eight digits; neither of those two is read, and the parts before
// them are kept. Entries not read keep the value the caller gave them.
void SplitDottedVersion(std::string_view text, DottedVersionNumbers& numbers);

// Splits both texts (unread parts count as 0) and compares their first four numbers in order:
// 1 when the first version is greater, -1 when it is smaller, 0 when all four are equal. A fifth
// part is read and ignored. So "1.2" equals "1.2.0.0", "1.2a" counts as "1", and "" as "0".
int CompareDottedVersions(std::string_view first, std::string_view second);

}  // namespace tidora
