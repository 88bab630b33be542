#include "platform/system/DiskInfo.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(diskInfoFromStatvfs(vfs), (DiskInfo{1024000, 256000, 307200}));

  // File systems that report no fragment size count in f_bsize.
  vfs.f_frsize = 0;
  EXPECT_EQ(diskInfoFromStatvfs(vfs), (DiskInfo{4096000, 1024000, 1228800}));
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
  EXPECT_LE(info->rawFreeBytes, info->totalBytes);

  EXPECT_EQ(readDiskInfo(tree / "missing" / "folder"), std::nullopt);
}

}  // namespace
}  // namespace platform
