/*
 * Takes and returns UTF-8, doing the work in code points, UTF-16 units or raw bytes, whichever the
 * question needs. One forward decoder drives the counting, the conversion to UTF-16, the index
 * mapping, the repair and the trimming, so they all split a text at the same places. Substrings
 * and case mapping go through a UTF-16 copy and back, while trimming and splitting cut the
 * original bytes. Nothing is kept between calls.
 */
#include "platform/foundation/Strings.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <random>

namespace platform {
namespace {

// Walks UTF-8 text one code point at a time, reading ill-formed bytes as U+FFFD exactly as
// ICU's converters do, so the offsets here agree with toUtf16().
class Utf8Walker {
 public:
  // Holds only a pointer and a size, so the text must outlive the walker.
  explicit Utf8Walker(std::string_view text)
      : bytes_(reinterpret_cast<const uint8_t*>(text.data())), size_(text.size()) {}

  bool done() const { return offset_ >= size_; }
  size_t offset() const { return offset_; }
  // Decodes the code point at offset() and moves past it.
  UChar32 next() {
    UChar32 c;
    // The macro reads a byte before it checks anything, so done() must be false here. It moves on
    // by at least one byte even over ill-formed input, which is what ends the loops built on it.
    U8_NEXT_OR_FFFD(bytes_, offset_, size_, c);
    return c;
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t offset_ = 0;
};

// Runs an ICU mapper that writes into a buffer and answers the length it needs. The first try
// assumes the length stays the same; a longer result gets one more try at the exact size.
// Upper-casing "straße" offers 6 units, is told 7, and succeeds on the second pass.
template <typename Mapper>
std::string mapCase(std::string_view text, Mapper map) {
  const std::u16string source = toUtf16(text);
  std::u16string mapped(source.size(), u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Reset for each attempt: ICU functions return at once when handed a status that already holds
    // a failure.
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = map(mapped.data(), static_cast<int32_t>(mapped.size()), source.data(),
                               static_cast<int32_t>(source.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      mapped.assign(static_cast<size_t>(length), u'\0');
      continue;
    }
    // A result that fills the buffer exactly sets only a warning about the missing terminator,
    // which does not count as a failure. On a real one the caller gets its text back unmapped.
    if (U_FAILURE(status)) return std::string(text);
    mapped.resize(static_cast<size_t>(length));
    return toUtf8(mapped);
  }
  return std::string(text);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

size_t utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (Utf8Walker walker(utf8); !walker.done();) units += U16_LENGTH(walker.next());
  return units;
}

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: a character of one to three bytes makes one unit, and one of four bytes
  // makes two.
  out.reserve(utf8.size());
  for (Utf8Walker walker(utf8); !walker.done();) {
    const UChar32 c = walker.next();
    if (U_IS_BMP(c)) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3 / 2);
  size_t i = 0;
  while (i < utf16.size()) {
    UChar32 c;
    U16_NEXT_OR_FFFD(utf16.data(), i, utf16.size(), c);
    char buffer[U8_MAX_LENGTH];
    size_t length = 0;
    // Never set: the decoder yields only valid code points or U+FFFD, and the buffer holds the
    // longest encoding.
    [[maybe_unused]] UBool failed = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH, c, failed);
    out.append(buffer, length);
  }
  return out;
}

std::string utf16Substring(std::string_view utf8, size_t start, size_t length) {
  const std::u16string units = toUtf16(utf8);
  if (start >= units.size()) return "";
  // Clamping against what remains, rather than adding first, keeps a huge `length` from
  // overflowing. In "a😀b" (4 units), start 2 and length 2 give end 4; start then moves to 3,
  // leaving "b".
  size_t end = start + std::min(length, units.size() - start);
  // Leave out a pair that either edge would cut in half.
  if (U16_IS_TRAIL(units[start]) && start > 0 && U16_IS_LEAD(units[start - 1])) ++start;
  // `end > start` keeps the step back from passing start, which may just have moved up to end.
  if (end < units.size() && end > start && U16_IS_TRAIL(units[end]) &&
      U16_IS_LEAD(units[end - 1])) {
    --end;
  }
  if (start >= end) return "";
  return toUtf8(std::u16string_view(units).substr(start, end - start));
}

std::optional<size_t> utf8OffsetFromUtf16Index(std::string_view utf8, size_t utf16Index) {
  size_t units = 0;
  for (Utf8Walker walker(utf8); !walker.done();) {
    if (units == utf16Index) return walker.offset();
    units += U16_LENGTH(walker.next());
    // In "a😀b" the count goes 0, 1, 3: index 2 is jumped over and refused, while index 3 answers
    // byte 5.
    if (units > utf16Index) return std::nullopt;  // inside a surrogate pair
  }
  if (units == utf16Index) return utf8.size();
  return std::nullopt;
}

std::optional<size_t> utf16IndexFromUtf8Offset(std::string_view utf8, size_t utf8Offset) {
  size_t units = 0;
  for (Utf8Walker walker(utf8); !walker.done();) {
    if (walker.offset() == utf8Offset) return units;
    units += U16_LENGTH(walker.next());
    if (walker.offset() > utf8Offset) return std::nullopt;  // inside a character
  }
  if (utf8Offset == utf8.size()) return units;
  return std::nullopt;
}

bool isValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t i = 0;
  while (i < bytes.size()) {
    UChar32 c;
    // Unlike the walker's macro, this one answers a negative value for ill-formed bytes, so a
    // genuine U+FFFD in the text still passes.
    U8_NEXT(s, i, bytes.size(), c);
    if (c < 0) return false;
  }
  return true;
}

std::string repairUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (Utf8Walker walker(bytes); !walker.done();) {
    const size_t begin = walker.offset();
    const UChar32 c = walker.next();
    // A real U+FFFD and a replaced sequence both come out as U+FFFD; the bytes of a valid
    // character are copied unchanged.
    if (c == 0xFFFD) {
      out.append("\xEF\xBF\xBD");
    } else {
      out.append(bytes.substr(begin, walker.offset() - begin));
    }
  }
  return out;
}

