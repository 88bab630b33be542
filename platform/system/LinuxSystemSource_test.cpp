/*
 * Checks the source in two ways: against the running machine, where only relations between figures
 * can hold, and against temporary trees with fixed contents and exact results. The fixture writes
 * a minimal meminfo and stat, and each test adds, rewrites or removes files from there. Many tests
 * change the tree between readings of one source, which works only because the source reads its
 * files again on each call.
 */
#include "platform/system/LinuxSystemSource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

// Reads the machine the tests run on. The figures vary, so only their relations are checked.
TEST(LinuxSystemSourceMachineTest, ReadsSaneFiguresFromThisMachine) {
  const LinuxSystemSource source;

  const auto memory = source.memory();
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->pageSize, static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)));
  EXPECT_GT(memory->physicalBytes, 0u);
  EXPECT_GT(memory->totalPages, 0u);
  EXPECT_GT(memory->freeBytes(), 0u);
  // Free memory counts inactive page cache as well as free pages, but together they must still fit
  // in the physical memory.
  EXPECT_LE(memory->freeBytes(), memory->physicalBytes);
  EXPECT_LE(memory->availablePages, memory->totalPages);

  const auto disk = source.disk(std::filesystem::temp_directory_path());
  ASSERT_TRUE(disk);
  EXPECT_GT(disk->totalBytes, 0u);
  EXPECT_LE(disk->freeBytes, disk->totalBytes);

  const auto boot = source.bootTime();
  ASSERT_TRUE(boot);
  EXPECT_GT(boot->secondsSince1970, 946684800.0);  // after 2000

  const auto load = source.cpuLoad();
  ASSERT_TRUE(load);
  EXPECT_GT(load->all.total(), 0u);
  EXPECT_FALSE(load->cpus.empty());

  const CpuInfo cpu = source.cpuInfo();
  EXPECT_GT(cpu.onlineCount, 0);
  // Configured CPUs include those that are offline, so the counts may differ in this direction
  // only.
  EXPECT_GE(cpu.configuredCount, cpu.onlineCount);

  const KernelInfo kernel = source.kernel();
  EXPECT_EQ(kernel.sysname, "Linux");
  EXPECT_FALSE(kernel.release.empty());
  EXPECT_FALSE(kernel.machine.empty());

  // This test process is among the processes, started after boot.
  const auto processes = source.processes();
  const auto self = std::find_if(processes.begin(), processes.end(),
                                 [](const ProcessInfo& p) { return p.pid == ::getpid(); });
  // Stops the test here, because the lines below dereference the iterator.
  ASSERT_NE(self, processes.end());
  EXPECT_EQ(self->parentPid, ::getppid());
  // A start time is the boot time plus an offset that is not negative, so it cannot come before
  // the boot time read above.
  EXPECT_GE(self->startTime, *boot);
  EXPECT_FALSE(self->arguments.empty());
}

TEST(LinuxSystemSourceMachineTest, LoopbackInterfaceIsListed) {
  const auto interfaces = LinuxSystemSource().networkInterfaces();
  // Searches by flag and not by name, so this also checks that the loopback flag is filled in.
  const auto lo = std::find_if(interfaces.begin(), interfaces.end(),
                               [](const NetworkInterface& i) { return i.loopback; });
  ASSERT_NE(lo, interfaces.end());
  EXPECT_TRUE(lo->up);
  const bool hasLocalhost =
      std::any_of(lo->addresses.begin(), lo->addresses.end(),
                  [](const InterfaceAddress& a) { return a.address == "127.0.0.1"; });
  EXPECT_TRUE(hasLocalhost);
}

