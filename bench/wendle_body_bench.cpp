// An upload body of 50 saved session records of 1,000 events each (the records already bytes,
// as the saved list keeps them), against the least any body of those bytes costs: one plain
// copy of the same bytes and zlib's crc32 over them. The body appends each record once into
// room reserved up front and closes with the same CRC, so it should stay within three times the
// plain copy.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "sdk/wendle/WendleEvent.h"
#include "sdk/wendle/WendleSession.h"

namespace {

using tidora::WendleBodyHeader;
using tidora::WendleEvent;
using tidora::WendleSession;

constexpr int kRecords = 50;
constexpr int kEvents = 1000;

std::vector<platform::Data> savedRecords() {
  WendleSession::Fields fields;
  fields.serializationVersion = 1;
  fields.apiKey = "QH7KD2MWP4RXN8TV3JLB";
  fields.appVersion = "3.2_appstore";
  fields.startTime = platform::Date{1388534400.0};
  fields.endTime = platform::Date{1388534400.0 + 600};
  fields.locale = "en_US";
  fields.timeZone = "Asia/Shanghai";
  for (int i = 0; i < kEvents; ++i) {
    const std::string name = "event_" + std::to_string(i % 40);
    fields.eventCounts[name] += 1;
    fields.eventLog.push_back(
        WendleEvent::withFields({name,
                                 platform::Date{1388534400.0 + i * 0.5},
                                 std::nullopt,
                                 false,
                                 false,
                                 {{"page", platform::Value("home")}, {"size", platform::Value(i)}},
                                 i + 1}));
  }
  const platform::Data record =
      *WendleSession::withFields(std::move(fields))->dataWithNetworkStatus(2, {});
  return std::vector<platform::Data>(kRecords, record);
}

WendleBodyHeader header() {
  WendleBodyHeader h;
  h.apiKey = "QH7KD2MWP4RXN8TV3JLB";
  h.appVersion = "3.2_appstore";
  h.vendorIdentifier = "6D1B4C5E-2F3A-4B7C-8D9E-0A1B2C3D4E5F";
  h.properties = {{"device.model.1", "iPhone5,2"},
                  {"device.os.version", "7.1.2"},
                  {"scr.width", "320"},
                  {"scr.height", "568"}};
  return h;
}

void BM_UploadBody(benchmark::State& state) {
  const std::vector<platform::Data> records = savedRecords();
  const WendleBodyHeader h = header();
  size_t bytes = 0;
  for (auto _ : state) {
    platform::Data body = WendleSession::bodyWithHeader(h, records);
    bytes = body.size();
    benchmark::DoNotOptimize(body.data());
  }
  state.counters["body_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_UploadBody)->Unit(benchmark::kMillisecond);

void BM_PlainCopyAndCrc(benchmark::State& state) {
  const std::vector<platform::Data> records = savedRecords();
  size_t total = 0;
  for (const auto& record : records) total += record.size();
  for (auto _ : state) {
    platform::Data copy;
    copy.reserve(total);
    for (const auto& record : records) copy.insert(copy.end(), record.begin(), record.end());
    uLong crc = crc32_z(0, copy.data(), copy.size());
    benchmark::DoNotOptimize(crc);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_PlainCopyAndCrc)->Unit(benchmark::kMillisecond);

}  // namespace
