// The engine behind the storage clean. For 7 or 14 seconds it fills the free disk space with
// one file (the fill file of StorageHelper) in large units, each of which the file system
// really allocates; then it empties, unlocks, closes and removes the file, waits a second and
// tells its delegate on the main run loop. One clean at a time acts on a sandbox: the engine
// holds the sandbox's clean lock from its start until its delegate has heard the end, and reads
// the free space before and after under it, so no other clean's fill or release is taken for
// this one's gain.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace tidora {

class SandboxLock;

// The reserve in MiB that the user default "scReserveMB" asks for: a whole number of 0 or more,
// stored as an integer or as a string of digits only. nullopt for anything else (a negative
// number, a real, text, no value), which leaves the default reserve in force.
std::optional<uint64_t> parseReserveMB(const platform::Value& setting);

class StorageCleanerDelegate {
 public:
  virtual ~StorageCleanerDelegate() = default;
  // On the main run loop, at least a second after the fill file is gone. The engine still holds
  // the clean lock during the call and gives it up right after.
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

  // Takes the sandbox's clean lock, reads the free space, chooses the running time and fills on
  // a new thread; true when the clean has started. False when another clean, in this process or
  // another, holds the lock: nothing is then started or stored and the delegate hears nothing.
  // When the lock file cannot be made at all the clean runs without it (its fill file cannot be
  // made either). Main thread. The engine must outlive the clean it started (its owner keeps
  // it until cleaningFinished).
  bool kickOffCleaning();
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

  // Space kept free for other programs: "scReserveMB" from the user defaults when it holds a
  // whole number (0 is allowed; see parseReserveMB), else 5% of the volume and at least 1 GiB.
  uint64_t reserveBytes() const;

  // The free space read when the last clean had taken the lock, before its fill (0 before any).
  uint64_t freeSpaceBeforeCleaning() const { return freeBefore_.load(); }
  // The free space read on the main run loop right before cleaningFinished, still under the
  // lock (0 until then).
  uint64_t freeSpaceAfterCleaning() const { return freeAfter_.load(); }
  // Whether, at the start of the last clean, any unit fitted above the reserve: false means the
  // fill only waits out its time. Any thread.
  bool hadRoomToFill() const { return roomToFill_.load(); }
  // What the fill file holds now: the bytes of the units written so far, 0 once it is emptied.
  // Any thread.
  uint64_t filledBytes() const { return filled_.load(); }

 private:
  uint64_t freeSpace() const;
  // The free space as the fill counts it: the volume's figure, but never more than was free
  // when the clean began less what the file holds already.
  uint64_t freeSpaceForFill() const;

  mutable std::mutex mutex_;
  double runningLimit_ = 0;
  std::weak_ptr<StorageCleanerDelegate> delegate_;
  Environment environment_;
  // Held from kickOffCleaning until the delegate has heard the end.
  std::shared_ptr<SandboxLock> lock_;
  std::atomic<uint64_t> freeBefore_{0};
  std::atomic<uint64_t> freeAfter_{0};
  std::atomic<uint64_t> filled_{0};
  std::atomic<bool> roomToFill_{false};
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
