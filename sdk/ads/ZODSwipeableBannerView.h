// The banner whose ad the user swipes open: its slot adds the activation overlay, and the
// swipe delegate hears each activation. Main thread only.
#pragma once

#include <memory>

#include "sdk/ads/VZASwipeableBannerViewDelegate.h"
#include "sdk/ads/ZODBannerView.h"

namespace tidora {

class ZODSwipeableBannerView : public ZODBannerView {
 public:
  static std::shared_ptr<ZODSwipeableBannerView> create(const platform::ui::Rect& frame = {});
  static std::shared_ptr<ZODSwipeableBannerView> createWithAdSize(VZAAdSize adSize);
  static std::shared_ptr<ZODSwipeableBannerView> createForNib(const platform::ui::Rect& frame);

  // Kept (not retained) by the delegate manager, which also learns this view as its ad view.
  std::shared_ptr<VZASwipeableBannerViewDelegate> swipeDelegate() const;
  void setSwipeDelegate(std::weak_ptr<VZASwipeableBannerViewDelegate> delegate);

 protected:
  using ZODBannerView::ZODBannerView;
  friend class VZABannerView;
  // The same as a banner's, with a swipeable slot.
  void commonInitializer() override;
};

}  // namespace tidora
