// The url-encoding of form fields and query strings. Every byte outside the unreserved set
// (letters, digits, "-._~") is percent-encoded, space included, so that values carrying "&",
// "=", "+" or non-ASCII text reach any server unchanged.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// `text` with every byte but the unreserved ones written as %XX (upper-case hex). UTF-8 text
// is encoded byte by byte.
std::string percentEncode(std::string_view text);

// "name=value&name=value" with names and values percent-encoded, in the given order; empty
// for no fields.
std::string encodeForm(const FormFields& fields);

// A query or form name or value as a server reads it: "+" is a blank and "%XX" (two hex digits,
// either case) the byte it names; anything else, a "%" without two hex digits after it included,
// stays as written. The bytes need not form UTF-8. percentEncode's text reads back unchanged.
std::string formDecode(std::string_view text);

}  // namespace platform
