// Memory and process figures of the machine, in bytes, for diagnostics and for screens that show
// how memory is split. The figures come from platform::System::source() (so tests inject them)
// and are computed in 64 bits: a machine with more than 4 GiB is measured correctly.
//
// Every figure is read anew on each call. When the memory figures cannot be read, every size is
// 0 and both rates are 0. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tidora {

// One running process.
struct ZNRunningProcess {
  std::string name;   // the kernel's short name of the command
  std::string title;  // always "": Linux keeps no separate title
  int pId = 0;
  // Resident memory in bytes; 0 where the system does not tell it per process.
  uint64_t usedMemorySize = 0;
};

class ZNSysInfo {
 public:
  ZNSysInfo() = delete;

  static uint64_t getPageSize();
  // Physical memory.
  static uint64_t getTotalMemorySize();
  // Free pages.
  static uint64_t getFreeMemorySize();
  // Active pages: memory the running apps use.
  static uint64_t getAppMemorySize();
  // Wired pages: memory nothing can win back.
  static uint64_t getWireMemorySize();
  // The same figure as getWireMemorySize().
  static uint64_t getSystemMemorySize();
  // Total less free, active and wired pages; 0 when that would be negative.
  static uint64_t getOtherMemorySize();
  // Total less free; 0 when that would be negative.
  static uint64_t getUsedMemorySize();
  // Free / total, and 1 - that; both 0 when the total is unknown.
  static float getFreeMemoryRate();
  static float getUsedMemoryRate();

  // The running processes ordered by process id; empty when they cannot be listed.
  static std::vector<ZNRunningProcess> getRunningProcesses();
  // The name of each of them, in the same order.
  static std::vector<std::string> getRunningProcesseNames();
};

}  // namespace tidora
