/*
 * Runs the timer's creation on the main thread and waits for it, so the local filled by reference
 * is set before it is returned.
 */
#include "platform/foundation/RunLoop.h"
#include "publish/QVStat/NSTimer+QVStat.h"

namespace tidora {

std::shared_ptr<platform::Timer> qvStat_scheduledTimerWithTimeIntervalOnMainThread(
    double interval, bool repeats, platform::Timer::Callback fn) {
  std::shared_ptr<platform::Timer> timer;
  platform::runOnMain([&] { timer = platform::Timer::scheduled(interval, repeats, std::move(fn)); },
                      true);
  return timer;
}

}  // namespace tidora
