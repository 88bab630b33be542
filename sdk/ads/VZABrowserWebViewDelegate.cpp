/*
 * Turns the web view's load events into slot counts, timings and toolbar refreshes for the browser
 * that owns the page. Each handler also passes its event on to the library's delegate, and the
 * toolbar is refreshed after that call. The browser is held weakly and looked up anew for each
 * event, so events that come after it has gone reach the library's delegate alone.
 */
#include "sdk/ads/VZABrowserWebViewDelegate.h"

#include "platform/net/Url.h"
#include "sdk/ads/VZABrowserController.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZASlotStatistics.h"

namespace tidora {

std::shared_ptr<VZABrowserWebViewDelegate> VZABrowserWebViewDelegate::create(
    std::weak_ptr<VZABrowserController> browserController) {
  return std::shared_ptr<VZABrowserWebViewDelegate>(
      new VZABrowserWebViewDelegate(std::move(browserController)));
}

VZABrowserWebViewDelegate::VZABrowserWebViewDelegate(
    std::weak_ptr<VZABrowserController> browserController)
    : browserController_(std::move(browserController)) {}

VZASlotStatistics* VZABrowserWebViewDelegate::slotStatistics() const {
  // Null when the browser is gone or has no slot, so callers test it before counting.
  auto browser = browserController();
  auto slot = browser ? browser->adController() : nullptr;
  return slot ? &slot->slotStatistics() : nullptr;
}

void VZABrowserWebViewDelegate::refreshToolbar() {
  if (auto browser = browserController()) browser->refreshToolbar();
}

bool VZABrowserWebViewDelegate::shouldStartLoadWithRequest(
    platform::ui::WebView& webView, const platform::ui::WebRequest& request,
    platform::ui::WebViewNavigationType navigationType) {
  if (navigationType == platform::ui::WebViewNavigationType::LinkClicked ||
      navigationType == platform::ui::WebViewNavigationType::FormSubmitted) {
    const auto url = platform::Url::parse(request.url);
    if (auto* statistics = slotStatistics(); url && statistics) {
      if (url->scheme() == "http") statistics->incrementPageNavigationCount();
      if (url->scheme() == "https") statistics->incrementSSLPageNavigationCount();
    }
  }
  return VZAWebViewDelegate::shouldStartLoadWithRequest(webView, request, navigationType);
}

void VZABrowserWebViewDelegate::webViewDidStartLoad(platform::ui::WebView& webView) {
  // An ended timing can still be found by name, so this test lets through the first start and no
  // later one.
  if (auto* statistics = slotStatistics(); statistics && !statistics->timingNamed("plpl")) {
    statistics->startTimingNamed("plpl", true);
  }
  VZAWebViewDelegate::webViewDidStartLoad(webView);
  refreshToolbar();
}

void VZABrowserWebViewDelegate::webViewDidFinishLoad(platform::ui::WebView& webView) {
  // The missing "plpd" marks the first finished load. A failed load does not end "plpl", which
  // then runs on until a page finishes.
  if (auto* statistics = slotStatistics(); statistics && !statistics->timingNamed("plpd")) {
    statistics->endTimingNamed("plpl");
    statistics->startTimingNamed("plpd", true);
  }
  VZAWebViewDelegate::webViewDidFinishLoad(webView);
  refreshToolbar();
}

void VZABrowserWebViewDelegate::didFailLoadWithError(platform::ui::WebView& webView,
                                                     const platform::ui::WebError& error) {
  VZAWebViewDelegate::didFailLoadWithError(webView, error);
  refreshToolbar();
}

}  // namespace tidora
