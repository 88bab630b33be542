// What the ads' resource hook costs every page of the process: a page of 30 sub-resources
// (scripts and images) from a loopback server, loaded from its start to its finish, without a
// hook, with a hook registered for a name the page never asks for (what every page pays: each
// request's path is looked at), and with one of the 30 answered by the hook (what an ad page
// with its rich-media script pays). Run side by side in one process, so the figures compare.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/net/FakeServer.h"
#include "platform/ui/WebView.h"

namespace {

using platform::FakeRequest;
using platform::FakeResponse;
using platform::FakeServer;
using platform::RunLoop;
using platform::ui::Rect;
using platform::ui::WebError;
using platform::ui::WebResourceAnswer;
using platform::ui::WebResourceHook;
using platform::ui::WebView;
using platform::ui::WebViewDelegate;

constexpr int kResources = 30;
// The name the ads hook, and the one the page's last script has when the hook answers it.
constexpr const char* kHookedName = "mraid.js";

// A 1x1 transparent GIF.
const std::string& pixel() {
  static const std::string bytes(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00"
      "\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
      43);
  return bytes;
}

class LoadCounter : public WebViewDelegate {
 public:
  void webViewDidFinishLoad(WebView&) override { ++ended; }
  void didFailLoadWithError(WebView&, const WebError&) override {
    ++ended;
    ++failed;
  }
  int ended = 0;
  int failed = 0;
};

class ScriptHook : public WebResourceHook {
 public:
  WebResourceAnswer answerResourceRequest(const platform::ui::WebRequest&) override {
    return WebResourceAnswer::withData("window.hooked = true;", "application/javascript");
  }
};

// A server whose every answer must be fetched again: the engine keeps none of them.
void serve(FakeServer& server) {
  for (int i = 0; i < kResources; ++i) {
    const bool script = i % 2 == 0;
    const std::string path = "/r/" + std::to_string(i) + (script ? ".js" : ".gif");
    server.route("GET", path, [script](const FakeRequest&) {
      FakeResponse response =
          FakeResponse::text(script ? "window.count = (window.count||0)+1;" : pixel());
      response.contentType = script ? "application/javascript" : "image/gif";
      response.headers.set("Cache-Control", "no-store");
      return response;
    });
  }
  server.route("GET", std::string("/r/") + kHookedName, [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text("window.hooked = false;");
    response.contentType = "application/javascript";
    response.headers.set("Cache-Control", "no-store");
    return response;
  });
}

// The page: 30 sub-resources, the last script named `last`.
std::string page(const std::string& last) {
  std::string html = "<body>";
  for (int i = 0; i < kResources; ++i) {
    if (i == kResources - 2) {
      html += "<script src='" + last + "'></script>";
    } else if (i % 2 == 0) {
      html += "<script src='" + std::to_string(i) + ".js'></script>";
    } else {
      html += "<img src='" + std::to_string(i) + ".gif'>";
    }
  }
  return html + "</body>";
}

enum Mode { kNoHook = 0, kHookUnused = 1, kHookAnswers = 2 };

void BM_PageOf30Resources(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  std::string why;
  if (!WebView::engineAvailable(&why))
    return state.SkipWithError(("no web engine: " + why).c_str());
  FakeServer server;
  serve(server);
  if (mode != kNoHook) WebView::registerResourceHook(kHookedName, std::make_shared<ScriptHook>());
  const std::string html = page(mode == kHookAnswers ? kHookedName : "28.js");
  auto counter = std::make_shared<LoadCounter>();
  auto view = WebView::create(Rect{0, 0, 320, 480});
  view->setDelegate(counter);
  const auto loadOnce = [&] {
    const int before = counter->ended;
    view->loadHTMLString(html, server.url("/r/page"));
    return RunLoop::main().runUntil([&] { return counter->ended > before; }, 30);
  };
  // The web process and its first page are not part of a page's load.
  if (!loadOnce()) state.SkipWithError("the page did not load");
  server.clearRequests();
  for (auto _ : state) {
    if (!loadOnce()) {
      state.SkipWithError("the page did not load");
      break;
    }
  }
  if (counter->failed > 0) state.SkipWithError("a load failed");
  if (mode != kNoHook) WebView::unregisterResourceHook(kHookedName);
  state.counters["requests"] = benchmark::Counter(static_cast<double>(server.requestCount()),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PageOf30Resources)
    ->ArgName("hook")
    ->Arg(kNoHook)
    ->Arg(kHookUnused)
    ->Arg(kHookAnswers)
    ->Arg(kNoHook)
    ->Unit(benchmark::kMillisecond);

}  // namespace
