/*
 * Converts between bytes and Base64 text in groups of three bytes and four characters, checking
 * the room first and filling up a short last group in a small local buffer.
 */
#include "publish/ZNCommon/Extensions/Base64.h"

#include <array>

namespace tidora {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six-bit value of every byte; bytes outside the alphabet read as 0.
constexpr std::array<uint8_t, 256> makeDecodeTable() {
  std::array<uint8_t, 256> table{};
  // Only the 64 characters are entered, not the literal's closing zero byte; every other entry
  // keeps its initial 0.
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<uint8_t, 256> kDecodeTable = makeDecodeTable();

void encodeGroup(const uint8_t in[3], char* out) {
  // "Man" is 4D 61 6E in hex, which splits into 19, 22, 5 and 46 and gives "TWFu".
  out[0] = kAlphabet[in[0] >> 2];
  out[1] = kAlphabet[((in[0] & 0x03) << 4) | (in[1] >> 4)];
  out[2] = kAlphabet[((in[1] & 0x0f) << 2) | (in[2] >> 6)];
  out[3] = kAlphabet[in[2] & 0x3f];
}

void decodeGroup(const char in[4], uint8_t* out) {
  const auto v = [&](int i) { return kDecodeTable[static_cast<uint8_t>(in[i])]; };
  // The casts drop bits shifted above the byte; those bits already went into the byte before.
  out[0] = static_cast<uint8_t>((v(0) << 2) | (v(1) >> 4));
  out[1] = static_cast<uint8_t>((v(1) << 4) | (v(2) >> 2));
  out[2] = static_cast<uint8_t>((v(2) << 6) | v(3));
}

}  // namespace

size_t Base64EncodedLength(size_t byteCount) {
  return (byteCount + 2) / 3 * 4;
}

size_t Base64DecodedLength(size_t characterCount) {
  return (characterCount + 3) / 4 * 3;
}

size_t Base64EncodeBytes(std::span<const uint8_t> source, std::span<char> output) {
  const size_t needed = Base64EncodedLength(source.size());
  if (output.size() < needed) return 0;
  size_t in = 0;
  char* out = output.data();
  for (; in + 3 <= source.size(); in += 3, out += 4) encodeGroup(source.data() + in, out);
  if (in < source.size()) {
    // Copying keeps encodeGroup from reading past the source, and the zeros become the filling:
    // "M" gives "TQAA".
    uint8_t last[3] = {0, 0, 0};
    for (size_t i = 0; in + i < source.size(); ++i) last[i] = source[in + i];
    encodeGroup(last, out);
  }
  return needed;
}

size_t Base64DecodeBytes(std::span<const char> source, std::span<uint8_t> output) {
  const size_t needed = Base64DecodedLength(source.size());
  if (output.size() < needed) return 0;
  size_t in = 0;
  uint8_t* out = output.data();
  for (; in + 4 <= source.size(); in += 4, out += 3) decodeGroup(source.data() + in, out);
  if (in < source.size()) {
    // "=" is not in the alphabet, so the table reads it as 0.
    char last[4] = {'=', '=', '=', '='};
    for (size_t i = 0; in + i < source.size(); ++i) last[i] = source[in + i];
    decodeGroup(last, out);
  }
  return needed;
}

}  // namespace tidora
