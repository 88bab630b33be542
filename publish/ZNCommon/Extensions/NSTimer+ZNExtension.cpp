/*
 * Carries a timer request to the main thread and its result back through one shared struct.
 */
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "publish/ZNCommon/Extensions/NSTimer+ZNExtension.h"

namespace tidora {

void ScheduledArgs::scheduledTimerWithTimeInterval() {
  timer = platform::Timer::scheduled(interval, repeats, callback);
}

std::shared_ptr<platform::Timer> scheduledTimerWithTimeIntervalOnMainThread(
    double interval, platform::Timer::Callback callback, bool repeats) {
  ScheduledArgs args{interval, repeats, std::move(callback), nullptr};
  // args lives on this stack, so the block must finish before return; true requests that wait.
  platform::runOnMain([&args] { args.scheduledTimerWithTimeInterval(); }, true);
  return args.timer;
}

}  // namespace tidora
