// Banner ads served for real in the app's tests: an ad server peer in the process on 127.0.0.1,
// the ads library's host roles pointed at it (the core script, the ads, their pings), and the
// library's process-wide state begun afresh on the way in and out, so a strip's banner goes the
// whole way a user's would: script, ad address, ad page, impression ping. Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/net/HostRoles.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora::testing {

class ScopedServedBanners {
 public:
  ScopedServedBanners() : savedLaunched_(VZAObjectPrivate::applicationDidFinishLaunching()) {
    EXPECT_TRUE(peer_.isRunning()) << "no free port for the ad server peer";
    resetAdsSharedState();
    VZAJavaScriptController::clear();
    // The app's tests run no launch: a slot must not take them for a launched app gone to the
    // background and refuse its loads.
    VZAObjectPrivate::setApplicationDidFinishLaunching(false);
    for (const auto& [role, url] : peer_.hostRoles()) {
      platform::HostRoles::shared().setOverride(role, url);
    }
  }
  ~ScopedServedBanners() {
    VZAJavaScriptController::clear();
    // What the slots dropped goes on a later turn; let it go while the roles still name the peer.
    bool flushed = false;
    platform::RunLoop::main().post([&flushed] { flushed = true; });
    platform::RunLoop::main().runUntil([&flushed] { return flushed; }, 30);
    for (const auto& [role, url] : peer_.hostRoles()) {
      platform::HostRoles::shared().clearOverride(role);
    }
    VZAObjectPrivate::setApplicationDidFinishLaunching(savedLaunched_);
    resetAdsSharedState();
  }
  ScopedServedBanners(const ScopedServedBanners&) = delete;
  ScopedServedBanners& operator=(const ScopedServedBanners&) = delete;

  platform::AdServerPeer& peer() { return peer_; }

  // How many requests for `path` the peer has taken.
  size_t hits(const std::string& path) const {
    size_t count = 0;
    for (const auto& request : peer_.requests()) count += request.path == path;
    return count;
  }

 private:
  platform::AdServerPeer peer_;
  const bool savedLaunched_;
};

}  // namespace tidora::testing
