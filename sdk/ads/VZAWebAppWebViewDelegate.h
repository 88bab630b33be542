// The delegate of a full-screen web app's web view (VZAWebAppViewController). On top of what
// every ad page may do, it times the landing page on the slot's statistics ("plpl" from the
// first load start to the first finished load, then "plpd" until the screen goes) and sends the
// page "onshow" once the page has loaded and the controller is on screen, whichever comes last,
// and never twice.
//
// Main thread only.
#pragma once

#include <memory>

#include "sdk/ads/VZAWebViewDelegate.h"

namespace tidora {

class VZASlotStatistics;
class VZAWebAppViewControllerPrivate;
class VZAWebView;

class VZAWebAppWebViewDelegate : public VZAWebViewDelegate {
 public:
  // A delegate for the web app whose companion is `webAppPrivate` (not retained).
  static std::shared_ptr<VZAWebAppWebViewDelegate> createWithWebAppPrivate(
      const std::shared_ptr<VZAWebAppViewControllerPrivate>& webAppPrivate);

  // Starts "plpl" on the slot's statistics when none exists, then the base.
  void webViewDidStartLoad(platform::ui::WebView& webView) override;
  // Ends "plpl" and starts "plpd" when there is no "plpd" yet, then the base, then
  // postOnShowEvent.
  void webViewDidFinishLoad(platform::ui::WebView& webView) override;

  bool pendingOnShow() const { return pendingOnShow_; }
  // Stores the flag; when the page has already loaded, "onshow" may go at once.
  void setPendingOnShow(bool pending);
  // Sends "onshow" when it is pending and was never sent, and remembers that it was.
  void postOnShowEvent();

 private:
  VZAWebAppWebViewDelegate() = default;

  // The web app's web view and its slot's statistics; null once the web app is gone.
  std::shared_ptr<VZAWebView> webView() const;
  std::shared_ptr<VZASlotStatistics> slotStatistics() const;

  std::weak_ptr<VZAWebAppViewControllerPrivate> webAppPrivate_;
  bool pendingOnShow_ = false;
  bool calledOnShow_ = false;
};

}  // namespace tidora
