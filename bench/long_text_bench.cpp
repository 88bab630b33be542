// What a long text costs the views that show one, at lengths four times apart: a text view given
// the text as the share compose page and the compose dialog give theirs (the text laid out to
// the view's width), then drawn as a screenshot draws it. The benchmark library fits each cost
// to the length ("BigO"): it should grow with the length (N). A word with no break opportunity,
// far wider than a line (a pasted string of digits or letters), is the hard case: the text engine
// wraps it one line at a time; text of ordinary words is the easy one.
//
// Nothing is written: the text view draws into a bitmap in memory.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/ui/Renderer.h"
#include "platform/ui/TextView.h"

namespace {

using platform::ui::Rect;
using platform::ui::TextView;

// `length` characters of one word, or of words of six letters and a space.
std::string sampleText(size_t length, bool words) {
  std::string text;
  text.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    text += words && i % 7 == 6 ? ' ' : static_cast<char>('a' + i % 26);
  }
  return text;
}

void layOutAndDraw(benchmark::State& state, bool words) {
  const std::string text = sampleText(static_cast<size_t>(state.range(0)), words);
  for (auto _ : state) {
    auto view = std::make_shared<TextView>(Rect::make(0, 0, 300, 200));
    view->setText(text);
    benchmark::DoNotOptimize(platform::ui::Renderer::snapshot(*view, 1));
  }
  state.SetComplexityN(state.range(0));
}

void BM_TextViewOneLongWord(benchmark::State& state) {
  layOutAndDraw(state, false);
}
BENCHMARK(BM_TextViewOneLongWord)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oAuto);

void BM_TextViewWords(benchmark::State& state) {
  layOutAndDraw(state, true);
}
BENCHMARK(BM_TextViewWords)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oAuto);

}  // namespace
