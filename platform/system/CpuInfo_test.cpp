#include "platform/system/CpuInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// /proc/stat of a four-CPU machine with cpu2 offline, as the kernel lists it.
constexpr std::string_view kProcStat =
    "cpu  2879 10 1757 139825 265 0 108 5 0 0\n"
    "cpu0 219 4 153 17736 4 0 20 0 0 0\n"
    "cpu1 226 6 180 17688 8 0 17 0 0 0\n"
    "cpu3 167 0 128 17818 0 0 9 0 0 0\n"
    "intr 3117834 0 9 0 0 0 0 0 0 0 0\n"
    "ctxt 5841127\n"
    "btime 1716371950\n"
    "processes 6733\n"
    "procs_running 1\n"
    "procs_blocked 0\n"
    "softirq 1214006 0 91005 13 179003 0 0 130 460339 0 483516\n";

TEST(CpuLoadTest, ReadsTheSumAndEachOnlineCpu) {
  std::string error;
  const auto load = parseCpuLoad(kProcStat, &error);
  ASSERT_TRUE(load) << error;
  EXPECT_EQ(load->all, (CpuTicks{.cpu = -1,
                                 .user = 2879,
                                 .nice = 10,
                                 .system = 1757,
                                 .idle = 139825,
                                 .iowait = 265,
                                 .softirq = 108,
                                 .steal = 5}));
  ASSERT_EQ(load->cpus.size(), 3u);
  EXPECT_EQ(load->cpus[0].cpu, 0);
  EXPECT_EQ(load->cpus[1].cpu, 1);
  EXPECT_EQ(load->cpus[2].cpu, 3);
  EXPECT_EQ(load->cpus[2].user, 167u);
  EXPECT_EQ(load->cpus[2].idle, 17818u);
}

TEST(CpuLoadTest, TotalsCountGuestTimeOnce) {
  // guest (8) is already inside user (100); guest_nice (2) inside nice (20).
  const CpuTicks ticks{.user = 100,
                       .nice = 20,
                       .system = 30,
                       .idle = 500,
                       .iowait = 50,
                       .irq = 1,
                       .softirq = 2,
                       .steal = 3,
                       .guest = 8,
                       .guestNice = 2};
  EXPECT_EQ(ticks.total(), 706u);
  EXPECT_EQ(ticks.busy(), 156u);
}

TEST(CpuLoadTest, OldKernelsWithFewerFieldsStillCount) {
  // 2.4 kernels wrote only user, nice, system and idle.
  const auto load = parseCpuLoad("cpu 10 20 30 40\ncpu0 10 20 30 40\n");
  ASSERT_TRUE(load);
  EXPECT_EQ(load->all.idle, 40u);
  EXPECT_EQ(load->all.iowait, 0u);
  EXPECT_EQ(load->cpus.size(), 1u);
}

TEST(CpuLoadTest, DamagedLines) {
  // A damaged per-CPU line is dropped, the others stay.
  const auto load =
      parseCpuLoad("cpu 10 20 30 40 5\ncpu0 10 20 x 40\ncpu1 1 2 3\ncpuX 1 2 3 4\ncpu2 5 6 7 8\n");
  ASSERT_TRUE(load);
  ASSERT_EQ(load->cpus.size(), 1u);
  EXPECT_EQ(load->cpus[0].cpu, 2);

  // Without a readable aggregate line there is no answer.
  for (const char* text : {"", "cpu0 1 2 3 4\n", "cpu 1 2 3\n", "cpu 1 2 -3 4\n"}) {
    std::string error;
    EXPECT_FALSE(parseCpuLoad(text, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(BootTimeTest, ReadsBtime) {
  EXPECT_EQ(parseBootTime(kProcStat), Date{1716371950.0});
  for (const char* text : {"", "cpu 1 2 3 4\n", "btime\n", "btime soon\n", "btime 1 2\n"}) {
    std::string error;
    EXPECT_EQ(parseBootTime(text, &error), std::nullopt) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(CpuInfoTest, ReadsModelFrequencyAndCountPerArchitecture) {
  const struct {
    const char* name;
    const char* text;
    CpuInfo expected;
  } cases[] = {
      {"x86",
       "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 85\n"
       "model name\t: Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz\ncpu MHz\t\t: 2394.374\n\n"
       "processor\t: 1\nmodel name\t: Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz\n"
       "cpu MHz\t\t: 1200.000\n",
       {2, 2, "Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz", 2394.374}},
      {"arm64 without a model line",
       "processor\t: 0\nBogoMIPS\t: 48.00\nCPU implementer\t: 0x41\n\n"
       "processor\t: 1\nBogoMIPS\t: 48.00\n",
       {2, 2, "", 0}},
      {"old ARM",
       "Processor\t: ARMv7 Processor rev 4 (v7l)\nprocessor\t: 0\nBogoMIPS\t: 38.40\n\n"
       "processor\t: 1\n\nHardware\t: BCM2835\nRevision\t: a02082\n",
       {2, 2, "ARMv7 Processor rev 4 (v7l)", 0}},
      {"board name only",
       "processor\t: 0\nHardware\t: Qualcomm MSM8974\n",
       {1, 1, "Qualcomm MSM8974", 0}},
      {"MIPS",
       "system type\t\t: MT7621\nprocessor\t\t: 0\ncpu model\t\t: MIPS 1004Kc V2.15\n",
       {1, 1, "MIPS 1004Kc V2.15", 0}},
      {"damaged", "processor : x\nmodel name :\ncpu MHz : fast\n", {0, 0, "", 0}},
      {"empty", "", {0, 0, "", 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseCpuInfo(c.text), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace platform
