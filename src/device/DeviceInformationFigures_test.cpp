// The header's arithmetic: CPU shares across counter wrap-around and beyond 32 bits, memory
// shares on machines
// larger than 2 GiB, the disk texts, the refresh cadence, the running-time split and the
// carriers' network names.
#include "src/device/DeviceInformationFigures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidora {
namespace {

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

// Two readings and the shares expected between them. DeviceCpuTicks is filled in the order user,
// system, idle, nice, and idleAndNice covers the last two together: in the first case the deltas
// 30, 10, 50 and 10 make 100 ticks, hence 0.3, 0.1 and 0.6.
struct CpuCase {
  const char* name;
  DeviceCpuTicks previous, current;
  double user, system, idleAndNice;
};

TEST(DeviceCpuSharesTest, SharesOfTheTicksBetweenTwoReadings) {
  // kMax is the last value before a counter wraps. Unsigned subtraction carries a delta across the
  // wrap: from kMax - 0xF to 0x10 is 32 ticks, which with 10 user and 10 system ticks makes the 52
  // of the idle case.
  constexpr uint64_t kMax = ~uint64_t{0};
  constexpr uint64_t k2To32 = uint64_t{1} << 32;
  const std::vector<CpuCase> cases = {
      {"plain deltas", {100, 50, 800, 50}, {130, 60, 850, 60}, 0.3, 0.1, 0.6},
      {"no tick passed", {7, 8, 9, 1}, {7, 8, 9, 1}, 0, 0, 0},
      {"first reading covers the time since boot", {}, {25, 25, 40, 10}, 0.25, 0.25, 0.5},
      // Counters beyond 32 bits keep their high part: 3 x 2^32 idle ticks against 2^32 user.
      {"first reading after more than 2^32 ticks", {}, {k2To32, 0, 3 * k2To32, 0}, 0.25, 0, 0.75},
      {"deltas above 2^32 within one pair",
       {k2To32 - 5, 0, 0, 0},
       {2 * k2To32 + 5, 0, k2To32 + 10, 0},
       0.5,
       0,
       0.5},
      // The user counter wrapped: 0x100 ticks before the wrap and 0x100 after.
      {"user counter wrapped", {kMax - 0xFF, 0, 0, 0}, {0x100, 0, 0x200, 0}, 0.5, 0, 0.5},
      {"idle counter wrapped",
       {10, 10, kMax - 0xF, 0},
       {20, 20, 0x10, 0},
       10.0 / 52,
       10.0 / 52,
       32.0 / 52},
      {"nice counter wrapped", {0, 0, 0, kMax}, {2, 0, 0, 1}, 0.5, 0, 0.5},
  };
  for (const CpuCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceCpuShares shares = cpuSharesBetween(c.previous, c.current);
    EXPECT_DOUBLE_EQ(shares.user, c.user);
    EXPECT_DOUBLE_EQ(shares.system, c.system);
    EXPECT_DOUBLE_EQ(shares.idleAndNice, c.idleAndNice);
  }
}

TEST(DeviceCpuSharesTest, TakesTheMachinesUserSystemIdleAndNiceCounters) {
  // User and idle are above 32 bits, so a narrowing copy would fail the comparison. iowait gets a
  // value to show that it stays out of the four counters.
  platform::CpuTicks ticks;
  ticks.user = (1ull << 32) + 5;
  ticks.system = 6;
  ticks.idle = (3ull << 32) + 7;
  ticks.nice = 8;
  ticks.iowait = 99;
  EXPECT_EQ(DeviceCpuTicks::from(ticks),
            (DeviceCpuTicks{(1ull << 32) + 5, 6, (3ull << 32) + 7, 8}));
}

// Builds a reading from page counts alone. The physical size is not filled in, because
// memoryFiguresOf takes the physical and free byte counts as arguments of their own.
platform::MemoryInfo pages(uint64_t free, uint64_t active, uint64_t inactive, uint64_t wired) {
  platform::MemoryInfo memory;
  memory.pageSize = 4096;
  memory.freePages = free;
  memory.activePages = active;
  memory.inactivePages = inactive;
  memory.wiredPages = wired;
  return memory;
}

TEST(DeviceMemoryFiguresTest, SharesAgainstPhysicalMemoryBeyondTwoGibibytes) {
  struct Case {
    const char* name;
    uint64_t physical, freeBytes;
    double usedMegabytes, usedShare;
  };
  const std::vector<Case> cases = {
      {"1 GiB, a quarter free", 1 * kGiB, kGiB / 4, 768, 0.75},
      // Sizes a signed 32-bit byte count gets wrong (negative or wrapped).
      {"3 GiB, a third free", 3 * kGiB, kGiB, 2048, 2.0 / 3},
      {"8 GiB, half free", 8 * kGiB, 4 * kGiB, 4096, 0.5},
      {"16 GiB, all used", 16 * kGiB, 0, 16384, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the page counts at zero, the used figures can come only from the two byte counts: 3 GiB
    // less 1 GiB leaves 2048 MB, two thirds.
    const DeviceMemoryFigures figures = memoryFiguresOf(pages(0, 0, 0, 0), c.physical, c.freeBytes);
    EXPECT_DOUBLE_EQ(figures.physicalBytes, static_cast<double>(c.physical));
    EXPECT_DOUBLE_EQ(figures.usedShare(), c.usedShare);
    EXPECT_NEAR(figures.usedMegabytes(), c.usedMegabytes, 1e-6);
  }
}

TEST(DeviceMemoryFiguresTest, PageSharesAndTheUncountedRest) {
  // 4 GiB = 1048576 pages of 4 KiB.
  const DeviceMemoryFigures figures =
      memoryFiguresOf(pages(262144, 262144, 131072, 131072), 4 * kGiB, kGiB);
  // The rest is what the four page counts leave of the whole: 1 - 0.25 - 0.25 - 0.125 - 0.125 =
  // 0.25.
  EXPECT_DOUBLE_EQ(figures.activeShare, 0.25);
  EXPECT_DOUBLE_EQ(figures.inactiveShare, 0.125);
  EXPECT_DOUBLE_EQ(figures.wiredShare, 0.125);
  EXPECT_DOUBLE_EQ(figures.unaccountedShare, 0.25);
  EXPECT_DOUBLE_EQ(figures.freeShare, 0.25);

  // Page counts above the physical size give a negative rest, never one above 1.
  const DeviceMemoryFigures over = memoryFiguresOf(pages(2000000, 0, 0, 0), 4 * kGiB, 0);
  // 2000000 of 1048576 pages is about 1.91, so the rest is about -0.91. Free bytes are 0 here, so
  // the excess comes from the page counts.
  EXPECT_LT(over.unaccountedShare, 0);
}

TEST(DeviceMemoryFiguresTest, UnknownPhysicalSizeGivesZeros) {
  const DeviceMemoryFigures figures = memoryFiguresOf(pages(10, 10, 10, 10), 0, kGiB);
  EXPECT_EQ(figures.physicalBytes, 0);
  EXPECT_EQ(figures.freeShare, 0);
  EXPECT_EQ(figures.usedMegabytes(), 0);
}

// The memory text shows used memory, not free: in the rounding case 1024 MB less 341.33 MB gives
// 683M. A volume of size 0 reads as 0.0% free and 100.0% used.
TEST(DeviceHeaderTextsTest, TextsOfTheFigures) {
  struct Case {
    const char* name;
    double userShare;
    uint64_t physical, memoryFree, diskTotal, diskFree;
    DeviceHeaderTexts expected;
  };
  const std::vector<Case> cases = {
      {"a quarter of a 16 GB disk free",
       0.42,
       2 * kGiB,
       kGiB,
       16 * kGiB,
       4 * kGiB,
       {"42%", "1024M", "25.0%", "4.0GB", "75.0%", "12.0GB"}},
      {"an empty volume and a full machine",
       1,
       6 * kGiB,
       0,
       0,
       0,
       {"100%", "6144M", "0.0%", "0.0GB", "100.0%", "0.0GB"}},
      {"rounding",
       0.004,
       kGiB,
       kGiB / 3,
       3 * kGiB,
       kGiB,
       {"0%", "683M", "33.3%", "1.0GB", "66.7%", "2.0GB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceMemoryFigures memory = memoryFiguresOf(pages(0, 0, 0, 0), c.physical, c.memoryFree);
    const DeviceHeaderTexts texts =
        headerTextsOf(c.userShare, memory, DeviceDiskFigures{c.diskTotal, c.diskFree});
    EXPECT_EQ(texts.cpu, c.expected.cpu);
    EXPECT_EQ(texts.memory, c.expected.memory);
    EXPECT_EQ(texts.freePercent, c.expected.freePercent);
    EXPECT_EQ(texts.freeSize, c.expected.freeSize);
    EXPECT_EQ(texts.usedPercent, c.expected.usedPercent);
    EXPECT_EQ(texts.usedSize, c.expected.usedSize);
  }
}

// The caller owns the counter and advanceRefreshTick moves it on. From 0 the first refresh comes
// on tick 3, then the gaps go 3, 2, 3, 2, 3.
TEST(DeviceRefreshTickTest, FreshCounterRefreshesOnTwoTicksOfFive) {
  int counter = 0;
  std::vector<int> refreshed;
  for (int tick = 1; tick <= 16; ++tick) {
    if (advanceRefreshTick(counter)) refreshed.push_back(tick);
  }
  EXPECT_EQ(refreshed, (std::vector<int>{3, 6, 8, 11, 13, 16}));
}

// Left-over seconds are dropped: 90061 is 86400 + 3600 + 60 + 1, so one day, one hour and one
// minute. Days do not roll into a larger unit, and a negative time counts as zero.
TEST(DeviceUptimeTest, DaysHoursMinutes) {
  struct Case {
    int64_t seconds;
    DeviceUptime expected;
  };
  const std::vector<Case> cases = {
      {90061, {1, 1, 1}}, {59, {0, 0, 0}}, {86399, {0, 23, 59}}, {86400 * 400 + 7200, {400, 2, 0}},
      {-30, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(uptimeOf(c.seconds), c.expected);
  }
}

// Only an exact name gets its network added: a trailing space is enough for the carrier to come
// back unchanged, and an empty name stays empty.
TEST(DeviceCarrierTest, ChineseCarriersNameTheirNetwork) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"中国移动", "中国移动:TD-SCDMA"}, {"中国联通", "中国联通:WCDMA"},
      {"中国电信", "中国电信:CDMA2000"}, {"Vodafone", "Vodafone"},
      {"中国联通 ", "中国联通 "},        {"", ""},
  };
  for (const auto& [carrier, expected] : cases) EXPECT_EQ(ispNameWithCarrier(carrier), expected);
}

TEST(DeviceMachineFactTest, ReadingsWrittenAsTheTableWritesItsValues) {
  DeviceMachineReadings readings;
  readings.architecture = "aarch64";
  readings.processor = "Quill Q7";
  readings.cores = 12;
  readings.mhz = 2400.4;
  readings.memoryBytes = 16ull << 30;
  // 301 by 188 mm has a diagonal of about 354.9 mm, or 13.97 inches, which is written as 14.
  readings.display = platform::DisplayInfo{
      .connector = "card0-eDP-1", .width = 2560, .height = 1600, .widthMm = 301, .heightMm = 188};
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Architecture", "aarch64"},
      {"Cores", "12"},
      {"Clock speed", "2.4 GHz"},
      {"Memory", "16 GB"},
      {"Display", "14 inch"},
      {"Resolution", "2560 x 1600"},
      {"Graphics cores", {}},
      {"Rear camera", {}},
      {"Released", {}},
      {"架构", {}},
  };
  for (const auto& [label, text] : cases)
    EXPECT_EQ(machineFactText(label, readings), text) << label;

  // Values around the change of unit: 999.6 MHz rounds to 1000 and so becomes 1 GHz, while 1023 MB
  // stays in MB. 7 GiB and 600 MiB are about 7.59 GiB, written with one decimal.
  struct Figure {
    double mhz;
    uint64_t memoryBytes;
    const char* clock;
    const char* memory;
  };
  const Figure figures[] = {
      {800, 512ull << 20, "800 MHz", "512 MB"},
      {999.6, 1023ull << 20, "1 GHz", "1023 MB"},
      {3000, (uint64_t{7} << 30) + (600ull << 20), "3 GHz", "7.6 GB"},
  };
  for (const Figure& f : figures) {
    readings.mhz = f.mhz;
    readings.memoryBytes = f.memoryBytes;
    EXPECT_EQ(machineFactText("Clock speed", readings), f.clock);
    EXPECT_EQ(machineFactText("Memory", readings), f.memory);
  }

  // Readings that could not be had are unknown, not zero.
  const DeviceMachineReadings none;
  for (const char* label :
       {"Architecture", "Cores", "Clock speed", "Memory", "Display", "Resolution"}) {
    EXPECT_EQ(machineFactText(label, none), std::nullopt) << label;
  }
  readings.display->widthMm = 0;
  EXPECT_EQ(machineFactText("Display", readings), std::nullopt) << "a display of no known size";
}

}  // namespace
}  // namespace tidora
