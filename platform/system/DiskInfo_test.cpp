#include "platform/system/DiskInfo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

TEST(DiskInfoTest, CountsBlocksInFragmentSizeUnits) {
  struct statvfs vfs {};
  vfs.f_bsize = 4096;
  vfs.f_frsize = 1024;  // blocks are counted in fragments, not in the preferred I/O size
  vfs.f_blocks = 1000;
  vfs.f_bfree = 300;
  vfs.f_bavail = 250;  // 50 blocks are kept for root
  // Total: 700 used and 250 free blocks; the 50 kept for root are neither.
  EXPECT_EQ(diskInfoFromStatvfs(vfs), (DiskInfo{972800, 256000, 307200}));

  // File systems that report no fragment size count in f_bsize.
  vfs.f_frsize = 0;
  EXPECT_EQ(diskInfoFromStatvfs(vfs), (DiskInfo{3891200, 1024000, 1228800}));
}

// df: used = f_blocks - f_bfree, available = f_bavail, Use% = used / (used + available), rounded
// up. The share the screens show, (total - free) / total, is the same figure.
TEST(DiskInfoTest, TheUsedShareIsDfsUsePercent) {
  struct Case {
    const char* name;
    fsblkcnt_t blocks, bfree, bavail;
    int dfPercent;
  };
  const Case cases[] = {
      // A volume that df shows 20% used where the whole-volume count said 69%.
      {"a large root reserve", 66053021, 61150696, 20181972, 20},
      {"ext4's 5% for root", 1'000'000, 750'000, 700'000, 27},
      {"no reserve (tmpfs)", 1'000'000, 400'000, 400'000, 60},
      {"full but for root's blocks", 1'000'000, 40'000, 0, 100},
      {"empty", 1'000'000, 1'000'000, 950'000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct statvfs vfs {};
    vfs.f_frsize = 4096;
    vfs.f_blocks = c.blocks;
    vfs.f_bfree = c.bfree;
    vfs.f_bavail = c.bavail;
    const DiskInfo info = diskInfoFromStatvfs(vfs);
    const double used = static_cast<double>(c.blocks - c.bfree);
    const double dfShare = used / (used + static_cast<double>(c.bavail));
    const double share = static_cast<double>(info.totalBytes - info.freeBytes) /
                         static_cast<double>(info.totalBytes);
    EXPECT_NEAR(share, dfShare, 1e-12);
    EXPECT_EQ(static_cast<int>(std::ceil(share * 100 - 1e-9)), c.dfPercent);
    EXPECT_EQ(info.freeBytes, uint64_t{c.bavail} * 4096);
  }
}

TEST(DiskInfoTest, VolumeBeyondFourGigablocksDoesNotOverflow) {
  struct statvfs vfs {};
  vfs.f_frsize = 4096;
  vfs.f_blocks = 5'000'000'000;  // an 18.6 TiB volume
  vfs.f_bfree = vfs.f_bavail = 4'000'000'000;
  EXPECT_EQ(diskInfoFromStatvfs(vfs).totalBytes, 20'480'000'000'000u);
}

TEST(DiskInfoTest, ReadsTheVolumeOfAnExistingFolder) {
  testing::ScopedTempDir tree;
  const auto info = readDiskInfo(tree.path());
  ASSERT_TRUE(info);
  EXPECT_GT(info->totalBytes, 0u);
  EXPECT_LE(info->freeBytes, info->rawFreeBytes);
  EXPECT_LE(info->freeBytes, info->totalBytes);

  EXPECT_EQ(readDiskInfo(tree / "missing" / "folder"), std::nullopt);
}

}  // namespace
}  // namespace platform
