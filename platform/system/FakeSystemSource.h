// A SystemSource that answers with figures a test sets, for the tests of every layer that reads
// the machine (the boost and clean engines, the device screens). It starts out as a plausible
// small machine, so a test sets only the figures it is about.
//
// Setters and readings may be called from any thread at the same time. The functions given to
// setMemoryFunction and setDiskFunction are called without the fake's lock held, so they may
// call the fake's setters themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/system/SystemSource.h"

namespace platform {

class FakeSystemSource final : public SystemSource {
 public:
  using MemoryFunction = std::function<std::optional<MemoryInfo>()>;
  using DiskFunction = std::function<std::optional<DiskInfo>(const std::filesystem::path&)>;

  FakeSystemSource();

  // Consistent memory figures for a machine of `totalBytes` of which `freeBytes` are free pages
  // and `inactiveBytes` inactive page cache, the rest active anonymous pages (no wired pages, no
  // swap), with 4 KiB pages and no low watermark. freeBytes() of the result is freeBytes +
  // inactiveBytes when both are whole pages.
  static MemoryInfo memoryWith(uint64_t totalBytes, uint64_t freeBytes, uint64_t inactiveBytes = 0);

  // What memory() answers (nullopt: a failed reading). Replaces a memory function.
  void setMemory(std::optional<MemoryInfo> memory);
  // memory() answers whatever `fn` returns on each call, e.g. figures that change while an
  // engine works. An empty function goes back to the figures of setMemory.
  void setMemoryFunction(MemoryFunction fn);

  // What memoryPressure() answers; nullopt (the start) is a kernel without pressure figures.
  // Replaces a pressure function.
  void setMemoryPressure(std::optional<MemoryPressure> pressure);
  // memoryPressure() answers `fn()` on each call, e.g. a scripted growth of the stall totals.
  // An empty function goes back to the figure of setMemoryPressure.
  void setMemoryPressureFunction(std::function<std::optional<MemoryPressure>()> fn);
  // Whether memoryPressureTrigger() makes a trigger (nullopt, the start: it refuses, as a kernel
  // without pressure figures does) and when programs stall, as times on the installed clock: a
  // trigger fires once for each of these times from its making on, at that time. Its wait is
  // sleepFor, so under a virtual clock it lets the main loop move the clock.
  void setPressureEvents(std::optional<std::vector<double>> times);
  // How many triggers memoryPressureTrigger() has made.
  int pressureTriggersMade() const;

  // What ownAnonymousBytes() answers; nullopt (the start) is a source that cannot tell.
  // Replaces an own-memory function.
  void setOwnAnonymousBytes(std::optional<uint64_t> bytes);
  // ownAnonymousBytes() answers `fn()` on each call. An empty function goes back to the figure
  // of setOwnAnonymousBytes.
  void setOwnAnonymousBytesFunction(std::function<std::optional<uint64_t>()> fn);

  // What disk(path) answers for every path (nullopt: a failed reading). Replaces a disk function.
  void setDisk(std::optional<DiskInfo> disk);
  // disk(path) answers `fn(path)`; an empty function goes back to the figures of setDisk.
  void setDiskFunction(DiskFunction fn);
  // The path of the latest disk reading; empty before the first.
  std::filesystem::path lastDiskPath() const;

  void setProcesses(std::vector<ProcessInfo> processes);
  void setBootTime(std::optional<Date> bootTime);
  void setCpuLoad(std::optional<CpuLoad> load);
  void setCpuInfo(CpuInfo info);
  void setKernel(KernelInfo kernel);
  void setNetworkInterfaces(std::vector<NetworkInterface> interfaces);
  void setMachine(MachineInfo machine);
  // A laptop with readings of its own ("Quill Book 14", Debian 12, host "desk", Linux
  // 6.1.0-18-amd64 on x86_64), for tests that check that the machine is described and not the
  // device profile's phone.
  void setSampleLaptop();

  std::optional<MemoryInfo> memory() const override;
  std::optional<MemoryPressure> memoryPressure() const override;
  std::unique_ptr<PressureTrigger> memoryPressureTrigger(uint64_t stallMicros,
                                                         uint64_t windowMicros) const override;
  std::optional<uint64_t> ownAnonymousBytes() const override;
  std::vector<ProcessInfo> processes() const override;
  std::optional<Date> bootTime() const override;
  std::optional<CpuLoad> cpuLoad() const override;
  CpuInfo cpuInfo() const override;
  KernelInfo kernel() const override;
  std::vector<NetworkInterface> networkInterfaces() const override;
  MachineInfo machine() const override;

 protected:
  std::optional<DiskInfo> readDisk(const std::filesystem::path& path) const override;

 private:
  mutable std::mutex mutex_;
  std::optional<MemoryInfo> memory_;
  MemoryFunction memoryFunction_;
  std::optional<MemoryPressure> pressure_;
  std::function<std::optional<MemoryPressure>()> pressureFunction_;
  std::optional<std::vector<double>> pressureEvents_;
  mutable int triggersMade_ = 0;
  std::optional<uint64_t> ownAnonymous_;
  std::function<std::optional<uint64_t>()> ownAnonymousFunction_;
  std::optional<DiskInfo> disk_;
  DiskFunction diskFunction_;
  mutable std::filesystem::path lastDiskPath_;
  std::vector<ProcessInfo> processes_;
  std::optional<Date> bootTime_;
  std::optional<CpuLoad> cpuLoad_;
  CpuInfo cpuInfo_;
  KernelInfo kernel_;
  std::vector<NetworkInterface> interfaces_;
  MachineInfo machine_;
};

}  // namespace platform
