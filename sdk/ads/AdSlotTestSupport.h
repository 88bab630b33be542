// A fixture for tests of ad slots against one loopback server: the server stands for the host
// roles the test names, banners live in a window of the test's and tell one recording
// publisher, and the ads library's process-wide state, the launch flag and the roles are put
// back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAAdSizeDelegate.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZABannerViewDelegate.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "sdk/ads/VZAObjectPrivate.h"

namespace tidora::testing {

// What a banner's publisher heard, one line each: "received", "error <code>", and
// "resize <w>x<h>" from the ad-size delegate.
class RecordingBannerPublisher : public VZABannerViewDelegate, public VZAAdSizeDelegate {
 public:
  void adViewDidReceiveAd(VZABannerView&) override { events.push_back("received"); }
  void adView(VZABannerView&, const VZARequestError& error) override {
    events.push_back("error " + std::to_string(error.code));
  }
  void adView(VZABannerView&, VZAAdSize size) override {
    events.push_back("resize " + std::to_string(static_cast<int>(size.size.width)) + "x" +
                     std::to_string(static_cast<int>(size.size.height)));
  }
  std::vector<std::string> events;
};

// Its parts are public: a test's table of steps reaches them through the fixture.
class AdSlotTest : public ::testing::Test {
 public:
  explicit AdSlotTest(std::vector<std::string> roles) : roles_(std::move(roles)) {}

  void SetUp() override {
    resetAdsSharedState();
    savedLaunched_ = VZAObjectPrivate::applicationDidFinishLaunching();
    VZAObjectPrivate::setApplicationDidFinishLaunching(false);
    for (const auto& role : roles_) {
      platform::HostRoles::shared().setOverride(role, server_.baseUrl());
    }
    VZAJavaScriptController::clear();
    window_ = std::make_shared<platform::ui::Window>(platform::ui::Rect{{0, 0}, {320, 480}});
  }

  void TearDown() override {
    for (const auto& banner : banners_) banner->removeFromSuperview();
    banners_.clear();
    VZAJavaScriptController::clear();
    // What the slots dropped goes on a later turn; let it go before the next test.
    bool flushed = false;
    platform::RunLoop::main().post([&flushed] { flushed = true; });
    platform::RunLoop::main().runUntil([&flushed] { return flushed; }, 30);
    for (const auto& role : roles_) platform::HostRoles::shared().clearOverride(role);
    VZAMRAIDInterceptor::resetToDefaultPaths();
    VZAMRAIDInterceptor::allow();
    VZAObjectPrivate::setApplicationDidFinishLaunching(savedLaunched_);
    resetAdsSharedState();
  }

  // A banner of 320 x 50 in the test's window, telling `publisher_`.
  template <class Banner = VZABannerView>
  std::shared_ptr<Banner> banner() {
    auto made = Banner::create(platform::ui::Rect{{0, 0}, {320, 50}});
    made->setDelegate(publisher_);
    window_->addSubview(made);
    banners_.push_back(made);
    return made;
  }

  void requireEngine() {
    std::string why;
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1796600000};
  platform::FakeServer server_;
  std::shared_ptr<RecordingBannerPublisher> publisher_ =
      std::make_shared<RecordingBannerPublisher>();
  std::shared_ptr<platform::ui::Window> window_;
  std::vector<std::shared_ptr<VZABannerView>> banners_;

 private:
  std::vector<std::string> roles_;
  bool savedLaunched_ = false;
};

}  // namespace tidora::testing
