/*
 * Times a landing page on its slot's statistics and tells the page, once, that it is on screen.
 * Both jobs hang on the web view's load callbacks, and each reaches its objects through one weak
 * pointer to the web app. Once that is gone, the timing and the event stop while the base delegate
 * still runs.
 */
#include "sdk/ads/VZAWebAppWebViewDelegate.h"

#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZASlotStatistics.h"
#include "sdk/ads/VZAWebAppViewControllerPrivate.h"
#include "sdk/ads/VZAWebView.h"

namespace tidora {
namespace {

// The landing page's load time, from its first start to its first finish, and its dwell time,
// from there until the full-screen view closes.
constexpr const char* kLandingPageLoad = "plpl";
constexpr const char* kLandingPageDwell = "plpd";

}  // namespace

std::shared_ptr<VZAWebAppWebViewDelegate> VZAWebAppWebViewDelegate::createWithWebAppPrivate(
    const std::shared_ptr<VZAWebAppViewControllerPrivate>& webAppPrivate) {
  auto delegate = std::shared_ptr<VZAWebAppWebViewDelegate>(new VZAWebAppWebViewDelegate());
  delegate->webAppPrivate_ = webAppPrivate;
  return delegate;
}

void VZAWebAppWebViewDelegate::webViewDidStartLoad(platform::ui::WebView& webView) {
  if (const auto statistics = slotStatistics();
      statistics && !statistics->timingNamed(kLandingPageLoad)) {
    // `true` asks for an explicit end, so the timing runs until webViewDidFinishLoad ends it.
    statistics->startTimingNamed(kLandingPageLoad, true);
  }
  VZAWebViewDelegate::webViewDidStartLoad(webView);
}

void VZAWebAppWebViewDelegate::webViewDidFinishLoad(platform::ui::WebView& webView) {
  if (const auto statistics = slotStatistics();
      statistics && !statistics->timingNamed(kLandingPageDwell)) {
    statistics->endTimingNamed(kLandingPageLoad);
    statistics->startTimingNamed(kLandingPageDwell, true);
  }
  // The base goes first because it sets the load flag. Without that flag notifyOfSdkEvent would
  // drop "onshow", yet postOnShowEvent would still count it as sent.
  VZAWebViewDelegate::webViewDidFinishLoad(webView);
  postOnShowEvent();
}

void VZAWebAppWebViewDelegate::setPendingOnShow(bool pending) {
  pendingOnShow_ = pending;
  const auto webView = this->webView();
  // A page that has already loaded may never finish again, so the event cannot wait for
  // webViewDidFinishLoad.
  if (webView && webView->didReceiveLoadEvent()) postOnShowEvent();
}

void VZAWebAppWebViewDelegate::postOnShowEvent() {
  if (!pendingOnShow_ || calledOnShow_) return;
  const auto webView = this->webView();
  if (!webView) return;
  webView->notifyOfSdkEvent("onshow");
  pendingOnShow_ = false;
  calledOnShow_ = true;
}

std::shared_ptr<VZAWebView> VZAWebAppWebViewDelegate::webView() const {
  const auto webApp = webAppPrivate_.lock();
  return webApp ? webApp->webView : nullptr;
}

std::shared_ptr<VZASlotStatistics> VZAWebAppWebViewDelegate::slotStatistics() const {
  const auto webApp = webAppPrivate_.lock();
  const auto slot = webApp ? webApp->adController : nullptr;
  return slot ? slot->slotStats() : nullptr;
}

}  // namespace tidora
