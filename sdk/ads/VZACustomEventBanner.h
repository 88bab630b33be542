// A custom event that fetches a banner by the app's own means: a class of the app, registered
// by name (VZAMClassRegistry), that the custom-event adapter asks for one banner and that
// answers through its delegate.
//
// Main thread. The event holds its delegate weakly.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sdk/ads/VZAAdSize.h"

namespace tidora {

class VZACustomEventBannerDelegate;
class VZACustomEventRequest;

class VZACustomEventBanner {
 public:
  virtual ~VZACustomEventBanner() = default;

  // Fetches a banner of `adSize`. `parameter` and `label` are the network credentials' own
  // "parameter" and "label" (nullopt when they are not strings); `request` holds the user's
  // targeting data.
  virtual void requestBannerAd(VZAAdSize adSize, const std::optional<std::string>& parameter,
                               const std::optional<std::string>& label,
                               const std::shared_ptr<VZACustomEventRequest>& request) = 0;
  virtual std::shared_ptr<VZACustomEventBannerDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<VZACustomEventBannerDelegate> delegate) = 0;
};

}  // namespace tidora
