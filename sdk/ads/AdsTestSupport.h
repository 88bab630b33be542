// Helpers shared by the ads library's tests: a device profile put in force for a test's
// lifetime, with the identifier readings that depend on it forgotten on the way in and out.
#pragma once

#include "platform/system/DeviceProfile.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZANetworkChecker.h"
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

}  // namespace tidora::testing