// A made-up /proc and /sys, to check which file each figure comes from and what happens when
// one is missing.
class LinuxSystemSourceTreeTest : public ::testing::Test {
 protected:
  // Leaves out MemAvailable, so available memory is an estimate until a test rewrites the file.
  // The zoneinfo, pressure, cpuinfo and net/dev files are missing as well, and a test that needs
  // one writes it.
  void SetUp() override {
    proc.write("meminfo",
               "MemTotal: 8000 kB\nMemFree: 2000 kB\nActive: 3000 kB\nInactive: 1000 kB\n");
    proc.write("stat", "cpu 1 2 3 4 5 6 7 8 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nbtime 1700000000\n");
  }

  // The source takes the page size from the running machine even for a made-up tree, so expected
  // page counts must use the same size and not a fixed 4096.
  uint64_t page() const { return static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)); }

  // GoogleTest makes a new fixture for each test, so files written in one test do not reach the
  // next.
  testing::ScopedTempDir proc;
  testing::ScopedTempDir sys;
  testing::ScopedTempDir root;
};

TEST_F(LinuxSystemSourceTreeTest, LowWatermarkPrefersZoneinfoThenMinFreeKbytes) {
  // The low marks of all zones add up: 10 + 30 gives the 40 pages expected below, although
  // min_free_kbytes is there too.
  proc.write("zoneinfo",
             "Node 0, zone DMA\n        low      10\nNode 0, zone Normal\n"
             "        low      30\n");
  proc.write("sys/vm/min_free_kbytes", "8192\n");
  const LinuxSystemSource source(proc.path(), sys.path());
  auto memory = source.memory();
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->lowWatermarkPages, 40u);
  EXPECT_EQ(memory->physicalBytes, 8000u * 1024);
  // Free and inactive memory are rounded down to whole pages separately. With 4 KiB pages that is
  // 500 + 250 = 750 pages, or 3072000 bytes.
  EXPECT_EQ(memory->freeBytes(), (2000u * 1024 / page() + 1000u * 1024 / page()) * page());

  std::filesystem::remove(proc / "zoneinfo");
  memory = source.memory();
  ASSERT_TRUE(memory);
  // With 4 KiB pages this is 2048.
  EXPECT_EQ(memory->lowWatermarkPages, 8192u * 1024 / page());

  std::filesystem::remove(proc / "sys/vm/min_free_kbytes");
  memory = source.memory();
  ASSERT_TRUE(memory);
  // Without either file the watermark is 0, and the reading as a whole still succeeds.
  EXPECT_EQ(memory->lowWatermarkPages, 0u);
}

TEST_F(LinuxSystemSourceTreeTest, MissingOrDamagedFilesGiveNoAnswer) {
  // A meminfo without MemTotal counts as damaged, even though its other line is well formed.
  proc.write("meminfo", "MemFree: 2000 kB\n");
  const LinuxSystemSource source(proc.path(), sys.path());
  EXPECT_EQ(source.memory(), std::nullopt);

  std::filesystem::remove(proc / "meminfo");
  std::filesystem::remove(proc / "stat");
  EXPECT_EQ(source.memory(), std::nullopt);
  EXPECT_EQ(source.bootTime(), std::nullopt);
  EXPECT_EQ(source.cpuLoad(), std::nullopt);
  // The tree has no process folders, so the list is empty; the missing boot time is no error here.
  EXPECT_TRUE(source.processes().empty());
}

TEST_F(LinuxSystemSourceTreeTest, PressureAndOwnMemoryComeFromTheTree) {
  const LinuxSystemSource source(proc.path(), sys.path());
  EXPECT_EQ(source.memoryPressure(), std::nullopt);  // a kernel without pressure accounting
  EXPECT_EQ(source.ownAnonymousBytes(), std::nullopt);

  proc.write("pressure/memory", "some avg10=0.00 total=40\nfull avg10=0.00 total=30\n");
  proc.write("self/status", "Name:\ttidora\nRssAnon:\t    2048 kB\n");
  // The pair is the total of the "some" line, then that of the "full" line; the averages play no
  // part.
  EXPECT_EQ(source.memoryPressure(), (MemoryPressure{40, 30}));
  EXPECT_EQ(source.ownAnonymousBytes(), 2048u * 1024);
}