AsciiSet AsciiSet::unreserved() {
  return AsciiSet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
}

AsciiSet AsciiSet::urlQueryAllowed() {
  return unreserved().with("!$&'()*+,/:;=?@");
}

// A '%' in neither predefined set is escaped too, so text that is already encoded gets encoded
// twice: "%20" becomes "%2520".
std::string percentEncode(std::string_view text, const AsciiSet& allowed) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that bytes from 128 up give table indexes of 0 to 15: "é" becomes "%C3%A9".
  for (unsigned char c : text) {
    if (allowed.contains(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexDigit(text[i + 1]);
    const int low = hexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high << 4 | low));
    i += 2;
  }
  // Checked only once everything is decoded, since one character may span several escapes:
  // "%C3%A9" passes, "%C3" alone does not.
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

std::string toLower(std::string_view text) {
  return mapCase(text, [](UChar* dest, int32_t capacity, const UChar* src, int32_t length,
                          UErrorCode* status) {
    return u_strToLower(dest, capacity, src, length, "", status);
  });
}

std::string toUpper(std::string_view text) {
  return mapCase(text, [](UChar* dest, int32_t capacity, const UChar* src, int32_t length,
                          UErrorCode* status) {
    return u_strToUpper(dest, capacity, src, length, "", status);
  });
}

std::string foldCase(std::string_view text) {
  return mapCase(text, [](UChar* dest, int32_t capacity, const UChar* src, int32_t length,
                          UErrorCode* status) {
    // Full folding may change the length: "ß" becomes "ss", so "straße" and "STRASSE" fold alike.
    return u_strFoldCase(dest, capacity, src, length, U_FOLD_CASE_DEFAULT, status);
  });
}

std::string trimWhitespace(std::string_view text) {
  // One forward walk: the kept range runs from the first non-space character to the end of
  // the last one.
  size_t begin = text.size();
  // These starting values make a text that is empty or all white space end with begin >= end. For
  // "  a b " the range grows from [2, 3) to [2, 5), keeping the inner space.
  size_t end = 0;
  for (Utf8Walker walker(text); !walker.done();) {
    const size_t start = walker.offset();
    if (u_isUWhiteSpace(walker.next())) continue;
    begin = std::min(begin, start);
    end = walker.offset();
  }
  if (begin >= end) return "";
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> componentsSeparatedBy(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t begin = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, begin)) {
    pieces.emplace_back(text.substr(begin, at - begin));
    begin = at + 1;
  }
  // Runs even when the text ends in a separator: begin then equals the size, which substr accepts,
  // giving the last empty piece.
  pieces.emplace_back(text.substr(begin));
  return pieces;
}

std::string uuidString() {
  std::random_device device;
  std::array<uint8_t, 16> bytes;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const uint32_t word = device();
    for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0xF]);
  }
  return out;
}

uint32_t stableHash32(std::string_view bytes) {
  // The hash of empty input. Changing this or the multiplier changes every hash; the product is
  // meant to wrap modulo 2^32.
  uint32_t hash = 2166136261u;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace platform
