// How long tasks have stalled waiting for memory, from the kernel's pressure-stall file
// /proc/pressure/memory. Reclaiming clean page cache costs little stall time; a machine that
// thrashes (programs fault their own pages back in as fast as they lose them) stalls for
// whole seconds, which is how the boost engine tells the two apart while it claims.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The cumulative stall totals since boot, in microseconds. "some": at least one task waited
// for memory; "full": every task that wanted to run waited at the same time.
struct MemoryPressure {
  uint64_t someTotalMicros = 0;
  uint64_t fullTotalMicros = 0;

  friend bool operator==(const MemoryPressure&, const MemoryPressure&) = default;
};

// Parses the text of /proc/pressure/memory: a "some" and a "full" line, each with
// "total=<microseconds>" among its fields (the averages and any field a later kernel adds are
// ignored). nullopt with *error set when either line or its total is missing or damaged.
std::optional<MemoryPressure> parseMemoryPressure(std::string_view text,
                                                  std::string* error = nullptr);

}  // namespace platform
