#include "platform/foundation/Clock.h"

#include <time.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// Never destroyed: every thread reads the time through it when no clock is installed, and a
// detached thread may still do so while the process exits.
SystemClock& systemClock() {
  static SystemClock* const clock = new SystemClock();
  return *clock;
}

std::atomic<Clock*> g_current{nullptr};

// Installed clocks are kept alive until exit: a thread may still hold the reference that
// current() gave it when a test swaps the clock.
std::mutex g_keepMutex;
std::vector<std::shared_ptr<Clock>>& keptClocks() {
  static auto* kept = new std::vector<std::shared_ptr<Clock>>();
  return *kept;
}

}  // namespace

std::optional<double> secondsSinceStamp(std::optional<Date> stamp, Date now) {
  // A stamp that is no time at all (a NaN read from a damaged file) counts as none too.
  if (!stamp || !std::isfinite(stamp->secondsSince1970) || *stamp > now) return std::nullopt;
  return now.timeIntervalSince(*stamp);
}

std::optional<double> secondsSinceStamp(std::optional<Date> stamp) {
  return secondsSinceStamp(stamp, Clock::now());
}

double SystemClock::seconds() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

double SystemClock::monotonicSeconds() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void VirtualClock::advance(double seconds) {
  double now = now_.load();
  while (!now_.compare_exchange_weak(now, now + seconds)) {
  }
  moveMonotonic(seconds);
}

void VirtualClock::set(double seconds) {
  moveMonotonic(seconds - now_.exchange(seconds));
}

void VirtualClock::moveMonotonic(double seconds) {
  if (!(seconds > 0)) return;
  double monotonic = monotonic_.load();
  while (!monotonic_.compare_exchange_weak(monotonic, monotonic + seconds)) {
  }
}

double OffsetClock::seconds() const {
  return systemClock().seconds() + shift_.load();
}

double OffsetClock::monotonicSeconds() const {
  return systemClock().monotonicSeconds() + shift_.load();
}

void OffsetClock::advance(double seconds) {
  if (!(seconds > 0)) return;
  double shift = shift_.load();
  while (!shift_.compare_exchange_weak(shift, shift + seconds)) {
  }
}

Clock& Clock::current() {
  Clock* clock = g_current.load(std::memory_order_acquire);
  return clock ? *clock : systemClock();
}

void Clock::install(std::shared_ptr<Clock> clock) {
  if (!clock) {
    g_current.store(nullptr, std::memory_order_release);
    return;
  }
  {
    std::lock_guard lock(g_keepMutex);
    keptClocks().push_back(clock);
  }
  g_current.store(clock.get(), std::memory_order_release);
}

}  // namespace platform
