#include "src/clean/ClaimWatcher.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/RunLoop.h"

namespace tidora {

struct ClaimWatcher::Shared {
  std::shared_ptr<platform::SystemSource> source;
  Limits limits;
  ClaimWatch* watch = nullptr;
  RaisedFlag finishing;

  std::mutex mutex;  // guards what follows
  // The hold's trigger, for finish() to interrupt its wait.
  std::shared_ptr<platform::PressureTrigger> trigger;
  Finding finding;
  bool ended = false;
  std::condition_variable endedChanged;
};

ClaimWatcher::Finding ClaimWatcher::watchClaim(Shared& shared) {
  const ClaimWatcher::Limits& limits = shared.limits;
  ClaimWatcher::Finding found;
  std::shared_ptr<platform::PressureTrigger> trigger;
  bool triggerTried = false;
  while (!shared.finishing.raised()) {
    const std::optional<uint64_t> available = shared.source->availableMemoryBytes();
    if (available && *available < limits.floorBytes) {
      found.cause = ClaimWatcher::Cause::AvailableMemory;
      found.availableBytes = *available;
      return found;
    }
    const bool holding = shared.watch->holding();
    if (!holding && limits.keepClaiming && !limits.keepClaiming()) {
      found.cause = ClaimWatcher::Cause::ClaimCheck;
      return found;
    }
    if (holding && !triggerTried) {
      // Made only now: what the trigger counts starts with its making, and the stalls of the
      // claim's own threads in reclaim are behind it.
      triggerTried = true;
      if (limits.holdStallMicros > 0 && limits.holdWindowMicros > 0) {
        std::lock_guard lock(shared.mutex);
        if (!shared.finishing.raised()) {
          trigger =
              shared.source->memoryPressureTrigger(limits.holdStallMicros, limits.holdWindowMicros);
          shared.trigger = trigger;
        }
      }
    }
    // Without a trigger (no pressure figures, or the kernel refused it) MemAvailable alone is
    // watched, at the same period.
    if (trigger ? trigger->wait(limits.periodSeconds)
                : (shared.finishing.waitFor(limits.periodSeconds), false)) {
      found.cause = ClaimWatcher::Cause::Pressure;
      return found;
    }
  }
  return found;
}

ClaimWatcher::ClaimWatcher(std::shared_ptr<platform::SystemSource> source, Limits limits,
                           ClaimWatch& watch)
    : shared_(std::make_shared<Shared>()) {
  shared_->source = std::move(source);
  shared_->limits = std::move(limits);
  shared_->watch = &watch;
  // A thread of the platform's, so that under a virtual clock its waits let the clock move and
  // its looks hold it still.
  const std::thread::id creator = std::this_thread::get_id();
  platform::runInBackground([shared = shared_, creator] {
    // No thread to spare: the claim goes unwatched rather than never starting.
    const Finding found = std::this_thread::get_id() == creator ? Finding{} : watchClaim(*shared);
    if (found.cause != Cause::Nothing) shared->watch->stop();
    {
      std::lock_guard lock(shared->mutex);
      shared->finding = found;
      shared->ended = true;
      shared->trigger.reset();
    }
    shared->endedChanged.notify_all();
  });
}

ClaimWatcher::~ClaimWatcher() {
  finish();
}

ClaimWatcher::Finding ClaimWatcher::finish() {
  if (!finished_) {
    finished_ = true;
    std::shared_ptr<platform::PressureTrigger> trigger;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->finishing.raise();
      trigger = shared_->trigger;
    }
    if (trigger) trigger->interrupt();
  }
  // A plain wait: under a virtual clock the clock stands still until the watch has ended, so the
  // round's time is the claim's alone.
  std::unique_lock lock(shared_->mutex);
  shared_->endedChanged.wait(lock, [this] { return shared_->ended; });
  return shared_->finding;
}

}  // namespace tidora
