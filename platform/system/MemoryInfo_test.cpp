/*
 * Checks the parsing of meminfo, zoneinfo and min_free_kbytes texts, and the arithmetic that turns
 * kB figures into pages and bytes. The parser tests feed texts held in this file, while the
 * arithmetic tests fill a MeminfoFigures by hand and pass it to makeMemoryInfo. Their inputs are
 * written as page or MiB counts times a factor, so the expected numbers can be worked out in the
 * head. Several cases use figures that contradict each other on purpose, since the kernel's
 * counters can do so.
 */
#include "platform/system/MemoryInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// A 6.x kernel's /proc/meminfo, shortened.
constexpr std::string_view kMeminfo =
    "MemTotal:        8052152 kB\n"
    "MemFree:         1203456 kB\n"
    "MemAvailable:    5120000 kB\n"
    "Buffers:          204800 kB\n"
    "Cached:          3500000 kB\n"
    "SwapCached:         1024 kB\n"
    "Active:          2800000 kB\n"
    "Inactive:        3200000 kB\n"
    "Active(anon):    1000000 kB\n"
    "Inactive(anon):   300000 kB\n"
    "Active(file):    1800000 kB\n"
    "Inactive(file):  2900000 kB\n"
    "Unevictable:       19044 kB\n"
    "Mlocked:           15916 kB\n"
    "SwapTotal:       2097148 kB\n"
    "SwapFree:        2000000 kB\n"
    "Zswap:                 0 kB\n"
    "Dirty:               376 kB\n"
    "AnonPages:       1290000 kB\n"
    "Mapped:           400000 kB\n"
    "Shmem:             12128 kB\n"
    "Slab:             291576 kB\n"
    "SReclaimable:     259752 kB\n"
    "SUnreclaim:        31824 kB\n"
    "KernelStack:        2996 kB\n"
    "PageTables:         1924 kB\n"
    "VmallocTotal:   34359738367 kB\n"
    "HugePages_Total:       0\n"
    "Hugepagesize:       2048 kB\n";

TEST(MeminfoTest, ReadsTheKernelsFigures) {
  std::string error;
  const auto figures = parseMeminfo(kMeminfo, &error);
  // ASSERT rather than EXPECT, because the lines below dereference the optional.
  ASSERT_TRUE(figures) << error;
  EXPECT_EQ(figures->memTotalKb, 8052152u);
  EXPECT_EQ(figures->memFreeKb, 1203456u);
  EXPECT_EQ(figures->memAvailableKb, 5120000u);
  EXPECT_EQ(figures->buffersKb, 204800u);
  EXPECT_EQ(figures->cachedKb, 3500000u);
  // "Active" and "Active(anon)" share a prefix; each must land in its own field.
  EXPECT_EQ(figures->activeKb, 2800000u);
  // The fixture's totals agree with its split lists: 300000 anonymous and 2900000 file make
  // 3200000 inactive. A value stored under the wrong key therefore shows up as one of the parts.
  EXPECT_EQ(figures->inactiveKb, 3200000u);
  EXPECT_EQ(figures->activeAnonKb, 1000000u);
  EXPECT_EQ(figures->inactiveFileKb, 2900000u);
  EXPECT_EQ(figures->swapTotalKb, 2097148u);
  EXPECT_EQ(figures->swapFreeKb, 2000000u);
  EXPECT_EQ(figures->sReclaimableKb, 259752u);
  EXPECT_EQ(figures->kernelStackKb, 2996u);
}

TEST(MeminfoTest, OldKernelWithoutMemAvailableGetsAnEstimate) {
  const auto figures = parseMeminfo(
      "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 300 kB\nActive: 400 kB\n");
  ASSERT_TRUE(figures);
  // 100 free + 20 buffers + 300 cached, well under the total of 1000, so the cap plays no part
  // here.
  EXPECT_EQ(figures->memAvailableKb, 420u);
}

TEST(MeminfoTest, DamagedOrUnknownLinesAreSkipped) {
  const auto figures = parseMeminfo(
      "MemTotal: 1000 kB\n"
      "MemFree: 100 kB\n"
      "Active: lots kB\n"        // not a number: left at 0
      "Inactive: 50 MB\n"        // not the unit the kernel writes
      "Cached 300 kB\n"          // no colon
      "NewKernelField: 77 kB\n"  // a later kernel's addition
      "\n"
      "garbage\n");
  // MemTotal and MemFree are intact, so the damage elsewhere must not fail the parse.
  ASSERT_TRUE(figures);
  // The three skipped lines each leave their field at its default of 0, with no error to tell them
  // from a real 0.
  EXPECT_EQ(figures->activeKb, 0u);
  EXPECT_EQ(figures->inactiveKb, 0u);
  EXPECT_EQ(figures->cachedKb, 0u);
}

