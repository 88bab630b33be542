// The dispatcher's whole road: 10,000 hits queued from four threads, stored one by one on the
// main loop (store_s) and drained to a collector on loopback, one request at a time (drain_s),
// against the same bodies posted back to back from one thread, and through the SDK's
// connection on the main loop without a store. The aim is drain_s within 1.5 times the plain
// posting. The store's work (the next hits read ahead, the deletion of the hit sent) runs while
// the next request is out, so what the drain takes beyond the connection's line is what is
// left between two sends; the connection's line itself is the asynchronous client's hops
// between the main loop and its network thread, which the plain posting does not make. The
// store lives in a temporary folder removed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/TemporaryFolder.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "sdk/analytics/MAIDispatcher.h"
#include "sdk/analytics/MAIRequestBuilder.h"
#include "tools/peers/MarquoCollectorPeer.h"

namespace {

constexpr int kHits = 10000;
constexpr int kThreads = 4;

using bench::TemporaryFolder;

tidora::MAIParameters eventParameters(int i) {
  return {{"v", "1"},
          {"tid", "UA-30423001-1"},
          {"cid", "0f8fad5b-d9cb-469f-a165-70867728950e"},
          {"an", "Tidora"},
          {"av", "2.1"},
          {"t", "event"},
          {"ec", "operation"},
          {"ea", "using"},
          {"el", std::to_string(i)},
          {"ul", "en"},
          {"sr", "320x568"},
          {"sd", "24-bit"},
          {"_v", "mq3c7"}};
}

void BM_DispatcherDrain(benchmark::State& state) {
  platform::MarquoCollectorPeer collector;
  for (auto _ : state) {
    state.PauseTiming();
    TemporaryFolder folder;
    auto dispatcher = tidora::MAIDispatcher::dispatcherWithDatastorePath(
        folder.path() / "marquoanalytics-v2.sql", -1);
    if (!dispatcher) {
      state.SkipWithError("no dispatcher");
      return;
    }
    collector.clearRecords();
    state.ResumeTiming();

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = t; i < kHits; i += kThreads) {
          dispatcher->queueDispatch(eventParameters(i), collector.harvestUrl());
        }
      });
    }
    const auto start = std::chrono::steady_clock::now();
    for (std::thread& thread : threads) thread.join();
    platform::RunLoop::main().runUntil([&] { return dispatcher->hitsInTransit() == 0; }, 600);
    const auto stored = std::chrono::steady_clock::now();
    dispatcher->dispatch();
    platform::RunLoop::main().runUntil(
        [&] { return collector.hitCount() >= kHits && !dispatcher->isDispatching(); }, 600);
    const auto drained = std::chrono::steady_clock::now();
    state.counters["store_s"] = std::chrono::duration<double>(stored - start).count();
    state.counters["drain_s"] = std::chrono::duration<double>(drained - stored).count();

    state.PauseTiming();
    if (collector.acceptedHits().size() != kHits) state.SkipWithError("hits lost or refused");
    dispatcher->waitAndRelease();
    dispatcher.reset();
    platform::RunLoop::main().runFor(0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kHits);
}
BENCHMARK(BM_DispatcherDrain)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The requests the dispatcher would send for the benchmark's hits, built up front.
std::vector<platform::HttpRequest> hitRequests(platform::MarquoCollectorPeer& collector) {
  tidora::MAIRequestBuilder builder;
  std::vector<platform::HttpRequest> requests;
  for (int i = 0; i < kHits; ++i) {
    tidora::MAIParameters params = eventParameters(i);
    params["z"] = std::to_string(i);
    requests.push_back(
        builder.requestForHit(params, platform::Clock::now(), collector.harvestUrl()));
  }
  return requests;
}

void BM_PlainPosting(benchmark::State& state) {
  platform::MarquoCollectorPeer collector;
  const std::vector<platform::HttpRequest> requests = hitRequests(collector);
  for (auto _ : state) {
    collector.clearRecords();
    for (const platform::HttpRequest& request : requests) {
      benchmark::DoNotOptimize(platform::HttpClient::sendSync(request));
    }
  }
  if (collector.acceptedHits().size() != kHits) state.SkipWithError("hits refused");
  state.SetItemsProcessed(state.iterations() * kHits);
}
BENCHMARK(BM_PlainPosting)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same requests through the SDK's connection, one after the other on the main loop, with
// no store: what the dispatcher's road costs beyond the platform's asynchronous client.
void BM_ConnectionPosting(benchmark::State& state) {
  platform::MarquoCollectorPeer collector;
  const std::vector<platform::HttpRequest> requests = hitRequests(collector);
  for (auto _ : state) {
    collector.clearRecords();
    for (const platform::HttpRequest& request : requests) {
      bool done = false;
      auto connection = tidora::MAIURLConnection::create(
          request, [&done](const auto&, const auto&, const auto&) { done = true; });
      platform::RunLoop::main().runUntil([&] { return done; }, 60);
    }
  }
  if (collector.acceptedHits().size() != kHits) state.SkipWithError("hits refused");
  state.SetItemsProcessed(state.iterations() * kHits);
}
BENCHMARK(BM_ConnectionPosting)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
