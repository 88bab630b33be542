// Reads the localized strings tables of the bundle (`<lang>.lproj/<table>.strings`): lines of
//
//   /* A comment for the translator. */
//   "key" = "value";   // a line comment
//   plain_key = "unquoted keys and values may use letters, digits and _$+/:.-";
//   "shorthand";       // the value is the key itself
//
// Quoted strings take the escapes \" \\ \' \n \t \r \a \b \f \v, \U1234 and \u1234 (one to four
// hex digits, UTF-16 surrogate pairs joined), and \123 (up to three octal digits, a code point).
// An unknown escape stands for the character itself. Files are UTF-8 (a BOM is allowed) or
// UTF-16 with a byte order mark. What is not well-formed in either (a stray byte of another
// encoding, a lone surrogate, whether written or escaped) reads as U+FFFD, so every key and value
// is valid UTF-8.
//
// Translators' mistakes must not cost the whole table, so a broken entry is skipped, not the
// file: an entry that breaks the grammar after its key (a missing '=', value or ';', an extra
// token) is dropped with a problem noted, and reading resumes after the next ';' or at the first
// token on a later line, whichever comes first; so a line missing only its ';' loses that entry
// and the next line reads normally. A token that cannot start an entry ('{', '=', ...) is
// skipped on its own. An unterminated quoted string or comment runs to the end of the file, and
// whatever it swallowed is lost. A key given twice keeps its last value.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using StringsTable = std::map<std::string, std::string, std::less<>>;

// Parses a strings file's bytes into key -> value (both UTF-8). Never fails: what cannot be read
// is skipped as described above, and when `problems` is given each skipped part adds a line
// "line N: what was wrong". Thread-safe (no shared state).
StringsTable parseStringsFile(std::span<const uint8_t> bytes,
                              std::vector<std::string>* problems = nullptr);
StringsTable parseStringsFile(std::string_view bytes, std::vector<std::string>* problems = nullptr);

}  // namespace platform