// The watch of a boost reads MemAvailable alone every few milliseconds; a tree without a pressure
// file takes no trigger.
TEST_F(LinuxSystemSourceTreeTest, AvailableMemoryAndTriggerComeFromTheTree) {
  const LinuxSystemSource source(proc.path(), sys.path());
  EXPECT_EQ(source.availableMemoryBytes(), 2000u * 1024);  // estimated: no MemAvailable line
  // Now the file's own figure must win: 5000 kB, where the estimate gave 2000.
  proc.write("meminfo", "MemTotal: 8000 kB\nMemFree: 2000 kB\nMemAvailable: 5000 kB\n");
  EXPECT_EQ(source.availableMemoryBytes(), 5000u * 1024);
  EXPECT_EQ(source.memoryPressureTrigger(50'000, 500'000), nullptr);
  std::filesystem::remove(proc / "meminfo");
  EXPECT_EQ(source.availableMemoryBytes(), std::nullopt);
}

TEST_F(LinuxSystemSourceTreeTest, ProcessStartTimesCountFromTheTreesBootTime) {
  // The start time, field 22, is 0 ticks, so the process starts exactly at the tree's btime
  // whatever the machine's tick rate is.
  proc.write("12/stat", "12 (daemon) S 1 12 12 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 0 0 0\n");
  const auto processes = LinuxSystemSource(proc.path(), sys.path()).processes();
  ASSERT_EQ(processes.size(), 1u);
  EXPECT_EQ(processes[0].startTime, Date{1700000000.0});
}

TEST_F(LinuxSystemSourceTreeTest, ClockRateFallsBackToCpufreq) {
  const auto cpufreq = std::filesystem::path("devices/system/cpu/cpu0/cpufreq");
  const LinuxSystemSource source(proc.path(), sys.path());

  proc.write("cpuinfo", "processor : 0\nmodel name : Test CPU\ncpu MHz : 1500.5\n");
  // The three rates differ, so each result shows which file it came from: 1500.5 MHz from cpuinfo,
  // 1200000 kHz as 1200 and 2400000 kHz as 2400.
  sys.write(cpufreq / "scaling_cur_freq", "1200000\n");
  sys.write(cpufreq / "cpuinfo_max_freq", "2400000\n");
  EXPECT_EQ(source.cpuInfo().model, "Test CPU");
  EXPECT_DOUBLE_EQ(source.cpuInfo().mhz, 1500.5);

  // Drops only the clock line, which makes the current cpufreq rate the next choice.
  proc.write("cpuinfo", "processor : 0\nmodel name : Test CPU\n");
  EXPECT_DOUBLE_EQ(source.cpuInfo().mhz, 1200.0);

  std::filesystem::remove(sys / cpufreq / "scaling_cur_freq");
  EXPECT_DOUBLE_EQ(source.cpuInfo().mhz, 2400.0);

  std::filesystem::remove(sys / cpufreq / "cpuinfo_max_freq");
  std::filesystem::remove(proc / "cpuinfo");
  const CpuInfo bare = source.cpuInfo();
  EXPECT_EQ(bare.mhz, 0.0);
  EXPECT_EQ(bare.model, "");
  EXPECT_GT(bare.onlineCount, 0);  // counted by the machine, not the tree
}

TEST_F(LinuxSystemSourceTreeTest, CountersComeFromNetDevOfTheTree) {
  // The byte counts are 2^33 and 2^32, both too large for 32 bits, where they would wrap to 0.
  // After the two heading lines, received bytes and packets come first, and sent ones start at the
  // ninth figure.
  proc.write("net/dev",
             "Inter-|   Receive\n face |bytes\n"
             "    lo: 8589934592 1 0 0 0 0 0 0 4294967296 2 0 0 0 0 0 0\n");
  const auto interfaces = LinuxSystemSource(proc.path(), sys.path()).networkInterfaces();
  const auto lo = std::find_if(interfaces.begin(), interfaces.end(),
                               [](const NetworkInterface& i) { return i.name == "lo"; });
  ASSERT_NE(lo, interfaces.end());
  // The 64-bit figures win over getifaddrs' 32-bit ones.
  EXPECT_EQ(lo->counters, (InterfaceCounters{8589934592u, 1, 4294967296u, 2}));
}

