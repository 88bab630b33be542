#include "src/clean/MemBooster.h"

#include <fmt/core.h>

#include <algorithm>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/System.h"
#include "platform/ui/ApplicationNotifications.h"
#include "src/clean/BeatUsers.h"
#include "src/clean/ClaimWatcher.h"
#include "src/clean/SandboxLock.h"

namespace tidora {
namespace {

constexpr char kShowSnapshot[] = "mb_ssf";
constexpr char kIsOptimalSnapshot[] = "mb_iosvf";
constexpr char kIsBoosted[] = "mb_ib";

void writeFlag(const char* key, bool on) {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(key, on);
  defaults.synchronize();
}

bool readFlag(const char* key) {
  return platform::UserDefaults::standard().boolForKey(key);
}

struct LiveMemory {
  uint64_t used = 0;
  uint64_t free = 0;
  uint64_t physical = 0;
  std::optional<platform::MemoryInfo> info;  // nullopt when the figures could not be read
};

LiveMemory readLiveMemory() {
  LiveMemory live;
  live.info = platform::System::source()->memory();
  if (live.info) {
    live.free = live.info->freeBytes();
    live.used = live.info->usedBytes();
    live.physical = live.info->physicalBytes;
  }
  return live;
}

// Watches the kernel's memory stall total during one round. Several claim threads ask at once.
class StallGuard {
 public:
  StallGuard(std::shared_ptr<platform::SystemSource> source, uint64_t boundMicros)
      : source_(std::move(source)), bound_(boundMicros) {
    if (const auto pressure = source_->memoryPressure()) start_ = pressure->fullTotalMicros;
  }

  // False once the stall total has grown past the bound since the round began; without a
  // pressure figure at the start, always true and the floor alone guards the machine.
  bool keepClaiming() {
    if (stalled_) return false;
    if (!start_) return true;
    const auto pressure = source_->memoryPressure();
    if (!pressure || pressure->fullTotalMicros <= *start_) return true;
    const uint64_t grown = pressure->fullTotalMicros - *start_;
    if (grown <= bound_) return true;
    uint64_t seen = grown_.load();
    while (seen < grown && !grown_.compare_exchange_weak(seen, grown)) {
    }
    stalled_ = true;
    return false;
  }
  uint64_t grownMicros() const { return grown_; }

 private:
  const std::shared_ptr<platform::SystemSource> source_;
  const uint64_t bound_;
  std::optional<uint64_t> start_;
  std::atomic<bool> stalled_{false};
  std::atomic<uint64_t> grown_{0};
};

// A process may keep a little more than it had, for the app's own allocations meanwhile.
constexpr uint64_t kOwnGrowthSlack = 16 * 1024 * 1024;
constexpr double kReleasePollSeconds = 0.01;

// The figures after the rounds, without the booster's own pages: the kernel counts a released
// claim out of this process when it has freed it, which the engine waits for (up to
// `waitSeconds`); whatever this process still holds above `ownBefore` then is left out.
LiveMemory readAfterRelease(std::optional<uint64_t> ownBefore, double waitSeconds) {
  const auto source = platform::System::source();
  std::optional<uint64_t> own = source->ownAnonymousBytes();
  if (ownBefore) {
    const platform::Date start = platform::Clock::now();
    while (own && *own > *ownBefore + kOwnGrowthSlack &&
           platform::Clock::now().timeIntervalSince(start) < waitSeconds) {
      platform::sleepFor(kReleasePollSeconds);
      own = source->ownAnonymousBytes();
    }
  }
  LiveMemory after = readLiveMemory();
  if (ownBefore && own && *own > *ownBefore) {
    const uint64_t held = std::min(*own - *ownBefore, after.used);
    after.used -= held;
    after.free += held;
  }
  return after;
}

float usedShare(uint64_t used, uint64_t freeMem) {
  return static_cast<float>(used) / (static_cast<float>(used) + static_cast<float>(freeMem));
}

}  // namespace

MemBooster& MemBooster::sharedInstance() {
  static MemBooster* booster = new MemBooster();  // lives until the process ends
  return *booster;
}

MemBooster::MemBooster() : claimer_(std::make_shared<MappedMemoryClaimer>()) {
  backgroundObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kApplicationDidEnterBackgroundNotification, nullptr,
      [this](const platform::Notification&) { resetBoostedState(); });
}

MemBooster::~MemBooster() = default;

