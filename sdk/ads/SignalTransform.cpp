#include "sdk/ads/SignalTransform.h"

#include <array>

namespace tidora {
namespace {

constexpr uint8_t kChainStart = 0x9e;

// Where input byte i lands: 167 is odd, so i -> 167 i + 89 (mod 256) is a permutation.
constexpr uint8_t position(int i) {
  return static_cast<uint8_t>(i * 167 + 89);
}

// The substitution: a rotation, an exclusive or and a multiplication by an odd number, each
// invertible on bytes.
constexpr uint8_t substitute(uint8_t b) {
  const auto rotated = static_cast<uint8_t>((b << 3) | (b >> 5));
  return static_cast<uint8_t>((rotated ^ 0x5c) * 0x35);
}

constexpr std::array<uint8_t, 256> inverseTable() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b)
    table[substitute(static_cast<uint8_t>(b))] = static_cast<uint8_t>(b);
  return table;
}

constexpr std::array<uint8_t, 256> kInverse = inverseTable();

}  // namespace

void SignalTransform(const uint8_t* in, uint8_t* out) {
  uint8_t chain = kChainStart;
  for (int i = 0; i < 256; ++i) {
    const uint8_t value = substitute(static_cast<uint8_t>(in[i] ^ chain));
    out[position(i)] = value;
    chain = static_cast<uint8_t>(value + i);
  }
}

void SignalTransformInverse(const uint8_t* in, uint8_t* out) {
  uint8_t chain = kChainStart;
  for (int i = 0; i < 256; ++i) {
    const uint8_t value = in[position(i)];
    out[i] = static_cast<uint8_t>(kInverse[value] ^ chain);
    chain = static_cast<uint8_t>(value + i);
  }
}

}  // namespace tidora
