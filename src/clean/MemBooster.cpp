#include "src/clean/MemBooster.h"

#include <fmt/core.h>

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/System.h"
#include "platform/ui/ApplicationNotifications.h"
#include "src/clean/BeatUsers.h"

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

bool readFlag(const char* key) { return platform::UserDefaults::standard().boolForKey(key); }

struct LiveMemory {
  uint64_t used = 0;
  uint64_t free = 0;
  uint64_t physical = 0;
  uint64_t available = 0;
  uint64_t lowWatermark = 0;
};

LiveMemory readLiveMemory() {
  LiveMemory live;
  if (auto info = platform::System::source()->memory()) {
    live.free = info->freeBytes();
    live.used = info->usedBytes();
    live.physical = info->physicalBytes;
    live.available = info->availablePages * info->pageSize;
    live.lowWatermark = info->lowWatermarkBytes();
  }
  return live;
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
}

void MemBooster::configShowSnapshot(bool on) { writeFlag(kShowSnapshot, on); }
void MemBooster::configIsOptimalSnapshot(bool on) { writeFlag(kIsOptimalSnapshot, on); }
void MemBooster::configIsBoosted(bool on) { writeFlag(kIsBoosted, on); }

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

uint64_t MemBooster::getHardwareMem() { return readLiveMemory().physical; }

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
  platform::runInBackground([this] { boostNow(); });
}

int MemBooster::roundCount() {
  if (BeatUsers::getHardwardSize() != 0) return 3;
  return getPercentage() < 0.5f ? 2 : 3;
}

uint64_t MemBooster::claimAmount(uint64_t freeBytes, uint64_t availableBytes,
                                 uint64_t lowWatermarkBytes) const {
  Options opts = options();
  const uint64_t floor =
      std::max(opts.minimumFreeBytes, lowWatermarkBytes + opts.watermarkMarginBytes);
  if (freeBytes <= floor) return 0;
  auto amount = static_cast<uint64_t>(static_cast<float>(freeBytes) * opts.claimShare);
  if (freeBytes - amount <= floor) amount = freeBytes - floor;
  // Inactive pages count as free, but without swap the kernel cannot hand out inactive pages
  // that programs still own; its own estimate of what is usable bounds the claim too.
  const uint64_t usable = availableBytes > floor ? availableBytes - floor : 0;
  return std::min(amount, usable);
}

void MemBooster::boostNow() {
  const Options opts = options();
  const platform::Date start = platform::Clock::now();
  const LiveMemory before = readLiveMemory();
  const int rounds = roundCount();
  std::shared_ptr<MemoryClaimer> claim = claimer();

  std::shared_ptr<MemBoosterDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_.lock();
  }
  for (int round = 1; round <= rounds; ++round) {
    float elapsed = static_cast<float>(platform::Clock::now().timeIntervalSince(start));
    if (elapsed > opts.timeLimitSeconds) break;
    LiveMemory live = readLiveMemory();
    uint64_t amount = claimAmount(live.free, live.available, live.lowWatermark);
    bool claimed = amount > 0 && claim && claim->claimAndHold(amount, opts.holdSeconds);
    if (delegate) delegate->boostRoundFinished(round, rounds, claimed ? amount : 0, live.free);
    if (!claimed) break;
  }

  const LiveMemory after = readLiveMemory();
  // Memory use may have grown meanwhile; nothing was freed then, which is not a huge number.
  const uint64_t released = before.used > after.used ? before.used - after.used : 0;
  if (delegate) {
    delegate->boostCompletedWithReleaseMem(released,
                                           platform::Clock::now().timeIntervalSince(start));
  }
  usedAfter_ = after.used;
  freeAfter_ = after.free;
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
