/*
 * Gives the banner a swipeable slot at initialisation and reaches its swipe delegate through the
 * delegate manager. Without a manager the getter answers null and the setter records nothing.
 */
#include "sdk/ads/ZODSwipeableBannerView.h"

#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAPrivateUtilities.h"

namespace tidora {

std::shared_ptr<ZODSwipeableBannerView> ZODSwipeableBannerView::create(
    const platform::ui::Rect& frame) {
  return makeWithFrame<ZODSwipeableBannerView>(frame);
}

std::shared_ptr<ZODSwipeableBannerView> ZODSwipeableBannerView::createWithAdSize(VZAAdSize adSize) {
  return makeWithAdSize<ZODSwipeableBannerView>(adSize, std::nullopt);
}

std::shared_ptr<ZODSwipeableBannerView> ZODSwipeableBannerView::createForNib(
    const platform::ui::Rect& frame) {
  return makeForNib<ZODSwipeableBannerView>(frame);
}

void ZODSwipeableBannerView::commonInitializer() {
  setBackgroundColor(platform::ui::Color::clear());
  // shared_from_this() needs an object that a shared_ptr already owns, so this step has to run
  // after construction and cannot move into a constructor.
  auto self = std::static_pointer_cast<VZABannerView>(shared_from_this());
  VZAPrivateUtilities::setPrivateObject(VZAObjectPrivate::createSwipeableWithView(self), this);
}

std::shared_ptr<VZASwipeableBannerViewDelegate> ZODSwipeableBannerView::swipeDelegate() const {
  auto manager = delegateManager();
  return manager ? manager->swipeDelegate() : nullptr;
}

void ZODSwipeableBannerView::setSwipeDelegate(
    std::weak_ptr<VZASwipeableBannerViewDelegate> delegate) {
  auto manager = delegateManager();
  if (!manager) return;
  manager->setSwipeDelegate(std::move(delegate));
  // The manager is given the view together with the delegate, so a manager that has had a swipe
  // delegate set through here also knows the banner it belongs to.
  manager->setAdView(std::static_pointer_cast<VZABannerView>(shared_from_this()));
}

}  // namespace tidora
