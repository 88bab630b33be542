/*
 * Converts bytes to Base64 text and back. The two encoders pass the work on and differ in padding
 * and in their answer for empty data. The decoder is written out here: it looks characters up in a
 * table built at compile time, gathers six bits from each and emits three bytes per group of four,
 * then the complete bytes of a shorter last group.
 */
#include <array>

#include "platform/foundation/DataCodec.h"
#include "publish/ZNCommon/Extensions/Base64.h"
#include "publish/ZNCommon/Extensions/NSData+Base64Support.h"

namespace tidora {

namespace {

constexpr int8_t kSkip = -1;
constexpr int8_t kInvalid = -2;

// Six-bit value of each alphabet character; white space is skipped, anything else is invalid.
constexpr std::array<int8_t, 256> makeStrictTable() {
  std::array<int8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
  for (char c : {'\t', '\n', '\f', '\r', ' '}) table[static_cast<uint8_t>(c)] = kSkip;
  return table;
}
constexpr std::array<int8_t, 256> kStrictTable = makeStrictTable();

}  // namespace

std::string stringByBase64Encode(std::span<const uint8_t> data) {
  std::string text(Base64EncodedLength(data.size()), '\0');
  text.resize(Base64EncodeBytes(data, text));
  return text;
}

std::optional<std::string> encodeToBase64(std::span<const uint8_t> data) {
  if (data.empty()) return std::nullopt;
  return platform::base64Encode(data);
}

std::optional<platform::Data> decodeFromBase64(std::string_view text) {
  platform::Data bytes;
  // Three bytes per full group plus two for a short last one: 7 characters reserve 1 * 3 + 2 = 5.
  bytes.reserve(text.size() / 4 * 3 + 2);
  uint32_t bits = 0;
  int held = 0;  // characters of the current group read so far
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // After one character of a group only the pair "==" may follow; it is read as one.
      if (held == 1) {
        if (i + 1 >= text.size() || text[i + 1] != '=') return std::nullopt;
        ++i;
      }
      continue;
    }
    // The cast keeps bytes above 127 from becoming a negative index where char is signed.
    const int8_t value = kStrictTable[static_cast<uint8_t>(c)];
    if (value == kSkip) continue;
    if (value == kInvalid) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if (++held == 4) {
      bytes.push_back(static_cast<uint8_t>(bits >> 16));
      bytes.push_back(static_cast<uint8_t>(bits >> 8));
      bytes.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      held = 0;
    }
  }
  // Leftover low bits are dropped unchecked: "TQ" is 19 and 16, held as 0x4D0, and the shift by 4
  // leaves 0x4D, "M".
  if (held == 2) {
    bytes.push_back(static_cast<uint8_t>(bits >> 4));
  } else if (held == 3) {
    bytes.push_back(static_cast<uint8_t>(bits >> 10));
    bytes.push_back(static_cast<uint8_t>(bits >> 2));
  }
  return bytes;
}

}  // namespace tidora
