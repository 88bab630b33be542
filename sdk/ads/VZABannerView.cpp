/*
 * Carries settings and sizes between a banner view and its slot, which is looked up under the
 * view's address, so a view without a slot answers with empty values and ignores its setters. Size
 * travels both ways: a size set by the publisher writes the frame and then the slot's ad type,
 * while a frame change from outside becomes an ad size and takes the same path. The applyingSize_
 * flag keeps the two directions from feeding each other.
 */
#include "sdk/ads/VZABannerView.h"

#include <utility>

#include "platform/ui/ViewController.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAPrivateUtilities.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Rect;

}  // namespace

std::shared_ptr<VZABannerView> VZABannerView::create(const Rect& frame) {
  return makeWithFrame<VZABannerView>(frame);
}

std::shared_ptr<VZABannerView> VZABannerView::createWithAdSize(VZAAdSize adSize) {
  return makeWithAdSize<VZABannerView>(adSize, std::nullopt);
}

std::shared_ptr<VZABannerView> VZABannerView::createWithAdSize(VZAAdSize adSize,
                                                               platform::ui::Point origin) {
  return makeWithAdSize<VZABannerView>(adSize, origin);
}

std::shared_ptr<VZABannerView> VZABannerView::createForNib(const Rect& frame) {
  return makeForNib<VZABannerView>(frame);
}

VZABannerView::VZABannerView(const Rect& frame) : View(frame) {}

VZABannerView::~VZABannerView() {
  platform::cancelPerformRequests(this);
  // The slot may still be on the stack of whatever let go of the banner; the side table keeps it
  // until the next pass of the main loop, and from now on it does nothing more for anyone.
  if (auto slot = objectPrivate()) slot->cancelPendingAndFutureActions();
  // Comes after the cancelling because objectPrivate() finds the slot through this entry; with the
  // entry gone, the lookup would give null and the slot's work would run on.
  VZAPrivateUtilities::removePrivateObjectForKey(this);
}

void VZABannerView::commonInitializer() {
  setBackgroundColor(Color::clear());
  // shared_from_this needs a shared_ptr that already owns the view, so this step cannot move into
  // the constructor.
  auto self = std::static_pointer_cast<VZABannerView>(shared_from_this());
  VZAPrivateUtilities::setPrivateObject(VZAObjectPrivate::createWithView(self), this);
}

void VZABannerView::awakeFromNib() {
  commonInitializer();
  // Goes straight to the slot, since setAdSize would check the size and write the frame. An
  // override of commonInitializer must still store a slot, as the result is used here without a
  // null check.
  objectPrivate()->setAdType(VZAAdType(VZAAdSizeFromCGSize(frame().size)), false);
}

std::shared_ptr<VZAObjectPrivate> VZABannerView::objectPrivate() const {
  return VZAPrivateUtilities::privateObjectForKey<VZAObjectPrivate>(this);
}

std::shared_ptr<VZADelegateManager> VZABannerView::delegateManager() const {
  auto slot = objectPrivate();
  return slot ? slot->delegateManager() : nullptr;
}

// Static, so that makeWithAdSize can refuse a size before it builds a view.
bool VZABannerView::checkAdSize(VZAAdSize adSize) {
  if (IsVZAAdSizeValid(adSize)) return true;
  VZAMacros::pubLog("Unable to set adSize property with " + NSStringFromVZAAdSize(adSize) +
                    ". Please use one of the standard ad sizes or create a custom ad size using "
                    "VZAAdSizeFromCGSize.");
  return false;
}

void VZABannerView::moveTo(platform::ui::Point origin) {
  setFrame(Rect{origin, frame().size});
}

std::string VZABannerView::adUnitID() const {
  auto slot = objectPrivate();
  return slot ? slot->adUnitID() : std::string();
}

void VZABannerView::setAdUnitID(std::string adUnitID) {
  // Without a slot the value is dropped, not kept for awakeFromNib; the other setters behave the
  // same way.
  if (auto slot = objectPrivate()) slot->setAdUnitID(adUnitID);
}

std::shared_ptr<platform::ui::ViewController> VZABannerView::rootViewController() const {
  auto slot = objectPrivate();
  return slot ? slot->rootViewController() : nullptr;
}

