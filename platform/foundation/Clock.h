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

}  // namespace platform
