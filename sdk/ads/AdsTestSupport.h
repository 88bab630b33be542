// Helpers shared by the ads library's tests: a device profile put in force for a test's
// lifetime, with the identifier readings that depend on it forgotten on the way in and out.
#pragma once

#include <string>
#include <vector>

#include "platform/system/DeviceProfile.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZAInterstitialDelegate.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZANetworkChecker.h"
#include "sdk/ads/VZARequestError.h"
#include "sdk/ads/VZASharedStatistics.h"
#include "sdk/ads/VZAURLConnection.h"

namespace tidora::testing {

// Begins the ads library's process-wide state afresh, as a new process would find it: the
// memory cache of ad responses, the network checker, the shared statistics and the identifier
// readings. Tests that run a whole command call it on the way in and out.
inline void resetAdsSharedState() {
  VZAURLConnection::clearCache();
  VZANetworkChecker::sharedChecker().resetForTesting();
  VZASharedStatistics::releaseSharedStatistics();
  VZAIdentifierUtilities::sharedInstance().resetForTesting();
}

// The device profile of now with `version` as its system version.
inline platform::DeviceProfile profileWithSystemVersion(const std::string& version) {
  platform::DeviceProfile profile = platform::DeviceProfile::current();
  profile.systemVersion = version;
  return profile;
}

class ScopedAdsDeviceProfile {
 public:
  explicit ScopedAdsDeviceProfile(platform::DeviceProfile profile)
      : saved_(platform::DeviceProfile::current()) {
    platform::DeviceProfile::setCurrent(std::move(profile));
    VZAIdentifierUtilities::sharedInstance().resetForTesting();
  }
  ~ScopedAdsDeviceProfile() {
    platform::DeviceProfile::setCurrent(saved_);
    VZAIdentifierUtilities::sharedInstance().resetForTesting();
  }
  ScopedAdsDeviceProfile(const ScopedAdsDeviceProfile&) = delete;
  ScopedAdsDeviceProfile& operator=(const ScopedAdsDeviceProfile&) = delete;

 private:
  platform::DeviceProfile saved_;
};

// Script text defining the function `name`(command, params) with which the tests' core scripts
// answer: it sends the command to native code through a new frame, as the server's script does,
// so that every answer of one turn arrives.
inline std::string frameAnswerFunction(const std::string& name) {
  return "function " + name +
         "(name, params) {"
         "  var pairs = [];"
         "  for (var key in params)"
         "    pairs.push(encodeURIComponent(key) + '=' + encodeURIComponent(params[key]));"
         "  var frame = document.createElement('iframe');"
         "  frame.src = 'vmsg://core/' + name + '?' + pairs.join('&');"
         "  document.documentElement.appendChild(frame);"
         "}";
}

// The publisher log lines a test sees, in order.
class PublisherLogLines final : public VZALogChecker {
 public:
  void message(const std::string& message) override { lines.push_back(message); }
  std::vector<std::string> lines;
};

// What an interstitial's publisher heard, one word each ("error N" for a failure).
class RecordingInterstitialDelegate : public VZAInterstitialDelegate {
 public:
  void interstitialDidReceiveAd(VZAInterstitial&) override { events.push_back("received"); }
  void interstitial(VZAInterstitial&, const VZARequestError& error) override {
    events.push_back("error " + std::to_string(error.code));
  }
  void interstitialWillPresentScreen(VZAInterstitial&) override { events.push_back("willPresent"); }
  void interstitialWillDismissScreen(VZAInterstitial&) override { events.push_back("willDismiss"); }
  void interstitialDidDismissScreen(VZAInterstitial&) override { events.push_back("didDismiss"); }
  std::vector<std::string> events;
};

}  // namespace tidora::testing
