// The live figures of the device information screen's header and the texts made from them:
// CPU shares from the difference of two tick readings, memory shares against the physical
// memory, disk shares, the header texts, the refresh cadence of the 1-second timer, the
// running-time split, the carrier's network name and the machine's readings as fact rows. Pure
// functions on values, so the screen's arithmetic is tested without a machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/CpuInfo.h"
#include "platform/system/DiskInfo.h"
#include "platform/system/MachineInfo.h"
#include "platform/system/MemoryInfo.h"

namespace tidora {

// The four tick counters the screen compares. Counters wrap around, so a difference is taken
// modulo their width. They keep the machine's full 64 bits: the first reading of a process
// counts from boot, and a machine with many CPUs passes 2^32 ticks within weeks of uptime, so
// cutting the counters to 32 bits would wrap that first difference and skew its shares.
struct DeviceCpuTicks {
  uint64_t user = 0;
  uint64_t system = 0;
  uint64_t idle = 0;
  uint64_t nice = 0;

  // The machine's user, system, idle and nice counters of the "cpu" line.
  static DeviceCpuTicks from(const platform::CpuTicks& ticks);
  friend bool operator==(const DeviceCpuTicks&, const DeviceCpuTicks&) = default;
};

// Shares of the time between two readings, each in [0, 1]; all 0 when no tick passed.
struct DeviceCpuShares {
  double user = 0;
  double system = 0;
  double idleAndNice = 0;
};

// The shares of the ticks counted from `previous` to `current`. Each counter's delta is an
// unsigned difference, taken modulo 2^64, so a counter that wrapped around in between still
// gives the ticks that passed (a signed difference would be hugely negative there, and its
// absolute value would skew every share).
DeviceCpuShares cpuSharesBetween(const DeviceCpuTicks& previous, const DeviceCpuTicks& current);

// The screen's six memory figures.
struct DeviceMemoryFigures {
  double physicalBytes = 0;  // 0 when unknown; then every share is 0
  double wiredShare = 0;
  double activeShare = 0;
  double inactiveShare = 0;
  double unaccountedShare = 0;  // what the page counts do not cover, at most 1
  double freeShare = 0;

  double usedShare() const { return 1 - freeShare; }
  // Used megabytes: physical / 2^20 x used share.
  double usedMegabytes() const { return physicalBytes / (1024.0 * 1024.0) * usedShare(); }
};

// The figures of `memory`'s page counts and `freeBytes` against `physicalBytes`, a 64-bit byte
// count (machines have well over 2 GiB, which a signed 32-bit count cannot hold). Shares are
// floored at 0; a physical size of 0 gives all zeros.
DeviceMemoryFigures memoryFiguresOf(const platform::MemoryInfo& memory, uint64_t physicalBytes,
                                    uint64_t freeBytes);

// The disk gauge's figures.
struct DeviceDiskFigures {
  uint64_t totalBytes = 0;
  uint64_t freeBytes = 0;

  // free / total; 0 for an empty volume.
  double freeShare() const;
  double totalGigabytes() const { return static_cast<double>(totalBytes) / (1024.0 * 1024 * 1024); }
};

// The six header texts of one set of figures.
struct DeviceHeaderTexts {
  std::string cpu;          // "%.0f%%" of the user share x 100
  std::string memory;       // "%.0fM" of the used megabytes
  std::string freePercent;  // "%.1f%%" of the free share x 100
  std::string freeSize;     // "%.1fGB" of the free share x total GB
  std::string usedPercent;  // "%.1f%%" of the used share x 100
  std::string usedSize;     // "%.1fGB" of the used share x total GB
};

std::string cpuPercentText(double userShare);
DeviceHeaderTexts headerTextsOf(double userShare, const DeviceMemoryFigures& memory,
                                const DeviceDiskFigures& disk);

// Advances the refresh counter of the 1-second timer by one tick and answers whether this tick
// refreshes the header: at counter 5 (which also goes back to 0) and at counter 2. From 0 the
// refreshes fall on ticks 3, 6, 8, 11, 13, ... so the header changes on two ticks of five.
bool advanceRefreshTick(int& counter);

// Whole days, hours and minutes of a running time.
struct DeviceUptime {
  int64_t days = 0;
  int64_t hours = 0;
  int64_t minutes = 0;
  friend bool operator==(const DeviceUptime&, const DeviceUptime&) = default;
};
// Negative seconds (a boot time in the future) count as 0.
DeviceUptime uptimeOf(int64_t seconds);

// The carrier text with its network named for the three Chinese carriers ("中国联通" gives
// "中国联通:WCDMA"); any other name unchanged.
std::string ispNameWithCarrier(const std::string& carrier);

// What the screen reads of this machine to fill the fact rows of a model the device-model
// table does not know. Zero and empty fields are readings that could not be had.
struct DeviceMachineReadings {
  std::string architecture;                      // the kernel's machine type, "x86_64"
  std::string processor;                         // the processor's model name
  int cores = 0;                                 // processors the kernel knows
  double mhz = 0;                                // the first processor's clock rate now
  uint64_t memoryBytes = 0;                      // physical memory
  std::optional<platform::DisplayInfo> display;  // the first connected display
};

// The reading for the fact row whose label in the table's "default" facts is `label`
// ("Architecture", "Cores", "Clock speed", "Memory", "Display", "Resolution"), written the way
// the table writes its values ("2.4 GHz", "7.6 GB", "15.6 inch", "1920 x 1080"). nullopt when
// the machine gives no reading for that row (its graphics cores, its cameras, when its model
// came out), or the reading could not be had: such a row is unknown, never guessed.
std::optional<std::string> machineFactText(std::string_view label,
                                           const DeviceMachineReadings& readings);

}  // namespace tidora
