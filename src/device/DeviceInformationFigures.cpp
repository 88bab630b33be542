#include "src/device/DeviceInformationFigures.h"

#include <fmt/printf.h>

#include <algorithm>

namespace tidora {

DeviceCpuTicks DeviceCpuTicks::from(const platform::CpuTicks& ticks) {
  return DeviceCpuTicks{ticks.user, ticks.system, ticks.idle, ticks.nice};
}

DeviceCpuShares cpuSharesBetween(const DeviceCpuTicks& previous, const DeviceCpuTicks& current) {
  // Unsigned arithmetic is modular: after a wrap-around current < previous and the difference
  // is still the number of ticks that passed.
  const auto delta = [](uint64_t before, uint64_t after) {
    return static_cast<double>(after - before);
  };
  const double user = delta(previous.user, current.user);
  const double system = delta(previous.system, current.system);
  const double idle = delta(previous.idle, current.idle) + delta(previous.nice, current.nice);
  const double total = user + system + idle;
  if (total == 0) return {};
  return DeviceCpuShares{user / total, system / total, idle / total};
}

DeviceMemoryFigures memoryFiguresOf(const platform::MemoryInfo& memory, uint64_t physicalBytes,
                                    uint64_t freeBytes) {
  DeviceMemoryFigures figures;
  if (physicalBytes == 0) return figures;
  const double physical = static_cast<double>(physicalBytes);
  const double page = static_cast<double>(memory.pageSize);
  auto share = [&](uint64_t pages) { return std::max(0.0, pages * page / physical); };
  figures.physicalBytes = physical;
  figures.wiredShare = share(memory.wiredPages);
  figures.activeShare = share(memory.activePages);
  figures.inactiveShare = share(memory.inactivePages);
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
  ++counter;
  return refresh;
}

DeviceUptime uptimeOf(int64_t seconds) {
  seconds = std::max<int64_t>(seconds, 0);
  return DeviceUptime{seconds / 86400, (seconds % 86400) / 3600, (seconds % 3600) / 60};
}

std::string ispNameWithCarrier(const std::string& carrier) {
  if (carrier == "中国移动") return carrier + ":TD-SCDMA";
  if (carrier == "中国联通") return carrier + ":WCDMA";
  if (carrier == "中国电信") return carrier + ":CDMA2000";
  return carrier;
}

}  // namespace tidora
