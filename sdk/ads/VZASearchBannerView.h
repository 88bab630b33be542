// The banner that shows search ads: a banner like any other, whose slot runs the search ads'
// core script (VZASearchObjectPrivate). Load it with the request a VZASearchRequest builds,
// which carries the query and the look. Main thread only.
#pragma once

#include <memory>

#include "sdk/ads/VZABannerView.h"

namespace tidora {

class VZASearchBannerView : public VZABannerView {
 public:
  static std::shared_ptr<VZASearchBannerView> create(const platform::ui::Rect& frame = {});
  // Null when `adSize` is invalid.
  static std::shared_ptr<VZASearchBannerView> createWithAdSize(VZAAdSize adSize);
  static std::shared_ptr<VZASearchBannerView> createWithAdSize(VZAAdSize adSize,
                                                               platform::ui::Point origin);
  // As a layout file's loader makes it: no slot until awakeFromNib.
  static std::shared_ptr<VZASearchBannerView> createForNib(const platform::ui::Rect& frame);

 protected:
  using VZABannerView::VZABannerView;
  friend class VZABannerView;
  // The same as a banner's, with a search slot.
  void commonInitializer() override;
};

}  // namespace tidora
