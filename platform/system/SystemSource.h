// The one door through which the app reads the machine: memory, disk, processes, CPU, kernel,
// network facts and what the machine says it is. LinuxSystemSource reads the real machine;
// FakeSystemSource answers with figures a test sets. System::source() holds the one the process
// uses.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Sandbox.h"
#include "platform/system/CpuInfo.h"
#include "platform/system/DiskInfo.h"
#include "platform/system/KernelInfo.h"
#include "platform/system/MachineInfo.h"
#include "platform/system/MemoryInfo.h"
#include "platform/system/MemoryPressure.h"
#include "platform/system/NetworkInterfaces.h"
#include "platform/system/ProcessList.h"

namespace platform {

// Every reading may be called from any thread at the same time; implementations keep no state
// that a reading changes, or guard it.
class SystemSource {
 public:
  SystemSource() = default;
  SystemSource(const SystemSource&) = delete;
  SystemSource& operator=(const SystemSource&) = delete;
  virtual ~SystemSource() = default;

  // The memory figures now, or nullopt when they cannot be read.
  virtual std::optional<MemoryInfo> memory() const = 0;

  // The memory stall totals since boot, or nullopt where the kernel keeps none (no pressure
  // file, or pressure accounting switched off). A source that cannot tell answers nullopt.
  virtual std::optional<MemoryPressure> memoryPressure() const { return std::nullopt; }

  // A trigger that fires when tasks stall for memory for more than `stallMicros` within
  // `windowMicros`, counted from now, or nullptr where the kernel keeps no pressure figures or
  // refuses the trigger. A source that cannot tell answers nullptr.
  virtual std::unique_ptr<PressureTrigger> memoryPressureTrigger(uint64_t stallMicros,
                                                                 uint64_t windowMicros) const {
    return nullptr;
  }

  // The kernel's estimate of the memory it can hand out without swapping (MemAvailable), in
  // bytes, or nullopt when it cannot be read. Cheaper than memory() where a source can tell it
  // alone: a watch reads it every few milliseconds.
  virtual std::optional<uint64_t> availableMemoryBytes() const {
    const auto figures = memory();
    if (!figures) return std::nullopt;
    return figures->availablePages * figures->pageSize;
  }

  // The anonymous memory this process holds resident, in bytes, or nullopt when unknown. A
  // source that cannot tell answers nullopt.
  virtual std::optional<uint64_t> ownAnonymousBytes() const { return std::nullopt; }

  // The figures of the volume holding `path`, or nullopt when it cannot be examined (the path
  // does not exist, no permission).
  std::optional<DiskInfo> disk(const std::filesystem::path& path) const { return readDisk(path); }
  // The figures of the volume holding the app's sandbox, which is where the app's files and the
  // clean engine's fill file go.
  std::optional<DiskInfo> disk() const { return readDisk(Sandbox::home()); }

  // The running processes ordered by pid; empty when they cannot be listed.
  virtual std::vector<ProcessInfo> processes() const = 0;

  // When the machine booted, or nullopt when unknown.
  virtual std::optional<Date> bootTime() const = 0;

  // Tick counters since boot, or nullopt when unreadable.
  virtual std::optional<CpuLoad> cpuLoad() const = 0;

  // CPU count, model and clock rate; unknown fields are empty or 0.
  virtual CpuInfo cpuInfo() const = 0;

  // uname's fields and the host name; unknown fields are empty.
  virtual KernelInfo kernel() const = 0;

  // The network interfaces in the order the system lists them; empty when unreadable.
  virtual std::vector<NetworkInterface> networkInterfaces() const = 0;

  // The machine's product and system names and its displays; unknown fields are empty. A source
  // that cannot tell answers an empty MachineInfo.
  virtual MachineInfo machine() const { return {}; }

 protected:
  virtual std::optional<DiskInfo> readDisk(const std::filesystem::path& path) const = 0;
};

}  // namespace platform
