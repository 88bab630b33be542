#include "sdk/ads/VZAWebAppWebViewDelegate.h"

#include "sdk/ads/VZAWebAppViewControllerPrivate.h"

namespace tidora {

std::shared_ptr<VZAWebAppWebViewDelegate> VZAWebAppWebViewDelegate::createWithWebAppPrivate(
    const std::shared_ptr<VZAWebAppViewControllerPrivate>& webAppPrivate) {
  auto delegate = std::shared_ptr<VZAWebAppWebViewDelegate>(new VZAWebAppWebViewDelegate());
  delegate->webAppPrivate_ = webAppPrivate;
  return delegate;
}

void VZAWebAppWebViewDelegate::webViewDidStartLoad(platform::ui::WebView& webView) {
  VZAWebViewDelegate::webViewDidStartLoad(webView);
}

void VZAWebAppWebViewDelegate::webViewDidFinishLoad(platform::ui::WebView& webView) {
  VZAWebViewDelegate::webViewDidFinishLoad(webView);
  postOnShowEvent();
}

void VZAWebAppWebViewDelegate::setPendingOnShow(bool pending) { pendingOnShow_ = pending; }

void VZAWebAppWebViewDelegate::postOnShowEvent() {}

}  // namespace tidora
