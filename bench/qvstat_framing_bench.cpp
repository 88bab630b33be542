// Cost of framing an upload of statistics records on the upload thread: 10,000 records joined
// into text lines, zero-padded, enciphered under each key type and gzip-compressed, the whole
// payload step the host's key feeds. The gzip routine logs one line per call, as the app does;
// run with 2>/dev/null to keep the terminal quiet.
#include <benchmark/benchmark.h>

#include <string>

#include "publish/QVStat/QVStatV5RecordUploader.h"

namespace {

constexpr std::string_view kKeyText = "Zq8mR2vXk4Tn7LpA";

tidora::QVStatV5RecordUploader::Records sampleRecords(int count) {
  tidora::QVStatV5RecordUploader::Records records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto record = std::make_shared<tidora::QVStatV5Record>(
        nullptr, i % 3 == 0 ? "memory_boost#main" : "storage_clean",
        platform::Date{1700000000.0 + i * 37});
    record->addValue("count", platform::Value(i % 13));
    record->addValue("freed", platform::Value(12.5 + i % 100));
    record->addValue("screen", platform::Value(i % 2 == 0 ? "main screen" : "report & share"));
    records.push_back(std::move(record));
  }
  return records;
}

void BM_FrameRecords(benchmark::State& state, std::string_view keyType, bool compress) {
  const auto records = sampleRecords(static_cast<int>(state.range(0)));
  if (!tidora::QVStatV5RecordUploader::_dataForRecords(records, keyType, kKeyText, compress)) {
    state.SkipWithError("the records do not frame");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tidora::QVStatV5RecordUploader::_dataForRecords(records, keyType, kKeyText, compress));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK_CAPTURE(BM_FrameRecords, aes_gzip, "100002", true)->Arg(10000);
BENCHMARK_CAPTURE(BM_FrameRecords, des_gzip, "100001", true)->Arg(10000);
BENCHMARK_CAPTURE(BM_FrameRecords, aes_without_gzip, "100002", false)->Arg(10000);

}  // namespace
