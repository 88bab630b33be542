/*
 * Checks that the process-wide system source can be swapped and put back, and that the fake source
 * reports what it was given. The first tests install a fake through setSource or a scope and look
 * at what System::source() returns; they expect the Linux source when nothing is installed, so a
 * test has to leave no fake behind. The others drive a FakeSystemSource with fixed figures, absent
 * readings and functions, and finally from several threads at once.
 */
#include "platform/system/System.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/LinuxSystemSource.h"

namespace platform {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(SystemTest, InstalledSourceAnswersUntilRemoved) {
  ASSERT_NE(dynamic_cast<LinuxSystemSource*>(System::source().get()), nullptr);

  auto fake = std::make_shared<FakeSystemSource>();
  fake->setMemory(FakeSystemSource::memoryWith(1024 * kMiB, 100 * kMiB));
  System::setSource(fake);
  EXPECT_EQ(System::source(), fake);
  EXPECT_EQ(System::source()->memory()->freeBytes(), 100 * kMiB);

  // Null is how a source is removed: the Linux one answers again.
  System::setSource(nullptr);
  EXPECT_NE(dynamic_cast<LinuxSystemSource*>(System::source().get()), nullptr);
}

TEST(SystemTest, ScopedSourcesNestAndRestore) {
  auto outer = std::make_shared<FakeSystemSource>();
  auto inner = std::make_shared<FakeSystemSource>();
  {
    // The scopes close in reverse order, so the inner one has to put back `outer`, not the Linux
    // source, which returns only when the outer scope ends.
    ScopedSystemSource outerScope(outer);
    {
      ScopedSystemSource innerScope(inner);
      EXPECT_EQ(System::source(), inner);
    }
    EXPECT_EQ(System::source(), outer);
  }
  EXPECT_NE(dynamic_cast<LinuxSystemSource*>(System::source().get()), nullptr);
}

TEST(FakeSystemSourceTest, MemoryWithGivesConsistentFigures) {
  // The second and third figures both count as free: 300 + 200 = 500 MiB, which leaves 2048 - 500
  // = 1548 MiB used.
  const MemoryInfo memory = FakeSystemSource::memoryWith(2048 * kMiB, 300 * kMiB, 200 * kMiB);
  EXPECT_EQ(memory.physicalBytes, 2048 * kMiB);
  EXPECT_EQ(memory.freeBytes(), 500 * kMiB);
  EXPECT_EQ(memory.usedBytes(), 1548 * kMiB);
  EXPECT_EQ(memory.freePages + memory.inactivePages + memory.activePages + memory.wiredPages,
            memory.totalPages);

  // Free figures beyond the total do not wrap into a huge active count.
  EXPECT_EQ(FakeSystemSource::memoryWith(kMiB, 2 * kMiB).activePages, 0u);
}

TEST(FakeSystemSourceTest, FailedReadingsAreInjectable) {
  FakeSystemSource fake;
  // An empty optional stands for a failed reading and must come back as such, not as zeroed
  // figures; the two lists have no such state and come back empty.
  fake.setMemory(std::nullopt);
  fake.setDisk(std::nullopt);
  fake.setBootTime(std::nullopt);
  fake.setCpuLoad(std::nullopt);
  fake.setProcesses({});
  fake.setNetworkInterfaces({});
  EXPECT_EQ(fake.memory(), std::nullopt);
  EXPECT_EQ(fake.disk("/anywhere"), std::nullopt);
  EXPECT_EQ(fake.bootTime(), std::nullopt);
  EXPECT_EQ(fake.cpuLoad(), std::nullopt);
  EXPECT_TRUE(fake.processes().empty());
  EXPECT_TRUE(fake.networkInterfaces().empty());
}

TEST(FakeSystemSourceTest, DiskDefaultsToTheSandboxVolume) {
  testing::ScopedSandbox home;
  FakeSystemSource fake;
  fake.setDisk(DiskInfo{100, 40, 50});
  EXPECT_EQ(fake.disk(), (DiskInfo{100, 40, 50}));
  EXPECT_EQ(fake.lastDiskPath(), home.path());
}

// An engine reads memory before and after it works; the figures must be able to change between
// the two readings, and a function that changes the fake from inside a reading must not
// deadlock.
TEST(FakeSystemSourceTest, FunctionsAnswerEachReadingAndMayChangeTheFake) {
  FakeSystemSource fake;
  int reads = 0;
  // Reading n reports n * 100 MiB free and sets an online count of n, so the checks below see both
  // how often the function ran and the change it made from inside.
  fake.setMemoryFunction([&]() -> std::optional<MemoryInfo> {
    ++reads;
    CpuInfo cpu;
    cpu.onlineCount = reads;
    fake.setCpuInfo(cpu);
    return FakeSystemSource::memoryWith(1024 * kMiB, reads * 100 * kMiB);
  });
  EXPECT_EQ(fake.memory()->freeBytes(), 100 * kMiB);
  EXPECT_EQ(fake.memory()->freeBytes(), 200 * kMiB);
  EXPECT_EQ(fake.cpuInfo().onlineCount, 2);

  // Setting fixed figures replaces the function.
  fake.setMemory(FakeSystemSource::memoryWith(1024 * kMiB, 7 * kMiB));
  EXPECT_EQ(fake.memory()->freeBytes(), 7 * kMiB);
  // Still 2: the third reading came from the fixed figures without a call to the function.
  EXPECT_EQ(reads, 2);

  fake.setDiskFunction([](const std::filesystem::path& path) -> std::optional<DiskInfo> {
    if (path == "/full") return DiskInfo{100, 0, 0};
    return std::nullopt;
  });
  EXPECT_EQ(fake.disk("/full"), (DiskInfo{100, 0, 0}));
  EXPECT_EQ(fake.disk("/elsewhere"), std::nullopt);
  // The path is recorded even when the reading fails.
  EXPECT_EQ(fake.lastDiskPath(), "/elsewhere");
}

TEST(FakeSystemSourceTest, ReadsAndWritesFromManyThreads) {
  auto fake = std::make_shared<FakeSystemSource>();
  ScopedSystemSource scope(fake);
  std::atomic<bool> sawTorn{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (t == 0) {
          // The total stays at 1024 MiB while the free figure runs through 0 to 9 MiB and the list
          // through 0 to 4 processes, so a change of total can only be the first write or a torn
          // copy.
          fake->setMemory(FakeSystemSource::memoryWith(1024 * kMiB, (i % 10) * kMiB));
          fake->setProcesses(std::vector<ProcessInfo>(i % 5));
        } else {
          // Every answer is either the fake's first figures or one of the thread's settings.
          const auto memory = System::source()->memory();
          // A failed reading becomes 0, which the next check counts as torn too.
          const uint64_t total = memory ? memory->physicalBytes : 0;
          if (total != 1024 * kMiB && total != 4096 * kMiB) sawTorn = true;
          (void)System::source()->processes();
        }
      }
    });
  }
  // The threads use locals by reference, so they must end before the flag is read and the locals
  // go.
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(sawTorn);
}

}  // namespace
}  // namespace platform
