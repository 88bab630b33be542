// Hears that the user swiped a swipeable banner's ad open or closed. Both methods are optional
// and run on the reporting thread (the main thread for the library's overlay).
#pragma once

namespace tidora {

class VZABannerView;

class VZASwipeableBannerViewDelegate {
 public:
  virtual ~VZASwipeableBannerViewDelegate() = default;
  virtual void adViewDidActivateAd(VZABannerView& banner) {}
  virtual void adViewDidDeactivateAd(VZABannerView& banner) {}
};

}  // namespace tidora
