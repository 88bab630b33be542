/*
 * Turns the block counts of statvfs into byte figures, with the arithmetic apart from the system
 * call so that tests can feed it counts of their own.
 */
#include "platform/system/DiskInfo.h"

namespace platform {

DiskInfo diskInfoFromStatvfs(const struct statvfs& vfs) {
  const uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  DiskInfo info;
  const uint64_t blocks = vfs.f_blocks;
  // The counts are unsigned: more free blocks than blocks would wrap to a huge number, so that
  // case counts as 0 used.
  const uint64_t usedBlocks = blocks > vfs.f_bfree ? blocks - vfs.f_bfree : 0;
  info.totalBytes = (usedBlocks + static_cast<uint64_t>(vfs.f_bavail)) * unit;
  info.freeBytes = static_cast<uint64_t>(vfs.f_bavail) * unit;
  info.rawFreeBytes = static_cast<uint64_t>(vfs.f_bfree) * unit;
  return info;
}

std::optional<DiskInfo> readDiskInfo(const std::filesystem::path& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  return diskInfoFromStatvfs(vfs);
}

}  // namespace platform
