// Where all time comes from. Production code reads Clock::now(); tests install a VirtualClock
// and move it by hours or days without sleeping. The run loop consults the installed clock for
// timer due times, and with a virtual clock it jumps straight to the next due timer when it
// would otherwise have to wait.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "platform/foundation/Date.h"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;

  // Seconds since 1970 (wall time) on this clock.
  virtual double seconds() const = 0;
  // Seconds on a clock that never goes back, from an arbitrary origin: for measuring how long
  // something took, which wall time cannot do once the user or a sync moves it. Any thread.
  virtual double monotonicSeconds() const = 0;
  // True for a clock that only moves when told to.
  virtual bool isVirtual() const { return false; }

  // The installed clock; the system clock until a test installs another. Any thread.
  static Clock& current();
  // Installs `clock` for the whole process (nullptr restores the system clock). Tests install
  // before starting threads that read the time, and restore in their tear-down.
  static void install(std::shared_ptr<Clock> clock);

  static Date now() { return Date{current().seconds()}; }
  // The installed clock's monotonic reading.
  static double monotonicNow() { return current().monotonicSeconds(); }
};

// How long ago a stored time stamp was, in seconds, at `now`: nothing when there is no stamp, and
// nothing for a stamp that lies ahead of `now` (or is no time at all) either. Such a stamp comes
// from a clock that was set back or a home copied from another machine; read as "not yet long
// enough", it would hold whatever waits for its interval until the clock caught up with it,
// years maybe. Every interval measured from a stamp kept in the home (a check, a reminder, a
// badge, a list's age) is read through here, so none of them can be held that way. Any thread.
std::optional<double> secondsSinceStamp(std::optional<Date> stamp, Date now);
// secondsSinceStamp at the installed clock's time.
std::optional<double> secondsSinceStamp(std::optional<Date> stamp);

class SystemClock final : public Clock {
 public:
  double seconds() const override;
  // CLOCK_MONOTONIC: seconds since an unspecified point (usually boot), unaffected by changes
  // to the wall time.
  double monotonicSeconds() const override;
};

// A clock that starts at a given time and moves only by advance() or set(). Its monotonic
// reading starts at kMonotonicStart and moves forward with every forward move of the time;
// moving the time back (a negative advance or an earlier set) leaves it where it is, as a
// changed wall time leaves a real monotonic clock. Any thread.
class VirtualClock final : public Clock {
 public:
  static constexpr double kMonotonicStart = 1000.0;

  explicit VirtualClock(double start = 1700000000.0) : now_(start) {}
  double seconds() const override { return now_.load(); }
  double monotonicSeconds() const override { return monotonic_.load(); }
  bool isVirtual() const override { return true; }
  void advance(double seconds);
  void set(double seconds);

 private:
  void moveMonotonic(double seconds);

  std::atomic<double> now_;
  std::atomic<double> monotonic_{kMonotonicStart};
};

// The system's time plus a shift that only advance() changes: what a headless run of the whole
// app installs, so that a script can move days ahead while everything between its events still
// runs in real time. Whoever advances it tells the main run loop (RunLoop::clockMoved), so that
// a wait measured on the old time ends at once. Any thread.
class OffsetClock final : public Clock {
 public:
  double seconds() const override;
  // The system's monotonic reading plus the same shift: time skipped by a script counts as
  // time that passed.
  double monotonicSeconds() const override;
  // Moves the clock forward by `seconds` (0 or less changes nothing).
  void advance(double seconds);
  double shift() const { return shift_.load(); }

 private:
  std::atomic<double> shift_{0};
};

}  // namespace platform
