// What the mediation waterfall and the adapter connectors need of the slot they fill: its view
// controller, its request's targeting data, its adapter timings, and the way to tell it (and,
// through it, the publisher) what happened. The slot's mediation glue implements it.
//
// Main thread. Callers hold the delegate weakly; a delegate that has gone away is skipped.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

namespace tidora {

class VZAAdNetworkExtras;
class VZALocation;

class VZAMDelegate {
 public:
  virtual ~VZAMDelegate() = default;

  // The controller that full-screen actions of a mediated ad are presented from.
  virtual std::shared_ptr<platform::ui::ViewController> viewControllerForPresentingModalView() = 0;

  // A network delivered a banner view, or an interstitial object. The interstitial is the
  // adapter's own object (an SDK interstitial, or a custom event's), opaque to the SDK.
  virtual void vzamDidReceiveAd(const std::shared_ptr<platform::ui::View>& view) = 0;
  virtual void vzamDidReceiveInterstitial(const std::shared_ptr<void>& interstitial) = 0;
  // The pass ended without an ad.
  virtual void vzamDidFailToReceiveAdWithError(const platform::Error& error) = 0;

  // Full-screen and leave-application events of the mediated ad.
  virtual void vzamWillPresentFullScreenModal() = 0;
  virtual void vzamWillDismissFullScreenModal() = 0;
  virtual void vzamDidDismissFullScreenModal() = 0;
  virtual void vzamWillPresentInterstitial() = 0;
  virtual void vzamWillDismissInterstitial() = 0;
  virtual void vzamDidDismissInterstitial() = 0;
  virtual void vzamWillLeaveApplication() = 0;

  // The slot request's targeting data.
  virtual bool vzamTestMode() = 0;
  // The extras the request holds for `extrasClassName`, or null.
  virtual std::shared_ptr<VZAAdNetworkExtras> networkExtrasFor(
      const std::string& extrasClassName) = 0;
  virtual int userGender() = 0;
  virtual std::optional<platform::Date> userBirthday() = 0;
  virtual std::shared_ptr<VZALocation> userLocation() = 0;
  virtual std::vector<std::string> userKeywords() = 0;

  // The slot statistics' adapter timings.
  virtual void startTimingAdapter() = 0;
  virtual void resetTimingAdapters() = 0;
  virtual void endTimingAdapterWithExitCode(int code) = 0;
  virtual std::string adapterDurationsParameter() = 0;
  virtual std::string adapterExitCodesParameter() = 0;
};

}  // namespace tidora
