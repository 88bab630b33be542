// The web view's costs: how long the first view takes from nothing (the engine, its web
// process) to its first picture, and what a further view, a script and a banner-sized picture
// cost once the engine runs; and the memory of the process with its engine processes for one
// view and for four. The first benchmark must run first: the engine starts once per process.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebView.h"

namespace {

using platform::RunLoop;
using platform::ui::Rect;
using platform::ui::Renderer;
using platform::ui::WebView;
using platform::ui::WebViewDelegate;

constexpr const char* kPage =
    "<body style='margin:0;background:#eef'><p style='font:14px sans-serif'>An ad strip, "
    "<a href='/go'>with a link</a></p></body>";

class LoadCounter : public WebViewDelegate {
 public:
  void webViewDidFinishLoad(WebView&) override { ++ended; }
  void didFailLoadWithError(WebView&, const platform::ui::WebError&) override { ++ended; }
  int ended = 0;
};

// A view with the page loaded and drawn once; null when the load did not end.
std::shared_ptr<WebView> startView(const std::shared_ptr<LoadCounter>& counter, Rect frame) {
  auto view = WebView::create(frame);
  view->setDelegate(counter);
  const int before = counter->ended;
  view->loadHTMLString(kPage, "http://127.0.0.1:9/");
  if (!RunLoop::main().runUntil([&] { return counter->ended > before; }, 30)) return nullptr;
  if (!Renderer::snapshot(*view, 2)) return nullptr;
  return view;
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Resident memory of this process and every process below it, in MiB.
double treeRssMiB() {
  std::vector<int> pids{getpid()};
  double kib = 0;
  for (size_t i = 0; i < pids.size(); ++i) {
    std::ifstream status("/proc/" + std::to_string(pids[i]) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) kib += std::stod(line.substr(6));
    }
    DIR* tasks = opendir(("/proc/" + std::to_string(pids[i]) + "/task").c_str());
    if (!tasks) continue;
    while (dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      std::ifstream children("/proc/" + std::to_string(pids[i]) + "/task/" + task->d_name +
                             "/children");
      for (int child; children >> child;) pids.push_back(child);
    }
    closedir(tasks);
  }
  return kib / 1024;
}

void BM_FirstViewColdStartToFirstSnapshot(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::string why;
    if (!WebView::engineAvailable(&why)) {
      state.SkipWithError(("no web engine: " + why).c_str());
      return;
    }
    auto counter = std::make_shared<LoadCounter>();
    auto view = startView(counter, Rect{0, 0, 320, 50});
    if (!view) state.SkipWithError("the first view did not load");
    state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start));
  }
}
BENCHMARK(BM_FirstViewColdStartToFirstSnapshot)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FurtherViewStartToFirstSnapshot(benchmark::State& state) {
  auto counter = std::make_shared<LoadCounter>();
  for (auto _ : state) {
    auto view = startView(counter, Rect{0, 0, 320, 50});
    if (!view) state.SkipWithError("a view did not load");
    // Closing the page is not part of its start.
    state.PauseTiming();
    view.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FurtherViewStartToFirstSnapshot)->Unit(benchmark::kMillisecond);

void BM_ScriptEvaluation(benchmark::State& state) {
  auto counter = std::make_shared<LoadCounter>();
  auto view = startView(counter, Rect{0, 0, 320, 50});
  if (!view) return state.SkipWithError("the view did not load");
  for (auto _ : state) {
    benchmark::DoNotOptimize(view->stringByEvaluatingJavaScriptFromString(
        "document.querySelector('a').getAttribute('href')"));
  }
}
BENCHMARK(BM_ScriptEvaluation)->Unit(benchmark::kMillisecond);

void BM_Snapshot320x50(benchmark::State& state) {
  auto counter = std::make_shared<LoadCounter>();
  auto view = startView(counter, Rect{0, 0, 320, 50});
  if (!view) return state.SkipWithError("the view did not load");
  for (auto _ : state) benchmark::DoNotOptimize(Renderer::snapshot(*view, 2));
}
BENCHMARK(BM_Snapshot320x50)->Unit(benchmark::kMillisecond);

// Resident memory of the process tree while `count` views show the page.
void BM_ProcessTreeMemory(benchmark::State& state) {
  auto counter = std::make_shared<LoadCounter>();
  for (auto _ : state) {
    std::vector<std::shared_ptr<WebView>> views;
    for (int i = 0; i < state.range(0); ++i) {
      auto view = startView(counter, Rect{0, 0, 320, 50});
      if (!view) return state.SkipWithError("a view did not load");
      views.push_back(view);
    }
    // The engine frees what it no longer needs on its own time.
    RunLoop::main().runFor(0.5);
    state.counters["rss_MiB"] = treeRssMiB();
  }
}
BENCHMARK(BM_ProcessTreeMemory)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
