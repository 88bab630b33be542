// The mask every logged answer and printed line goes through, on answers with one very long
// credential (the open id that overflowed the stack of a backtracking mask at about 40 KB) and on
// a long line of many short ones, and on lines made of one form over and over (names inside
// names' values, an array's elements, URLs inside URLs' authorities): the time should grow with
// the line's length alone.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <utility>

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

// Each name stands in the value of the one before (the scan reads on inside every cut value), or
// an array's elements go on and on.
void BM_MaskRepeatedForms(benchmark::State& state) {
  const size_t length = static_cast<size_t>(state.range(0));
  const std::pair<std::string_view, std::string_view> forms[] = {
      {"", "token="},
      {"", "code: "},
      {"", "code=\""},
      {"", "\\\"openid\":\""},
      {"{\"openid\":[", "\"abcdefgh\", 1234567890, "},
      {"openid = (", "abcdefgh, \"ijklmnop\", "},
      {"", "error code: "},
      {"Authorization: OAuth ", "oauth_consumer_key=abcdefgh, "},
      // URLs whose authorities hold other URLs' separators, written plainly, in a JSON string
      // and percent-encoded, and passwords full of colons and at signs.
      {"http://", "u:p@x%3A%2F%2Fu%3Ap%40:\\/\\/"},
      {"http://u", ":p@"},
      {"http://u:", "it's(!)*;"},
      // Cookie headers inside a cookie header's pairs, names joined by hyphens without end, and
      // a phrase whose value is the phrase again.
      {"", "Cookie:a=1;"},
      {"Set-Cookie: ", "a=b; "},
      {"", "X-Api-"},
      {"", "push token "},
  };
  std::string line;
  for (const auto& [start, unit] : forms) {
    line += start;
    for (const size_t end = line.size() + length; line.size() < end;) line += unit;
    line += "x ";
  }
  for (auto _ : state) benchmark::DoNotOptimize(platform::maskSecrets(line));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_MaskRepeatedForms)->Arg(40 << 10)->Arg(400 << 10);

}  // namespace
