// Timers the statistics library starts from any thread: they are always scheduled on the main
// loop, where the engine's periodic work runs.
#pragma once

#include <memory>

#include "platform/foundation/Timer.h"

namespace tidora {

// Schedules a timer on the main loop to fire `interval` seconds from now (and every `interval`
// after when `repeats`), waiting until it is scheduled, and returns it; the caller may keep it to
// invalidate it. On a thread other than the main one this blocks until the main loop has run the
// scheduling, so the main thread must not be waiting for the caller.
std::shared_ptr<platform::Timer> qvStat_scheduledTimerWithTimeIntervalOnMainThread(
    double interval, bool repeats, platform::Timer::Callback fn);

}  // namespace tidora
