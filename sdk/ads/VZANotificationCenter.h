// The ads library's own notification centre: commands from ad pages, and the web views' load
// reports, are posted here by name, so that the pieces of the library that wait for them (the
// core script's controller, the interstitial) meet their senders without touching the app's
// default centre, which carries only the application's own notifications. It also carries
// messages the other way, from native code into a page, through the page's "ZOZA_DeliverEvent".
//
// Main thread only: delayed postings run on the main run loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/net/Url.h"

namespace platform::ui {
class WebView;
}

namespace tidora {

class VZANotificationCenter : public platform::NotificationCenter {
 public:
  // The library's one centre; it lives until exit.
  static VZANotificationCenter& defaultCenter();

  VZANotificationCenter() = default;
  // Delayed postings not yet run are dropped.
  ~VZANotificationCenter();

  // When `url` carries a command (VZANotification), posts a notification named after it, with
  // `object` (the web view that sent it) and the command's parameters as user info (null for a
  // command without parameters). A URL that carries no command posts nothing.
  void postNotificationFromURL(const platform::Url& url, const void* object);

  // The same, `delaySeconds` later on the main run loop; a delay of 0 or less posts on a later
  // turn, never inside this call. The URL is read when the posting runs. `object`, when set, is
  // kept alive until then and posted as the object.
  void postNotificationFromURL(const platform::Url& url, std::shared_ptr<const void> object,
                               double delaySeconds);

  // Evaluates "ZOZA_DeliverEvent('<name>', <userInfo as JSON>);" in `webView`'s page, or
  // "ZOZA_DeliverEvent('<name>');" without user info, and ignores the result. The name goes in
  // as it is: every name the library sends is a plain word.
  static void postJSNotification(const std::string& name,
                                 const std::optional<platform::Value::Dictionary>& userInfo,
                                 platform::ui::WebView& webView);

  // Hears every script postJSNotification is about to evaluate, with its web view; empty: no
  // one. Answers the observer it replaces. Main thread; meant for the command line and tests.
  using JSNotificationObserver =
      std::function<void(const std::string& script, platform::ui::WebView& webView)>;
  static JSNotificationObserver setJSNotificationObserver(JSNotificationObserver observer);

 private:
  struct DelayedPosting {
    platform::Url url;
    std::shared_ptr<const void> object;
  };
  void delayedPosting(const DelayedPosting& posting);
};

}  // namespace tidora
