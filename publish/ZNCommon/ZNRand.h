// A small seeded generator of whole numbers: the same seed always gives the same sequence, on
// every machine, so a choice made from it can be made again.
#pragma once

#include <cstdint>
#include <optional>

namespace tidora {

class ZNRand {
 public:
  explicit ZNRand(int seed) : seed_(static_cast<uint32_t>(seed)) {}

  // The next number from `min` to `max` (both included). nullopt, leaving the sequence where it
  // was, unless 1 <= max <= 32767 and 0 <= min <= max: outside those bounds no number could be
  // drawn (a max of 0 would divide by zero, a min above max would never end).
  std::optional<int> randWithMin(int min, int max);

 private:
  uint32_t seed_;  // wraps around at 32 bits
};

}  // namespace tidora
