// Cost of the common library's byte and version routines on the sizes the app meets: an hour of
// statistics records (about 100 KB of text lines) gzip-compressed before upload, their Base64
// form, and the dotted-version comparisons of the new-version check. The gzip routine logs one
// line per call, as the app does; run with 2>/dev/null to keep the terminal quiet.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "publish/ZNCommon/DottedVersion.h"
#include "publish/ZNCommon/Extensions/NSData+Base64Support.h"
#include "publish/ZNCommon/ZNGzipUtility.h"

namespace {

platform::Data statisticsRecords(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "pv\tmemory_boost\t" + std::to_string(1700000000 + i * 37) + "\tzh-Hans\t4.2." +
            std::to_string(12151 + i % 7) + "\t" + std::to_string(i % 13) + "\r\n";
  }
  text.resize(size);
  return platform::Data(text.begin(), text.end());
}

void BM_GzipStatisticsRecords(benchmark::State& state) {
  const platform::Data records = statisticsRecords(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tidora::ZNGzipUtility::gzipData(records));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(records.size()));
}
BENCHMARK(BM_GzipStatisticsRecords)->Arg(100 * 1024);

void BM_Base64EncodeDecode(benchmark::State& state) {
  const platform::Data records = statisticsRecords(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const auto text = tidora::encodeToBase64(records);
    benchmark::DoNotOptimize(tidora::decodeFromBase64(*text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(records.size()));
}
BENCHMARK(BM_Base64EncodeDecode)->Arg(100 * 1024);

void BM_CompareDottedVersions(benchmark::State& state) {
  const std::vector<std::string> versions = {"4.2.12151.346", "4.2.12151", "4.10", "4.2.9.1.7",
                                             "3.99.99999999", "4.2a",      "",     "10.0.0.0"};
  for (auto _ : state) {
    int sum = 0;
    for (const auto& a : versions) {
      for (const auto& b : versions) sum += tidora::CompareDottedVersions(a, b);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(versions.size() * versions.size()));
}
BENCHMARK(BM_CompareDottedVersions);

}  // namespace
