#include "platform/foundation/ByteCount.h"

#include <fmt/core.h>

#include <cstdint>

namespace platform {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kTenthsInAGiB = 10 * 1024;

// The figure as printed: a whole number of tenths of a MB, or of hundredths of a GB. Integer
// arithmetic, halves rounded up, so that the same bytes always print the same way.
struct Printed {
  bool gigabytes;
  uint64_t steps;
};

Printed printed(uint64_t bytes) {
  if (bytes < kGiB) {
    const uint64_t tenths = (bytes * 10 + kMiB / 2) / kMiB;  // below 2^34: no overflow
    if (tenths < kTenthsInAGiB) return {false, tenths};
  }
  // Whole GB and the rest apart, so that no product overflows.
  return {true, bytes / kGiB * 100 + (bytes % kGiB * 100 + kGiB / 2) / kGiB};
}

}  // namespace

std::string formatByteCount(uint64_t bytes) {
  const Printed figure = printed(bytes);
  if (figure.gigabytes) return fmt::format("{}.{:02} GB", figure.steps / 100, figure.steps % 100);
  return fmt::format("{}.{} MB", figure.steps / 10, figure.steps % 10);
}

double printedByteCount(uint64_t bytes) {
  const Printed figure = printed(bytes);
  if (figure.gigabytes) return static_cast<double>(figure.steps) / 100 * kGiB;
  return static_cast<double>(figure.steps) / 10 * kMiB;
}

std::string formatMegabyteCount(int64_t megabytes) {
  const uint64_t magnitude =
      megabytes < 0 ? 0 - static_cast<uint64_t>(megabytes) : static_cast<uint64_t>(megabytes);
  // A count beyond 2^44 MB (no count the app made, but a settings file can hold anything) is
  // written as the largest byte count rather than wrapped round to a small one.
  const uint64_t bytes = magnitude > (UINT64_MAX >> 20) ? UINT64_MAX : magnitude << 20;
  const std::string text = formatByteCount(bytes);
  return megabytes < 0 ? "-" + text : text;
}

std::string formatExactByteCount(uint64_t count) {
  return count == 1 ? "1 byte" : fmt::format("{} bytes", count);
}

}  // namespace platform
