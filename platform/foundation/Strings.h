// Text helpers for UTF-8 strings that the code above counts, cuts, escapes and compares the way
// the original platform did: lengths and indexes in UTF-16 code units, percent escapes, case
// mapping independent of the user's locale, UUIDs. Regular expressions live in Regex.h, which
// this header brings in so that one include gives all string helpers.
//
// Every function here is pure and may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Regex.h"

namespace platform {

// --- UTF-8 and UTF-16 -------------------------------------------------------------------------
//
// Ill-formed UTF-8 is read the way ICU reads it: each maximal ill-formed subsequence stands for
// one U+FFFD (one UTF-16 unit). Every function below agrees on that reading, so lengths, indexes
// and substrings of a damaged string stay consistent with each other.

// The text's length in UTF-16 code units: an emoji outside the BMP counts 2, a CJK ideograph 1.
size_t utf16Length(std::string_view utf8);

// Converts between encodings. Ill-formed input (bad UTF-8 bytes, lone surrogates) becomes
// U+FFFD; the conversion never fails.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// The UTF-16 units [start, start + length) of the text, clamped to its end, back in UTF-8.
// The cut never yields half a character: a surrogate pair that the range splits at either edge
// is left out entirely, so the result may be one unit shorter than asked at each edge. A start
// past the end gives "".
std::string utf16Substring(std::string_view utf8, size_t start, size_t length);

// The UTF-8 byte offset where the UTF-16 unit `utf16Index` begins (the text's byte size for an
// index equal to its UTF-16 length). nullopt when the index is past the end or falls between
// the two halves of a surrogate pair.
std::optional<size_t> utf8OffsetFromUtf16Index(std::string_view utf8, size_t utf16Index);
// The UTF-16 index of the character starting at byte `utf8Offset` (the UTF-16 length for an
// offset equal to the byte size). nullopt when the offset is past the end or not at the start
// of a character.
std::optional<size_t> utf16IndexFromUtf8Offset(std::string_view utf8, size_t utf8Offset);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view bytes);
// The bytes with every ill-formed subsequence replaced by U+FFFD; valid text comes back as is.
std::string repairUtf8(std::string_view bytes);

// --- Percent escapes ---------------------------------------------------------------------------

// A set of ASCII characters that percentEncode leaves alone. Bytes outside ASCII are always
// escaped. A value type, cheap to copy.
class AsciiSet {
 public:
  constexpr AsciiSet() = default;
  constexpr explicit AsciiSet(std::string_view chars) { add(chars); }

  constexpr bool contains(unsigned char c) const {
    return c < 128 && ((bits_[c / 64] >> (c % 64)) & 1u) != 0;
  }
  // A copy of this set with `chars` added or removed.
  constexpr AsciiSet with(std::string_view chars) const {
    AsciiSet copy = *this;
    copy.add(chars);
    return copy;
  }
  constexpr AsciiSet without(std::string_view chars) const {
    AsciiSet copy = *this;
    for (unsigned char c : chars) {
      if (c < 128) copy.bits_[c / 64] &= ~(uint64_t{1} << (c % 64));
    }
    return copy;
  }

  // ALPHA / DIGIT / "-._~": the unreserved characters, everything else escaped. The right set
  // for a query value or a form field, where '&', '=' and '+' must not pass through.
  static AsciiSet unreserved();
  // What the original allowed in a URL's query as a whole: unreserved plus "!$&'()*+,/:;=?@".
  static AsciiSet urlQueryAllowed();

 private:
  constexpr void add(std::string_view chars) {
    for (unsigned char c : chars) {
      if (c < 128) bits_[c / 64] |= uint64_t{1} << (c % 64);
    }
  }

  uint64_t bits_[2] = {0, 0};
};

// Escapes every byte not in `allowed` as "%XX" (upper-case hex, as the original wrote them).
std::string percentEncode(std::string_view text, const AsciiSet& allowed);
// Replaces each "%XX" with its byte. nullopt when a '%' is not followed by two hex digits or the
// decoded bytes are not valid UTF-8. '+' stays '+': form decoding is the caller's business.
std::optional<std::string> percentDecode(std::string_view text);

// --- Case and whitespace -----------------------------------------------------------------------

// Full Unicode case mappings in the root locale, so the result never depends on the user's
// language (no Turkish dotless i): toUpper("straße") is "STRASSE". Ill-formed input is repaired
// first.
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
// Case folding for case-insensitive comparison: foldCase(a) == foldCase(b).
std::string foldCase(std::string_view text);

// The text without leading and trailing Unicode white space and line breaks (the White_Space
// property: spaces, tabs, CR, LF, NEL, no-break and ideographic spaces).
std::string trimWhitespace(std::string_view text);

// The pieces of `text` between each `separator`, empty ones kept: "" is one empty piece, "a,"
// two.
std::vector<std::string> componentsSeparatedBy(std::string_view text, char separator);

// --- Identifiers -------------------------------------------------------------------------------

// A new random (version 4) UUID in the original's form: upper-case hex, 8-4-4-4-12.
std::string uuidString();

// FNV-1a over the bytes: a 32-bit hash that is the same for the same text in every process and
// on every machine, for names and decisions that must not change between runs.
uint32_t stableHash32(std::string_view bytes);

}  // namespace platform
