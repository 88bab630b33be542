// The delegate of the in-app browser's page (VZABrowserController): the library's web-view
// delegate, which also counts the pages the user goes to (http and https apart) in the slot's
// statistics, times the first page's load ("plpl" until it has loaded, then "plpd" while it is
// shown) and keeps the browser's toolbar in step with every load.
//
// Main thread only.
#pragma once

#include <memory>

#include "sdk/ads/VZAWebViewDelegate.h"

namespace tidora {

class VZABrowserController;
class VZASlotStatistics;

class VZABrowserWebViewDelegate : public VZAWebViewDelegate {
 public:
  // The browser is not retained.
  static std::shared_ptr<VZABrowserWebViewDelegate> create(
      std::weak_ptr<VZABrowserController> browserController);

  std::shared_ptr<VZABrowserController> browserController() const {
    return browserController_.lock();
  }

  // ---- WebViewDelegate ----
  // A clicked link or a form counts a page navigation ("http" and "https" apart), then the
  // library's decision.
  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType navigationType) override;
  // Starts "plpl" the first time; refreshes the toolbar.
  void webViewDidStartLoad(platform::ui::WebView& webView) override;
  // Ends "plpl" and starts "plpd" the first time; refreshes the toolbar.
  void webViewDidFinishLoad(platform::ui::WebView& webView) override;
  void didFailLoadWithError(platform::ui::WebView& webView,
                            const platform::ui::WebError& error) override;

 private:
  explicit VZABrowserWebViewDelegate(std::weak_ptr<VZABrowserController> browserController);

  void refreshToolbar();
  // The slot statistics of the browser's slot; null without one.
  VZASlotStatistics* slotStatistics() const;

  std::weak_ptr<VZABrowserController> browserController_;
};

}  // namespace tidora
