// The delegate of every web view of the ads library: it decides which navigations a page may
// make, turns the command URLs that pages navigate to ("vmsg://...", see VZANotification) into
// native actions, hands links meant for another app, mail or messages to its opener, and
// reports loads on the library's notification centre, where the core script's controller and
// the slots wait for them. The core script's hidden page uses this class as it is; the slot's,
// the browser's and the web app's delegates build on it.
//
// Main thread only. Every posting is synchronous except that of a command the table does not
// handle itself, which is posted on a later turn of the main run loop.
#pragma once

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/net/Url.h"
#include "platform/ui/WebView.h"

namespace tidora {

class VZANotification;

class VZAWebViewDelegate : public platform::ui::WebViewDelegate,
                           public std::enable_shared_from_this<VZAWebViewDelegate> {
 public:
  static std::shared_ptr<VZAWebViewDelegate> create();
  ~VZAWebViewDelegate() override;
  VZAWebViewDelegate(const VZAWebViewDelegate&) = delete;
  VZAWebViewDelegate& operator=(const VZAWebViewDelegate&) = delete;

  // ---- WebViewDelegate ----
  // Refuses every command URL, performing its command; other URLs as the scheme decides.
  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType navigationType) override;
  void webViewDidStartLoad(platform::ui::WebView& webView) override;
  // The first finished load sets hasLoadedAtLeastOnce and posts "webViewDidFinishLoad" with
  // the web view as object; later ones post nothing.
  void webViewDidFinishLoad(platform::ui::WebView& webView) override;
  // Posts "webViewDidFailLoad" with the web view as object, every time.
  void didFailLoadWithError(platform::ui::WebView& webView,
                            const platform::ui::WebError& error) override;

  // A load of the web view has finished; never goes back.
  bool hasLoadedAtLeastOnce() const { return hasLoadedAtLeastOnce_; }

 protected:
  VZAWebViewDelegate();

  // Performs the command `notification` that `webView`'s page sent by navigating to `url`.
  virtual void performCommand(const VZANotification& notification, const platform::Url& url,
                              platform::ui::WebView& webView);
  // Called once, after the first finished load; nothing here.
  virtual void loadedFirstPage(platform::ui::WebView& webView) {}

 private:
  bool hasLoadedAtLeastOnce_ = false;
};

}  // namespace tidora
