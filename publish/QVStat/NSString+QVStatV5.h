// Texts of the statistics records: the action name a record counts under, the random session
// string and its hex form sent with every upload.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tidora {

// The part of `action` before its first '#' (what follows is the call's arguments), or the whole
// text when it has none. Safe on any thread.
std::string qvStat_realActionName(std::string_view action);

// `length` random characters from "a"-"z", "A"-"Z" and "0"-"9"; "" for 0. Safe on any thread.
std::string qvStat_randomStringOfLength(size_t length);

// Each UTF-16 unit of `text` as lower-case hex without padding ("a" -> "61", U+4E2D -> "4e2d"),
// concatenated. Invalid UTF-8 is repaired first. Safe on any thread.
std::string qvStat_toHex(std::string_view text);

}  // namespace tidora
