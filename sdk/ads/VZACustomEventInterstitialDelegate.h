// How a custom interstitial event answers: the interstitial it fetched (its own object, opaque
// to the SDK) or why it failed (domain "ad_mediation", code 1: VZACustomEventError.h), and the
// events of the interstitial on show. Each call names the event it comes from.
//
// Main thread.
#pragma once

#include <memory>

#include "platform/foundation/Error.h"

namespace tidora {

class VZACustomEventInterstitial;

class VZACustomEventInterstitialDelegate {
 public:
  virtual ~VZACustomEventInterstitialDelegate() = default;

  virtual void customEventInterstitialDidReceiveAd(VZACustomEventInterstitial& event,
                                                   const std::shared_ptr<void>& ad) = 0;
  virtual void customEventInterstitialDidFailAd(VZACustomEventInterstitial& event,
                                                const platform::Error& error) = 0;
  virtual void customEventInterstitialWillPresent(VZACustomEventInterstitial& event) = 0;
  virtual void customEventInterstitialWillDismiss(VZACustomEventInterstitial& event) = 0;
  virtual void customEventInterstitialDidDismiss(VZACustomEventInterstitial& event) = 0;
  virtual void customEventInterstitialWillLeaveApplication(VZACustomEventInterstitial& event) = 0;
};

}  // namespace tidora
