// Disk-space figures of the app's volume, their unit conversions, and the fill file with which
// the storage clean fills the disk: "sc.dump" directly in the sandbox's temporary folder.
// Class methods only; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace tidora {

class StorageHelper {
 public:
  StorageHelper() = delete;

  // {"NSFileSystemSize": total bytes, "NSFileSystemFreeSize": free bytes} of the volume that
  // holds the sandbox, or nullopt when it cannot be read.
  static std::optional<platform::Value> getFileAttributes();
  static uint64_t getTotalSpace();  // 0 when unreadable
  static uint64_t getFreeSpace();   // 0 when unreadable
  static float getFreeSpacePercentage();

  static float convertBytesToMB(uint64_t bytes);
  static float getSpaceInGB(uint64_t bytes);
  // The cleaned amount as shown: whole MiB from 10 MiB up, MiB + 10 from 1 MiB, else 0.
  static int32_t getSpaceCleanedInMB(uint64_t bytes);

  // The clean lock's file in the sandbox's temporary folder (see SandboxLock): held by the clean
  // that owns the fill file.
  static constexpr char kCleanLockName[] = "sc.lock";

  static std::string getTempFilePath();
  // Removes the fill file; a missing file is no error.
  static void removeTempFile();
  // Removes a fill file that an interrupted clean left behind, and leaves alone the one of a
  // clean that is running now (it holds the clean lock). For launches and ends of the app. When
  // there is no fill file it creates nothing (no folder, no lock file).
  static void removeLeftoverFillFile();
  // Removes the fill file as this process ends: one left behind, and the one of a clean this
  // process runs, whose fill ends with it (its writes go on into the removed file until then); a
  // clean that another process runs keeps its file. For the app's end, before the process ends.
  static void removeFillFileAsTheProcessEnds();
  // Removes the fill file again if the process is ended by a signal (SIGINT, SIGTERM, SIGHUP,
  // SIGPIPE and every other whose default action ends it) or crashes (SIGSEGV, SIGBUS, SIGABRT,
  // an uncaught exception), then lets the signal take its ordinary course. SIGINT and SIGTERM
  // are left to a handler that catches them already (a command's stop, which removes the file
  // itself). Call once the sandbox is set; later calls refresh the path.
  static void installFillFileCleanup();

  // Whether the device's system version is 7.0 or later.
  static bool isOS7();

  // Records one use of a main function ("BoostNow", "CleanNow") with the local time zone and
  // the time.
  static void tracUsageDate(const std::string& funcName);
};

}  // namespace tidora
