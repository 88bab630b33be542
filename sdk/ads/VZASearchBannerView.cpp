/*
 * Makes search banners from a frame, an ad size or a layout file through the base class's factory
 * templates, and overrides commonInitializer, the step that sets this banner apart, to hang a
 * search slot on the view.
 */
#include "sdk/ads/VZASearchBannerView.h"

#include <utility>

#include "sdk/ads/VZAPrivateUtilities.h"
#include "sdk/ads/VZASearchObjectPrivate.h"

namespace tidora {

std::shared_ptr<VZASearchBannerView> VZASearchBannerView::create(const platform::ui::Rect& frame) {
  return makeWithFrame<VZASearchBannerView>(frame);
}

std::shared_ptr<VZASearchBannerView> VZASearchBannerView::createWithAdSize(VZAAdSize adSize) {
  return makeWithAdSize<VZASearchBannerView>(adSize, std::nullopt);
}

std::shared_ptr<VZASearchBannerView> VZASearchBannerView::createWithAdSize(
    VZAAdSize adSize, platform::ui::Point origin) {
  return makeWithAdSize<VZASearchBannerView>(adSize, origin);
}

std::shared_ptr<VZASearchBannerView> VZASearchBannerView::createForNib(
    const platform::ui::Rect& frame) {
  return makeForNib<VZASearchBannerView>(frame);
}

void VZASearchBannerView::commonInitializer() {
  setBackgroundColor(platform::ui::Color::clear());
  // shared_from_this() needs a shared_ptr that already owns the view, so this must not run from a
  // constructor.
  auto self = std::static_pointer_cast<VZABannerView>(shared_from_this());
  // Kept as the base type: readers cast the table's entry back to VZAObjectPrivate.
  std::shared_ptr<VZAObjectPrivate> slot = VZASearchObjectPrivate::createWithView(self);
  VZAPrivateUtilities::setPrivateObject(std::move(slot), this);
}

}  // namespace tidora
