// The processor: how busy it has been (tick counters since boot, for the whole machine and per
// CPU), how many CPUs there are, its model and clock rate, and the boot time, which the kernel
// reports beside the tick counters in /proc/stat.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"

namespace platform {

// Time spent in each mode since boot, in clock ticks (USER_HZ, normally 100 per second).
// Kernels older than the fields they lack report them as 0.
struct CpuTicks {
  int cpu = -1;  // the CPU's number; -1 for the sum over all CPUs
  uint64_t user = 0;
  uint64_t nice = 0;
  uint64_t system = 0;
  uint64_t idle = 0;
  uint64_t iowait = 0;
  uint64_t irq = 0;
  uint64_t softirq = 0;
  uint64_t steal = 0;
  uint64_t guest = 0;      // already counted in user
  uint64_t guestNice = 0;  // already counted in nice

  // All ticks, without counting guest time twice.
  uint64_t total() const { return user + nice + system + idle + iowait + irq + softirq + steal; }
  // Ticks spent doing work: everything but idle and waiting for I/O.
  uint64_t busy() const { return total() - idle - iowait; }

  friend bool operator==(const CpuTicks&, const CpuTicks&) = default;
};

struct CpuLoad {
  CpuTicks all;                // the "cpu" line
  std::vector<CpuTicks> cpus;  // the "cpuN" lines, in file order (offline CPUs are absent)

  friend bool operator==(const CpuLoad&, const CpuLoad&) = default;
};

struct CpuInfo {
  int onlineCount = 0;      // CPUs running now
  int configuredCount = 0;  // CPUs the kernel knows, online or not
  std::string model;        // e.g. "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz"; empty if unknown
  double mhz = 0;           // current clock rate of the first CPU; 0 if unknown

  friend bool operator==(const CpuInfo&, const CpuInfo&) = default;
};

// Parses the cpu lines of /proc/stat. Each needs at least the four oldest fields (user, nice,
// system, idle). Returns nullopt with *error set when the aggregate "cpu" line is missing or
// damaged; a damaged per-CPU line is skipped.
std::optional<CpuLoad> parseCpuLoad(std::string_view procStat, std::string* error = nullptr);

// Parses the "btime" line of /proc/stat (boot time in seconds since 1970), or nullopt with
// *error set.
std::optional<Date> parseBootTime(std::string_view procStat, std::string* error = nullptr);

// Reads the model and clock rate of the first processor listed in /proc/cpuinfo, and counts the
// "processor" entries into onlineCount and configuredCount (the machine reader replaces these
// with sysconf's figures). Architectures name the model differently; the keys are preferred in
// this order: "model name" (x86), "Processor" (older ARM), "cpu model" (MIPS), "Hardware" (the
// board, on ARM). A text with none of them gives an empty model and 0 MHz, never an error.
CpuInfo parseCpuInfo(std::string_view text);

}  // namespace platform
