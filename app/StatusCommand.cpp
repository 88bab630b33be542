// `tidora status`: the machine's memory figures and the disk figures of the volume the app's home
// is on. It only looks: it makes no home and no folder, and a home that cannot be used (a file,
// a path through a file) still gets the machine's figures, with one line saying what could not
// be read.
#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/Sandbox.h"
#include "platform/system/System.h"

namespace tidora::app {
namespace fs = std::filesystem;
namespace {

using platform::formatByteCount;

std::string percentOf(uint64_t part, uint64_t whole) {
  if (whole == 0) return "0%";
  return fmt::format("{:.0f}%", static_cast<double>(part) / static_cast<double>(whole) * 100);
}

// Where the disk figures of `home` are read, and how the block's title names it.
struct DiskPlace {
  fs::path path;
  std::string title;
  // What could not be read of the home, for the error output; empty when nothing is amiss.
  std::string problem;
};

// The nearest folder at or above `path` that exists; empty when there is none.
fs::path nearestFolder(fs::path path) {
  std::error_code ec;
  for (;; path = path.parent_path()) {
    if (fs::is_directory(path, ec)) return path;
    if (!path.has_relative_path()) return {};
  }
}

// Why `path`, which is not a folder, cannot be or hold the home.
std::string whyNotAFolder(const fs::path& path, const fs::file_status& status,
                          const std::error_code& ec) {
  if (fs::exists(status)) return fmt::format("{} is not a folder", path.string());
  return fmt::format("{} cannot be reached ({})", path.string(), ec.message());
}

DiskPlace diskPlaceOf(const fs::path& home) {
  std::error_code ec;
  const fs::file_status status = fs::status(home, ec);
  if (fs::is_directory(status)) return {home, home.string(), {}};
  std::error_code pathError;
  const fs::path absolute = fs::absolute(home, pathError);
  std::string why = whyNotAFolder(home, status, ec);
  if (status.type() == fs::file_type::not_found) {
    // A home not made yet: the first thing that exists above it tells whether it can be made.
    fs::path existing = absolute.parent_path();
    fs::file_status above = fs::status(existing, ec);
    while (above.type() == fs::file_type::not_found && existing.has_relative_path()) {
      existing = existing.parent_path();
      above = fs::status(existing, ec);
    }
    if (fs::is_directory(above)) {
      return {existing,
              fmt::format("{}, where the home {} will be made", existing.string(), home.string()),
              {}};
    }
    why = whyNotAFolder(existing, above, ec);
  }
  const fs::path folder = nearestFolder(absolute.parent_path());
  return {folder, fmt::format("{}, the nearest folder above the home", folder.string()),
          fmt::format("the home {} cannot be used (TIDORA_HOME): {}; its own disk figures "
                      "cannot be read",
                      home.string(), why)};
}

void printMemory(const platform::MemoryInfo& memory) {
  const uint64_t used = memory.usedBytes();
  platform::print("Memory\n");
  platform::print("  physical         {}\n", formatByteCount(memory.physicalBytes));
  platform::print("  used             {} ({})\n", formatByteCount(used),
                  percentOf(used, used + memory.freeBytes()));
  platform::print("  free             {} (free and inactive pages)\n",
                  formatByteCount(memory.freeBytes()));
  platform::print("  available        {}\n",
                  formatByteCount(memory.availablePages * memory.pageSize));
  platform::print("  low watermark    {}\n", formatByteCount(memory.lowWatermarkBytes()));
  platform::print("  page size        {}\n", platform::formatExactByteCount(memory.pageSize));
}

void printDisk(const std::string& title, const platform::DiskInfo& disk) {
  const uint64_t used = disk.totalBytes - std::min(disk.freeBytes, disk.totalBytes);
  platform::print("Disk ({})\n", title);
  platform::print("  total            {} (used and free)\n", formatByteCount(disk.totalBytes));
  platform::print("  used             {} ({})\n", formatByteCount(used),
                  percentOf(used, disk.totalBytes));
  platform::print("  free             {} (what the app may still write)\n",
                  formatByteCount(disk.freeBytes));
}

}  // namespace

int runStatus() {
  auto source = platform::System::source();
  platform::KernelInfo kernel = source->kernel();
  platform::CpuInfo cpu = source->cpuInfo();
  platform::print("Device\n");
  platform::print("  system           {} {} ({})\n", kernel.sysname, kernel.release,
                  kernel.machine);
  platform::print("  processors       {} x {}\n", cpu.onlineCount,
                  cpu.model.empty() ? "unknown" : cpu.model);

  int status = kExitDone;
  if (auto memory = source->memory()) {
    printMemory(*memory);
  } else {
    std::fflush(stdout);
    platform::print(stderr, "tidora: the memory figures cannot be read\n");
    status = kExitFailed;
  }

  const fs::path home = platform::Sandbox::home();
  DiskPlace place = diskPlaceOf(home);
  if (!place.problem.empty()) {
    std::fflush(stdout);
    platform::print(stderr, "tidora: {}\n", place.problem);
  }
  std::optional<platform::DiskInfo> disk;
  if (!place.path.empty()) disk = source->disk(place.path);
  const char* user = std::getenv("HOME");
  if (!disk && user && *user) {
    // The user's own home folder is on a volume the machine has, whatever became of the app's.
    disk = source->disk(user);
    place.title = fmt::format("{}, your home folder", user);
  }
  if (disk) {
    printDisk(place.title, *disk);
  } else {
    std::fflush(stdout);
    platform::print(stderr, "tidora: the disk figures of {} cannot be read\n", home.string());
    status = kExitFailed;
  }
  return status;
}

}  // namespace tidora::app
