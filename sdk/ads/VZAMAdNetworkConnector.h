// What an adapter may ask of the SDK and tell it. The connector gives the adapter its network's
// credentials and the user's targeting data, and takes its answers and events. Every event names
// the adapter sending it, so that a connector counts only its own adapter's answers (compared
// by identity).
//
// Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

namespace tidora {

class VZAAdNetworkExtras;
class VZAMAdNetworkAdapter;

class VZAMAdNetworkConnector {
 public:
  virtual ~VZAMAdNetworkConnector() = default;

  // ---- What the adapter may ask ----
  // The credentials' "pubid", or nullopt.
  virtual std::optional<std::string> publisherId() = 0;
  // The network's credentials, without the SDK's own location switch.
  virtual platform::Value::Dictionary credentials() = 0;
  virtual bool testMode() = 0;
  // The request's extras of the class the adapter reads, or null.
  virtual std::shared_ptr<VZAAdNetworkExtras> networkExtras() = 0;
  virtual std::shared_ptr<platform::ui::ViewController> viewControllerForPresentingModalView() = 0;
  virtual int userGender() = 0;
  virtual std::optional<platform::Date> userBirthday() = 0;
  virtual std::vector<std::string> userKeywords() = 0;
  // Location figures are 0 (the description nullopt) unless the network may learn the location.
  virtual bool userHasLocation() = 0;
  virtual float userLatitude() = 0;
  virtual float userLongitude() = 0;
  virtual float userLocationAccuracyInMeters() = 0;
  virtual std::optional<std::string> userLocationDescription() = 0;

  // ---- What the adapter tells ----
  virtual void adapterDidReceiveAdView(VZAMAdNetworkAdapter& adapter,
                                       const std::shared_ptr<platform::ui::View>& view) = 0;
  virtual void adapterDidFailAd(VZAMAdNetworkAdapter& adapter, const platform::Error& error) = 0;
  // `interstitial` is the adapter's own object, opaque to the SDK.
  virtual void adapterDidReceiveInterstitial(VZAMAdNetworkAdapter& adapter,
                                             const std::shared_ptr<void>& interstitial) = 0;
  virtual void adapterDidFailInterstitial(VZAMAdNetworkAdapter& adapter,
                                          const platform::Error& error) = 0;
  virtual void adapterClickDidOccurInBanner(VZAMAdNetworkAdapter& adapter,
                                            const std::shared_ptr<platform::ui::View>& view) = 0;
  virtual void adapterWillPresentFullScreenModal(VZAMAdNetworkAdapter& adapter) = 0;
  virtual void adapterWillDismissFullScreenModal(VZAMAdNetworkAdapter& adapter) = 0;
  virtual void adapterDidDismissFullScreenModal(VZAMAdNetworkAdapter& adapter) = 0;
  virtual void adapterWillPresentInterstitial(VZAMAdNetworkAdapter& adapter) = 0;
  virtual void adapterWillDismissInterstitial(VZAMAdNetworkAdapter& adapter) = 0;
  virtual void adapterDidDismissInterstitial(VZAMAdNetworkAdapter& adapter) = 0;
  virtual void adapterWillLeaveApplication(VZAMAdNetworkAdapter& adapter) = 0;
};

}  // namespace tidora
