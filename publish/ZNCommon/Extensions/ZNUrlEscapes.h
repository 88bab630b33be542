// The sets of characters that the string extensions leave unescaped when they percent-escape
// text, each defined once. They start from what the platform's own escaping call left alone in a
// URL (letters, digits and the legal marks and delimiters) and remove what each caller wanted
// escaped on top of that.
#pragma once

#include "platform/foundation/Strings.h"

namespace tidora {

inline constexpr platform::AsciiSet kUrlAlphanumerics{
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"};

// Printable ASCII but the characters a URL never holds as they are (space, '"', '%', '<', '>',
// '[', '\\', ']', '^', '`', '{', '|', '}').
inline constexpr platform::AsciiSet kUrlLegalCharacters =
    kUrlAlphanumerics.with("!#$&'()*+,-./:;=?@_~");

// urlEncode: a value that must not break the URL around it, so every delimiter is escaped too,
// leaving letters, digits and "-._~".
inline constexpr platform::AsciiSet kUrlEncodeUnescaped =
    kUrlLegalCharacters.without("=,!$&'()*+;@?\n\"<>#\t :/");

// encodeUnicode: escapes the marks and, as the peers that read these texts expect, the letters
// C, D, E, I, O, S, U, Z and the digit 1; what stays is the other letters and digits and "#$'".
inline constexpr platform::AsciiSet kEncodeUnicodeUnescaped =
    kUrlLegalCharacters.without("![]()*+,-./:;=?@_~& CDEIOSUZ1");

}  // namespace tidora
