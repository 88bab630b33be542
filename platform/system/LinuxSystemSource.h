// Reads the real machine: /proc for memory, processes, CPU and counters, /sys for CPU clock
// rates, hardware addresses, the firmware's product name and the displays, os-release for the
// system's name, statvfs for disks, uname and getifaddrs for the rest.
#pragma once

#include <filesystem>

#include "platform/system/SystemSource.h"

namespace platform {

class LinuxSystemSource final : public SystemSource {
 public:
  // Reads the files below `procRoot` and `sysRoot` (normally /proc and /sys) and the os-release
  // file below `rootDir` (normally /); tests pass folders of their own to read a made-up tree.
  // Page size, clock ticks, CPU counts, uname and getifaddrs always come from the running
  // machine.
  explicit LinuxSystemSource(std::filesystem::path procRoot = "/proc",
                             std::filesystem::path sysRoot = "/sys",
                             std::filesystem::path rootDir = "/");

  // nullopt when /proc/meminfo is unreadable or damaged. The low watermark comes from
  // /proc/zoneinfo, else from /proc/sys/vm/min_free_kbytes (the "min" watermark, a little under
  // "low", so a boost may start a little later than it could), else it is 0.
  std::optional<MemoryInfo> memory() const override;
  // From pressure/memory; nullopt when it is missing or unreadable.
  std::optional<MemoryPressure> memoryPressure() const override;
  // On pressure/memory (see makePressureTrigger).
  std::unique_ptr<PressureTrigger> memoryPressureTrigger(uint64_t stallMicros,
                                                         uint64_t windowMicros) const override;
  // MemAvailable of meminfo alone.
  std::optional<uint64_t> availableMemoryBytes() const override;
  // RssAnon of self/status.
  std::optional<uint64_t> ownAnonymousBytes() const override;
  // Start times count from the boot time; if /proc/stat has none, from 1970.
  std::vector<ProcessInfo> processes() const override;
  std::optional<Date> bootTime() const override;
  std::optional<CpuLoad> cpuLoad() const override;
  // The clock rate is cpuinfo's "cpu MHz", else cpufreq's current, else its maximum rate.
  CpuInfo cpuInfo() const override;
  KernelInfo kernel() const override;
  std::vector<NetworkInterface> networkInterfaces() const override;
  MachineInfo machine() const override;

 protected:
  std::optional<DiskInfo> readDisk(const std::filesystem::path& path) const override;

 private:
  const std::filesystem::path procRoot_;
  const std::filesystem::path sysRoot_;
  const std::filesystem::path rootDir_;
};

}  // namespace platform
