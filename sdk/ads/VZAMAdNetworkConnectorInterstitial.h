// The connector of an interstitial network. Answers count only from the connector's own
// adapter; the presentation events go to the glue from any sender. The impression counts when
// the interstitial is shown, not when it arrives. The glue always hears will-dismiss before
// did-dismiss: an adapter that sends only did-dismiss gets the will-dismiss added.
//
// Main thread.
#pragma once

#include <memory>

#include "sdk/ads/VZAMAdNetworkConnectorImpl.h"

namespace tidora {

class VZAMAdNetworkConnectorInterstitial final : public VZAMAdNetworkConnectorImpl {
 public:
  // A connector for `networkConfig` of `config`, with its adapter made.
  static std::shared_ptr<VZAMAdNetworkConnectorInterstitial> create(
      std::shared_ptr<VZAMConfig> config, std::shared_ptr<VZAMAdNetworkConfig> networkConfig);

  // Will-dismiss has been relayed since the interstitial was last presented.
  bool calledWillDismissInterstitial() const { return calledWillDismissInterstitial_; }

  void adapterDidReceiveInterstitial(VZAMAdNetworkAdapter& adapter,
                                     const std::shared_ptr<void>& interstitial) override;
  void adapterDidFailInterstitial(VZAMAdNetworkAdapter& adapter,
                                  const platform::Error& error) override;
  void adapterWillPresentInterstitial(VZAMAdNetworkAdapter& adapter) override;
  void adapterWillDismissInterstitial(VZAMAdNetworkAdapter& adapter) override;
  void adapterDidDismissInterstitial(VZAMAdNetworkAdapter& adapter) override;
  void adapterWillLeaveApplication(VZAMAdNetworkAdapter& adapter) override;

 private:
  using VZAMAdNetworkConnectorImpl::VZAMAdNetworkConnectorImpl;

  bool calledWillDismissInterstitial_ = false;
};

}  // namespace tidora
