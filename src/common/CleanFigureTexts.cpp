/*
 * Turns a megabyte count into display text: one function picks the unit by size, the other divides
 * by a size per item and caps the result.
 */
#include "src/common/CleanFigureTexts.h"

#include <fmt/format.h>

#include <cmath>

namespace tidora {

std::string sizeTextOfMB(int64_t mb) {
  if (mb < 1024) return fmt::format("{}M", mb);
  if (mb < 1048576) return fmt::format("{:.1f}G", static_cast<double>(mb) / 1024.0);
  return fmt::format("{:.2f}T", static_cast<double>(mb) / 1024.0 / 1024.0);
}

std::string estimatedCountText(int64_t mb, float mbEach) {
  const float count = std::ceil(static_cast<float>(mb) / mbEach);
  // Written as a negation so that NaN, as from 0 MB over 0 MB each, also gives "999+" and never
  // reaches the integer cast.
  if (!(count < 1000)) return "999+";
  return fmt::format("{}", static_cast<int64_t>(count));
}

}  // namespace tidora
