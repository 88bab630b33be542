#include "sdk/wendle/WendleProtocolData.h"

#include <bit>
#include <cmath>

#include "platform/foundation/Strings.h"

namespace tidora {
namespace {

void appendBigEndian(uint64_t value, int bytes, platform::Data& data) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    data.push_back(static_cast<uint8_t>(value >> shift));
  }
}

// Milliseconds of a span of seconds, truncated toward zero; a span too large for 64 bits (or not
// a number) saturates as the phone's conversion did.
int64_t millisecondsOf(double seconds) {
  const double millis = std::trunc(seconds * 1000.0);
  if (std::isnan(millis)) return 0;
  if (millis >= 9.2233720368547758e18) return INT64_MAX;
  if (millis <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(millis);
}

}  // namespace

void WendleProtocolData::appendBoolean(bool value, platform::Data& data) {
  data.push_back(value ? 1 : 0);
}

void WendleProtocolData::appendByte(int32_t value, platform::Data& data) {
  data.push_back(static_cast<uint8_t>(value));
}

void WendleProtocolData::appendUshort(uint32_t value, platform::Data& data) {
  appendBigEndian(value, 2, data);
}

void WendleProtocolData::appendInt(int32_t value, platform::Data& data) {
  appendBigEndian(static_cast<uint32_t>(value), 4, data);
}

void WendleProtocolData::appendFloat(float value, platform::Data& data) {
  appendBigEndian(std::bit_cast<uint32_t>(value), 4, data);
}

void WendleProtocolData::appendLong(int64_t value, platform::Data& data) {
  appendBigEndian(static_cast<uint64_t>(value), 8, data);
}

void WendleProtocolData::appendDouble(double value, platform::Data& data) {
  appendBigEndian(std::bit_cast<uint64_t>(value), 8, data);
}

void WendleProtocolData::appendTimestamp(std::optional<platform::Date> date, platform::Data& data) {
  appendLong(date ? millisecondsSince1970(*date) : 0, data);
}

void WendleProtocolData::appendString(std::optional<std::string_view> text, platform::Data& data) {
  if (!text) {
    appendUshort(0, data);
    return;
  }
  const std::string limited = limitStringLength(*text);
  appendUshort(static_cast<uint32_t>(limited.size()), data);
  data.insert(data.end(), limited.begin(), limited.end());
}

void WendleProtocolData::appendTinyData(std::span<const uint8_t> bytes, platform::Data& data) {
  const size_t size = bytes.size() & 0xFF;
  data.push_back(static_cast<uint8_t>(size));
  data.insert(data.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size));
}

void WendleProtocolData::appendShortData(std::span<const uint8_t> bytes, platform::Data& data) {
  appendUshort(static_cast<uint32_t>(bytes.size()), data);
  data.insert(data.end(), bytes.begin(), bytes.end());
}

void WendleProtocolData::appendLargeData(std::span<const uint8_t> bytes, platform::Data& data) {
  appendBigEndian(static_cast<uint32_t>(bytes.size()), 4, data);
  data.insert(data.end(), bytes.begin(), bytes.end());
}

std::string WendleProtocolData::limitStringLength(std::string_view text) {
  // The phone's strings were always well-formed; text that is not UTF-8 goes out repaired, so a
  // body never carries bytes a reader cannot decode.
  if (!platform::isValidUtf8(text)) return limitStringLength(platform::repairUtf8(text));
  // Every UTF-16 unit takes at least one UTF-8 byte: a short text needs no counting.
  if (text.size() < 256) return std::string(text);
  if (platform::utf16Length(text) < 256) return std::string(text);
  // utf16Substring leaves out a surrogate pair that the cut splits.
  return platform::utf16Substring(text, 0, kMaxStringLength);
}

int64_t WendleProtocolData::timeIntervalFrom(std::optional<platform::Date> from,
                                             std::optional<platform::Date> to) {
  if (!from || !to) return 0;
  return millisecondsOf(to->timeIntervalSince(*from));
}

int64_t WendleProtocolData::millisecondsSince1970(platform::Date date) {
  return millisecondsOf(date.secondsSince1970);
}

}  // namespace tidora
