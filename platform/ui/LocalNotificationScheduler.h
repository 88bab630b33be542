// The system's list of scheduled local notifications and the timers that deliver them. Each
// entry with a fire date has a one-shot timer on the main run loop (so a virtual clock drives
// it); when it fires, the entry leaves the list and is handed to the delivery callback, exactly
// once. An entry that is cancelled or replaced before its timer fires is never delivered, even
// when the replacement races with the firing from another thread.
//
// The list may be read and changed from any thread: the original app replaced the whole list
// from a background thread while the main thread read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/ui/LocalNotification.h"

namespace platform::ui {

class LocalNotificationScheduler {
 public:
  using Delivery = std::function<void(const LocalNotification&)>;

  // `deliver` runs on the main thread for each notification that comes due, after the
  // notification has left the scheduled list.
  explicit LocalNotificationScheduler(Delivery deliver);
  // Stops every pending timer; nothing is delivered afterwards. Main thread.
  ~LocalNotificationScheduler();
  LocalNotificationScheduler(const LocalNotificationScheduler&) = delete;
  LocalNotificationScheduler& operator=(const LocalNotificationScheduler&) = delete;

  // Adds a copy at the end of the list. A fire date in the past is delivered on the next turn
  // of the main loop; a notification without a fire date stays listed and is never delivered.
  // Any thread.
  void schedule(const LocalNotification& notification);

  // Removes every scheduled entry equal to `notification` (field by field, so a copy taken
  // from scheduled() matches) and stops their timers. Answers how many it removed; 0 when
  // none matched. Any thread.
  size_t cancel(const LocalNotification& notification);

  // Empties the list and stops every timer. Any thread.
  void cancelAll();

  // Copies of the scheduled entries in the order they were scheduled. Any thread.
  std::vector<LocalNotification> scheduled() const;

  // Replaces the whole list: the old entries' timers stop, and the new entries are scheduled
  // in the given order, as if cancelAll() and schedule() had run at once. Any thread.
  void setScheduled(const std::vector<LocalNotification>& notifications);

 private:
  struct Entry {
    uint64_t id;
    LocalNotification notification;
    std::shared_ptr<Timer> timer;  // null without a fire date
  };
  // What the timers reach, held weakly by them so that a timer outliving the scheduler does
  // nothing.
  struct State;

  static void fire(const std::weak_ptr<State>& state, uint64_t id);
  // Makes the entry and its (not yet scheduled) timer; the caller holds the state's mutex.
  Entry makeEntryLocked(const LocalNotification& notification);
  static void start(const std::vector<std::shared_ptr<Timer>>& timers);
  static void stop(const std::vector<Entry>& entries);

  std::shared_ptr<State> state_;
};

}  // namespace platform::ui
