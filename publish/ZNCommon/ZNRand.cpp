/*
 * Draws from a linear congruential generator, redrawing results above max.
 */
#include "publish/ZNCommon/ZNRand.h"

namespace tidora {

std::optional<int> ZNRand::randWithMin(int min, int max) {
  if (max < 1 || max > 32767 || min < 0 || min > max) return std::nullopt;
  const int divisor = 32767 / max;
  while (true) {
    seed_ = seed_ * 214013u + 2531011u;
    const int r = static_cast<int>((seed_ >> 16) & 0x7FFF);
    // For max 100 the divisor is 327, so raw 32767 gives 100.
    const int e = r / divisor;
    const int result = min + e;
    if (result <= max) return result;
  }
}

}  // namespace tidora
