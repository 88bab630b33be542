// The machine's memory figures, the way the app reasons about them: page size, page counts
// (free, active, inactive, wired), physical memory, what the app calls "free" memory, and the
// kernel's low watermark below which it starts reclaiming on its own.
//
// On Linux the figures come from /proc/meminfo (kB) and /proc/zoneinfo (pages). The parsers
// take the file text so that tests feed fixtures; LinuxSystemSource reads the real files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The raw /proc/meminfo figures, in kB as the kernel reports them. A field the kernel did not
// report reads 0 (MemAvailable is estimated instead, see parseMeminfo).
struct MeminfoFigures {
  uint64_t memTotalKb = 0;
  uint64_t memFreeKb = 0;
  uint64_t memAvailableKb = 0;
  uint64_t buffersKb = 0;
  uint64_t cachedKb = 0;
  uint64_t swapCachedKb = 0;
  uint64_t activeKb = 0;
  uint64_t inactiveKb = 0;
  uint64_t activeAnonKb = 0;
  uint64_t inactiveAnonKb = 0;
  uint64_t activeFileKb = 0;
  uint64_t inactiveFileKb = 0;
  uint64_t unevictableKb = 0;
  uint64_t mlockedKb = 0;
  uint64_t swapTotalKb = 0;
  uint64_t swapFreeKb = 0;
  uint64_t dirtyKb = 0;
  uint64_t anonPagesKb = 0;
  uint64_t mappedKb = 0;
  uint64_t shmemKb = 0;
  uint64_t slabKb = 0;
  uint64_t sReclaimableKb = 0;
  uint64_t sUnreclaimKb = 0;
  uint64_t kernelStackKb = 0;
  uint64_t pageTablesKb = 0;

  friend bool operator==(const MeminfoFigures&, const MeminfoFigures&) = default;
};

struct MemoryInfo {
  uint64_t pageSize = 0;  // bytes
  MeminfoFigures kb;      // what the page counts below were derived from

  uint64_t totalPages = 0;
  uint64_t freePages = 0;
  uint64_t activePages = 0;
  // Inactive pages the kernel can hand out again: inactive file pages, and inactive anonymous
  // pages only as far as free swap can take them (none without swap).
  uint64_t inactivePages = 0;
  // Pages no boost can win back: total - free - active - inactive, that is kernel memory (stacks,
  // slab, page tables), unevictable pages and inactive anonymous pages with nowhere to go.
  // Linux has no wired count of its own; this is what the app used wired for.
  uint64_t wiredPages = 0;
  uint64_t availablePages = 0;  // MemAvailable: the kernel's own estimate of usable memory

  uint64_t physicalBytes = 0;  // MemTotal
  // The sum of the zones' "low" watermarks, in pages; 0 when the kernel does not say.
  uint64_t lowWatermarkPages = 0;

  // Free memory as the app defines it: free pages plus the inactive pages the kernel can hand
  // out again.
  uint64_t freeBytes() const { return (freePages + inactivePages) * pageSize; }
  // Memory in use as the app counts it: physical memory that is not free (active + wired).
  uint64_t usedBytes() const {
    const uint64_t free = freeBytes();
    return physicalBytes > free ? physicalBytes - free : 0;
  }
  // The share of memory in use, 0 to 1: used over used and free; 0 when both are 0.
  double usedShare() const {
    const double used = static_cast<double>(usedBytes());
    const double total = used + static_cast<double>(freeBytes());
    return total > 0 ? used / total : 0;
  }
  uint64_t lowWatermarkBytes() const { return lowWatermarkPages * pageSize; }
  // What a claim can make the kernel hand over, in bytes: free pages, the page cache (active and
  // inactive), reclaimable kernel caches (SReclaimable) and idle anonymous pages as far as free
  // swap can take them. Active cache is in use by the app's measure, yet the kernel drops it
  // when a claim needs the room: that is what a boost gives back.
  uint64_t reclaimableBytes() const;

  friend bool operator==(const MemoryInfo&, const MemoryInfo&) = default;
};

// Parses the text of /proc/meminfo. Lines the parser does not know, or cannot read, are skipped
// so that a newer kernel's additions do no harm. MemTotal and MemFree are required: without
// either (or with MemTotal of 0) the result is nullopt and *error (if given) says which line is
// missing or damaged. Kernels before 3.14 have no MemAvailable; it is then estimated as
// MemFree + Buffers + Cached.
std::optional<MeminfoFigures> parseMeminfo(std::string_view text, std::string* error = nullptr);

// Parses the text of /proc/zoneinfo and returns the sum of the "low" watermark (in pages) over
// all zones, or nullopt with *error set when the text holds no zone with a readable "low" line.
std::optional<uint64_t> parseZoneinfoLowPages(std::string_view text, std::string* error = nullptr);

// Parses /proc/sys/vm/min_free_kbytes (one number of kB), or nullopt with *error set.
std::optional<uint64_t> parseMinFreeKbytes(std::string_view text, std::string* error = nullptr);

// Derives the page counts from raw kB figures for pages of `pageSize` bytes (0 is treated as
// 4096 so that a broken sysconf cannot divide by zero).
MemoryInfo makeMemoryInfo(const MeminfoFigures& figures, uint64_t pageSize,
                          uint64_t lowWatermarkPages);

}  // namespace platform
