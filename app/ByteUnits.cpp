/*
 * Writes byte counts in binary MB or GB; the one-argument form lets the figure choose its own
 * unit, so two such calls may differ in unit.
 */
#include "app/ByteUnits.h"

#include <fmt/core.h>

namespace tidora::app {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

}  // namespace

ByteUnit byteUnitFor(uint64_t largestBytes) {
  // The limit itself is GB: 10 GiB gives "10.00 GB", one byte less "10240.0 MB".
  return largestBytes >= 10 * kGiB ? ByteUnit::kGB : ByteUnit::kMB;
}

std::string formatBytes(uint64_t bytes, ByteUnit unit) {
  const auto value = static_cast<double>(bytes);
  if (unit == ByteUnit::kGB) return fmt::format("{:.2f} GB", value / kGiB);
  return fmt::format("{:.1f} MB", value / kMiB);
}

std::string formatBytes(uint64_t bytes) { return formatBytes(bytes, byteUnitFor(bytes)); }

}  // namespace tidora::app
