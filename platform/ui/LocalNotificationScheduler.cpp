/*
 * Keeps the scheduled list and gives each dated entry a one-shot timer that knows the entry by id.
 * The list changes under the mutex, while timers are started and stopped after it is released. A
 * firing timer must still find its id in the list, and takes the entry out before delivering it;
 * that lookup settles a race with a cancel or replacement, because whichever removes the entry
 * first wins.
 */
#include "platform/ui/LocalNotificationScheduler.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/foundation/RunLoop.h"

namespace platform::ui {

struct LocalNotificationScheduler::State {
  explicit State(Delivery d) : deliver(std::move(d)) {}

  const Delivery deliver;
  mutable std::mutex mutex;
  // In scheduled order, which scheduled() hands back.
  std::vector<Entry> entries;  // guarded by mutex
  // Ids aren't reused, so a late timer can't hit a newer entry that holds an equal notification.
  uint64_t nextId = 1;         // guarded by mutex
};

LocalNotificationScheduler::LocalNotificationScheduler(Delivery deliver)
    : state_(std::make_shared<State>(std::move(deliver))) {}

LocalNotificationScheduler::~LocalNotificationScheduler() {
  cancelAll();
}

void LocalNotificationScheduler::schedule(const LocalNotification& notification) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard lock(state_->mutex);
    state_->entries.push_back(makeEntryLocked(notification));
    timer = state_->entries.back().timer;
  }
  // Added after the lock is left: an entry replaced meanwhile has an invalidated timer, which
  // the run loop refuses.
  if (timer) start({timer});
}

size_t LocalNotificationScheduler::cancel(const LocalNotification& notification) {
  std::vector<Entry> removed;
  {
    std::lock_guard lock(state_->mutex);
    auto& entries = state_->entries;
    // Partitioned rather than filtered with remove_if, which would leave the tail unspecified: the
    // removed entries must stay whole so that their timers can be stopped. Stable, so the
    // survivors keep their order.
    auto matching = std::stable_partition(entries.begin(), entries.end(), [&](const Entry& e) {
      return !(e.notification == notification);
    });
    removed.assign(std::make_move_iterator(matching), std::make_move_iterator(entries.end()));
    entries.erase(matching, entries.end());
  }
  stop(removed);
  return removed.size();
}

void LocalNotificationScheduler::cancelAll() {
  setScheduled({});
}

std::vector<LocalNotification> LocalNotificationScheduler::scheduled() const {
  std::lock_guard lock(state_->mutex);
  std::vector<LocalNotification> copies;
  copies.reserve(state_->entries.size());
  for (const Entry& entry : state_->entries) copies.push_back(entry.notification);
  return copies;
}

void LocalNotificationScheduler::setScheduled(const std::vector<LocalNotification>& notifications) {
  std::vector<Entry> old;
  std::vector<std::shared_ptr<Timer>> timers;
  {
    std::lock_guard lock(state_->mutex);
    std::vector<Entry> fresh;
    fresh.reserve(notifications.size());
    for (const LocalNotification& notification : notifications) {
      fresh.push_back(makeEntryLocked(notification));
      if (fresh.back().timer) timers.push_back(fresh.back().timer);
    }
    // The swap is a single step under the lock, so a reader sees the old list or the new one, not
    // a mixture.
    old = std::exchange(state_->entries, std::move(fresh));
  }
  stop(old);
  start(timers);
}

LocalNotificationScheduler::Entry LocalNotificationScheduler::makeEntryLocked(
    const LocalNotification& notification) {
  const uint64_t id = state_->nextId++;
  std::shared_ptr<Timer> timer;
  if (notification.fireDate) {
    // The timer holds the state weakly: a late firing finds it gone, and the timer doesn't keep
    // the list alive.
    timer = Timer::create(*notification.fireDate, 0, false,
                          [weak = std::weak_ptr<State>(state_), id](Timer&) { fire(weak, id); });
  }
  return Entry{id, notification, std::move(timer)};
}

void LocalNotificationScheduler::fire(const std::weak_ptr<State>& weak, uint64_t id) {
  const std::shared_ptr<State> state = weak.lock();
  if (!state) return;
  std::optional<LocalNotification> due;
  {
    std::lock_guard lock(state->mutex);
    auto& entries = state->entries;
    auto it =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
    // Gone: cancelled or replaced after the run loop had already taken the timer's turn.
    if (it == entries.end()) return;
    // Moved out first, because erasing destroys the entry.
    due = std::move(it->notification);
    entries.erase(it);
  }
  // Called with the mutex released, so the callback may schedule or cancel without deadlocking.
  // The local shared pointer keeps the state alive meanwhile.
  if (state->deliver) state->deliver(*due);
}

void LocalNotificationScheduler::start(const std::vector<std::shared_ptr<Timer>>& timers) {
  for (const auto& timer : timers) RunLoop::main().addTimer(timer);
}

void LocalNotificationScheduler::stop(const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    if (entry.timer) entry.timer->invalidate();
  }
}

}  // namespace platform::ui
