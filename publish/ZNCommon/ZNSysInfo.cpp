/*
 * Turns one reading of the system source into byte sizes, rates and process lists. Each memory
 * figure takes its own reading, so two figures fetched one after the other may not add up. Within
 * one call all terms come from the same reading, and a missing reading ends as 0.
 */
#include "publish/ZNCommon/ZNSysInfo.h"

#include <optional>

#include "platform/system/System.h"

namespace tidora {

namespace {

std::optional<platform::MemoryInfo> memory() {
  return platform::System::source()->memory();
}

// Takes a plain function pointer, which the callers' captureless lambdas convert to. Count and
// page size come from the same reading.
uint64_t pagesToBytes(uint64_t (*pages)(const platform::MemoryInfo&)) {
  const auto info = memory();
  return info ? pages(*info) * info->pageSize : 0;
}

// The operands are unsigned, so a plain subtraction below zero would wrap to a huge number.
uint64_t clampedDifference(uint64_t minuend, uint64_t subtrahend) {
  return minuend > subtrahend ? minuend - subtrahend : 0;
}

// Free / total from one reading; nullopt when the total is 0.
std::optional<float> freeRate(const platform::MemoryInfo& info) {
  if (info.physicalBytes == 0) return std::nullopt;
  // The product is formed in 64-bit integers and divided as doubles; narrowing to float comes
  // last.
  return static_cast<float>(static_cast<double>(info.freePages * info.pageSize) /
                            static_cast<double>(info.physicalBytes));
}

}  // namespace

uint64_t ZNSysInfo::getPageSize() {
  const auto info = memory();
  return info ? info->pageSize : 0;
}

uint64_t ZNSysInfo::getTotalMemorySize() {
  const auto info = memory();
  return info ? info->physicalBytes : 0;
}

uint64_t ZNSysInfo::getFreeMemorySize() {
  return pagesToBytes([](const platform::MemoryInfo& m) { return m.freePages; });
}

uint64_t ZNSysInfo::getAppMemorySize() {
  return pagesToBytes([](const platform::MemoryInfo& m) { return m.activePages; });
}

uint64_t ZNSysInfo::getWireMemorySize() {
  return pagesToBytes([](const platform::MemoryInfo& m) { return m.wiredPages; });
}

uint64_t ZNSysInfo::getSystemMemorySize() {
  return getWireMemorySize();
}

uint64_t ZNSysInfo::getOtherMemorySize() {
  const auto info = memory();
  if (!info) return 0;
  const uint64_t counted =
      (info->freePages + info->activePages + info->wiredPages) * info->pageSize;
  // Pages in no counted group, such as inactive ones, end up here: 24 GiB less 6 free, 10 active
  // and 2 wired leaves 6.
  return clampedDifference(info->physicalBytes, counted);
}

uint64_t ZNSysInfo::getUsedMemorySize() {
  const auto info = memory();
  if (!info) return 0;
  return clampedDifference(info->physicalBytes, info->freePages * info->pageSize);
}

float ZNSysInfo::getFreeMemoryRate() {
  const auto info = memory();
  return info ? freeRate(*info).value_or(0) : 0;
}

float ZNSysInfo::getUsedMemoryRate() {
  const auto info = memory();
  if (!info) return 0;
  const std::optional<float> rate = freeRate(*info);
  // An unknown total has to stay apart from a free rate of 0, which would give a used rate of 1.
  return rate ? 1.0f - *rate : 0;
}

std::vector<ZNRunningProcess> ZNSysInfo::getRunningProcesses() {
  std::vector<ZNRunningProcess> result;
  for (const platform::ProcessInfo& process : platform::System::source()->processes()) {
    result.push_back(ZNRunningProcess{process.name, "", static_cast<int>(process.pid), 0});
  }
  return result;
}

std::vector<std::string> ZNSysInfo::getRunningProcesseNames() {
  std::vector<std::string> names;
  for (const ZNRunningProcess& process : getRunningProcesses()) names.push_back(process.name);
  return names;
}

}  // namespace tidora
