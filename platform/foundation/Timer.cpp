#include "platform/foundation/Timer.h"

#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace platform {
namespace {

// The original's floor for a repeating interval, so a zero interval cannot spin the loop.
constexpr double kMinimumRepeatInterval = 0.0001;

}  // namespace

Timer::Timer(Passkey, Date fireDate, double interval, bool repeats, Callback fn)
    : fireDate_(fireDate),
      interval_(repeats && !(interval > kMinimumRepeatInterval) ? kMinimumRepeatInterval
                                                                : interval),
      repeats_(repeats),
      fn_(std::move(fn)) {
  if (!fn_) valid_ = false;
}

std::shared_ptr<Timer> Timer::create(Date fireDate, double interval, bool repeats, Callback fn) {
  return std::make_shared<Timer>(Passkey{}, fireDate, interval, repeats, std::move(fn));
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback fn) {
  auto timer = create(Clock::now().addingTimeInterval(interval > 0 ? interval : 0), interval,
                      repeats, std::move(fn));
  RunLoop::main().addTimer(timer);
  return timer;
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::function<void()> fn) {
  Callback callback;
  if (fn) callback = [fn = std::move(fn)](Timer&) { fn(); };
  return scheduled(interval, repeats, std::move(callback));
}

void Timer::invalidate() {
  RunLoop& loop = RunLoop::main();
  std::shared_ptr<Timer> loopRef;  // these two are dropped after the lock is released
  Callback released;
  std::lock_guard lock(loop.mutex_);
  if (!valid_) return;
  valid_ = false;
  added_ = false;
  loopRef = loop.unscheduleTimerLocked(*this);
  // A running callback is released when it returns (RunLoop::finishFiringLocked).
  if (!firing_) released = std::move(fn_);
}

bool Timer::isValid() const {
  std::lock_guard lock(RunLoop::main().mutex_);
  return valid_;
}

Date Timer::fireDate() const {
  std::lock_guard lock(RunLoop::main().mutex_);
  return fireDate_;
}

void Timer::setFireDate(Date date) {
  RunLoop& loop = RunLoop::main();
  std::shared_ptr<Timer> loopRef;
  {
    std::lock_guard lock(loop.mutex_);
    if (!valid_) return;
    fireDate_ = date;
    if (!added_) return;
    loopRef = loop.unscheduleTimerLocked(*this);
    loop.scheduleTimerLocked(shared_from_this());
  }
  loop.notifyLoop();
}

double Timer::timeInterval() const {
  return interval_;
}

bool Timer::repeats() const {
  return repeats_;
}

void Timer::fire() {
  RunLoop& loop = RunLoop::main();
  const std::shared_ptr<Timer> self = shared_from_this();
  {
    std::lock_guard lock(loop.mutex_);
    if (!valid_ || firing_) return;
    firing_ = true;
  }
  struct Finish {
    RunLoop& loop;
    Timer& timer;
    ~Finish() {
      Callback released;
      std::lock_guard lock(loop.mutex_);
      loop.finishFiringLocked(timer, released);
    }
  } finish{loop, *this};
  fn_(*this);
}

}  // namespace platform
