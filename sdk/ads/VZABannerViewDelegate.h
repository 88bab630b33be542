// What a banner tells its publisher: an ad came or did not, and a full-screen action of the ad
// opens, closes or leaves the app. Every method is optional; the banner's delegate manager calls
// them on the main thread.
#pragma once

namespace tidora {

class VZABannerView;
class VZARequestError;

class VZABannerViewDelegate {
 public:
  virtual ~VZABannerViewDelegate() = default;
  // An ad was received and is shown in `view`.
  virtual void adViewDidReceiveAd(VZABannerView& view) {}
  // A load of `view` ended without an ad; `error` says why.
  virtual void adView(VZABannerView& view, const VZARequestError& error) {}
  // A full-screen ad action is about to cover the app.
  virtual void adViewWillPresentScreen(VZABannerView& view) {}
  // That screen is about to close, and has closed.
  virtual void adViewWillDismissScreen(VZABannerView& view) {}
  virtual void adViewDidDismissScreen(VZABannerView& view) {}
  // An ad action is about to open another app.
  virtual void adViewWillLeaveApplication(VZABannerView& view) {}
};

}  // namespace tidora
