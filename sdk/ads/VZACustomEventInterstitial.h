// A custom event that fetches and shows an interstitial by the app's own means: a class of the
// app, registered by name (VZAMClassRegistry), that the custom-event adapter asks for one
// interstitial and that answers through its delegate.
//
// Main thread. The event holds its delegate weakly.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class ViewController;
}  // namespace platform::ui

namespace tidora {

class VZACustomEventInterstitialDelegate;
class VZACustomEventRequest;

class VZACustomEventInterstitial {
 public:
  virtual ~VZACustomEventInterstitial() = default;

  // Fetches an interstitial. `parameter` and `label` are the network credentials' own
  // "parameter" and "label" (nullopt when they are not strings); `request` holds the user's
  // targeting data.
  virtual void requestInterstitialAd(const std::optional<std::string>& parameter,
                                     const std::optional<std::string>& label,
                                     const std::shared_ptr<VZACustomEventRequest>& request) = 0;
  // Shows the fetched interstitial over `controller`.
  virtual void presentFromRootViewController(
      const std::shared_ptr<platform::ui::ViewController>& controller) = 0;
  virtual std::shared_ptr<VZACustomEventInterstitialDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<VZACustomEventInterstitialDelegate> delegate) = 0;
};

}  // namespace tidora
