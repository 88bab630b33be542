// The primitive writers of the SDK's upload format: every field of an upload body, a session
// record, an event record and an error record goes through one of these. Multi-byte values are
// big-endian; a string is cut to 255 UTF-16 units and written as a 16-bit byte length and its
// UTF-8 bytes; a date is its milliseconds since 1970 as a 64-bit number.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace tidora {

class WendleProtocolData {
 public:
  WendleProtocolData() = delete;

  // The longest text a string field carries, in UTF-16 units.
  static constexpr size_t kMaxStringLength = 255;

  // One byte: the low 8 bits of the value.
  static void appendBoolean(bool value, platform::Data& data);
  static void appendByte(int32_t value, platform::Data& data);
  // The low 16 bits, big-endian.
  static void appendUshort(uint32_t value, platform::Data& data);
  // Four bytes big-endian; a float as its IEEE-754 bit pattern.
  static void appendInt(int32_t value, platform::Data& data);
  static void appendFloat(float value, platform::Data& data);
  // Eight bytes big-endian; a double as its IEEE-754 bit pattern.
  static void appendLong(int64_t value, platform::Data& data);
  static void appendDouble(double value, platform::Data& data);
  // The date's milliseconds since 1970, truncated toward zero, as appendLong; 0 for no date.
  static void appendTimestamp(std::optional<platform::Date> date, platform::Data& data);
  // limitStringLength of the text, then its UTF-8 byte length as appendUshort and the bytes.
  // No text is written as length 0.
  static void appendString(std::optional<std::string_view> text, platform::Data& data);
  // One length byte (the low 8 bits of the size), then that many bytes.
  static void appendTinyData(std::span<const uint8_t> bytes, platform::Data& data);
  // The size as appendUshort, then the bytes (all of them: callers keep them under 64 KiB).
  static void appendShortData(std::span<const uint8_t> bytes, platform::Data& data);
  // The size as four bytes big-endian, then the bytes.
  static void appendLargeData(std::span<const uint8_t> bytes, platform::Data& data);

  // The text itself when it is shorter than 256 UTF-16 units, else its first 255. A surrogate
  // pair that the cut would split is left out whole, so the result is always well-formed
  // (254 units then): half a pair has no UTF-8 form and would reach the body as a replacement
  // character in place of the text's last character.
  static std::string limitStringLength(std::string_view text);

  // Milliseconds from `from` to `to`, truncated toward zero; 0 when either is missing.
  static int64_t timeIntervalFrom(std::optional<platform::Date> from,
                                  std::optional<platform::Date> to);
  // A date's milliseconds since 1970, truncated toward zero.
  static int64_t millisecondsSince1970(platform::Date date);
};

}  // namespace tidora