void MemBooster::setDelegate(std::weak_ptr<MemBoosterDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void MemBooster::setClaimer(std::shared_ptr<MemoryClaimer> claimer) {
  std::lock_guard lock(mutex_);
  claimer_ = std::move(claimer);
}

std::shared_ptr<MemoryClaimer> MemBooster::claimer() const {
  std::lock_guard lock(mutex_);
  return claimer_;
}

void MemBooster::setOptions(const Options& options) {
  std::lock_guard lock(mutex_);
  options_ = options;
}

MemBooster::Options MemBooster::options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

void MemBooster::resetForTesting() {
  boosting_ = false;
  usedBefore_ = freeBefore_ = usedAfter_ = freeAfter_ = 0;
  std::lock_guard guard(mutex_);
  boostLock_.reset();
}

void MemBooster::configShowSnapshot(bool on) {
  writeFlag(kShowSnapshot, on);
}
void MemBooster::configIsOptimalSnapshot(bool on) {
  writeFlag(kIsOptimalSnapshot, on);
}
void MemBooster::configIsBoosted(bool on) {
  writeFlag(kIsBoosted, on);
}

void MemBooster::boostPublicly() {
  configIsOptimalSnapshot(true);
  configShowSnapshot(true);
  configIsBoosted(true);
}

void MemBooster::resetBoostedState() {
  configShowSnapshot(false);
  configIsBoosted(false);
}

void MemBooster::getRealUsedMem(uint64_t& used, uint64_t& freeMem) {
  LiveMemory live = readLiveMemory();
  used = live.used;
  freeMem = live.free;
}

uint64_t MemBooster::getHardwareMem() {
  return readLiveMemory().physical;
}

float MemBooster::getPercentage() {
  uint64_t used = 0, freeMem = 0;
  getRealUsedMem(used, freeMem);
  return usedShare(used, freeMem);
}

void MemBooster::getUsedMem(uint64_t& used, uint64_t& freeMem) {
  if (readFlag(kIsBoosted)) {
    uint64_t usedAfter = usedAfter_.load(), freeAfter = freeAfter_.load();
    if (usedAfter != 0 && freeAfter != 0) {
      used = usedAfter;
      freeMem = freeAfter;
      return;
    }
  } else if (readFlag(kShowSnapshot)) {
    // The before snapshot is served only once a boost has finished in this process, which the
    // after snapshot's free figure tells.
    uint64_t usedBefore = usedBefore_.load();
    if (usedBefore != 0 && freeAfter_.load() != 0) {
      used = usedBefore;
      freeMem = freeBefore_.load();
      return;
    }
  }
  getRealUsedMem(used, freeMem);
}

std::vector<MBAppInfo> MemBooster::getRunningApps() {
  return PhoneAppsLoader::getAllApps();
}

bool MemBooster::isOptimalBasedOnUsedMem(uint64_t used, uint64_t freeMem) {
  bool optimal = usedShare(used, freeMem) <= 0.4f;
  configIsOptimalSnapshot(optimal);
  return optimal;
}

bool MemBooster::isOptimal() {
  if (readFlag(kShowSnapshot)) return readFlag(kIsOptimalSnapshot);
  uint64_t used = 0, freeMem = 0;
  getRealUsedMem(used, freeMem);
  return isOptimalBasedOnUsedMem(used, freeMem);
}

void MemBooster::scanAndBoostSecretly() {
  if (boosting_.exchange(true)) return;
  // A boost of this sandbox in another process holds memory that this scan would count as used
  // and, once that boost lets go, as freed by this one.
  auto lock = std::make_shared<SandboxLock>(SandboxLock::tryAcquire(kBoostLockName));
  if (lock->isBusy()) {
    boosting_ = false;
    std::shared_ptr<MemBoosterDelegate> delegate;
    {
      std::lock_guard guard(mutex_);
      delegate = delegate_.lock();
    }
    if (delegate) delegate->boostIsBusy();
    return;
  }
  uint64_t used = 0, freeMem = 0;
  getUsedMem(used, freeMem);
  usedBefore_ = used;
  freeBefore_ = freeMem;
  if (isOptimalBasedOnUsedMem(used, freeMem)) {
    boosting_ = false;
    std::shared_ptr<MemBoosterDelegate> delegate;
    {
      std::lock_guard lock(mutex_);
      delegate = delegate_.lock();
    }
    if (delegate) delegate->boostIsNotNeeded();
    return;
  }
  configShowSnapshot(true);
  {
    std::lock_guard guard(mutex_);
    boostLock_ = std::move(lock);
  }
  platform::runInBackground([this] { boostNow(); });
}

int MemBooster::roundCount() {
  if (BeatUsers::getHardwardSize() != 0) return 3;
  return getPercentage() < 0.5f ? 2 : 3;
}

uint64_t MemBooster::claimAmount(const platform::MemoryInfo& memory) const {
  const Options opts = options();
  const uint64_t floor =
      std::max(opts.minimumFreeBytes, memory.lowWatermarkBytes() + opts.watermarkMarginBytes);
  const uint64_t reclaimable = memory.reclaimableBytes();
  if (reclaimable <= floor) return 0;
  auto amount = static_cast<uint64_t>(static_cast<float>(reclaimable) * opts.claimShare);
  if (reclaimable - amount <= floor) amount = reclaimable - floor;
  // Cache that programs have mapped, dirty pages and pages with no swap to go to stay where
  // they are however hard a claim pushes; the kernel's own estimate of what it can hand out
  // bounds the claim, so that the rest of the machine keeps the floor.
  const uint64_t available = memory.availablePages * memory.pageSize;
  const uint64_t usable = available > floor ? available - floor : 0;
  return std::min(amount, usable);
}

uint64_t MemBooster::watchFloor(const platform::MemoryInfo& memory) const {
  const Options opts = options();
  return std::max(opts.minimumFreeBytes,
                  memory.lowWatermarkBytes() + opts.watermarkMarginBytes / 2);
}

void MemBooster::boostNow() {
  const Options opts = options();
  const platform::Date start = platform::Clock::now();
  const auto source = platform::System::source();
  const std::optional<uint64_t> ownBefore = source->ownAnonymousBytes();
  const LiveMemory before = readLiveMemory();
  const int rounds = roundCount();
  std::shared_ptr<MemoryClaimer> claim = claimer();

  std::shared_ptr<MemBoosterDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_.lock();
  }
  const auto elapsed = [&] { return platform::Clock::now().timeIntervalSince(start); };
  if (delegate) delegate->boostStarted(before.used, before.free);
  std::optional<BoostEarlyEnd> early;
  for (int round = 1; round <= rounds && !early; ++round) {
    BoostEarlyEnd end{.round = round, .roundCount = rounds};
    if (static_cast<float>(elapsed()) > opts.timeLimitSeconds) {
      end.reason = BoostStop::TimeLimit;
      end.elapsedSeconds = elapsed();
      early = end;
      break;
    }
    const LiveMemory live = readLiveMemory();
    const uint64_t amount = live.info ? claimAmount(*live.info) : 0;
    ClaimResult result;
    const uint64_t memFree = live.info ? live.info->kb.memFreeKb * 1024 : 0;
    const uint64_t fromCache = amount > memFree ? amount - memFree : 0;
    const uint64_t stallBound =
        opts.stallBoundMicros + static_cast<uint64_t>(static_cast<double>(opts.stallMicrosPerGiB) *
                                                      static_cast<double>(fromCache) / (1 << 30));
    StallGuard guard(source, stallBound);
    ClaimWatcher::Finding found;
    if (amount > 0 && claim) {
      ClaimWatch watch;
      ClaimWatcher watcher(source,
                           {.floorBytes = watchFloor(*live.info),
                            .periodSeconds = opts.watchPeriodSeconds,
                            .holdStallMicros = opts.holdStallMicros,
                            .holdWindowMicros = opts.holdStallWindowMicros,
                            .keepClaiming = [&] { return guard.keepClaiming(); }},
                           watch);
      result = claim->claimAndHold(
          amount, opts.holdSeconds,
          MemoryClaimer::KeepClaiming([&] { return guard.keepClaiming(); }, &watch));
      found = watcher.finish();
    }
    const uint64_t claimed = result.end == ClaimEnd::Refused ? 0 : result.claimedBytes;
    if (delegate) delegate->boostRoundFinished(round, rounds, claimed, live.free);
    // A crossing the watcher saw as the hold ended still ends the rounds: the next claim would
    // take what another program needs.
    const bool otherProgram = found.cause == ClaimWatcher::Cause::AvailableMemory ||
                              found.cause == ClaimWatcher::Cause::Pressure;
    if (result.end == ClaimEnd::Held && !otherProgram) continue;
    end.elapsedSeconds = elapsed();
    end.plannedBytes = amount;
    end.claimedBytes = claimed;
    if (amount == 0) {
      end.reason = BoostStop::FloorReached;
    } else if (result.end == ClaimEnd::Refused) {
      end.reason = BoostStop::ClaimFailed;
    } else if (found.cause == ClaimWatcher::Cause::AvailableMemory) {
      end.reason = BoostStop::MemoryTaken;
      end.availableBytes = found.availableBytes;
      end.availableFloorBytes = watchFloor(*live.info);
    } else if (found.cause == ClaimWatcher::Cause::Pressure) {
      end.reason = BoostStop::ProgramsStalled;
    } else {
      end.reason = BoostStop::PressureStall;
      end.stallMicros = guard.grownMicros();
      end.stallBoundMicros = stallBound;
    }
    early = end;
  }
  if (early && delegate) delegate->boostEndedEarly(*early);

  const LiveMemory after = readAfterRelease(ownBefore, opts.releaseWaitSeconds);
  // Memory use may have grown meanwhile; nothing was freed then, which is not a huge number.
  const uint64_t released = before.used > after.used ? before.used - after.used : 0;
  if (delegate) delegate->boostCompletedWithReleaseMem(released, elapsed());
  usedAfter_ = after.used;
  freeAfter_ = after.free;
  {
    // The last figure is read: another process may boost now.
    std::lock_guard guard(mutex_);
    boostLock_.reset();
  }
  boosting_ = false;
  if (delegate) delegate->boostCompletedWithUsedMem(usedAfter_.load(), freeAfter_.load());
  // The delegate is usually a screen: when this held the last reference, its views must still
  // go away on the main thread, not on the boost thread.
  if (delegate && !platform::isMainThread()) {
    platform::runOnMain([last = std::move(delegate)]() mutable { last.reset(); });
  }
}

std::string MemBoosterHelper::getMemInMB(uint64_t bytes) {
  return fmt::format("{:.1f} MB", static_cast<float>(bytes) / 1024 / 1024);
}

}  // namespace tidora
