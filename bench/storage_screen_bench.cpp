// One tick of the storage screen's count-down: the figure taken down and its digit pictures, unit
// and caption made again for the next value. A 999 MB count-down ticks every 3 ms (3 s over 999
// steps), so one tick should cost at most a tenth of that, 0.3 ms, to leave the main loop free for
// the strip's animations. Beside it the free-space figure of a GB amount, made once per screen
// appearance. The bundle is the source tree's resources/ (found beside the build), so the pictures
// are decoded once and then come from the named-image cache, as on the screen.
#include <benchmark/benchmark.h>

#include "platform/ui/Geometry.h"
#include "src/clean/FreeSpaceView.h"
#include "src/clean/SpaceCountDownView.h"

namespace {

using platform::ui::Rect;

void BM_CountDownTickThreeDigits(benchmark::State& state) {
  auto view = tidora::SpaceCountDownView::create(Rect::make(0, 64, 320, 141));
  int mb = 999;
  for (auto _ : state) {
    view->displayMB(mb);
    mb = mb == 100 ? 999 : mb - 1;
  }
  state.counters["budget_ms"] = 0.3;
}
BENCHMARK(BM_CountDownTickThreeDigits)->Unit(benchmark::kMicrosecond);

void BM_CountDownTickGB(benchmark::State& state) {
  auto view = tidora::SpaceCountDownView::create(Rect::make(0, 64, 320, 141));
  float gb = 99.9f;
  for (auto _ : state) {
    view->displayGB(gb);
    gb = gb < 1 ? 99.9f : gb - 0.1f;
  }
}
BENCHMARK(BM_CountDownTickGB)->Unit(benchmark::kMicrosecond);

void BM_FreeSpaceFigure(benchmark::State& state) {
  auto view = tidora::FreeSpaceView::create(Rect::make(0, 64, 320, 141));
  for (auto _ : state) {
    view->updateDisplayingValue(uint64_t{12} << 30);
  }
}
BENCHMARK(BM_FreeSpaceFigure)->Unit(benchmark::kMicrosecond);

}  // namespace
