/*
 * Carries a slot's web view events to the slot, the publisher and the opener. The factory ties the
 * three together: the delegate holds the slot and the web view weakly, the web view reports to the
 * delegate, and the opener acts for the slot. The overrides run the base first, except that a
 * navigation decision starts by refreshing the view controllers and testing for a click. The
 * slot's state is the shared switch: a finished load counts only while loading, a click only once
 * shown, and a failure neither once shown nor once cancelled.
 */
#include "sdk/ads/VZABannerWebViewDelegate.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/ui/ScrollView.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZASlotStatistics.h"
#include "sdk/ads/VZATiming.h"
#include "sdk/ads/VZAWebView.h"

namespace tidora {

using platform::ui::WebViewNavigationType;

std::shared_ptr<VZABannerWebViewDelegate> VZABannerWebViewDelegate::createWithObjectPrivate(
    const std::shared_ptr<VZAObjectPrivate>& slot) {
  // The web view is handed a shared_ptr to the delegate, which a constructor could not provide, so
  // the wiring is done here after construction.
  std::shared_ptr<VZABannerWebViewDelegate> delegate(new VZABannerWebViewDelegate());
  delegate->objectPrivate_ = slot;
  // Without a slot the delegate is still returned, unwired; its overrides then do no more than the
  // base.
  if (!slot) return delegate;
  if (const auto& webView = slot->webView()) {
    delegate->webView_ = webView;
    webView->setDelegate(std::static_pointer_cast<platform::ui::WebViewDelegate>(delegate));
  }
  if (const auto& opener = delegate->opener()) opener->setAdController(slot);
  return delegate;
}

VZABannerWebViewDelegate::~VZABannerWebViewDelegate() {
  auto webView = webView_.lock();
  // Clears the web view only if it still points here, so a delegate that has taken it over stays
  // in place.
  if (webView && webView->delegate().get() == this) webView->setDelegate({});
}

bool VZABannerWebViewDelegate::isClick(WebViewNavigationType navigationType) const {
  const auto slot = objectPrivate();
  if (!slot || slot->state() != VZAObjectPrivate::kStateAdShown) return false;
  // The limit is 0.15 seconds: a navigation 0.14 after the load is the page settling, one at 0.16
  // can be a click.
  if (VZATiming::counter() - slot->timeLastLoaded() < kClickDelaySeconds) return false;
  if (navigationType == WebViewNavigationType::BackForward ||
      navigationType == WebViewNavigationType::Reload) {
    return false;
  }
  const auto& webView = slot->webView();
  return webView && webView->touched();
}

bool VZABannerWebViewDelegate::shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                                          const platform::ui::WebRequest& request,
                                                          WebViewNavigationType navigationType) {
  const auto slot = objectPrivate();
  // Repeated on each decision and before the base one, so whatever is presented uses the root view
  // controller the publisher has set by now.
  if (slot && !slot->adType().isInterstitial()) {
    setViewController(slot->rootViewController());
    if (const auto& opener = this->opener()) {
      opener->setViewController(slot->rootViewController());
      opener->setAdController(slot);
      opener->setDelegateManager(slot->delegateManager());
    }
  }
  if (!isClick(navigationType)) {
    return VZAWebViewDelegate::shouldStartLoadWithRequest(webView, request, navigationType);
  }
  // The base may deal with the link itself and refuse it, as with a tel: link; such a click is
  // neither counted below nor opened in the browser.
  if (!VZAWebViewDelegate::shouldStartLoadWithRequest(webView, request, navigationType)) {
    return false;
  }
  const auto url = platform::Url::parse(request.url);
  if (!url) return false;
  const auto& opener = this->opener();
  if (opener) opener->setReferringURL(platform::Url::parse(webView.url()));
  // The slot cannot be null here, since isClick returned true. The URL handed back by the
  // statistics, not the requested one, is what gets checked and opened.
  const platform::Url clicked = slot->slotStatistics().updateStatsAndReturnSpamClickURL(*url);
  std::string scheme = clicked.scheme();
  // Schemes may be written in capitals: "HTTPS" becomes "https" and passes the prefix test. The
  // unsigned char matters, as std::tolower is undefined for negative values.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (opener && scheme.starts_with("http")) {
    opener->openBrowserToURL(clicked, slot->supportedOrientations());
  }
  // The banner keeps its ad: what the ad links to opens over the app.
  return false;
}

void VZABannerWebViewDelegate::webViewDidFinishLoad(platform::ui::WebView& webView) {
  VZAWebViewDelegate::webViewDidFinishLoad(webView);
  const auto slot = objectPrivate();
  // Later loads of a shown page (frames, its own navigations) are not new ads.
  if (!slot || slot->state() != VZAObjectPrivate::kStateAdLoading) return;
  // The state moves on before anyone is told, so a second finish, even one during the callbacks
  // below, stops at the check above.
  slot->changeState(VZAObjectPrivate::kStateAdShown);
  webView.setHidden(false);
  const auto subviews = webView.subviews();
  if (!subviews.empty()) {
    if (auto scroll = std::dynamic_pointer_cast<platform::ui::ScrollView>(subviews.front())) {
      scroll->setScrollsToTop(false);
    }
  }
  if (!slot->adType().isInterstitial()) {
    VZAClickTrackerCollection::sharedInstance().trackURLs(slot->pendingTrackingURLs());
  }
  slot->delegateManager()->didReceiveAd();
  slot->slotStatistics().endTimingNamed("prl");
  // The true marks "ppcl" as a timing that is ended explicitly, so it is still running when this
  // returns.
  slot->slotStatistics().startTimingNamed("ppcl", true);
}

void VZABannerWebViewDelegate::didFailLoadWithError(platform::ui::WebView& webView,
                                                    const platform::ui::WebError& error) {
  VZAWebViewDelegate::didFailLoadWithError(webView, error);
  const auto slot = objectPrivate();
  if (!slot) return;
  // A shown page may still fail a later load; a slot cancelled for good must stay so, or it
  // would take loads again.
  if (slot->state() == VZAObjectPrivate::kStateAdShown ||
      slot->state() == VZAObjectPrivate::kStateCancelled) {
    return;
  }
  // The slot is already failed when the publisher hears of it, so a look at the slot from the
  // callback finds the final state.
  slot->changeState(VZAObjectPrivate::kStateFailed);
  slot->delegateManager()->didFailToReceiveAdWithError(
      VZARequestError::errorWithCode(kVZAErrorNetworkError, slot->request()));
}

void VZABannerWebViewDelegate::processAppEvent(const platform::Value::Dictionary& parameters) {
  VZAWebViewDelegate::processAppEvent(parameters);
  const auto slot = objectPrivate();
  const auto name = parameters.find("name");
  if (!slot || name == parameters.end()) return;
  // Only a missing "name" key drops the event; a name or info that yields no text is passed on as
  // an empty string.
  const std::string nameText = name->second.asString().value_or("");
  const auto info = parameters.find("info");
  const std::string infoText =
      info == parameters.end() ? std::string() : info->second.asString().value_or("");
  const auto& manager = slot->delegateManager();
  if (slot->adType().isInterstitial()) {
    if (auto interstitial = slot->interstitial()) {
      manager->interstitial(*interstitial, nameText, infoText);
    }
  } else if (auto view = slot->adView()) {
    manager->adView(*view, nameText, infoText);
  }
}

}  // namespace tidora
