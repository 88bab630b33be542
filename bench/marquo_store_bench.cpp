// The hit store under the dispatcher's load: 10,000 hits stored with a save each (as the tracker
// hands them over one at a time) against one save for all, and the dispatcher's drain, which
// fetches the oldest hit, deletes it and saves, hit after hit, from a queue of 10,000 and of
// 1,000. A save per hit should stay within 5 times the batch's cost per hit, and the cost of one
// drain step must not grow with the queue (the timestamp index finds the oldest). The store
// lives in a temporary folder removed at the end.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/TemporaryFolder.h"
#include "platform/foundation/FileUtil.h"
#include "sdk/analytics/MAIDataStore.h"

namespace {

constexpr int kHits = 10000;

using bench::TemporaryFolder;

// A tracker's event hit, as the dispatcher stores it.
const tidora::MAIParameters& eventParameters() {
  static const tidora::MAIParameters params{{"v", "1"},
                                            {"tid", "UA-30423001-1"},
                                            {"cid", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                                            {"an", "Tidora"},
                                            {"av", "2.1"},
                                            {"t", "event"},
                                            {"ec", "operation"},
                                            {"ea", "using"},
                                            {"ev", "1"},
                                            {"ul", "en"},
                                            {"sr", "320x568"},
                                            {"sd", "24-bit"},
                                            {"_v", "mq3c7"},
                                            {"z", "9223372036854775809"}};
  return params;
}

void addHit(tidora::MAIDataStore& store, int i) {
  auto hit = store.addHit();
  hit->setTimestamp(platform::Date{1800000000.0 + i});
  hit->setParameters(eventParameters());
  hit->setDispatchUrl("https://marquo.tidora.invalid/harvest");
}

std::shared_ptr<tidora::MAIDataStore> freshStore(const TemporaryFolder& folder, int round) {
  return tidora::MAIDataStore::dataStoreWithPath(folder.path() /
                                                 ("store" + std::to_string(round) + ".sql"));
}

void storeHits(benchmark::State& state, bool savePerHit) {
  TemporaryFolder folder;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = freshStore(folder, round++);
    state.ResumeTiming();
    if (!store) {
      state.SkipWithError("no store");
      return;
    }
    for (int i = 0; i < kHits; ++i) {
      addHit(*store, i);
      if (savePerHit && !store->save()) state.SkipWithError("save failed");
    }
    if (!savePerHit && !store->save()) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations() * kHits);
}

void BM_StoreHitsSavingEach(benchmark::State& state) {
  storeHits(state, true);
}
BENCHMARK(BM_StoreHitsSavingEach)->Unit(benchmark::kMillisecond);

void BM_StoreHitsSavingOnce(benchmark::State& state) {
  storeHits(state, false);
}
BENCHMARK(BM_StoreHitsSavingOnce)->Unit(benchmark::kMillisecond);

// Each step as the dispatcher takes it: the oldest hit, its request's parameters, its deletion.
void BM_DrainOldestFirst(benchmark::State& state) {
  const int queue = static_cast<int>(state.range(0));
  TemporaryFolder folder;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = freshStore(folder, round++);
    if (!store) {
      state.SkipWithError("no store");
      return;
    }
    for (int i = 0; i < queue; ++i) addHit(*store, i);
    store->save();
    state.ResumeTiming();
    for (int i = 0; i < queue; ++i) {
      auto oldest = store->fetchHitsWithLimit(1);
      if (!oldest || oldest->empty()) {
        state.SkipWithError("the queue ran dry early");
        return;
      }
      benchmark::DoNotOptimize(oldest->front().parameters());
      store->deleteObject(oldest->front().object());
      store->save();
    }
  }
  state.SetItemsProcessed(state.iterations() * queue);
}
BENCHMARK(BM_DrainOldestFirst)->Arg(10000)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
