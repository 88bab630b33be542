/*
 * Feeds made-up memory and process figures through a replacement system source and checks what
 * ZNSysInfo derives from them. The fixture installs the source for the length of one test, and
 * each test fills it before asking. Since ZNSysInfo reads anew on every call, a test can change
 * the figures midway and see the new ones at once.
 */
#include "publish/ZNCommon/ZNSysInfo.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/system/System.h"

namespace tidora {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

// Builds a reading from page counts. pageSize must not be 0, because the total page count is
// divided out of it; physical may be 0. The counts are not checked against the total, which lets a
// test pass contradictory ones.
platform::MemoryInfo memory(uint64_t pageSize, uint64_t physical, uint64_t freePages,
                            uint64_t activePages, uint64_t wiredPages, uint64_t inactivePages = 0) {
  platform::MemoryInfo info;
  info.pageSize = pageSize;
  info.physicalBytes = physical;
  info.totalPages = physical / pageSize;
  info.freePages = freePages;
  info.activePages = activePages;
  info.wiredPages = wiredPages;
  info.inactivePages = inactivePages;
  return info;
}

// Answers only the memory figures and the process list. (FakeSystemSource would do, but it
// copies network interface records, whose type clashes with the reachability's record of the same
// name in a binary that links both libraries.)
class MemorySource final : public platform::SystemSource {
 public:
  // Passing nullopt stands for a system whose memory figures cannot be read.
  void setMemory(std::optional<platform::MemoryInfo> memory) { memory_ = memory; }
  void setProcesses(std::vector<platform::ProcessInfo> processes) { processes_ = processes; }

  std::optional<platform::MemoryInfo> memory() const override { return memory_; }
  std::vector<platform::ProcessInfo> processes() const override { return processes_; }
  std::optional<platform::Date> bootTime() const override { return std::nullopt; }
  std::optional<platform::CpuLoad> cpuLoad() const override { return std::nullopt; }
  platform::CpuInfo cpuInfo() const override { return {}; }
  platform::KernelInfo kernel() const override { return {}; }
  std::vector<platform::NetworkInterface> networkInterfaces() const override { return {}; }

 protected:
  std::optional<platform::DiskInfo> readDisk(const std::filesystem::path&) const override {
    return std::nullopt;
  }

 private:
  std::optional<platform::MemoryInfo> memory_;
  std::vector<platform::ProcessInfo> processes_;
};

// fake_ must stay declared before scoped_: members are built in this order, and scoped_ is
// constructed from fake_. They are destroyed in reverse, so the scope ends while the fixture still
// holds the source.
class ZNSysInfoTest : public ::testing::Test {
 protected:
  const std::shared_ptr<MemorySource> fake_ = std::make_shared<MemorySource>();
  const platform::ScopedSystemSource scoped_{fake_};
};

TEST_F(ZNSysInfoTest, SplitsMemoryInBytesBeyondFourGigabytes) {
  // 24 GiB of 16 KiB pages: 6 GiB free, 10 GiB active, 2 GiB wired, 3 GiB inactive.
  constexpr uint64_t kPage = 16384;
  // 65536 pages of 16 KiB make one GiB.
  constexpr uint64_t kPagesPerGiB = kGiB / kPage;
  fake_->setMemory(memory(kPage, 24 * kGiB, 6 * kPagesPerGiB, 10 * kPagesPerGiB, 2 * kPagesPerGiB,
                          3 * kPagesPerGiB));
  EXPECT_EQ(ZNSysInfo::getPageSize(), kPage);
  EXPECT_EQ(ZNSysInfo::getTotalMemorySize(), 24 * kGiB);
  EXPECT_EQ(ZNSysInfo::getFreeMemorySize(), 6 * kGiB);
  EXPECT_EQ(ZNSysInfo::getAppMemorySize(), 10 * kGiB);
  EXPECT_EQ(ZNSysInfo::getWireMemorySize(), 2 * kGiB);
  EXPECT_EQ(ZNSysInfo::getSystemMemorySize(), 2 * kGiB);
  // 24 - (6 + 10 + 2) = 6 GiB; the 3 GiB of inactive pages are part of it, as only free, active
  // and wired are subtracted.
  EXPECT_EQ(ZNSysInfo::getOtherMemorySize(), 6 * kGiB);
  // 24 - 6 = 18 GiB, so inactive memory counts as used too.
  EXPECT_EQ(ZNSysInfo::getUsedMemorySize(), 18 * kGiB);
  EXPECT_FLOAT_EQ(ZNSysInfo::getFreeMemoryRate(), 0.25f);
  EXPECT_FLOAT_EQ(ZNSysInfo::getUsedMemoryRate(), 0.75f);
}

TEST_F(ZNSysInfoTest, DifferencesThatWouldBeNegativeAreZero) {
  // Page counts that add up to more than the physical memory (figures read at different times).
  fake_->setMemory(memory(4096, 4096 * 100, 120, 10, 5));
  // Free, active and wired make 135 pages against 100 physical ones; the 120 free pages alone
  // already exceed the total, so the used size below clamps as well.
  EXPECT_EQ(ZNSysInfo::getOtherMemorySize(), 0u);
  EXPECT_EQ(ZNSysInfo::getUsedMemorySize(), 0u);
}

TEST_F(ZNSysInfoTest, UnreadableOrEmptyFiguresGiveZeroes) {
  // Two ways to have no figures: no reading at all, and a reading whose total is 0.
  for (const auto& figures :
       {std::optional<platform::MemoryInfo>(), std::optional(memory(4096, 0, 0, 0, 0))}) {
    fake_->setMemory(figures);
    EXPECT_EQ(ZNSysInfo::getTotalMemorySize(), 0u);
    EXPECT_EQ(ZNSysInfo::getFreeMemorySize(), 0u);
    EXPECT_EQ(ZNSysInfo::getOtherMemorySize(), 0u);
    EXPECT_EQ(ZNSysInfo::getUsedMemorySize(), 0u);
    EXPECT_EQ(ZNSysInfo::getFreeMemoryRate(), 0.0f) << "no division by zero";
    // Not 1, although the free rate is 0: without a total neither rate is known.
    EXPECT_EQ(ZNSysInfo::getUsedMemoryRate(), 0.0f);
  }
}

TEST_F(ZNSysInfoTest, ListsProcessesWithoutLendingThemTheCallersMemory) {
  platform::ProcessInfo init;
  init.pid = 1;
  init.name = "init";
  platform::ProcessInfo shell;
  shell.pid = 42;
  shell.name = "bash";
  fake_->setProcesses({init, shell});

  const auto processes = ZNSysInfo::getRunningProcesses();
  ASSERT_EQ(processes.size(), 2u);
  EXPECT_EQ(processes[1].name, "bash");
  EXPECT_EQ(processes[1].title, "");
  EXPECT_EQ(processes[1].pId, 42);
  // The source gives no memory per process, so the field stays 0 for each one.
  for (const auto& process : processes) EXPECT_EQ(process.usedMemorySize, 0u) << process.name;
  EXPECT_EQ(ZNSysInfo::getRunningProcesseNames(), (std::vector<std::string>{"init", "bash"}));

  fake_->setProcesses({});
  EXPECT_TRUE(ZNSysInfo::getRunningProcesses().empty());
}

}  // namespace
}  // namespace tidora
