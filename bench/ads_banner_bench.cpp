// What a banner's load costs beyond the web engine's own work: a banner of the app's slot in a
// window, served by the ad server's peer on 127.0.0.1 (the core script already stored and its
// page already built, as in a running app), timed from its loadRequest to the publisher hearing
// adViewDidReceiveAd; beside it the same ad page loaded straight into a bare web view, timed to
// its finish. The difference is the library's part: the script's answer, the ad's fetch and the
// bookkeeping around them.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "bench/TemporaryFolder.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAAdSize.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZABannerViewDelegate.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZARequestError.h"
#include "tools/peers/AdServerPeer.h"

namespace {

using platform::RunLoop;
using platform::ui::Rect;
using platform::ui::WebError;
using platform::ui::WebView;
using platform::ui::WebViewDelegate;
using tidora::VZABannerView;
using tidora::VZABannerViewDelegate;
using tidora::VZARequest;
using tidora::VZARequestError;

// Long enough for a loaded machine; a load that takes this long is broken, not slow.
constexpr double kLoadLimitSeconds = 30;

// The process as an app with the ad server's peer: a temporary home (the script's cached copy,
// the statistics and the defaults go there), the library's host roles at the peer and its
// process-wide state begun afresh, undone in reverse on the way out.
class ServedAds {
 public:
  ServedAds() : outerHome_(platform::Sandbox::setHome(home_.path())) {
    platform::UserDefaults::resetStandardForTesting();
    tidora::testing::resetAdsSharedState();
    tidora::VZAJavaScriptController::clear();
    // No launch is played: a slot must not take the process for a launched app gone to the
    // background and refuse its loads.
    tidora::VZAObjectPrivate::setApplicationDidFinishLaunching(false);
    for (const auto& [role, url] : peer_.hostRoles()) {
      platform::HostRoles::shared().setOverride(role, url);
    }
  }
  ~ServedAds() {
    tidora::VZAJavaScriptController::clear();
    // What the slots dropped goes on a later turn; let it go while the roles still name the peer.
    bool flushed = false;
    RunLoop::main().post([&flushed] { flushed = true; });
    RunLoop::main().runUntil([&flushed] { return flushed; }, kLoadLimitSeconds);
    for (const auto& [role, url] : peer_.hostRoles()) {
      platform::HostRoles::shared().clearOverride(role);
    }
    tidora::testing::resetAdsSharedState();
    platform::UserDefaults::resetStandardForTesting();
    platform::Sandbox::setHome(outerHome_);
  }
  ServedAds(const ServedAds&) = delete;
  ServedAds& operator=(const ServedAds&) = delete;

  // Empty when all is set; otherwise why the benchmark cannot run.
  std::string problem() const {
    if (home_.path().empty()) return "no temporary home";
    if (!peer_.isRunning()) return "no free port for the ad server peer";
    std::string why;
    if (!WebView::engineAvailable(&why)) return "no web engine: " + why;
    return {};
  }
  platform::AdServerPeer& peer() { return peer_; }

 private:
  const bench::TemporaryFolder home_;
  const std::filesystem::path outerHome_;
  platform::AdServerPeer peer_;
};

// What the banner told its publisher.
class Publisher : public VZABannerViewDelegate {
 public:
  void adViewDidReceiveAd(VZABannerView&) override { ++received; }
  void adView(VZABannerView&, const VZARequestError& error) override {
    ++failed;
    lastError = "code " + std::to_string(error.code) + ": " + error.localizedDescription();
  }
  int heard() const { return received + failed; }

  int received = 0;
  int failed = 0;
  std::string lastError;
};

// One untimed load first, then one timed load per iteration; `loadOnce` answers why a load
// failed, or nothing.
void timeLoads(benchmark::State& state, const std::function<std::string()>& loadOnce) {
  if (const std::string failure = loadOnce(); !failure.empty()) {
    return state.SkipWithError(("warm-up load: " + failure).c_str());
  }
  for (auto _ : state) {
    if (const std::string failure = loadOnce(); !failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
}

void BM_BannerLoadToReceivedAd(benchmark::State& state) {
  ServedAds served;
  if (const std::string problem = served.problem(); !problem.empty()) {
    return state.SkipWithError(problem.c_str());
  }
  auto window = std::make_shared<platform::ui::Window>(Rect{{0, 0}, {320, 480}});
  auto root = std::make_shared<platform::ui::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto publisher = std::make_shared<Publisher>();
  auto banner = VZABannerView::create(
      Rect{{0, 0}, tidora::CGSizeFromVZAAdSize(tidora::kVZAAdSizeBanner)});
  banner->setAdUnitID(std::string(platform::AdServerPeer::kAppAdUnit));
  banner->setRootViewController(root);
  banner->setDelegate(publisher);
  root->view()->addSubview(banner);

  // Answers an empty text when the banner got its ad, otherwise what went wrong.
  const auto loadOnce = [&]() -> std::string {
    const int heardBefore = publisher->heard();
    const int failedBefore = publisher->failed;
    banner->loadRequest(VZARequest::request());
    if (!RunLoop::main().runUntil([&] { return publisher->heard() > heardBefore; },
                                  kLoadLimitSeconds)) {
      return "no answer within " + std::to_string(static_cast<int>(kLoadLimitSeconds)) +
             " s (slot state " + std::to_string(banner->objectPrivate()->state()) + ")";
    }
    if (publisher->failed > failedBefore) return "no ad, " + publisher->lastError;
    return {};
  };

  // The first load fetches the core script and builds its page: an app pays that once.
  timeLoads(state, loadOnce);
  banner->removeFromSuperview();
}
BENCHMARK(BM_BannerLoadToReceivedAd)->Unit(benchmark::kMillisecond)->Iterations(20);

class LoadCounter : public WebViewDelegate {
 public:
  void webViewDidFinishLoad(WebView&) override { ++ended; }
  void didFailLoadWithError(WebView&, const WebError& error) override {
    ++ended;
    ++failed;
    lastError = error.description;
  }
  int ended = 0;
  int failed = 0;
  std::string lastError;
};

void BM_AdPageInBareWebView(benchmark::State& state) {
  ServedAds served;
  if (const std::string problem = served.problem(); !problem.empty()) {
    return state.SkipWithError(problem.c_str());
  }
  const std::string adUrl = served.peer().adUrl(platform::AdServerPeer::kAppAdUnit);
  const platform::HttpResponse answer =
      platform::HttpClient::sendSync(platform::HttpRequest::get(adUrl));
  if (!answer.ok() || answer.statusCode != 200 || answer.body.empty()) {
    return state.SkipWithError(("the peer did not serve the ad page at " + adUrl).c_str());
  }
  const std::string html = answer.bodyString();

  auto counter = std::make_shared<LoadCounter>();
  auto view = WebView::create(Rect{{0, 0}, {320, 50}});
  view->setDelegate(counter);
  const auto loadOnce = [&]() -> std::string {
    const int before = counter->ended;
    const int failedBefore = counter->failed;
    view->loadHTMLString(html, adUrl);
    if (!RunLoop::main().runUntil([&] { return counter->ended > before; }, kLoadLimitSeconds)) {
      return "the page did not load";
    }
    if (counter->failed > failedBefore) return "the page failed: " + counter->lastError;
    return {};
  };

  // The web process and its first page are not part of a page's load.
  timeLoads(state, loadOnce);
}
BENCHMARK(BM_AdPageInBareWebView)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
