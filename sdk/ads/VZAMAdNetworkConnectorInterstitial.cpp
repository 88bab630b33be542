#include "sdk/ads/VZAMAdNetworkConnectorInterstitial.h"

#include <utility>

#include "sdk/ads/VZAMAdManager.h"
#include "sdk/ads/VZAMDelegate.h"

namespace tidora {

std::shared_ptr<VZAMAdNetworkConnectorInterstitial> VZAMAdNetworkConnectorInterstitial::create(
    std::shared_ptr<VZAMConfig> config, std::shared_ptr<VZAMAdNetworkConfig> networkConfig) {
  std::shared_ptr<VZAMAdNetworkConnectorInterstitial> connector(
      new VZAMAdNetworkConnectorInterstitial(std::move(config), std::move(networkConfig)));
  connector->makeAdapter();
  return connector;
}

// Every relay keeps the connector alive for its whole length: the waterfall may let it go in
// the middle, and the adapter that called is the connector's own.

void VZAMAdNetworkConnectorInterstitial::adapterDidReceiveInterstitial(
    VZAMAdNetworkAdapter& adapter, const std::shared_ptr<void>& interstitial) {
  if (!isOwnAdapter(adapter)) return;
  const auto self = shared_from_this();
  if (const auto manager = adManager())
    manager->adRequestReturnsFromConnectorWithInterstitial(*this, interstitial);
}

void VZAMAdNetworkConnectorInterstitial::adapterDidFailInterstitial(VZAMAdNetworkAdapter& adapter,
                                                                    const platform::Error& error) {
  if (!isOwnAdapter(adapter)) return;
  const auto self = shared_from_this();
  if (const auto manager = adManager()) manager->adRequestFailedFromConnector(*this, error);
}

void VZAMAdNetworkConnectorInterstitial::adapterWillPresentInterstitial(
    VZAMAdNetworkAdapter& /*adapter*/) {
  const auto self = shared_from_this();
  // A new showing: its dismissal must be announced again.
  calledWillDismissInterstitial_ = false;
  if (const auto delegate = vzamDelegate()) delegate->vzamWillPresentInterstitial();
  // An interstitial's impression counts when it is shown.
  if (const auto manager = adManager()) manager->reportImpressionFromConnector(*this, false);
}

void VZAMAdNetworkConnectorInterstitial::adapterWillDismissInterstitial(
    VZAMAdNetworkAdapter& /*adapter*/) {
  const auto self = shared_from_this();
  calledWillDismissInterstitial_ = true;
  if (const auto delegate = vzamDelegate()) delegate->vzamWillDismissInterstitial();
}

void VZAMAdNetworkConnectorInterstitial::adapterDidDismissInterstitial(
    VZAMAdNetworkAdapter& adapter) {
  const auto self = shared_from_this();
  // The slot and the publisher count on hearing will-dismiss first.
  if (!calledWillDismissInterstitial_) adapterWillDismissInterstitial(adapter);
  if (const auto delegate = vzamDelegate()) delegate->vzamDidDismissInterstitial();
}

void VZAMAdNetworkConnectorInterstitial::adapterWillLeaveApplication(
    VZAMAdNetworkAdapter& /*adapter*/) {
  const auto self = shared_from_this();
  if (const auto delegate = vzamDelegate()) delegate->vzamWillLeaveApplication();
}

}  // namespace tidora
