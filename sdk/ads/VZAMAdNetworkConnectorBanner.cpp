/*
 * Turns a banner adapter's callbacks into calls on the ad manager and the delegate. Ad views and
 * failures first pass the identity check, then update the refresh flag that the manager reads
 * back, and only then reach the manager. Modal and leave-application events go to the delegate,
 * and those that count as taps then report a click carrying the flag of the latest answer. A
 * manager or delegate that is gone is skipped silently.
 */
#include "sdk/ads/VZAMAdNetworkConnectorBanner.h"

#include <utility>

#include "sdk/ads/VZAMAdManager.h"
#include "sdk/ads/VZAMDelegate.h"

namespace tidora {

std::shared_ptr<VZAMAdNetworkConnectorBanner> VZAMAdNetworkConnectorBanner::create(
    std::shared_ptr<VZAMConfig> config, std::shared_ptr<VZAMAdNetworkConfig> networkConfig) {
  std::shared_ptr<VZAMAdNetworkConnectorBanner> connector(
      new VZAMAdNetworkConnectorBanner(std::move(config), std::move(networkConfig)));
  // Runs only once a shared_ptr owns the connector, because the relays call shared_from_this(),
  // which throws on an unowned object.
  connector->makeAdapter();
  return connector;
}

void VZAMAdNetworkConnectorBanner::noteAnswer() {
  // The flag takes the old value before it is set: the first answer gives false, the second and
  // later ones true. Swapping the lines would mark even the first as a refresh.
  setDidNetworkRefresh(didNetworkReturn_);
  didNetworkReturn_ = true;
}

void VZAMAdNetworkConnectorBanner::reportClick() {
  if (const auto manager = adManager()) manager->reportClickFromConnector(*this, didNetworkRefresh());
}

// Every relay keeps the connector alive for its whole length: the waterfall may let it go in
// the middle, and the adapter that called is the connector's own.

void VZAMAdNetworkConnectorBanner::adapterDidReceiveAdView(
    VZAMAdNetworkAdapter& adapter, const std::shared_ptr<platform::ui::View>& view) {
  if (!isOwnAdapter(adapter)) return;
  const auto self = shared_from_this();
  noteAnswer();
  // Copied before the manager runs, so an answer arriving during that call cannot change what this
  // impression reports.
  const bool refresh = didNetworkRefresh();
  if (const auto manager = adManager()) manager->adRequestReturnsFromConnectorWithView(*this, view);
  // Looked up again, since the manager may have gone during the call above.
  if (const auto manager = adManager()) manager->reportImpressionFromConnector(*this, refresh);
}

void VZAMAdNetworkConnectorBanner::adapterDidFailAd(VZAMAdNetworkAdapter& adapter,
                                                    const platform::Error& error) {
  if (!isOwnAdapter(adapter)) return;
  const auto self = shared_from_this();
  // A failure counts as an answer too, so a view that follows it is flagged as a refresh.
  noteAnswer();
  if (const auto manager = adManager()) manager->adRequestFailedFromConnector(*this, error);
}

void VZAMAdNetworkConnectorBanner::adapterClickDidOccurInBanner(
    VZAMAdNetworkAdapter& adapter, const std::shared_ptr<platform::ui::View>& /*view*/) {
  if (!isOwnAdapter(adapter)) return;
  const auto self = shared_from_this();
  reportClick();
}

void VZAMAdNetworkConnectorBanner::adapterWillPresentFullScreenModal(
    VZAMAdNetworkAdapter& /*adapter*/) {
  const auto self = shared_from_this();
  if (const auto delegate = vzamDelegate()) delegate->vzamWillPresentFullScreenModal();
  reportClick();
}

void VZAMAdNetworkConnectorBanner::adapterWillDismissFullScreenModal(
    VZAMAdNetworkAdapter& /*adapter*/) {
  const auto self = shared_from_this();
  if (const auto delegate = vzamDelegate()) delegate->vzamWillDismissFullScreenModal();
}

void VZAMAdNetworkConnectorBanner::adapterDidDismissFullScreenModal(
    VZAMAdNetworkAdapter& /*adapter*/) {
  const auto self = shared_from_this();
  if (const auto delegate = vzamDelegate()) delegate->vzamDidDismissFullScreenModal();
}

void VZAMAdNetworkConnectorBanner::adapterWillLeaveApplication(VZAMAdNetworkAdapter& /*adapter*/) {
  const auto self = shared_from_this();
  if (const auto delegate = vzamDelegate()) delegate->vzamWillLeaveApplication();
  reportClick();
}

}  // namespace tidora
