// A timer on the main run loop: fires once at its fire date, or repeatedly every interval after
// it. A repeating timer that fell behind (the loop was busy, or the clock jumped) fires once and
// is then rescheduled an interval from the moment it fired, rather than firing a burst of the
// ticks it missed. A one-shot timer becomes invalid after it fires.
//
// Timers may be made, scheduled and invalidated on any thread; they fire only on the main loop.
// The callback may invalidate its own timer, change its fire date or add other timers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/Date.h"

namespace platform {

class Timer : public std::enable_shared_from_this<Timer> {
  struct Passkey {};

 public:
  using Callback = std::function<void(Timer&)>;

  // Makes a timer that first fires at fireDate, and if repeats, every `interval` seconds after
  // it. It does not run until RunLoop::main().addTimer(timer). A repeating interval of 0 or less
  // becomes 0.1 ms, as the original did. Any thread.
  static std::shared_ptr<Timer> create(Date fireDate, double interval, bool repeats, Callback fn);
  // Makes a timer and schedules it on the main loop to fire `interval` seconds from now.
  static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback fn);
  static std::shared_ptr<Timer> scheduled(double interval, bool repeats, std::function<void()> fn);

  Timer(Passkey, Date fireDate, double interval, bool repeats, Callback fn);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Stops the timer for good and releases its callback (after the callback returns, if it is
  // running). On the main thread the callback never runs again once this returns; from another
  // thread a firing already under way on the main loop still completes. Any thread.
  void invalidate();
  // True until invalidated (or, for a one-shot timer, until it has fired). Any thread.
  bool isValid() const;

  // When the timer fires next. Any thread.
  Date fireDate() const;
  // Moves the next firing; a scheduled timer is rescheduled. Ignored on an invalid timer.
  // Any thread.
  void setFireDate(Date date);
  double timeInterval() const;
  bool repeats() const;

  // Runs the callback now on the calling thread without changing a repeating timer's schedule;
  // a one-shot timer is then invalidated. Does nothing on an invalid timer. Meant for the main
  // thread.
  void fire();

 private:
  friend class RunLoop;

  // Everything below is guarded by the main run loop's mutex.
  Date fireDate_;
  double interval_;
  bool repeats_;
  Callback fn_;
  bool valid_ = true;
  bool added_ = false;      // the loop owns it (addTimer until invalidated)
  bool firing_ = false;     // the callback is running (on the main thread)
  bool scheduled_ = false;  // an item for this timer sits in the loop's queue
  double queuedDue_ = 0;    // that item's key
  uint64_t queuedSeq_ = 0;
};

}  // namespace platform
