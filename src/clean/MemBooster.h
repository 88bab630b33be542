// The engine behind both memory screens. It measures the machine's memory, decides whether a
// boost is worth doing and, on a thread of its own, claims most of the free memory in up to
// three rounds, each held for a second, so that the kernel reclaims what other processes hold
// idle. It keeps a "before" and an "after" snapshot and three persistent flags ("mb_ssf",
// "mb_iosvf", "mb_ib" in the standard user defaults) that decide whether callers see the live
// figures or a snapshot. All figures are in bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "src/clean/MemoryClaimer.h"

namespace tidora {

// Receives a boost's results. The engine calls only the methods a delegate overrides.
class MemBoosterDelegate {
 public:
  virtual ~MemBoosterDelegate() = default;
  // On the boost thread: the memory freed (never negative) and the boost's duration.
  virtual void boostCompletedWithReleaseMem(uint64_t releasedBytes, double seconds) {}
  // On the boost thread, last: the after figures as the engine stored them.
  virtual void boostCompletedWithUsedMem(uint64_t usedBytes, uint64_t freeBytes) {}
  // On the scanning thread, at once: memory use is low enough already.
  virtual void boostIsNotNeeded() {}
  // On the boost thread, after each round: what the round claimed (0 when it claimed nothing)
  // and the free memory it saw before claiming.
  virtual void boostRoundFinished(int round, int roundCount, uint64_t claimedBytes,
                                  uint64_t freeBytesBefore) {}
};

class MemBooster {
 public:
  static constexpr uint64_t kMiB = 1024 * 1024;

  // Limits of a boost round. The floor keeps at least this much memory free: the larger of
  // minimumFreeBytes and the kernel's low watermark plus watermarkMarginBytes.
  struct Options {
    uint64_t minimumFreeBytes = 9 * kMiB;
    // Below the low watermark the kernel reclaims on its own and, when it cannot, lets its
    // out-of-memory killer choose a victim among other programs. The margin covers what other
    // processes, the page cache and this app's own screens take while a round holds its block
    // for a second: with 64 MiB a debugger attaching during the hold was enough to make the
    // kernel kill another program.
    uint64_t watermarkMarginBytes = 256 * kMiB;
    double holdSeconds = 1.0;
    double timeLimitSeconds = 6.0;
    float claimShare = 0.92f;
  };

  // The engine, created on first use. It observes the application's entering the background.
  static MemBooster& sharedInstance();

  MemBooster(const MemBooster&) = delete;
  MemBooster& operator=(const MemBooster&) = delete;
  ~MemBooster();

  // The screen that receives the results; not retained. Set before each scan.
  void setDelegate(std::weak_ptr<MemBoosterDelegate> delegate);

  // Scans and, when use is above 0.4, boosts on a new thread. A scan while a boost runs is
  // dropped. Main thread.
  void scanAndBoostSecretly();
  // Marks the shown result as a public boost: callers now see the after snapshot.
  void boostPublicly();
  // Returns callers to live figures (at launch and on entering the background).
  void resetBoostedState();

  // The figures callers show: a snapshot or the live ones, by the flags. Any thread.
  void getUsedMem(uint64_t& used, uint64_t& freeMem);
  // The live figures. Any thread.
  void getRealUsedMem(uint64_t& used, uint64_t& freeMem);
  uint64_t getHardwareMem();
  // The live used share, used / (used + free).
  float getPercentage();
  // Used share at most 0.4; stores the answer in "mb_iosvf".
  bool isOptimalBasedOnUsedMem(uint64_t used, uint64_t freeMem);
  bool isOptimal();

  // The boost rounds; runs on its own thread (started by scanAndBoostSecretly).
  void boostNow();

  void configShowSnapshot(bool on);
  void configIsOptimalSnapshot(bool on);
  void configIsBoosted(bool on);

  bool isBoosting() const { return boosting_.load(); }
  uint64_t usedMemBytesBefore() const { return usedBefore_.load(); }
  uint64_t freeMemBytesBefore() const { return freeBefore_.load(); }
  uint64_t usedMemBytesAfter() const { return usedAfter_.load(); }
  uint64_t freeMemBytesAfter() const { return freeAfter_.load(); }
  void setUsedMemBytesBefore(uint64_t v) { usedBefore_.store(v); }
  void setFreeMemBytesBefore(uint64_t v) { freeBefore_.store(v); }
  void setUsedMemBytesAfter(uint64_t v) { usedAfter_.store(v); }
  void setFreeMemBytesAfter(uint64_t v) { freeAfter_.store(v); }

  // The claimer and limits of the rounds (tests put a recording claimer here).
  void setClaimer(std::shared_ptr<MemoryClaimer> claimer);
  void setOptions(const Options& options);
  Options options() const;
  // The number of rounds a boost makes now: 3, or 2 on a large device that is less than half
  // used.
  int roundCount();
  // How much one round claims when `freeBytes` are free and the kernel estimates
  // `availableBytes` usable with a low watermark of `lowWatermarkBytes`: 0 for none.
  uint64_t claimAmount(uint64_t freeBytes, uint64_t availableBytes,
                       uint64_t lowWatermarkBytes) const;

  // Forgets the snapshots and the boosting state (tests start each case from a fresh engine).
  void resetForTesting();

 private:
  MemBooster();
  std::shared_ptr<MemoryClaimer> claimer() const;

  std::atomic<bool> boosting_{false};
  std::atomic<uint64_t> usedBefore_{0};
  std::atomic<uint64_t> freeBefore_{0};
  std::atomic<uint64_t> usedAfter_{0};
  std::atomic<uint64_t> freeAfter_{0};

  mutable std::mutex mutex_;  // guards delegate_, claimer_ and options_
  std::weak_ptr<MemBoosterDelegate> delegate_;
  std::shared_ptr<MemoryClaimer> claimer_;
  Options options_;
  platform::ObserverToken backgroundObserver_;
};

// Formats a byte count as "%.1f MB".
class MemBoosterHelper {
 public:
  static std::string getMemInMB(uint64_t bytes);
};

}  // namespace tidora
