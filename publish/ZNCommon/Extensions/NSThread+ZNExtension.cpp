/*
 * Polls a condition by running the main loop in slices until it holds or the clock passes a
 * deadline.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "publish/ZNCommon/Extensions/NSThread+ZNExtension.h"

namespace tidora {

bool waitFor(const ZNWaitCondition& condition, double timeout, double checkInterval,
             const platform::Value& tag) {
  if (!condition) return false;
  // Taken before the first test, so time the condition itself spends counts against the timeout.
  const platform::Date deadline = platform::Clock::now().addingTimeInterval(timeout);
  if (condition(tag)) return true;
  auto holds = [&condition, &tag] { return condition(tag); };
  while (platform::Clock::now() <= deadline) {
    if (platform::RunLoop::main().runUntil(holds, checkInterval)) return true;
  }
  return false;
}

bool waitFor(const ZNWaitCondition& condition, double timeout) {
  return waitFor(condition, timeout, 0.1, platform::Value());
}

}  // namespace tidora
