/*
 * Turns each reported slot event into calls on whichever listeners are still alive. The life-cycle
 * reports become an Event value that passes through deliverOnMain to deliver, which fans it out to
 * the banner side and then the interstitial side. App-event and swipe reports skip that route and
 * call their one delegate directly. The targets are weak pointers locked at delivery time, so a
 * delegate set or cleared before then counts.
 */
#include "sdk/ads/VZADelegateManager.h"

#include "platform/foundation/RunLoop.h"

namespace tidora {

// Uses new because make_shared cannot reach the private constructor. The shared_ptr made here is
// what lets shared_from_this work in deliverOnMain.
std::shared_ptr<VZADelegateManager> VZADelegateManager::create() {
  return std::shared_ptr<VZADelegateManager>(new VZADelegateManager());
}

void VZADelegateManager::didReceiveAd() {
  deliverOnMain(Event::Receive, nullptr);
}

void VZADelegateManager::didFailToReceiveAdWithError(const VZARequestError& error) {
  deliverOnMain(Event::Fail, &error);
}

void VZADelegateManager::willPresentScreen() {
  deliverOnMain(Event::WillPresent, nullptr);
}

void VZADelegateManager::willDismissScreen() {
  deliverOnMain(Event::WillDismiss, nullptr);
}

void VZADelegateManager::didDismissScreen() {
  deliverOnMain(Event::DidDismiss, nullptr);
}

void VZADelegateManager::willLeaveApplication() {
  deliverOnMain(Event::WillLeave, nullptr);
}

void VZADelegateManager::deliverOnMain(Event event, const VZARequestError* error) {
  // The manager stays alive until the delivery ends, even when a delegate drops the slot that
  // owns it; the error lives on the caller's stack, which waits for the main thread.
  std::shared_ptr<VZADelegateManager> keep = shared_from_this();
  // True makes a background caller wait; with false it could return first and leave `error`
  // pointing at a dead object.
  platform::runOnMain([keep, event, error] { keep->deliver(event, error); }, true);
}

void VZADelegateManager::deliver(Event event, const VZARequestError* error) {
  // Each delegate is held while it is called, so that one which lets go of the slot (or of
  // itself) in its callback finishes the call.
  if (auto delegate = bannerDelegate()) {
    if (auto view = adView()) {
      switch (event) {
        case Event::Receive:
          delegate->adViewDidReceiveAd(*view);
          break;
        case Event::Fail:
          // The error is non-null here, since didFailToReceiveAdWithError is the one sender of
          // Fail and passes an address.
          delegate->adView(*view, *error);
          break;
        case Event::WillPresent:
          delegate->adViewWillPresentScreen(*view);
          break;
        case Event::WillDismiss:
          delegate->adViewWillDismissScreen(*view);
          break;
        case Event::DidDismiss:
          delegate->adViewDidDismissScreen(*view);
          break;
        case Event::WillLeave:
          delegate->adViewWillLeaveApplication(*view);
          break;
      }
    }
  }
  // The braces copy both weak pointers before the loop starts, so a library callback that sets
  // another publisher delegate affects the next event, not this one.
  for (const auto& weakDelegate : {sdkInterstitialDelegate_, interstitialDelegate_}) {
    auto delegate = weakDelegate.lock();
    // Locked afresh on each pass: if the library's callback clears the interstitial, the
    // publisher's delegate is skipped.
    auto ad = interstitial();
    if (!delegate || !ad) continue;
    switch (event) {
      case Event::Receive:
        delegate->interstitialDidReceiveAd(*ad);
        break;
      case Event::Fail:
        delegate->interstitial(*ad, *error);
        break;
      case Event::WillPresent:
        delegate->interstitialWillPresentScreen(*ad);
        break;
      case Event::WillDismiss:
        delegate->interstitialWillDismissScreen(*ad);
        break;
      case Event::DidDismiss:
        delegate->interstitialDidDismissScreen(*ad);
        break;
      case Event::WillLeave:
        delegate->interstitialWillLeaveApplication(*ad);
        break;
    }
  }
}

void VZADelegateManager::adView(VZABannerView& banner, const std::string& name,
                                const std::string& info) {
  if (auto delegate = appEventDelegate()) delegate->adView(banner, name, info);
}

void VZADelegateManager::interstitial(VZAInterstitial& interstitial, const std::string& name,
                                      const std::string& info) {
  if (auto delegate = appEventDelegate()) delegate->interstitial(interstitial, name, info);
}

// Both locks are held until the call returns, and a missing delegate or banner drops the event.
void VZADelegateManager::didActivateAd() {
  auto delegate = swipeDelegate();
  auto view = adView();
  if (delegate && view) delegate->adViewDidActivateAd(*view);
}

void VZADelegateManager::didDeactivatedAd() {
  auto delegate = swipeDelegate();
  auto view = adView();
  if (delegate && view) delegate->adViewDidDeactivateAd(*view);
}

}  // namespace tidora
