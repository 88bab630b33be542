// Waiting on threads in a way the installed Clock governs, and thread names for debuggers.
// Under a VirtualClock a background thread that "sleeps" must let the main loop move the clock
// (it holds the clock still otherwise, see RunLoop.h); these helpers do that.
#pragma once

#include <string>

namespace platform {

// One beat of a spin wait: tells the processor the thread is spinning, which frees the core's
// shared resources for its sibling and keeps the loop from flooding the memory bus.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Blocks the calling thread for `seconds` on the installed clock. With the system clock this is a
// real sleep. With a virtual clock: on the main thread it moves the clock forward at once (the
// main thread runs nothing meanwhile, as a real sleep would not); on another thread it waits,
// without holding the clock still, until the main loop's runUntil (or a test) moves the clock to
// the wake time. So a virtual sleep ends only while the main thread runs the loop: one inside
// work that the main thread waits for synchronously (SerialQueue::sync) never ends. Any thread.
void sleepFor(double seconds);

// While it lives, the calling thread's background work stops holding a virtual clock still: for
// a thread that blocks on something only the main loop or the passing of time will bring (a
// condition variable, a sync call into a busy queue). Make and destroy it on the same thread.
// Nothing tells the loop when such a thread is woken, so the clock may have moved on by the time
// it resumes: it should post its result rather than rely on the time it reads then.
class IdleScope {
 public:
  IdleScope();
  ~IdleScope();
  IdleScope(const IdleScope&) = delete;
  IdleScope& operator=(const IdleScope&) = delete;

 private:
  int released_;
};

// Names the calling thread for debuggers and `top` (cut to the 15 bytes Linux keeps).
void setCurrentThreadName(const std::string& name);

}  // namespace platform
