// Helpers shared by the ads library's tests: a device profile put in force for a test's
// lifetime, with the identifier readings that depend on it forgotten on the way in and out.
#pragma once

#include "platform/system/DeviceProfile.h"
#include "sdk/ads/VZAIdentifierUtilities.h"

namespace tidora::testing {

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
