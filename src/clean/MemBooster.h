// The engine behind both memory screens. It measures the machine's memory, decides whether a
// boost is worth doing and, on a thread of its own, claims most of the memory the kernel could
// hand out in up to three rounds, each held for a second, so that the kernel drops the page
// cache and the idle pages other processes hold to make room. It keeps a "before" and an
// "after" snapshot and three persistent flags ("mb_ssf", "mb_iosvf", "mb_ib" in the standard
// user defaults) that decide whether callers see the live figures or a snapshot. All figures
// are in bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/system/MemoryInfo.h"
#include "src/clean/MemoryClaimer.h"
#include "src/common/PhoneAppsLoader.h"

namespace tidora {

class SandboxLock;

// Why the rounds ended before the round count.
enum class BoostStop {
  FloorReached,   // nothing left to claim above the floor
  TimeLimit,      // the time limit had passed when the next round was due
  ClaimFailed,    // the kernel could not back the claim
  PressureStall,  // the machine stalled for memory during the claim, which was released at once
  // Another program needed the memory, and the claim was released at once: MemAvailable fell
  // under the watch's floor while the round claimed or held ...
  MemoryTaken,
  // ... or, once the block was held, programs stalled for memory.
  ProgramsStalled,
};

struct BoostEarlyEnd {
  BoostStop reason = BoostStop::FloorReached;
  int round = 0;  // the round that ended the boost; for TimeLimit, the one that did not start
  int roundCount = 0;
  double elapsedSeconds = 0;  // since the boost started
  // The round's claim: what it set out to claim and what it had claimed when it ended (both 0
  // for FloorReached and TimeLimit).
  uint64_t plannedBytes = 0;
  uint64_t claimedBytes = 0;
  // PressureStall: how much the "full" stall total grew within the round, and the bound it
  // passed, in microseconds.
  uint64_t stallMicros = 0;
  uint64_t stallBoundMicros = 0;
  // MemoryTaken: the MemAvailable reading that crossed, and the floor it crossed.
  uint64_t availableBytes = 0;
  uint64_t availableFloorBytes = 0;
};

// Receives a boost's results. The engine calls only the methods a delegate overrides.
class MemBoosterDelegate {
 public:
  virtual ~MemBoosterDelegate() = default;
  // On the boost thread, first: the live figures the freed memory is measured from.
  virtual void boostStarted(uint64_t usedBytes, uint64_t freeBytes) {}
  // On the boost thread: the memory freed (never negative) and the boost's duration.
  virtual void boostCompletedWithReleaseMem(uint64_t releasedBytes, double seconds) {}
  // On the boost thread, last: the after figures as the engine stored them.
  virtual void boostCompletedWithUsedMem(uint64_t usedBytes, uint64_t freeBytes) {}
  // On the scanning thread, at once: memory use is low enough already.
  virtual void boostIsNotNeeded() {}
  // On the scanning thread, at once: a boost of this sandbox runs in another process, so nothing
  // was measured or started.
  virtual void boostIsBusy() {}
  // On the boost thread, after each round: what the round claimed (0 when it claimed nothing)
  // and the free memory it saw before claiming.
  virtual void boostRoundFinished(int round, int roundCount, uint64_t claimedBytes,
                                  uint64_t freeBytesBefore) {}
  // On the boost thread, after the last round's boostRoundFinished, when the rounds ended before
  // the round count: why.
  virtual void boostEndedEarly(const BoostEarlyEnd& end) {}
};

class MemBooster {
 public:
  static constexpr uint64_t kMiB = 1024 * 1024;
  // The boost lock's file in the sandbox's temporary folder (see SandboxLock).
  static constexpr char kBoostLockName[] = "mb.lock";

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
    // A round ends its claim when the kernel's "full" memory stall total grows within the round
    // by more than stallBoundMicros plus stallMicrosPerGiB for each GiB the claim has to take
    // from the cache (beyond MemFree): the machine is then thrashing (programs fault their pages
    // back in as fast as they lose them) rather than dropping clean cache. Dropping clean cache
    // stalls too, since the claim's own threads wait in reclaim, but only for as long as the
    // cache takes to drop: about 40 ms per GiB on a busy 8-core machine, up to the whole reclaim
    // time (about 250 ms per GiB) when nothing else runs.
    uint64_t stallBoundMicros = 250'000;
    uint64_t stallMicrosPerGiB = 250'000;
    // While a round claims and holds, a watcher (ClaimWatcher) reads MemAvailable this often and
    // ends the claim at once when it falls under the low watermark plus half the margin: the
    // claim leaves the whole margin, so only another program's growth takes the other half.
    double watchPeriodSeconds = 0.015;
    // Once the block is held the claim's threads wait for nothing, and any stall is another
    // program's: more than holdStallMicros of it within holdStallWindowMicros ends the claim.
    uint64_t holdStallMicros = 50'000;
    uint64_t holdStallWindowMicros = 500'000;
    // After the last round, how long the engine waits for the kernel to count the claim's pages
    // out of this process before it takes the after figures anyway.
    double releaseWaitSeconds = 1.0;
  };

  // The engine, created on first use. It observes the application's entering the background.
  static MemBooster& sharedInstance();

  MemBooster(const MemBooster&) = delete;
  MemBooster& operator=(const MemBooster&) = delete;
  ~MemBooster();

  // The screen that receives the results; not retained. Set before each scan.
  void setDelegate(std::weak_ptr<MemBoosterDelegate> delegate);

  // Scans and, when use is above 0.4, boosts on a new thread. A scan while this engine boosts is
  // dropped; one while another process boosts the same sandbox ends in boostIsBusy. Main thread.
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

  // The apps the memory screen shows as boosted: PhoneAppsLoader::getAllApps(). Any thread.
  std::vector<MBAppInfo> getRunningApps();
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
  // How much one round claims on a machine with the figures `memory`: 0 for none. The claim is
  // the claim share of what the kernel can reclaim (MemoryInfo::reclaimableBytes), so that it
  // has to shrink the active cache to back it, bounded by the kernel's own estimate of usable
  // memory (MemAvailable) less the floor.
  uint64_t claimAmount(const platform::MemoryInfo& memory) const;
  // The MemAvailable under which the watcher ends a round's claim, on a machine with `memory`.
  uint64_t watchFloor(const platform::MemoryInfo& memory) const;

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

  mutable std::mutex mutex_;  // guards delegate_, claimer_, options_ and boostLock_
  std::weak_ptr<MemBoosterDelegate> delegate_;
  // The sandbox's boost lock, held from the scan that starts a boost until its after figures.
  std::shared_ptr<SandboxLock> boostLock_;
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
