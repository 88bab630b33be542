// Filling mediation ping templates: an ordinary ping, and a crafted answer whose template names
// the server's data in many places. The crafted one is refused before it is built, so its time
// stays linear in the template and the answer however many places it names (it once grew as
// their product, to hundreds of megabytes).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "sdk/ads/VZAMUtilities.h"

namespace {

using tidora::VZAMUtilities;

constexpr const char* kImpressionTemplate =
    "http://127.0.0.1:9/imp?ad_ref=@vz_adlocid@&zdata=@vz_zdata@&ad_network_id=@vz_adnetid@"
    "&js=@vz_sdkver@&session_id=@vz_sessid@&seq_num=@vz_seqnum@&nr=@vz_adnetrefresh@"
    "&adt=@vz_adt@&xec=@vz_xec@";

std::optional<std::string> fill(const std::string& urlTemplate, const std::string& zdata) {
  return VZAMUtilities::filledTemplate(urlTemplate, "a1f07c2e9b4d361", false, "alloc-7", "12",
                                       zdata, "1796600000", "42", "1,0,3", "120,40,0");
}

void ordinaryPing(benchmark::State& state) {
  const std::string urlTemplate = kImpressionTemplate;
  const std::string zdata(static_cast<size_t>(state.range(0)), 'z');
  for (auto _ : state) benchmark::DoNotOptimize(fill(urlTemplate, zdata));
}
BENCHMARK(ordinaryPing)->Arg(64)->Arg(4096);

// The template names zdata `range(0)` times; the answer's zdata is `range(1)` bytes.
void craftedAnswer(benchmark::State& state) {
  std::string urlTemplate = "http://127.0.0.1:9/imp?";
  for (int64_t i = 0; i < state.range(0); ++i) urlTemplate += "@vz_zdata@";
  const std::string zdata(static_cast<size_t>(state.range(1)), 'z');
  for (auto _ : state) benchmark::DoNotOptimize(fill(urlTemplate, zdata));
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(urlTemplate.size() + zdata.size()));
}
BENCHMARK(craftedAnswer)->Args({8, 80 * 1024})->Args({2000, 16})->Args({2000, 80 * 1024});

}  // namespace
