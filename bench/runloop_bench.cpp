// Throughput of the main run loop, virtual-time timers, serial queues and notification posts:
// how much the platform's plumbing costs per item, so that a change that makes it slower shows.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/Timer.h"

namespace {

using platform::RunLoop;

void BM_PostAndRun(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    int ran = 0;
    for (int i = 0; i < count; ++i) platform::runOnMain([&] { ++ran; });
    RunLoop::main().runUntil([&] { return ran == count; }, 10);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PostAndRun)->Arg(1000);

// A day of timers on a virtual clock: the loop jumps from one due time to the next.
void BM_VirtualTimeTimers(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  platform::Clock::install(std::make_shared<platform::VirtualClock>());
  for (auto _ : state) {
    int fired = 0;
    std::vector<std::shared_ptr<platform::Timer>> timers;
    timers.reserve(count);
    for (int i = 0; i < count; ++i) {
      const double delay = (i * 7919 % count) * 86400.0 / count;
      timers.push_back(platform::Timer::scheduled(delay, false, [&] { ++fired; }));
    }
    RunLoop::main().runUntil([&] { return fired == count; }, 86400);
  }
  platform::Clock::install(nullptr);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_VirtualTimeTimers)->Arg(1000);

void BM_SerialQueueAsync(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  platform::SerialQueue queue("bench");
  for (auto _ : state) {
    int ran = 0;
    for (int i = 0; i < count; ++i) queue.async([&] { ++ran; });
    queue.sync([] {});
    benchmark::DoNotOptimize(ran);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SerialQueueAsync)->Arg(1000);

void BM_NotificationPost(benchmark::State& state) {
  platform::NotificationCenter center;
  std::vector<platform::ObserverToken> tokens;
  int delivered = 0;
  for (int i = 0; i < state.range(0); ++i) {
    tokens.push_back(center.addObserver(i % 2 ? "tick" : "other", nullptr,
                                        [&](const platform::Notification&) { ++delivered; }));
  }
  for (auto _ : state) center.post("tick");
  benchmark::DoNotOptimize(delivered);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NotificationPost)->Arg(1)->Arg(32);

}  // namespace
