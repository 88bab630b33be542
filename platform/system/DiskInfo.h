// The size of the volume that holds a path, and how much of it is free: what the storage
// screens and the clean engine show and fill.
#pragma once

#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// Total and free are counted as df counts them, so that the used share (total - free) / total is
// df's Use%: free is what an ordinary user may still write, and total is what is used plus that.
struct DiskInfo {
  // (f_blocks - f_bfree + f_bavail) x f_frsize: the used blocks and the free ones an ordinary
  // user may write. The blocks kept for root (about 5% on ext4, far more on some volumes) are
  // neither: the app can never write them, and counting them in the total showed a volume a
  // quarter full as three quarters used.
  uint64_t totalBytes = 0;
  // f_bavail x f_frsize: the space an ordinary user can still write. The app runs as an
  // ordinary user, so counting the root reserve as free would promise the clean engine room it
  // can never fill.
  uint64_t freeBytes = 0;
  uint64_t rawFreeBytes = 0;  // f_bfree x f_frsize: free blocks including the root reserve

  friend bool operator==(const DiskInfo&, const DiskInfo&) = default;
};

// The figures of a statvfs result. Blocks are counted in f_frsize units (falling back to
// f_bsize when a file system reports a fragment size of 0).
DiskInfo diskInfoFromStatvfs(const struct statvfs& vfs);

// The figures of the volume holding `path` (which must exist), or nullopt when statvfs fails
// (missing path, no permission). Any thread.
std::optional<DiskInfo> readDiskInfo(const std::filesystem::path& path);

}  // namespace platform
