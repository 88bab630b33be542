// Round-trips (serialize, then parse) of a value shaped like what the app keeps and sends: a
// statistics batch of a few hundred events with strings, numbers, dates, data, nested arrays
// and dictionaries, through the XML and binary property list forms and JSON.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

namespace {

using platform::Data;
using platform::Date;
using platform::Value;

// Every field is computed from the index, so each run builds the same batch; the moduli mix
// repeated values with ones unique to an event.
Value statisticsBatch(int events) {
  Value batch = Value::Dictionary{
      {"device", Value::Dictionary{{"model", "phone"},
                                   {"system", "17.2"},
                                   {"language", "zh-Hans"},
                                   {"installed", Date{1690000000}}}},
      {"app", Value::Dictionary{{"version", "3.4.1"}, {"build", 341}, {"channel", "store"}}},
  };
  Value list;
  for (int i = 0; i < events; ++i) {
    // The shift runs from 2^20 to 2^33 (i % 14 == 13), past 32 bits, hence int64_t. The token's
    // fill byte wraps, so event 256 gets 0 again. The + 1 in the ratio keeps event 0 from dividing
    // by zero.
    list.append(Value::Dictionary{
        {"name", "event_" + std::to_string(i % 17)},
        {"page", i % 3 == 0 ? "\xE5\x86\x85\xE5\xAD\x98\xE5\x8A\xA0\xE9\x80\x9F" : "storage"},
        {"at", Date{1700000000.0 + i * 37.25}},
        {"count", i * 7},
        {"bytes", int64_t{1} << (20 + i % 14)},
        {"duration", i * 0.125},
        {"foreground", i % 2 == 0},
        {"token", Data(16, static_cast<uint8_t>(i))},
        {"tags", Value::Array{"memory", "boost", std::to_string(i)}},
        {"extra", Value::Dictionary{{"slot", i % 5}, {"ratio", 1.0 / (i + 1)}}},
    });
  }
  batch.set("events", std::move(list));
  return batch;
}

// Built on the first call and then shared, so all three benchmarks encode the same value. Callers
// fetch it before their timed loop, which keeps construction out of the measurement.
const Value& batch() {
  static const Value value = statisticsBatch(300);
  return value;
}

void plistRoundTrip(benchmark::State& state, platform::PlistFormat format) {
  const Value& value = batch();
  size_t bytes = 0;
  for (auto _ : state) {
    const auto encoded = platform::serializePropertyList(value, format);
    auto decoded = platform::parsePropertyList(std::span<const uint8_t>(*encoded));
    benchmark::DoNotOptimize(decoded);
    // Counts the encoded size once per round trip, though those bytes are both written and read.
    // Forms differ in size, so compare them by time per iteration, not by byte rate.
    bytes += encoded->size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// BENCHMARK registers a function taking only the state, so this wrapper fixes the format.
void BM_XmlPlistRoundTrip(benchmark::State& state) {
  plistRoundTrip(state, platform::PlistFormat::Xml);
}
BENCHMARK(BM_XmlPlistRoundTrip);

void BM_BinaryPlistRoundTrip(benchmark::State& state) {
  plistRoundTrip(state, platform::PlistFormat::Binary);
}
BENCHMARK(BM_BinaryPlistRoundTrip);

void BM_JsonRoundTrip(benchmark::State& state) {
  const Value& value = batch();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = platform::toJson(value);
    auto decoded = platform::parseJson(text);
    benchmark::DoNotOptimize(decoded);
    bytes += text.size();
  }
  // Already the sum over all iterations, so it is not multiplied by their count.
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_JsonRoundTrip);

}  // namespace
