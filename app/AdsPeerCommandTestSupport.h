// The fixture of the `tidora ads ...` command tests that run against the ad server's peer in
// process: a home of the test's own, the peer standing in for the host roles the command reaches,
// a network that counts as reachable, a virtual clock, and the ads library's shared state (the
// core script's controller and the rich-media interceptor among it) begun afresh and let go at
// the end.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/net/ReachabilityWatcher.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora::app {

class AdsPeerCommandTest : public ::testing::Test {
 protected:
  // The peer plays `roles`; the clock starts at `clockStart` (by default now, since the peer
  // dates its answers by the real clock).
  explicit AdsPeerCommandTest(std::vector<std::string> roles,
                              double clockStart = static_cast<double>(std::time(nullptr)))
      : clock_(clockStart), roles_(std::move(roles)) {}

  void SetUp() override {
    std::string why;
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    ASSERT_TRUE(peer_.isRunning());
    platform::ReachabilityWatcher::setOverrideForTesting(platform::ReachabilityFlags::kReachable);
    for (const std::string& role : roles_) {
      platform::HostRoles::shared().setOverride(role, peer_.baseUrl());
    }
    // After the roles: the rich-media scripts' default addresses are the media role's.
    resetAds();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    // What a slot or page dropped goes on a later turn; let it go before the next test.
    bool flushed = false;
    platform::RunLoop::main().post([&flushed] { flushed = true; });
    platform::RunLoop::main().runUntil([&flushed] { return flushed; }, 30);
    for (const std::string& role : roles_) platform::HostRoles::shared().clearOverride(role);
    resetAds();
    platform::ReachabilityWatcher::setOverrideForTesting(std::nullopt);
  }
  static void resetAds() {
    VZAJavaScriptController::clear();
    VZAMRAIDInterceptor::resetToDefaultPaths();
    VZAMRAIDInterceptor::allow();
    tidora::testing::resetAdsSharedState();
  }

  // How many requests of `path` the peer took.
  size_t peerHits(const std::string& path) const {
    size_t count = 0;
    for (const platform::AdServerRequest& request : peer_.requests()) count += request.path == path;
    return count;
  }
  // Each of `lines` is found in `text`, each after the one before.
  static void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
      const size_t found = text.find(line, at);
      ASSERT_NE(found, std::string::npos) << "no \"" << line << "\" after " << at << " in:\n"
                                          << text;
      at = found + line.size();
    }
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_;
  platform::AdServerPeer peer_;

 private:
  std::vector<std::string> roles_;
};

}  // namespace tidora::app
