/*
 * Turns raw machine readings into shares, and shares into display text. Two tick readings give the
 * CPU shares, whose user part goes with the memory and disk figures into the header texts; ratios
 * stay unrounded doubles until they are formatted. Figures that would divide by zero come back as
 * zeros, while a fact row without a reading comes back as nullopt. The one thing changed in place
 * is the caller's refresh counter.
 */
#include "src/device/DeviceInformationFigures.h"

#include <fmt/printf.h>

#include <algorithm>

namespace tidora {

DeviceCpuTicks DeviceCpuTicks::from(const platform::CpuTicks& ticks) {
  // Filled by position, so the order must follow the struct's fields; two swapped counters would
  // still compile.
  return DeviceCpuTicks{ticks.user, ticks.system, ticks.idle, ticks.nice};
}

DeviceCpuShares cpuSharesBetween(const DeviceCpuTicks& previous, const DeviceCpuTicks& current) {
  // Unsigned arithmetic is modular: after a wrap-around current < previous and the difference
  // is still the number of ticks that passed.
  const auto delta = [](uint64_t before, uint64_t after) {
    // Subtract first, convert second: converting large counters to double beforehand could round
    // away a small difference.
    return static_cast<double>(after - before);
  };
  const double user = delta(previous.user, current.user);
  const double system = delta(previous.system, current.system);
  // Nice ticks count as idle here: deltas of 30 user, 10 system, 50 idle and 10 nice give shares
  // 0.3, 0.1 and 0.6.
  const double idle = delta(previous.idle, current.idle) + delta(previous.nice, current.nice);
  const double total = user + system + idle;
  // Two readings with equal counters would otherwise divide 0 by 0 and give NaN shares.
  if (total == 0) return {};
  return DeviceCpuShares{user / total, system / total, idle / total};
}

DeviceMemoryFigures memoryFiguresOf(const platform::MemoryInfo& memory, uint64_t physicalBytes,
                                    uint64_t freeBytes) {
  DeviceMemoryFigures figures;
  if (physicalBytes == 0) return figures;
  const double physical = static_cast<double>(physicalBytes);
  const double page = static_cast<double>(memory.pageSize);
  // The page size is already a double, so the product cannot overflow as an integer one could.
  auto share = [&](uint64_t pages) { return std::max(0.0, pages * page / physical); };
  figures.physicalBytes = physical;
  figures.wiredShare = share(memory.wiredPages);
  figures.activeShare = share(memory.activePages);
  figures.inactiveShare = share(memory.inactivePages);
  // This sum takes the free pages from the page counts, whereas freeShare below uses the caller's
  // freeBytes.
  const double counted = static_cast<double>(memory.activePages + memory.wiredPages +
                                             memory.inactivePages + memory.freePages) *
                         page;
  figures.unaccountedShare = std::min(1.0, (physical - counted) / physical);
  figures.freeShare = std::max(0.0, static_cast<double>(freeBytes) / physical);
  return figures;
}

double DeviceDiskFigures::freeShare() const {
  if (totalBytes == 0) return 0;
  return static_cast<double>(freeBytes) / static_cast<double>(totalBytes);
}

std::string cpuPercentText(double userShare) {
  return fmt::sprintf("%.0f%%", userShare * 100);
}

DeviceHeaderTexts headerTextsOf(double userShare, const DeviceMemoryFigures& memory,
                                const DeviceDiskFigures& disk) {
  // With 4 GiB free of 16 GiB the share is 0.25, giving "25.0%" and "4.0GB" free, "75.0%" and
  // "12.0GB" used.
  const double free = disk.freeShare();
  const double gigabytes = disk.totalGigabytes();
  DeviceHeaderTexts texts;
  texts.cpu = cpuPercentText(userShare);
  texts.memory = fmt::sprintf("%.0fM", memory.usedMegabytes());
  texts.freePercent = fmt::sprintf("%.1f%%", free * 100);
  texts.freeSize = fmt::sprintf("%.1fGB", free * gigabytes);
  texts.usedPercent = fmt::sprintf("%.1f%%", (1 - free) * 100);
  texts.usedSize = fmt::sprintf("%.1fGB", (1 - free) * gigabytes);
  return texts;
}

bool advanceRefreshTick(int& counter) {
  bool refresh = false;
  if (counter == 5) {
    refresh = true;
    counter = 0;
  } else if (counter == 2) {
    refresh = true;
  }
  // Runs after a reset too, so the counter cycles through 1 to 5. Start it at 5 or below: a larger
  // value matches neither test and just keeps counting.
  ++counter;
  return refresh;
}

DeviceUptime uptimeOf(int64_t seconds) {
  seconds = std::max<int64_t>(seconds, 0);
  // Leftover seconds are dropped: 93784 gives 1 day, 2 hours, 3 minutes.
  return DeviceUptime{seconds / 86400, (seconds % 86400) / 3600, (seconds % 3600) / 60};
}

namespace {

// One decimal, dropped when it is 0: "2.4", "3".
std::string oneDecimal(double value) {
  std::string text = fmt::sprintf("%.1f", value);
  // Tested on the rounded text, so 2.96 becomes "3.0" and then "3".
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

std::optional<std::string> unlessEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> machineFactText(std::string_view label,
                                           const DeviceMachineReadings& readings) {
  constexpr double kMiB = 1024.0 * 1024.0;
  if (label == "Architecture") return unlessEmpty(readings.architecture);
  if (label == "Cores") {
    return readings.cores > 0 ? std::optional(std::to_string(readings.cores)) : std::nullopt;
  }
  if (label == "Clock speed") {
    if (readings.mhz <= 0) return std::nullopt;
    // A rate that rounds to 1000 MHz or more reads as GHz, as the table writes "1 GHz".
    if (readings.mhz < 999.5) return fmt::sprintf("%.0f MHz", readings.mhz);
    return oneDecimal(readings.mhz / 1000) + " GHz";
  }
  if (label == "Memory") {
    if (readings.memoryBytes == 0) return std::nullopt;
    const double megabytes = static_cast<double>(readings.memoryBytes) / kMiB;
    // From 1023.5 up, "%.0f" would print "1024 MB"; such sizes go on to read "1 GB".
    if (megabytes < 1023.5) return fmt::sprintf("%.0f MB", megabytes);
    return oneDecimal(megabytes / 1024) + " GB";
  }
  // Placed after the processor and memory rows so that a machine without a display still fills
  // those.
  if (!readings.display) return std::nullopt;
  if (label == "Display") {
    const double inches = readings.display->diagonalInches();
    return inches > 0 ? std::optional(oneDecimal(inches) + " inch") : std::nullopt;
  }
  if (label == "Resolution") {
    return fmt::format("{} x {}", readings.display->width, readings.display->height);
  }
  return std::nullopt;
}

std::string ispNameWithCarrier(const std::string& carrier) {
  // Matches the whole name, so a text that already carries its network suffix passes through
  // unchanged.
  if (carrier == "中国移动") return carrier + ":TD-SCDMA";
  if (carrier == "中国联通") return carrier + ":WCDMA";
  if (carrier == "中国电信") return carrier + ":CDMA2000";
  return carrier;
}

}  // namespace tidora
