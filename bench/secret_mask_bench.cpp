// The mask every logged answer and printed line goes through, on answers with one very long
// credential (the open id that overflowed the stack of a backtracking mask at about 40 KB) and on
// a long line of many short ones: the time should grow with the line's length alone.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/SecretMask.h"

namespace {

void BM_MaskOneLongOpenId(benchmark::State& state) {
  const std::string answer =
      R"(response: {"ret":0,"openid":")" + std::string(state.range(0), 'a') + R"("})";
  for (auto _ : state) benchmark::DoNotOptimize(platform::maskSecrets(answer));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(answer.size()));
}
BENCHMARK(BM_MaskOneLongOpenId)->Arg(40 << 10)->Arg(400 << 10)->Arg(4 << 20);

void BM_MaskManyShortCredentials(benchmark::State& state) {
  std::string line = "GET /me?";
  while (line.size() < static_cast<size_t>(state.range(0))) {
    line += "access_token=2.00AbCdEfGhIjKl&openid=A1B2C3D4E5F6&state=1&";
  }
  for (auto _ : state) benchmark::DoNotOptimize(platform::maskSecrets(line));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_MaskManyShortCredentials)->Arg(40 << 10)->Arg(400 << 10);

}  // namespace
