// What a long text costs the views that show one, at lengths four times apart: a text view given
// the text as the share compose page and the compose dialog give theirs (the text laid out to
// the view's width), then drawn as a screenshot draws it. The benchmark library fits each cost
// to the length ("BigO"): it should grow with the length (N). A word with no break opportunity,
// far wider than a line (a pasted string of digits or letters), is one hard case: the text engine
// wraps it one line at a time. Many short lines ("line" and a line feed, as a pasted list) and
// many paragraphs of a few words are the other: the engine counts the characters before each
// paragraph from the start. Text of ordinary words is the easy one.
//
// Nothing is written: the text view draws into a bitmap in memory.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/ui/Renderer.h"
#include "platform/ui/TextView.h"

namespace {

using platform::ui::Rect;
using platform::ui::TextView;

enum class Sample { OneWord, Words, ShortLines, Paragraphs };

// `length` characters of one word, of words of six letters and a space, of lines of "line", or of
// paragraphs of three such words.
std::string sampleText(size_t length, Sample sample) {
  std::string text;
  text.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    switch (sample) {
      case Sample::OneWord:
        text += static_cast<char>('a' + i % 26);
        break;
      case Sample::Words:
        text += i % 7 == 6 ? ' ' : static_cast<char>('a' + i % 26);
        break;
      case Sample::ShortLines:
        text += "line\n"[i % 5];
        break;
      case Sample::Paragraphs:
        text += i % 21 == 20 ? '\n' : i % 7 == 6 ? ' ' : static_cast<char>('a' + i % 26);
        break;
    }
  }
  return text;
}

void layOutAndDraw(benchmark::State& state, Sample sample) {
  const std::string text = sampleText(static_cast<size_t>(state.range(0)), sample);
  for (auto _ : state) {
    auto view = std::make_shared<TextView>(Rect::make(0, 0, 300, 200));
    view->setText(text);
    benchmark::DoNotOptimize(platform::ui::Renderer::snapshot(*view, 1));
  }
  state.SetComplexityN(state.range(0));
}

void registerAll() {
  const std::pair<const char*, Sample> samples[] = {
      {"BM_TextViewOneLongWord", Sample::OneWord},
      {"BM_TextViewWords", Sample::Words},
      {"BM_TextViewShortLines", Sample::ShortLines},
      {"BM_TextViewParagraphs", Sample::Paragraphs},
  };
  for (const auto& [name, sample] : samples) {
    benchmark::RegisterBenchmark(name, [sample = sample](benchmark::State& state) {
      layOutAndDraw(state, sample);
    })
        ->RangeMultiplier(4)
        ->Range(1 << 10, 1 << 16)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oAuto);
  }
}

const bool registered = (registerAll(), true);

}  // namespace
