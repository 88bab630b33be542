// A few string helpers the share code brought along: trimming, the re-escaping of a text that
// may already hold percent escapes, and the reading of "\u" escapes. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidora {

// `text` without Unicode white space and line breaks at either end.
std::string trim(std::string_view text);

// Removes every percent escape of `text` (a text whose escapes do not decode to UTF-8 is taken
// as it stands), then escapes the UTF-8 bytes again, leaving only letters and digits other than
// C, D, E, I, O, S, U, Z and 1, and the characters "#$'" unescaped.
std::string encodeUnicode(std::string_view text);

// Turns "\uXXXX" escapes (and the other escapes of a quoted property-list string: \n, \t, \\,
// octal...) into the characters they denote, then each literal backslash-r-backslash-n left
// in the result into a line feed. Surrogate pairs written as two escapes join into one
// character; a lone one becomes U+FFFD. nullopt when the text ends in an unfinished escape.
std::optional<std::string> decodeUnicode(std::string_view text);

}  // namespace tidora
