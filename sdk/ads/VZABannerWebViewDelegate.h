// The delegate of a slot's ad web view. On top of what every ad page may do, it moves the slot
// from "ad loading" to "ad shown" when the page has loaded (pinging the ad's impression URLs
// once and telling the publisher), fails the load with code 2 when the page fails before it
// showed, hands the page's app events to the publisher, and turns a person's click on the shown
// ad into the opener's in-app browser: a clicked ad never navigates inside the banner.
//
// A click is a navigation of the shown ad (state 6) at least kClickDelaySeconds after it was
// shown, neither back/forward nor a reload, after a real touch of the web view: a page that
// navigates on its own while it settles is not clicked.
//
// Main thread only.
#pragma once

#include <memory>

#include "sdk/ads/VZAWebViewDelegate.h"

namespace tidora {

class VZAObjectPrivate;
class VZAWebView;

class VZABannerWebViewDelegate : public VZAWebViewDelegate {
 public:
  // How long the ad must have been shown before a navigation can be a click, in seconds of
  // VZATiming's counter.
  static constexpr double kClickDelaySeconds = 0.15;

  // A delegate for `slot` (not retained): it becomes the delegate of the slot's web view, and
  // its opener acts for the slot.
  static std::shared_ptr<VZABannerWebViewDelegate> createWithObjectPrivate(
      const std::shared_ptr<VZAObjectPrivate>& slot);
  // Leaves the slot's web view without a delegate, when it is still this one.
  ~VZABannerWebViewDelegate() override;

  std::shared_ptr<VZAObjectPrivate> objectPrivate() const { return objectPrivate_.lock(); }

  // For a banner slot the slot's root view controller becomes the controller to present from
  // (the opener's too). A click (isClick) that the base decision allows goes, counted by the
  // slot's statistics, to the opener's in-app browser when it is an http(s) link, the page's
  // address as referring URL; it is refused either way. Anything else: the base decision.
  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType navigationType) override;
  // The base, then, only in state 5 (so once per ad): state 6, the web view shown and its
  // scroll-to-top off, a banner's impression URLs pinged, the publisher told, the slot timing
  // "prl" ended and "ppcl" started.
  void webViewDidFinishLoad(platform::ui::WebView& webView) override;
  // The base, then, unless the ad already shows (or the slot is cancelled for good): state 7 and
  // code 2 for the slot's request to the publisher.
  void didFailLoadWithError(platform::ui::WebView& webView,
                            const platform::ui::WebError& error) override;
  // An app event with a "name" goes with its "info" to the publisher's app-event delegate, for
  // the slot's interstitial or banner.
  void processAppEvent(const platform::Value::Dictionary& parameters) override;

  // Whether a navigation of `navigationType` is a person's click on the shown ad.
  bool isClick(platform::ui::WebViewNavigationType navigationType) const;

 private:
  VZABannerWebViewDelegate() = default;

  std::weak_ptr<VZAObjectPrivate> objectPrivate_;
  std::weak_ptr<VZAWebView> webView_;  // the slot's, to let go of it even after the slot went
};

}  // namespace tidora
