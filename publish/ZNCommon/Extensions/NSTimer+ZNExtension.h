// Timers that run on the main loop whatever thread asks for them: a background thread that
// wants a periodic callback gets a timer made on the main thread.
#pragma once

#include <memory>

#include "platform/foundation/Timer.h"

namespace tidora {

// What it takes to make a timer, gathered so the making can be handed to the main thread.
// Lives only during the call that makes the timer.
struct ScheduledArgs {
  double interval = 0;  // seconds
  bool repeats = false;
  // What the timer calls; it keeps whatever it captures alive as long as the timer lives.
  platform::Timer::Callback callback;
  std::shared_ptr<platform::Timer> timer;

  // Makes the timer, scheduled to fire `interval` seconds from now, and stores it in `timer`.
  void scheduledTimerWithTimeInterval();
};

// Makes a timer on the main thread, scheduled on the main loop to fire `interval` seconds from
// now (then every interval while `repeats`), and answers it. Blocks the calling thread until the
// main thread has made it, so it must not be called on a thread the main thread is waiting for.
// On the main thread it runs at once. Never null.
std::shared_ptr<platform::Timer> scheduledTimerWithTimeIntervalOnMainThread(
    double interval, platform::Timer::Callback callback, bool repeats);

}  // namespace tidora