void VZABannerView::setRootViewController(std::weak_ptr<platform::ui::ViewController> controller) {
  if (auto slot = objectPrivate()) slot->setRootViewController(std::move(controller));
}

std::shared_ptr<VZABannerViewDelegate> VZABannerView::delegate() const {
  auto manager = delegateManager();
  return manager ? manager->bannerDelegate() : nullptr;
}

void VZABannerView::setDelegate(std::weak_ptr<VZABannerViewDelegate> delegate) {
  auto manager = delegateManager();
  if (!manager) return;
  manager->setBannerDelegate(std::move(delegate));
  manager->setAdView(std::static_pointer_cast<VZABannerView>(shared_from_this()));
}

bool VZABannerView::hasAutoRefreshed() const {
  auto slot = objectPrivate();
  return slot && slot->hasAutoRefreshed();
}

std::shared_ptr<platform::ui::View> VZABannerView::mediatedAdView() const {
  auto slot = objectPrivate();
  return slot ? slot->mediatedAdView() : nullptr;
}

std::shared_ptr<VZAWebView> VZABannerView::webView() const {
  auto slot = objectPrivate();
  return slot ? slot->webView() : nullptr;
}

VZAAdSize VZABannerView::adSize() const {
  auto slot = objectPrivate();
  // A slot made for an interstitial (the slot's own default) has no banner size yet.
  if (!slot || slot->adType().isInterstitial()) return VZAAdSize{{0, 0}, 0};
  return slot->adType().adSize();
}

void VZABannerView::setAdSize(VZAAdSize adSize) {
  // No constraints here, so there is no intrinsic size to invalidate.
  setAdSize(adSize, true);
}

void VZABannerView::setAdSize(VZAAdSize adSize, bool reload) {
  auto slot = objectPrivate();
  if (!slot) return;
  // Tested before validity, so repeating the current size neither logs nor reloads.
  if (VZAAdSizeEqualToSize(adSize, this->adSize())) return;
  // Refused before the frame is touched, so frame and slot both keep the old size.
  if (!checkAdSize(adSize)) return;
  {
    // The frame follows the size; the frame rule must not turn a smart or full-width size back
    // into the custom size of its points.
    const bool wasApplying = std::exchange(applyingSize_, true);
    // The slot still holds the old size here. Going from 320x50 to 300x250, an unguarded frame
    // rule would see a mismatch and set a size itself, reloading even when `reload` is false.
    setFrame(Rect{frame().origin, CGSizeFromVZAAdSize(adSize)});
    // Puts back the earlier value instead of false, so a nested call leaves the outer call's guard
    // on.
    applyingSize_ = wasApplying;
  }
  // Last, so that a reload started here finds the view at its new size.
  slot->setAdType(VZAAdType(adSize), reload);
}

platform::ui::Size VZABannerView::intrinsicContentSize() const {
  return CGSizeFromVZAAdSize(adSize());
}

void VZABannerView::boundsSizeDidChange(platform::ui::Size oldSize) {
  if (applyingSize_ || !objectPrivate()) return;
  const platform::ui::Size size = bounds().size;
  const platform::ui::Size current = CGSizeFromVZAAdSize(adSize());
  // Compares points, not flags: a smart size of 320x50 in a 320x50 frame stays smart, while a
  // 320x60 frame differs in height and becomes a custom size.
  if (size.width == current.width && size.height == current.height) return;
  setAdSize(VZAAdSizeFromCGSize(size));
}

void VZABannerView::loadRequest(std::shared_ptr<VZARequest> request) {
  auto slot = objectPrivate();
  if (!slot) return;
  // Asked at each load because the controller is not retained: one that was set but has since gone
  // is refused too.
  if (!rootViewController()) {
    VZAMacros::pubLog(
        "Must set the rootViewController property of VZABannerView before calling "
        "loadRequest:");
    slot->delegateManager()->didFailToReceiveAdWithError(
        VZARequestError::errorWithCode(kVZAErrorInvalidRequest, request));
    return;
  }
  slot->loadRequest(request);
}

}  // namespace tidora
