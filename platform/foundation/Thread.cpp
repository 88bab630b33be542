#include "platform/foundation/Thread.h"

#include <pthread.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

void sleepFor(double seconds) {
  if (!(seconds > 0)) return;
  Clock& clock = Clock::current();
  if (!clock.isVirtual()) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return;
  }
  RunLoop& loop = RunLoop::main();
  if (!isMainThread()) {
    loop.sleepUntil(clock.seconds() + seconds, 0, std::nullopt);
    return;
  }
  auto* virtualClock = dynamic_cast<VirtualClock*>(&clock);
  if (!virtualClock) return;
  std::lock_guard lock(loop.mutex_);
  loop.jumpLocked(*virtualClock, virtualClock->seconds() + seconds);
}

IdleScope::IdleScope() {
  RunLoop& loop = RunLoop::main();
  {
    std::lock_guard lock(loop.mutex_);
    int& held = RunLoop::heldActivityOnThisThread();
    released_ = held;
    loop.activity_ -= held;
    held = 0;
  }
  loop.notifyLoop();
}

IdleScope::~IdleScope() {
  RunLoop& loop = RunLoop::main();
  std::lock_guard lock(loop.mutex_);
  loop.activity_ += released_;
  RunLoop::heldActivityOnThisThread() = released_;
}

void setCurrentThreadName(const std::string& name) {
  // Linux keeps 15 bytes and a terminator; a longer name would be refused outright.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace platform
