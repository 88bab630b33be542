// Where all time comes from. Production code reads Clock::now(); tests install a VirtualClock
// and move it by hours or days without sleeping. The run loop consults the installed clock for
// timer due times, and with a virtual clock it jumps straight to the next due timer when it
// would otherwise have to wait.
#pragma once

#include <atomic>
#include <memory>

#include "platform/foundation/Date.h"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;

  // Seconds since 1970 (wall time) on this clock.
  virtual double seconds() const = 0;
  // True for a clock that only moves when told to.
  virtual bool isVirtual() const { return false; }

  // The installed clock; the system clock until a test installs another. Any thread.
  static Clock& current();
  // Installs `clock` for the whole process (nullptr restores the system clock). Tests install
  // before starting threads that read the time, and restore in their tear-down.
  static void install(std::shared_ptr<Clock> clock);

  static Date now() { return Date{current().seconds()}; }
};

class SystemClock final : public Clock {
 public:
  double seconds() const override;
};

// A clock that starts at a given time and moves only by advance() or set(). Any thread.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(double start = 1700000000.0) : now_(start) {}
  double seconds() const override { return now_.load(); }
  bool isVirtual() const override { return true; }
  void advance(double seconds) { now_.store(now_.load() + seconds); }
  void set(double seconds) { now_.store(seconds); }

 private:
  std::atomic<double> now_;
};

// The system's time plus a shift that only advance() changes: what a headless run of the whole
// app installs, so that a script can move days ahead while everything between its events still
// runs in real time. Whoever advances it tells the main run loop (RunLoop::clockMoved), so that
// a wait measured on the old time ends at once. Any thread.
class OffsetClock final : public Clock {
 public:
  double seconds() const override;
  // Moves the clock forward by `seconds` (0 or less changes nothing).
  void advance(double seconds);
  double shift() const { return shift_.load(); }

 private:
  std::atomic<double> shift_{0};
};

}  // namespace platform
