/*
 * Builds the progress line from its arguments alone and keeps no state, so the caller has to
 * remember the highest fill seen.
 */
#include "app/CleanProgress.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/ByteCount.h"

namespace tidora::app {

std::string cleanProgressLine(uint64_t filledBytes, uint64_t mostFilledBytes, double elapsedSeconds,
                              double runSeconds) {
  const std::string filled =
      filledBytes == 0 && mostFilledBytes > 0
          ? fmt::format("{} filled and freed", platform::formatByteCount(mostFilledBytes))
          : fmt::format("{} filled", platform::formatByteCount(filledBytes));
  const double elapsed = std::max(0.0, elapsedSeconds);
  // A run time of zero or less counts as done, which also avoids dividing by zero.
  const double share = runSeconds > 0 ? std::min(elapsed / runSeconds, 1.0) : 1.0;
  const double left = std::max(0.0, runSeconds - elapsed);
  // Seconds round up and the share rounds down, so neither announces the end early: 7.9 of 8 s
  // gives 1 s left and 98%.
  const std::string time = left > 0 ? fmt::format("{:.0f} s left", std::ceil(left)) : "finishing";
  return fmt::format("  {}   {:3.0f}%   {}", filled, std::floor(share * 100), time);
}

}  // namespace tidora::app
