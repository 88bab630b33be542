// The interstitial whose ad may send the publisher app events: they go, through the slot's
// delegate manager, to the app-event delegate. Main thread only; made by create().
#pragma once

#include <memory>

#include "sdk/ads/VZAAppEventDelegate.h"
#include "sdk/ads/VZAInterstitial.h"

namespace tidora {

class ZODInterstitial : public VZAInterstitial {
 public:
  static std::shared_ptr<ZODInterstitial> create();
  ~ZODInterstitial() override = default;

  // Kept (not retained) by the delegate manager.
  std::shared_ptr<VZAAppEventDelegate> appEventDelegate() const;
  void setAppEventDelegate(std::weak_ptr<VZAAppEventDelegate> delegate);

 protected:
  ZODInterstitial() = default;
  friend class VZAInterstitial;
};

}  // namespace tidora