// The firmware's names, the system's name and the connected displays come from the tree; a
// name the firmware left unset falls through to the next one.
TEST_F(LinuxSystemSourceTreeTest, MachineNamesAndDisplaysComeFromTheTree) {
  const LinuxSystemSource source(proc.path(), sys.path(), root.path());
  EXPECT_EQ(source.machine(), MachineInfo{}) << "a tree without any of the files";

  sys.write("class/dmi/id/product_name", "Quill Book 14 Gen 2\n");
  sys.write("class/dmi/id/board_name", "QB14-MB\n");
  // This placeholder counts as unset, so the vendor expected below is the board's.
  sys.write("class/dmi/id/sys_vendor", "To Be Filled By O.E.M.\n");
  sys.write("class/dmi/id/board_vendor", "Quill Devices\n");
  // Both os-release files exist at first, and the one in etc must win. This one answers only after
  // the other is removed.
  root.write("usr/lib/os-release", "PRETTY_NAME=\"Older Name\"\n");
  root.write("etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12\"\n");
  std::string edid(128, '\0');
  // The length is given because the literal contains zero bytes, which would otherwise end it at
  // once.
  edid.replace(0, 8, "\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00", 8);
  // Bytes 21 and 22 of an EDID block hold the screen size in centimetres, so 34 and 19 become 340
  // and 190 mm.
  edid[21] = 34;
  edid[22] = 19;
  const auto drm = std::filesystem::path("class/drm");
  sys.write(drm / "card0-eDP-1/status", "connected\n");
  sys.write(drm / "card0-eDP-1/modes", "2560x1440\n1920x1080\n");
  sys.write(drm / "card0-eDP-1/edid", edid);
  sys.write(drm / "card0-DP-1/status", "connected\n");
  sys.write(drm / "card0-DP-1/modes", "1280x1024\n");
  // Has a mode but is not connected, so it must not appear among the displays.
  sys.write(drm / "card0-HDMI-A-1/status", "disconnected\n");
  sys.write(drm / "card0-HDMI-A-1/modes", "1920x1080\n");
  sys.write(drm / "card0/dev", "226:0\n");
  const MachineInfo machine = source.machine();
  EXPECT_EQ(machine.model(), "Quill Book 14 Gen 2");
  EXPECT_EQ(machine.boardName, "QB14-MB");
  EXPECT_EQ(machine.vendor, "Quill Devices");
  EXPECT_EQ(machine.systemName, "Debian GNU/Linux 12");
  // DP-1 comes first although it was written later. The first line of modes gives the size in
  // pixels, so eDP-1 is 2560 wide, and DP-1 has no edid file, so its millimetres keep their
  // defaults.
  EXPECT_EQ(machine.displays,
            (std::vector<DisplayInfo>{{.connector = "card0-DP-1", .width = 1280, .height = 1024},
                                      {.connector = "card0-eDP-1",
                                       .width = 2560,
                                       .height = 1440,
                                       .widthMm = 340,
                                       .heightMm = 190}}));

  // A board without DMI tables names itself in its device tree.
  std::filesystem::remove_all(sys / "class/dmi");
  // The length of 14 keeps the zero byte after the 13 characters, as device tree strings have one;
  // the model must come back without it.
  sys.write("firmware/devicetree/base/model", std::string("Quill Board 4\0", 14));
  std::filesystem::remove(root / "etc/os-release");
  EXPECT_EQ(source.machine().model(), "Quill Board 4");
  EXPECT_EQ(source.machine().systemName, "Older Name");
}

}  // namespace
}  // namespace platform
