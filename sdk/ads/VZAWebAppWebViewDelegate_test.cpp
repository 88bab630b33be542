#include "sdk/ads/VZAWebAppWebViewDelegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/ViewTestSupport.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZASlotStatistics.h"
#include "sdk/ads/VZAWebAppViewControllerPrivate.h"
#include "sdk/ads/VZAWebView.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Rect;

// A page that records the names of the library's events it hears, in order.
constexpr const char* kOnShowRecordingPage =
    "<html><body><script>"
    "window.got = [];"
    "function ZOZA_DeliverEvent(name) { window.got.push(name); }"
    "</script></body></html>";

// The web app's delegate on its own: a web view of 320 by 200 in a key window, kept by a web
// app's companion whose slot is a banner's, with the delegate serving it.
class VZAWebAppWebViewDelegateTest : public platform::ui::testing::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    std::string why;
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    companion_->webView = VZAWebView::create(Rect::make(0, 0, 320, 200));
    companion_->adController = banner_->objectPrivate();
    window_->addSubview(companion_->webView);
    delegate_ = VZAWebAppWebViewDelegate::createWithWebAppPrivate(companion_);
    companion_->webView->setDelegate(delegate_);
  }
  void TearDown() override {
    if (companion_->webView) companion_->webView->removeFromSuperview();
    delegate_.reset();
    companion_.reset();
    banner_.reset();
    ViewTest::TearDown();
  }

  VZAWebView& webView() { return *companion_->webView; }
  VZAObjectPrivate& slot() { return *banner_->objectPrivate(); }
  std::string script(std::string_view text) {
    return webView().stringByEvaluatingJavaScriptFromString(text);
  }
  // Loads the recording page and waits until it has loaded for the delegate.
  ::testing::AssertionResult loadPage() {
    webView().loadHTMLString(kOnShowRecordingPage, "http://127.0.0.1:9/app");
    if (!RunLoop::main().runUntil(
            [this] {
              return webView().didReceiveLoadEvent() &&
                     script("typeof ZOZA_DeliverEvent") == "function";
            },
            60)) {
      return ::testing::AssertionFailure() << "the recording page did not load";
    }
    return ::testing::AssertionSuccess();
  }

  platform::testing::ScopedSandbox sandbox_;
  std::shared_ptr<VZABannerView> banner_ = VZABannerView::create(Rect::make(0, 0, 320, 50));
  std::shared_ptr<VZAWebAppViewControllerPrivate> companion_ =
      std::make_shared<VZAWebAppViewControllerPrivate>();
  std::shared_ptr<VZAWebAppWebViewDelegate> delegate_;
};

TEST_F(VZAWebAppWebViewDelegateTest, OnShowGoesOnceWhenThePageHasLoadedAndIsOnScreen) {
  struct Case {
    const char* name;
    std::vector<const char*> steps;  // "pending", "load" (the page loads), "finish" (again)
    const char* heard;
  };
  const Case cases[] = {
      {"pending before the load", {"pending", "load"}, "onshow"},
      {"pending after the load", {"load", "pending"}, "onshow"},
      {"never pending", {"load", "finish"}, ""},
      {"pending again after it went", {"pending", "load", "pending", "finish"}, "onshow"},
      {"a later finish after it went", {"load", "pending", "finish", "pending"}, "onshow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_ = VZAWebAppWebViewDelegate::createWithWebAppPrivate(companion_);
    webView().setDelegate(delegate_);
    // A fresh page that has not loaded yet.
    webView().loadHTMLString("<html></html>", "");
    ASSERT_FALSE(webView().didReceiveLoadEvent());
    for (const std::string step : c.steps) {
      if (step == "pending") delegate_->setPendingOnShow(true);
      if (step == "load") {
        ASSERT_TRUE(loadPage());
      }
      if (step == "finish") delegate_->webViewDidFinishLoad(webView());
    }
    EXPECT_EQ(script("window.got.join(',')"), c.heard);
  }
}

TEST_F(VZAWebAppWebViewDelegateTest, TheLandingPageIsTimedFromItsFirstStartToItsFirstFinish) {
  auto& statistics = *slot().slotStats();
  statistics.removeTimingNamed("plpl");
  statistics.removeTimingNamed("plpd");

  delegate_->webViewDidStartLoad(webView());
  const auto loading = statistics.timingNamed("plpl");
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(loading->explicitEnd());
  EXPECT_TRUE(loading->isActive());
  delegate_->webViewDidStartLoad(webView());
  EXPECT_EQ(statistics.timingNamed("plpl"), loading) << "a second start keeps the first";

  runFor(0.5);
  delegate_->webViewDidFinishLoad(webView());
  EXPECT_EQ(loading->elapsedMilliseconds(), 500u);
  EXPECT_FALSE(loading->isActive());
  const auto dwelling = statistics.timingNamed("plpd");
  ASSERT_NE(dwelling, nullptr);
  EXPECT_TRUE(dwelling->explicitEnd());
  EXPECT_TRUE(dwelling->isActive());

  // Later pages of the web app change neither.
  delegate_->webViewDidStartLoad(webView());
  delegate_->webViewDidFinishLoad(webView());
  EXPECT_EQ(statistics.timingNamed("plpl"), loading);
  EXPECT_EQ(statistics.timingNamed("plpd"), dwelling);

  // Without the web app there is no slot to time, and nothing breaks.
  companion_->adController.reset();
  statistics.removeTimingNamed("plpl");
  delegate_->webViewDidStartLoad(webView());
  EXPECT_EQ(statistics.timingNamed("plpl"), nullptr);
}

}  // namespace
}  // namespace tidora
