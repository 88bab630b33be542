// A bounded wait that keeps the run loop turning: start-up code waits for an answer that arrives
// through the main loop (a request's callback, a timer) without blocking that loop.
#pragma once

#include <functional>

#include "platform/foundation/Value.h"

namespace tidora {

using ZNWaitCondition = std::function<bool(const platform::Value& tag)>;

// Waits until condition(tag) holds or `timeout` seconds (on the installed Clock) have passed.
// The condition is tested first: when it holds, true at once without turning the loop.
// Otherwise, until the time is past the deadline, the main run loop runs a slice of
// `checkInterval` seconds (ending early once the condition holds) and the condition is tested
// again; so timers, posted work and callbacks run meanwhile, and the wait may overrun the
// deadline by up to one slice. Answers true when the condition held, false on time-out or for an
// empty condition. Re-entrant: meant for the main thread, where it may be called from work the
// loop runs; on another thread it waits without running anything (see RunLoop::runUntil).
bool waitFor(const ZNWaitCondition& condition, double timeout, double checkInterval,
             const platform::Value& tag);
// waitFor with slices of 0.1 s and a null tag.
bool waitFor(const ZNWaitCondition& condition, double timeout);

}  // namespace tidora
