/*
 * Builds the banner through the base class's makers and passes its extra settings on to the
 * objects that keep them: the app-event delegate goes to the delegate manager, the ad-size
 * delegate and the manual-impression switch to the slot. Each call looks its object up afresh.
 * When there is none, getters answer null or false, and setters drop the value without remembering
 * it for later.
 */
#include "sdk/ads/ZODBannerView.h"

#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAObjectPrivate.h"

namespace tidora {

std::shared_ptr<ZODBannerView> ZODBannerView::create(const platform::ui::Rect& frame) {
  return makeWithFrame<ZODBannerView>(frame);
}

std::shared_ptr<ZODBannerView> ZODBannerView::createWithAdSize(VZAAdSize adSize) {
  // Passing nullopt says that the caller chose no origin, which is not the same as asking for the
  // point (0, 0).
  return makeWithAdSize<ZODBannerView>(adSize, std::nullopt);
}

std::shared_ptr<ZODBannerView> ZODBannerView::createWithAdSize(VZAAdSize adSize,
                                                               platform::ui::Point origin) {
  return makeWithAdSize<ZODBannerView>(adSize, origin);
}

std::shared_ptr<ZODBannerView> ZODBannerView::createForNib(const platform::ui::Rect& frame) {
  return makeForNib<ZODBannerView>(frame);
}

ZODBannerView::~ZODBannerView() {
  // The slot outlives the view by a turn of the loop; nothing may reach these delegates through
  // it meanwhile.
  setAdSizeDelegate({});
  setAppEventDelegate({});
}

std::shared_ptr<VZAAppEventDelegate> ZODBannerView::appEventDelegate() const {
  auto manager = delegateManager();
  return manager ? manager->appEventDelegate() : nullptr;
}

void ZODBannerView::setAppEventDelegate(std::weak_ptr<VZAAppEventDelegate> delegate) {
  if (auto manager = delegateManager()) manager->setAppEventDelegate(std::move(delegate));
}

std::shared_ptr<VZAAdSizeDelegate> ZODBannerView::adSizeDelegate() const {
  auto slot = objectPrivate();
  return slot ? slot->adSizeDelegate() : nullptr;
}

void ZODBannerView::setAdSizeDelegate(std::weak_ptr<VZAAdSizeDelegate> delegate) {
  if (auto slot = objectPrivate()) slot->setAdSizeDelegate(std::move(delegate));
}

bool ZODBannerView::enableManualImpressions() const {
  auto slot = objectPrivate();
  return slot && slot->manualImpressionsEnabled();
}

void ZODBannerView::setEnableManualImpressions(bool enable) {
  if (auto slot = objectPrivate()) slot->setManualImpressionsEnabled(enable);
}

void ZODBannerView::resize(VZAAdSize adSize) {
  setAdSize(adSize, false);
}

void ZODBannerView::recordImpression() {
  if (auto slot = objectPrivate()) {
    // What is pinged depends on the slot's pending list alone, as the manual-impression switch is
    // not consulted here.
    VZAClickTrackerCollection::sharedInstance().trackURLs(slot->pendingManualTrackingURLs());
  }
}

}  // namespace tidora
