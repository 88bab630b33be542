// How long tasks have stalled waiting for memory, from the kernel's pressure-stall file
// /proc/pressure/memory. Reclaiming clean page cache costs little stall time; a machine that
// thrashes (programs fault their own pages back in as fast as they lose them) stalls for
// whole seconds, which is how the boost engine tells the two apart while it claims.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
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

// A watch the kernel keeps on the stall totals: it fires when tasks have stalled for memory for
// more than a set time within a moving window, counted from when the watch was made. One thread
// waits on it at a time.
class PressureTrigger {
 public:
  virtual ~PressureTrigger() = default;
  // Waits up to `seconds` for the watch to fire; true when it fired meanwhile.
  virtual bool wait(double seconds) = 0;
  // Ends a wait in progress, and every later one, at once (answering false). Any thread.
  virtual void interrupt() = 0;
};

// The "some" line of the trigger the kernel takes for `stallMicros` of stall within
// `windowMicros`: "some 150000 2000000".
std::string pressureTriggerText(uint64_t stallMicros, uint64_t windowMicros);
// The window a process without the privilege to watch any window may use for one of
// `windowMicros`: the kernel then takes only whole multiples of 2 s (up to its 10 s limit).
uint64_t unprivilegedTriggerWindow(uint64_t windowMicros);

// Makes a trigger on the pressure file at `path` (normally /proc/pressure/memory) for
// `stallMicros` of "some" stall within `windowMicros`. A window the kernel refuses this process
// is widened to the unprivileged one, with the stall in the same share of it. nullptr where the
// kernel keeps no pressure figures or takes no trigger.
std::unique_ptr<PressureTrigger> makePressureTrigger(const std::filesystem::path& path,
                                                     uint64_t stallMicros, uint64_t windowMicros);

}  // namespace platform
