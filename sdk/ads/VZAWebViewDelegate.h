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
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/Url.h"
#include "platform/ui/WebView.h"

namespace platform::ui {
class ViewController;
}

namespace tidora {

class VZANotification;
class VZAOpener;

class VZAWebViewDelegate : public platform::ui::WebViewDelegate,
                           public std::enable_shared_from_this<VZAWebViewDelegate> {
 public:
  static std::shared_ptr<VZAWebViewDelegate> create();
  // Leaves the opener without a controller, a web view or a slot, since they may outlive it.
  ~VZAWebViewDelegate() override;
  VZAWebViewDelegate(const VZAWebViewDelegate&) = delete;
  VZAWebViewDelegate& operator=(const VZAWebViewDelegate&) = delete;

  // ---- WebViewDelegate ----
  // The navigation's verdict. The request's "User-Agent" becomes the library's user agent, and
  // the opener learns the delegate's controller and (for a VZAWebView) the web view. Then:
  // - a clicked link to the page's own address with a fragment: refused, nothing posted;
  // - a clicked http(s) link of a rich-media slot: the opener's in-app browser, refused;
  // - a command URL: refused; when it parses, "didReceiveWebAction" is posted (user info "u" the
  //   URL, "a" the command's name) and the command performed (performCommand);
  // - any other URL posts "didReceiveWebAction" (user info "u"), except a navigation of type
  //   other to a path shorter than two characters, and then by scheme: "mailto" and "sms" to
  //   the opener's composers and refused, "file" as allowFileAccess says, "about" allowed,
  //   "http" and "https" allowed (a VZAWebView registers the address as its page's first),
  //   any other scheme to the opener's openApp and refused.
  // A request without a URL that parses is refused.
  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType navigationType) override;
  void webViewDidStartLoad(platform::ui::WebView& webView) override;
  // A VZAWebView hears the status bar's orientation and notes that its page has loaded. The
  // first finished load sets hasLoadedAtLeastOnce and posts "webViewDidFinishLoad" with the web
  // view as object; later ones post nothing.
  void webViewDidFinishLoad(platform::ui::WebView& webView) override;
  // Posts "webViewDidFailLoad" with the web view as object, every time.
  void didFailLoadWithError(platform::ui::WebView& webView,
                            const platform::ui::WebError& error) override;

  // ---- The commands' helpers ----
  // The touch a page reports ("tx", "ty", "td", each -1 when missing) goes to the request
  // signals' touch record, which keeps only a complete one.
  void processTouchSignals(const platform::Value::Dictionary& parameters);
  // Answers the page "openableURLs" with, for each URL text, whether an app can open it.
  void processCanOpenURLs(const std::vector<std::string>& urls, platform::ui::WebView& webView);
  // An "appEvent" command; nothing here (a slot's delegate tells the publisher).
  virtual void processAppEvent(const platform::Value::Dictionary& parameters);
  // The integer of `key`'s value, read as the phone read numbers (leading digits of a text,
  // "12abc" is 12, a text without digits 0); -1 when the key is missing.
  static int intForKey(std::string_view key, const platform::Value::Dictionary& dictionary);

  // A load of the web view has finished; never goes back.
  bool hasLoadedAtLeastOnce() const { return hasLoadedAtLeastOnce_; }
  // The controller full-screen actions are presented from and "close" commands go to; not
  // retained, set by the owner.
  std::shared_ptr<platform::ui::ViewController> viewController() const {
    return viewController_.lock();
  }
  void setViewController(std::weak_ptr<platform::ui::ViewController> controller) {
    viewController_ = std::move(controller);
  }
  // Made with the delegate; carries out everything the page asks to open.
  const std::shared_ptr<VZAOpener>& opener() const { return opener_; }
  void setOpener(std::shared_ptr<VZAOpener> opener);
  // Whether "file" URLs may load; off by default.
  bool allowFileAccess() const { return allowFileAccess_; }
  void setAllowFileAccess(bool allow) { allowFileAccess_ = allow; }

 protected:
  VZAWebViewDelegate();

  // Performs the command `notification` that `webView`'s page sent by navigating to `url`:
  // "click", "close", "httpTrack", "log", "open", "touch", "vibrate", "canOpenURLs", "appEvent"
  // and "customClose" here; any other name is posted on the library's centre under its name,
  // the web view as object, on a later turn.
  virtual void performCommand(const VZANotification& notification, const platform::Url& url,
                              platform::ui::WebView& webView);
  // Called once, after the first finished load; nothing here.
  virtual void loadedFirstPage(platform::ui::WebView& webView) {}

 private:
  bool decideByScheme(platform::ui::WebView& webView, const platform::Url& url,
                      const std::string& scheme);
  void click(const platform::Value::Dictionary& parameters);

  bool hasLoadedAtLeastOnce_ = false;
  std::weak_ptr<platform::ui::ViewController> viewController_;
  std::shared_ptr<VZAOpener> opener_;
  bool allowFileAccess_ = false;
};

}  // namespace tidora
