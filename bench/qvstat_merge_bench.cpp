// Cost of adding statistics records to the store under the recorder's lock: a busy day's
// 10,000 page records folded by the keyed summing rule into one collection (100 pages, so
// nearly every add is a merge through the index), and 10,000 records appended by the default
// rule. The store's cache folder lives in a temporary sandbox home removed at the end.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "publish/QVStat/QVStatV5Record.h"
#include "publish/QVStat/QVStatV5RecordAddActions.h"
#include "publish/QVStat/QVStatV5RecordStore.h"

namespace {

constexpr char kName[] = "iphone_tidora_page_enter";
constexpr int kRecords = 10000;
constexpr int kPages = 100;

// Points the sandbox at a fresh temporary folder for the benchmark's lifetime.
class TemporaryHome {
 public:
  TemporaryHome()
      : path_(platform::createTemporaryDirectory(std::filesystem::temp_directory_path(),
                                                 "tidora-bench-")
                  .value_or(std::filesystem::path())) {
    platform::Sandbox::setHome(path_);
  }
  ~TemporaryHome() {
    platform::Sandbox::setHome({});
    if (!path_.empty()) platform::removeItem(path_);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;
  bool ok() const { return !path_.empty(); }

 private:
  std::filesystem::path path_;
};

tidora::QVStatV5RecordList pageRecords() {
  tidora::QVStatV5RecordList records;
  records.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    auto record = std::make_shared<tidora::QVStatV5Record>(nullptr, kName,
                                                           platform::Date{1700000000.0 + i * 3.0});
    record->addValues({{"page", "page_" + std::to_string(i % kPages)}, {"times", 1}});
    records.push_back(std::move(record));
  }
  return records;
}

void addAll(benchmark::State& state, const std::shared_ptr<tidora::QVStatV5RecordAction>& rule) {
  TemporaryHome home;
  if (!home.ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const tidora::QVStatV5RecordList records = pageRecords();
  auto registry = std::make_shared<tidora::QVStatV5RecordActionManager>();
  if (rule) registry->addAction(rule, tidora::kQVStatV5AddActionType, kName);
  for (auto _ : state) {
    tidora::QVStatV5Recorder recorder(registry);
    for (const auto& record : records) recorder.addRecord(record);
    benchmark::DoNotOptimize(recorder.modified());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_MergeKeyedRecords(benchmark::State& state) {
  addAll(state, tidora::QVStatAccumulationV5RecordAddActionEx::actionWithKeyField("page", "times"));
}
BENCHMARK(BM_MergeKeyedRecords)->Unit(benchmark::kMillisecond);

void BM_AppendRecords(benchmark::State& state) {
  addAll(state, nullptr);
}
BENCHMARK(BM_AppendRecords)->Unit(benchmark::kMillisecond);

}  // namespace