TEST(MeminfoTest, MissingRequiredFiguresAreAnError) {
  // The empty text lacks both required lines and expects MemTotal, as that one is checked first. A
  // value of "-5" is unreadable as an unsigned number and so counts as missing.
  const struct {
    const char* name;
    const char* text;
    const char* errorMentions;
  } cases[] = {
      {"empty", "", "MemTotal"},
      {"no total", "MemFree: 100 kB\n", "MemTotal"},
      {"zero total", "MemTotal: 0 kB\nMemFree: 0 kB\n", "MemTotal"},
      {"damaged total", "MemTotal: -5 kB\nMemFree: 100 kB\n", "MemTotal"},
      {"no free", "MemTotal: 1000 kB\nMemAvailable: 100 kB\n", "MemFree"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parseMeminfo(c.text, &error)) << c.name;
    // Only the key's name is looked for, so the wording of the message can change without breaking
    // the test.
    EXPECT_NE(error.find(c.errorMentions), std::string::npos) << c.name << ": " << error;
  }
}

TEST(MemoryInfoTest, DerivesPagesFreeAndUsedTheAppsWay) {
  MeminfoFigures kb;
  // With 4 kB to a page, the first factor of each figure is its page count.
  kb.memTotalKb = 1000 * 4;  // 1000 pages of 4 KiB
  kb.memFreeKb = 100 * 4;
  kb.activeKb = 500 * 4;
  kb.inactiveKb = 250 * 4;
  kb.memAvailableKb = 400 * 4;
  const MemoryInfo info = makeMemoryInfo(kb, 4096, 12);

  EXPECT_EQ(info.totalPages, 1000u);
  EXPECT_EQ(info.freePages, 100u);
  EXPECT_EQ(info.activePages, 500u);
  EXPECT_EQ(info.inactivePages, 250u);
  // The remainder: 1000 - 100 free - 500 active - 250 inactive.
  EXPECT_EQ(info.wiredPages, 150u);
  // The kernel's own estimate is carried along only; it enters neither the free nor the used
  // figure below.
  EXPECT_EQ(info.availablePages, 400u);
  EXPECT_EQ(info.physicalBytes, 4096000u);
  // 100 free and 250 inactive pages. No split lists are set, so the whole inactive figure counts.
  EXPECT_EQ(info.freeBytes(), 350u * 4096);
  EXPECT_EQ(info.usedBytes(), 650u * 4096);  // active + wired
  EXPECT_EQ(info.lowWatermarkBytes(), 12u * 4096);
  EXPECT_EQ(info.kb, kb);
}

TEST(MemoryInfoTest, IdleAnonymousPagesCountAsFreeOnlyWithSwapToTakeThem) {
  struct Case {
    const char* name;
    uint64_t inactiveAnonPages, inactiveFilePages, swapFreePages;
    uint64_t inactivePages;
  };
  // The third row gives 50 file pages plus the 120 of 200 anonymous ones that fit into swap, 170
  // in all. The last row has no split lists and falls back to the 250 pages of inactiveKb, which
  // the loop sets for every row.
  const Case cases[] = {
      {"no swap: only file pages can go", 200, 50, 0, 50},
      {"swap takes all idle anonymous pages", 200, 50, 1000, 250},
      {"swap takes some", 200, 50, 120, 170},
      {"kernel without split lists: the total", 0, 0, 0, 250},
  };
  for (const Case& c : cases) {
    MeminfoFigures kb;
    kb.memTotalKb = 1000 * 4;
    kb.memFreeKb = 100 * 4;
    kb.activeKb = 500 * 4;
    kb.inactiveKb = 250 * 4;
    kb.inactiveAnonKb = c.inactiveAnonPages * 4;
    kb.inactiveFileKb = c.inactiveFilePages * 4;
    kb.swapFreeKb = c.swapFreePages * 4;
    const MemoryInfo info = makeMemoryInfo(kb, 4096, 0);
    EXPECT_EQ(info.inactivePages, c.inactivePages) << c.name;
    // What cannot be handed out counts as used.
    EXPECT_EQ(info.usedBytes(), (1000 - 100 - c.inactivePages) * 4096) << c.name;
  }
}

// What a claim can take from others: the cache whether active or not, reclaimable kernel caches,
// idle anonymous pages only into free swap, never shared memory without split lists.
TEST(MemoryInfoTest, ReclaimableMemoryReachesIntoTheActiveCache) {
  struct Case {
    const char* name;
    uint64_t activeFile, inactiveFile, inactiveAnon, swapFree, sReclaimable, cached, shmem;
    uint64_t reclaimable;  // MiB, with 100 MiB free of 1000 MiB
  };
  // Each result starts from the 100 MiB free. The first row adds 400 and 100 of file cache and
  // ignores the 500 cached, because the split lists are present. With 80 MiB of free swap only 80
  // of the 200 idle anonymous MiB count. Without lists it is 100 + 500 - 120 = 480, and the last
  // row's 1300 is cut to the total of 1000.
  const Case cases[] = {
      {"active and inactive cache", 400, 100, 0, 0, 0, 500, 0, 600},
      {"reclaimable slab", 0, 100, 0, 0, 30, 100, 0, 230},
      {"idle anonymous pages without swap stay", 0, 0, 200, 0, 0, 0, 0, 100},
      {"idle anonymous pages into the swap there is", 0, 0, 200, 80, 0, 0, 0, 180},
      {"no cache at all", 0, 0, 0, 0, 0, 0, 0, 100},
      {"no split lists: cache less shared memory", 0, 0, 0, 0, 0, 500, 120, 480},
      {"counters read while moving never exceed the total", 900, 300, 0, 0, 0, 0, 0, 1000},
  };
  for (const Case& c : cases) {
    MeminfoFigures kb;
    // The table is in MiB and the figures in kB, hence the factor of 1024.
    kb.memTotalKb = 1000 * 1024;
    kb.memFreeKb = 100 * 1024;
    kb.activeFileKb = c.activeFile * 1024;
    kb.inactiveFileKb = c.inactiveFile * 1024;
    kb.inactiveAnonKb = c.inactiveAnon * 1024;
    kb.swapFreeKb = c.swapFree * 1024;
    kb.sReclaimableKb = c.sReclaimable * 1024;
    kb.cachedKb = c.cached * 1024;
    kb.shmemKb = c.shmem * 1024;
    // The shift by 20 turns the expected MiB into bytes.
    EXPECT_EQ(makeMemoryInfo(kb, 4096, 0).reclaimableBytes(), c.reclaimable << 20) << c.name;
  }
}

