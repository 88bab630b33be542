// The engine behind the storage clean. For 7 or 14 seconds it fills the free disk space with
// one file (the fill file of StorageHelper) in large units, each of which the file system
// really allocates; then it empties, unlocks, closes and removes the file, waits a second and
// tells its delegate on the main run loop. The screen measures the free space before and after
// and shows the difference; the engine keeps no result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Date.h"

namespace tidora {

class StorageCleanerDelegate {
 public:
  virtual ~StorageCleanerDelegate() = default;
  // On the main run loop, at least a second after the fill file is gone.
  virtual void cleaningFinished() {}
};

class StorageCleaner {
 public:
  static constexpr uint64_t kMiB = 1024 * 1024;

  // How the fill sees the volume. The defaults read the sandbox's volume; tests inject
  // free-space figures and small units. Waits go through platform::sleepFor, so a virtual clock
  // governs them.
  struct Environment {
    // Largest first. A unit is written only while more than the reserve plus the unit is free.
    std::vector<uint64_t> units{300 * kMiB, 100 * kMiB, 50 * kMiB, 20 * kMiB};
    std::function<uint64_t()> freeSpace;    // default: StorageHelper::getFreeSpace
    std::function<uint64_t()> totalSpace;   // default: StorageHelper::getTotalSpace
  };

  StorageCleaner();
  StorageCleaner(const StorageCleaner&) = delete;
  StorageCleaner& operator=(const StorageCleaner&) = delete;

  // Not retained. Main thread.
  void setDelegate(std::weak_ptr<StorageCleanerDelegate> delegate);
  void setEnvironment(Environment environment);

  // Chooses the running time, then fills on a new thread. Main thread; call only when idle. The
  // engine must outlive the clean it started (its owner keeps it until cleaningFinished).
  void kickOffCleaning();
  // The time the screen gives its percentage: 10 s for a 7-second fill, else 17 s.
  double getRunningLimit() const;
  // 14 s for the first clean or after more than three days, else 7 s; then counts the day
  // towards the storage streak (which stamps "scLastRunDate").
  void prepareRunningMode();
  // The whole fill; runs on the fill thread.
  void fillStorageFreeSpace();
  // Steps of one unit while more than reserve + unit is free and time is left.
  bool fillStorage(int fd, platform::Date start, uint64_t unit);
  // Allocates `unit` more bytes (and one block) at the end of the file. False on failure.
  bool fillUnitEachTime(int fd, uint64_t unit);
  bool shouldContinueWriting(platform::Date start) const;
  void notifyDelegateCleaningFinished();

  double runningLimit() const;
  void setRunningLimit(double seconds);

  // Space kept free for other programs: "scReserveMB" from the user defaults when set (0 is
  // allowed), else 5% of the volume and at least 1 GiB.
  uint64_t reserveBytes() const;

 private:
  uint64_t freeSpace() const;

  mutable std::mutex mutex_;
  double runningLimit_ = 0;
  std::weak_ptr<StorageCleanerDelegate> delegate_;
  Environment environment_;
};

// A logging harness: cleans once and logs the space before and after and the duration.
class StorageCleanerTester : public StorageCleanerDelegate,
                             public std::enable_shared_from_this<StorageCleanerTester> {
 public:
  StorageCleanerTester();
  void kickOffTests();
  void cleaningFinished() override;
  StorageCleaner& cleaner() { return *cleaner_; }
  double timeBeforeCleaning() const { return timeBeforeCleaning_; }

 private:
  std::unique_ptr<StorageCleaner> cleaner_;
  double timeBeforeCleaning_ = 0;
};

}  // namespace tidora
