// The single road by which a slot's events reach the publisher: every slot owns one manager, and
// the slot, its web views' delegates, the opener, the full-screen controllers and the mediation
// glue report through it. It holds none of the delegates it calls, and it calls each only with
// the methods that delegate overrides (the protocols' methods are all optional).
//
// The six life-cycle events always reach the delegates on the main thread, synchronously for the
// caller: from another thread the report waits until the delivery has run on the main thread.
// The app-event and swipe events are delivered on the caller's thread. The setters are main
// thread only.
#pragma once

#include <memory>
#include <string>

#include "sdk/ads/VZAAppEventDelegate.h"
#include "sdk/ads/VZABannerViewDelegate.h"
#include "sdk/ads/VZAInterstitialDelegate.h"
#include "sdk/ads/VZARequestError.h"
#include "sdk/ads/VZASwipeableBannerViewDelegate.h"

namespace tidora {

class VZABannerView;
class VZAInterstitial;

class VZADelegateManager : public std::enable_shared_from_this<VZADelegateManager> {
 public:
  static std::shared_ptr<VZADelegateManager> create();
  VZADelegateManager(const VZADelegateManager&) = delete;
  VZADelegateManager& operator=(const VZADelegateManager&) = delete;

  // ---- Life-cycle events, each on the main thread ----
  // Each calls the banner delegate (with adView) first, then the library's own interstitial
  // delegate and then the publisher's (with interstitial). A delegate that has gone, or a
  // missing banner or interstitial for it, is skipped.
  void didReceiveAd();
  void didFailToReceiveAdWithError(const VZARequestError& error);
  void willPresentScreen();
  void willDismissScreen();
  void didDismissScreen();
  void willLeaveApplication();

  // ---- Events on the caller's thread ----
  // The ad of `banner` (of `interstitial`) sent the app event `name` with `info`; to the
  // app-event delegate.
  void adView(VZABannerView& banner, const std::string& name, const std::string& info);
  void interstitial(VZAInterstitial& interstitial, const std::string& name,
                    const std::string& info);
  // The swipeable ad was opened (closed); to the swipe delegate with adView.
  void didActivateAd();
  void didDeactivatedAd();

  // ---- Whom it calls; none of them retained ----
  std::shared_ptr<VZABannerViewDelegate> bannerDelegate() const { return bannerDelegate_.lock(); }
  void setBannerDelegate(std::weak_ptr<VZABannerViewDelegate> delegate) {
    bannerDelegate_ = std::move(delegate);
  }
  std::shared_ptr<VZABannerView> adView() const { return adView_.lock(); }
  void setAdView(std::weak_ptr<VZABannerView> view) { adView_ = std::move(view); }
  // The publisher's interstitial delegate.
  std::shared_ptr<VZAInterstitialDelegate> interstitialDelegate() const {
    return interstitialDelegate_.lock();
  }
  void setInterstitialDelegate(std::weak_ptr<VZAInterstitialDelegate> delegate) {
    interstitialDelegate_ = std::move(delegate);
  }
  std::shared_ptr<VZAInterstitial> interstitial() const { return interstitial_.lock(); }
  void setInterstitial(std::weak_ptr<VZAInterstitial> interstitial) {
    interstitial_ = std::move(interstitial);
  }
  // The library's own interstitial delegate (the splash controller), told before the publisher.
  std::shared_ptr<VZAInterstitialDelegate> sdkInterstitialDelegate() const {
    return sdkInterstitialDelegate_.lock();
  }
  void setSdkInterstitialDelegate(std::weak_ptr<VZAInterstitialDelegate> delegate) {
    sdkInterstitialDelegate_ = std::move(delegate);
  }
  std::shared_ptr<VZAAppEventDelegate> appEventDelegate() const { return appEventDelegate_.lock(); }
  void setAppEventDelegate(std::weak_ptr<VZAAppEventDelegate> delegate) {
    appEventDelegate_ = std::move(delegate);
  }
  std::shared_ptr<VZASwipeableBannerViewDelegate> swipeDelegate() const {
    return swipeDelegate_.lock();
  }
  void setSwipeDelegate(std::weak_ptr<VZASwipeableBannerViewDelegate> delegate) {
    swipeDelegate_ = std::move(delegate);
  }

 private:
  VZADelegateManager() = default;

  enum class Event { Receive, Fail, WillPresent, WillDismiss, DidDismiss, WillLeave };
  // Runs the delivery of `event` on the main thread, waiting for it from any other.
  void deliverOnMain(Event event, const VZARequestError* error);
  void deliver(Event event, const VZARequestError* error);

  std::weak_ptr<VZABannerViewDelegate> bannerDelegate_;
  std::weak_ptr<VZABannerView> adView_;
  std::weak_ptr<VZAInterstitialDelegate> interstitialDelegate_;
  std::weak_ptr<VZAInterstitial> interstitial_;
  std::weak_ptr<VZAInterstitialDelegate> sdkInterstitialDelegate_;
  std::weak_ptr<VZAAppEventDelegate> appEventDelegate_;
  std::weak_ptr<VZASwipeableBannerViewDelegate> swipeDelegate_;
};

}  // namespace tidora