TEST(MemoryInfoTest, LargePagesAndInconsistentFiguresStayInRange) {
  MeminfoFigures kb;
  kb.memTotalKb = 64 * 1024;
  kb.memFreeKb = 50 * 1024;
  kb.activeKb = 10 * 1024;
  kb.inactiveKb = 20 * 1024;  // free + inactive exceed the total (counters read while moving)
  const MemoryInfo info = makeMemoryInfo(kb, 65536, 0);
  // 64 MiB in pages of 64 KiB.
  EXPECT_EQ(info.totalPages, 1024u);
  // In pages this is 800 free, 160 active and 320 inactive, 1280 against a total of 1024, so an
  // unguarded subtraction would wrap.
  EXPECT_EQ(info.wiredPages, 0u);
  // Free memory comes to 70 MiB of 64, and usedBytes must stop at 0 as well.
  EXPECT_EQ(info.usedBytes(), 0u);

  // A page size of 0 from a broken sysconf must not divide by zero.
  EXPECT_EQ(makeMemoryInfo(kb, 0, 0).pageSize, 4096u);
}

// /proc/zoneinfo of a machine with three zones, with the per-node statistics and the per-CPU
// sections that also carry "high:" lines.
constexpr std::string_view kZoneinfo =
    "Node 0, zone      DMA\n"
    "  per-node stats\n"
    "      nr_inactive_anon 2264\n"
    "      nr_active_anon 16\n"
    "  pages free     3840\n"
    "        boost    0\n"
    "        min      49\n"
    "        low      61\n"
    "        high     73\n"
    "        spanned  4095\n"
    "        present  3998\n"
    "        managed  3840\n"
    "        protection: (0, 3018, 5066, 5066, 5066)\n"
    "  pagesets\n"
    "    cpu: 0\n"
    "              count: 0\n"
    "              high:  0\n"
    "              batch: 1\n"
    "Node 0, zone    DMA32\n"
    "  pages free     770990\n"
    "        min      10036\n"
    "        low      12545\n"
    "        high     15054\n"
    "Node 0, zone   Normal\n"
    "  pages free     5000\n"
    "        min      6000\n"
    "        low      7500\n"
    "        high     9000\n"
    "Node 0, zone  Movable\n"
    "  pages free     0\n"
    "        min      0\n"
    "        low      0\n"
    "        high     0\n";

TEST(ZoneinfoTest, SumsTheLowWatermarkOfEveryZone) {
  std::string error;
  // The Movable zone's watermark of 0 is readable and adds nothing. The "min" and "high" lines,
  // and the "high:" line of the per-CPU section, must not enter the sum.
  EXPECT_EQ(parseZoneinfoLowPages(kZoneinfo, &error), 61u + 12545u + 7500u) << error;
}

TEST(ZoneinfoTest, TextWithoutWatermarksIsAnError) {
  // In turn: no text, a zone with no "low" line, a "low" whose value is no number, and "low:" with
  // a colon, which is a different word to the parser.
  for (const char* text : {"", "Node 0, zone DMA\n  pages free 3840\n        min 49\n",
                           "        low      lots\n", "low: 5\n"}) {
    std::string error;
    EXPECT_EQ(parseZoneinfoLowPages(text, &error), std::nullopt) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(ZoneinfoTest, MinFreeKbytesIsOneNumber) {
  // The file ends with a newline, which is trimmed before the number is read.
  EXPECT_EQ(parseMinFreeKbytes("67584\n"), 67584u);
  std::string error;
  // An empty text is an error and must not pass for a reserve of 0.
  EXPECT_EQ(parseMinFreeKbytes("", &error), std::nullopt);
  EXPECT_FALSE(error.empty());
  // Unlike a meminfo line, this text may carry no unit. The call also leaves out the error
  // pointer, which must be allowed on failure.
  EXPECT_EQ(parseMinFreeKbytes("67584 kB\n"), std::nullopt);
}

}  // namespace
}  // namespace platform
