// What an interstitial tells its publisher (and the library's own splash controller): an ad
// came or did not, and the ad's screen opens, closes or leaves the app. Every method is
// optional; the slot's delegate manager calls them on the main thread.
#pragma once

namespace tidora {

class VZAInterstitial;
class VZARequestError;

class VZAInterstitialDelegate {
 public:
  virtual ~VZAInterstitialDelegate() = default;
  virtual void interstitialDidReceiveAd(VZAInterstitial& interstitial) {}
  // A load ended without an ad; `error` says why.
  virtual void interstitial(VZAInterstitial& interstitial, const VZARequestError& error) {}
  virtual void interstitialWillPresentScreen(VZAInterstitial& interstitial) {}
  virtual void interstitialWillDismissScreen(VZAInterstitial& interstitial) {}
  virtual void interstitialDidDismissScreen(VZAInterstitial& interstitial) {}
  // An ad action is about to open another app.
  virtual void interstitialWillLeaveApplication(VZAInterstitial& interstitial) {}
};

}  // namespace tidora
