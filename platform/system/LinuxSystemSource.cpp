/*
 * Answers each reading afresh from a file below one of the roots, a system call or a reader
 * function, and caches nothing. In the readings that parse a proc file into an optional, an
 * unreadable file and a text the parser rejects both end as nullopt. The only members are three
 * constant paths, so readings share no changing state and need no order among themselves.
 */
#include "platform/system/LinuxSystemSource.h"

#include <unistd.h>

#include "platform/system/ProcText.h"
#include "platform/system/ProcessMemory.h"

namespace platform {
namespace {

// The fallback also keeps the divisor in memory() above zero when sysconf fails with -1.
uint64_t pageSize() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<uint64_t>(size) : 4096;
}

// A cpufreq figure (kHz) as MHz, or 0.
double cpufreqMhz(const std::filesystem::path& file) {
  const auto text = proctext::readFile(file);
  // The file's text ends in a newline, which trim takes off before parsing: "1200000\n" becomes
  // 1200.0 MHz.
  const auto khz = text ? proctext::parseUnsigned(proctext::trim(*text)) : std::nullopt;
  return khz ? static_cast<double>(*khz) / 1000.0 : 0.0;
}

}  // namespace

LinuxSystemSource::LinuxSystemSource(std::filesystem::path procRoot, std::filesystem::path sysRoot,
                                     std::filesystem::path rootDir)
    : procRoot_(std::move(procRoot)), sysRoot_(std::move(sysRoot)), rootDir_(std::move(rootDir)) {}

std::optional<MemoryInfo> LinuxSystemSource::memory() const {
  const auto meminfo = proctext::readFile(procRoot_ / "meminfo");
  const auto figures = meminfo ? parseMeminfo(*meminfo) : std::nullopt;
  if (!figures) return std::nullopt;

  const uint64_t page = pageSize();
  std::optional<uint64_t> lowPages;
  if (const auto zoneinfo = proctext::readFile(procRoot_ / "zoneinfo")) {
    lowPages = parseZoneinfoLowPages(*zoneinfo);
  }
  // Reached when zoneinfo is unreadable and also when it holds no low figure.
  if (!lowPages) {
    const auto minFree = proctext::readFile(procRoot_ / "sys" / "vm" / "min_free_kbytes");
    if (const auto kb = minFree ? parseMinFreeKbytes(*minFree) : std::nullopt) {
      // Converts kB to pages, rounding down: 8192 kB is 2048 pages of 4 KiB.
      lowPages = *kb * 1024 / page;
    }
  }
  return makeMemoryInfo(*figures, page, lowPages.value_or(0));
}

std::optional<MemoryPressure> LinuxSystemSource::memoryPressure() const {
  // With pressure accounting switched off the file is there but every read fails.
  const auto text = proctext::readFile(procRoot_ / "pressure" / "memory");
  return text ? parseMemoryPressure(*text) : std::nullopt;
}

std::unique_ptr<PressureTrigger> LinuxSystemSource::memoryPressureTrigger(
    uint64_t stallMicros, uint64_t windowMicros) const {
  return makePressureTrigger(procRoot_ / "pressure" / "memory", stallMicros, windowMicros);
}

// Skips the watermark files and page conversion of memory(), which keeps it cheap enough to poll
// often.
std::optional<uint64_t> LinuxSystemSource::availableMemoryBytes() const {
  const auto meminfo = proctext::readFile(procRoot_ / "meminfo");
  const auto figures = meminfo ? parseMeminfo(*meminfo) : std::nullopt;
  if (!figures) return std::nullopt;
  return figures->memAvailableKb * 1024;
}

std::optional<uint64_t> LinuxSystemSource::ownAnonymousBytes() const {
  const auto text = proctext::readFile(procRoot_ / "self" / "status");
  return text ? parseStatusAnonymousBytes(*text) : std::nullopt;
}

std::vector<ProcessInfo> LinuxSystemSource::processes() const {
  const long ticks = ::sysconf(_SC_CLK_TCK);
  // The boot time is read once for the whole list, so all start times share one base.
  return readProcessList(procRoot_, bootTime().value_or(Date{}), ticks);
}

std::optional<Date> LinuxSystemSource::bootTime() const {
  const auto stat = proctext::readFile(procRoot_ / "stat");
  return stat ? parseBootTime(*stat) : std::nullopt;
}

std::optional<CpuLoad> LinuxSystemSource::cpuLoad() const {
  const auto stat = proctext::readFile(procRoot_ / "stat");
  return stat ? parseCpuLoad(*stat) : std::nullopt;
}

CpuInfo LinuxSystemSource::cpuInfo() const {
  const auto text = proctext::readFile(procRoot_ / "cpuinfo");
  CpuInfo info = text ? parseCpuInfo(*text) : CpuInfo{};
  // A count from sysconf replaces the parsed one only when positive, so a failed call keeps what
  // the parser gave.
  if (const long online = ::sysconf(_SC_NPROCESSORS_ONLN); online > 0) {
    info.onlineCount = static_cast<int>(online);
  }
  if (const long configured = ::sysconf(_SC_NPROCESSORS_CONF); configured > 0) {
    info.configuredCount = static_cast<int>(configured);
  }
  const auto cpufreq = sysRoot_ / "devices" / "system" / "cpu" / "cpu0" / "cpufreq";
  // Each step runs only while the rate is still 0, which is also what a missing or unparsable file
  // gives. If both files fail, the rate stays 0.
  if (info.mhz <= 0) info.mhz = cpufreqMhz(cpufreq / "scaling_cur_freq");
  if (info.mhz <= 0) info.mhz = cpufreqMhz(cpufreq / "cpuinfo_max_freq");
  return info;
}

KernelInfo LinuxSystemSource::kernel() const {
  return readKernelInfo();
}

std::vector<NetworkInterface> LinuxSystemSource::networkInterfaces() const {
  return readNetworkInterfaces(procRoot_, sysRoot_);
}

MachineInfo LinuxSystemSource::machine() const {
  return readMachineInfo(sysRoot_, rootDir_);
}

std::optional<DiskInfo> LinuxSystemSource::readDisk(const std::filesystem::path& path) const {
  return readDiskInfo(path);
}

}  // namespace platform
