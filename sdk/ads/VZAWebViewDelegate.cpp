#include "sdk/ads/VZAWebViewDelegate.h"

#include "sdk/ads/VZANotification.h"
#include "sdk/ads/VZANotificationCenter.h"

namespace tidora {

std::shared_ptr<VZAWebViewDelegate> VZAWebViewDelegate::create() {
  return std::shared_ptr<VZAWebViewDelegate>(new VZAWebViewDelegate());
}

VZAWebViewDelegate::VZAWebViewDelegate() = default;
VZAWebViewDelegate::~VZAWebViewDelegate() = default;

bool VZAWebViewDelegate::shouldStartLoadWithRequest(
    platform::ui::WebView& webView, const platform::ui::WebRequest& request,
    platform::ui::WebViewNavigationType /*navigationType*/) {
  auto url = platform::Url::parse(request.url);
  if (!url) return false;
  if (VZANotification::isNotificationURL(*url)) {
    auto notification = VZANotification::notificationFromURL(*url);
    if (notification) performCommand(*notification, *url, webView);
    return false;
  }
  return true;
}

void VZAWebViewDelegate::webViewDidStartLoad(platform::ui::WebView& /*webView*/) {}

void VZAWebViewDelegate::webViewDidFinishLoad(platform::ui::WebView& webView) {
  if (hasLoadedAtLeastOnce_) return;
  hasLoadedAtLeastOnce_ = true;
  VZANotificationCenter::defaultCenter().post("webViewDidFinishLoad", &webView);
  loadedFirstPage(webView);
}

void VZAWebViewDelegate::didFailLoadWithError(platform::ui::WebView& webView,
                                              const platform::ui::WebError& /*error*/) {
  VZANotificationCenter::defaultCenter().post("webViewDidFailLoad", &webView);
}

void VZAWebViewDelegate::performCommand(const VZANotification& /*notification*/,
                                        const platform::Url& url, platform::ui::WebView& webView) {
  // A command nobody here handles goes to whoever observes its name, on a later turn, so that
  // the page's navigation is refused before any observer acts on it.
  VZANotificationCenter::defaultCenter().postNotificationFromURL(url, webView.shared_from_this(),
                                                                 0);
}

}  // namespace tidora
