// Everything an ad asks to open goes through its web view's opener: the store sheet, the in-app
// browser, a full-screen web app from a URL or from HTML, the expansion of the ad's own web view,
// another app (any URL the platform opens), and the mail and message composers. Each web-view
// delegate owns one and keeps it told of the controller to present from, the ad's web view and
// the slot. Every open pings the slot's pending click URLs and is told to the opener's delegate;
// leaving the app is also told to the slot's delegate manager.
//
// Each entry point called from outside also reports what it was asked to the process's observer,
// if one is set, before it acts (the command line and tests read the requests there); what an
// entry point calls in turn, and its own retries, are not reported again.
//
// Main thread only. Made by create() (held by std::shared_ptr).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/Url.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/MessageComposeViewController.h"
#include "platform/ui/StoreProductViewController.h"
#include "sdk/ads/VZAClickTrackerCollection.h"

namespace platform::ui {
class ViewController;
}

namespace tidora {

class VZADelegateManager;
class VZANotification;
class VZAOpenerDelegate;
class VZARequest;
class VZASlotStatistics;
class VZAWebAppViewController;
class VZAWebView;

// The slot an opener acts for, as the slot controller offers it: its statistics (which count
// clicks and answer the URL to ping for one), its state, whether it shows a rich-media ad, its
// request and the click URLs to ping when the ad opens something.
class VZAAdController {
 public:
  virtual ~VZAAdController() = default;

  virtual VZASlotStatistics& slotStatistics() = 0;
  // The slot's state, 0 to 7 (5 the ad loading, 6 the ad shown, 7 failed).
  virtual int state() const = 0;
  // Whether the ad shown is a rich-media one.
  virtual bool isMRAID() const = 0;
  // The request the slot made; null before it made one.
  virtual std::shared_ptr<VZARequest> request() const = 0;
  // The URLs the ad's response asked to ping when the ad opens something.
  virtual std::vector<VZATrackedURL> pendingClickURLs() const = 0;
};

// One thing an opener was asked to do, as its observer hears it.
struct VZAOpenerRequest {
  // The entry point asked: "openNotification", "openInAppStore", "openBrowserToURL",
  // "openWebApp", "openWebAppWithHTML", "expandToWebApp", "openApp", "openEmailComposer" or
  // "openSmsComposer".
  std::string entry;
  // The URL to open; for "openNotification" the command's "u", for "openInAppStore" the
  // fallback URL; empty without one.
  std::string url;
  // "openNotification": the command's parameters; nullopt for the other entries.
  std::optional<platform::Value::Dictionary> parameters;
  // The browser's and the web apps' orientations (1 any, 2 portrait, 3 landscape); 0 for the
  // other entries.
  int supportedOrientations = 0;
  // "openWebApp", "openWebAppWithHTML", "expandToWebApp": the page draws its own close control.
  bool customClose = false;
  // "openWebAppWithHTML": the HTML.
  std::string html;
  // "openInAppStore": the item's identifier as given.
  std::string productId;
};

class VZAOpener : public platform::ui::MailComposeViewControllerDelegate,
                  public platform::ui::MessageComposeViewControllerDelegate,
                  public platform::ui::StoreProductViewControllerDelegate,
                  public std::enable_shared_from_this<VZAOpener> {
 public:
  using Observer = std::function<void(const VZAOpenerRequest&)>;

  // How long openApp waits for running click pings, and how many times at most.
  static constexpr double kLeaveDeferralSeconds = 0.3;
  static constexpr int kMaxLeaveDeferrals = 3;
  // How long presentComposerController waits for a full-screen ad's view to finish appearing.
  static constexpr double kComposerRetrySeconds = 0.25;

  static std::shared_ptr<VZAOpener> create();
  ~VZAOpener() override;
  VZAOpener(const VZAOpener&) = delete;
  VZAOpener& operator=(const VZAOpener&) = delete;

  // Every opener of the process reports each request to `observer` (empty: to nobody) and
  // answers the observer it replaces. Main thread; meant for the command line and tests.
  static Observer setObserver(Observer observer);

  // Carries out a page's "open" command: "a" the action ("in_app_store", "browser", "webapp",
  // "expand", "video"; any other leaves the app for "u"), "u" the URL (a text that makes no URL
  // counts as none), "html" a web app's HTML when it has no URL, "product_id" the store item,
  // "o" the orientations ("p" portrait, "l" landscape, else any), "custom_close" "1" when the
  // page draws its own close control.
  void openNotification(const VZANotification& notification);
  // The store sheet of the item `productId` (read as an integer); without the sheet, or when the
  // item does not load, the app is left for `fallbackURL` (nothing without one).
  void openInAppStore(const std::string& productId, const std::optional<platform::Url>& fallbackURL);
  // Opens `url` in the in-app browser, turning to `supportedOrientations` only.
  void openBrowserToURL(const platform::Url& url, int supportedOrientations);
  // A full-screen web app with its own web view, loading `url` or `html` (no base URL).
  void openWebApp(const platform::Url& url, int supportedOrientations, bool customClose);
  void openWebAppWithHTML(const std::optional<std::string>& html, int supportedOrientations,
                          bool customClose);
  // The ad's own web view moves into a full-screen web app; nothing when the controller to
  // present from is itself a full-screen ad.
  void expandToWebAppWithSupportedOrientations(int supportedOrientations, bool customClose);
  // A web app controller with the orientations, the delegate manager, the slot and the custom
  // close flag: it expands `webView`, or makes its own web view for null.
  std::shared_ptr<VZAWebAppViewController> overlayWithWebView(
      const std::shared_ptr<VZAWebView>& webView, int supportedOrientations, bool customClose);
  // Leaves the app for `url`, which another app opens. While click pings still run, the leave
  // waits kLeaveDeferralSeconds, at most kMaxLeaveDeferrals times counted over the whole process;
  // then the delegate manager hears willLeaveApplication, didOpenAnotherApplication is set, the
  // slot's statistics mark the click, and the platform opens the URL on the next turn.
  void openApp(const platform::Url& url);
  // The mail composer, filled from a "mailto" URL (recipients as written, query keys in any
  // case, "cc" and "bcc" split at ",").
  void openEmailComposer(const platform::Url& url);
  // The message composer, filled from an "sms" URL; only on a device that can send text.
  void openSmsComposer(const platform::Url& url);
  // Presents `composer` from the view controller, once a full-screen ad under it has appeared;
  // a status bar hidden before stays hidden.
  void presentComposerController(const std::shared_ptr<platform::ui::ViewController>& composer);

  // Whether the platform offers the store sheet.
  static bool isInAppStoreSupported();
  // The reports: didOpen pings a copy of the slot's pending click URLs; didOpenInApp and
  // didOpenExternalApp do that and tell the delegate.
  void didOpen();
  void didOpenInApp();
  void didOpenExternalApp();

  // ---- Composer and store sheet call-backs: the finished one is dismissed ----
  void mailComposeController(platform::ui::MailComposeViewController& controller,
                             platform::ui::MailComposeResult result) override;
  void messageComposeViewController(platform::ui::MessageComposeViewController& controller,
                                    platform::ui::MessageComposeResult result) override;
  void productViewControllerDidFinish(platform::ui::StoreProductViewController& controller) override;

  // ---- Fields ----
  // Hears willLeaveApplication and goes to the full-screen controllers; retained.
  const std::shared_ptr<VZADelegateManager>& delegateManager() const { return delegateManager_; }
  void setDelegateManager(std::shared_ptr<VZADelegateManager> manager) {
    delegateManager_ = std::move(manager);
  }
  // The controller to present from, not retained; nothing opens without it.
  std::shared_ptr<platform::ui::ViewController> viewController() const {
    return viewController_.lock();
  }
  void setViewController(std::weak_ptr<platform::ui::ViewController> controller) {
    viewController_ = std::move(controller);
  }
  // The ad page a click came from.
  const std::optional<platform::Url>& referringURL() const { return referringURL_; }
  void setReferringURL(std::optional<platform::Url> url) { referringURL_ = std::move(url); }
  // The ad's own web view, not retained.
  std::shared_ptr<VZAWebView> webView() const { return webView_.lock(); }
  void setWebView(std::weak_ptr<VZAWebView> webView) { webView_ = std::move(webView); }
  // The slot, not retained.
  std::shared_ptr<VZAAdController> adController() const { return adController_.lock(); }
  void setAdController(std::weak_ptr<VZAAdController> controller) {
    adController_ = std::move(controller);
  }
  // Set when the opener sent the user to another app; the web app reads and clears it when the
  // user comes back.
  bool didOpenAnotherApplication() const { return didOpenAnotherApplication_; }
  void setDidOpenAnotherApplication(bool opened) { didOpenAnotherApplication_ = opened; }
  // Told of each open; not retained.
  std::shared_ptr<VZAOpenerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<VZAOpenerDelegate> delegate) { delegate_ = std::move(delegate); }

  // The deferrals of leaving the app counted so far, over the whole process; 0 whenever the app
  // has really been left.
  static int leaveDeferrals();

 private:
  VZAOpener() = default;

  // One run of an entry point: the outermost one of the process reports its request.
  class Entry;

  void leaveApp(const platform::Url& url, bool firstPass);
  void presentStoreSheet(const std::shared_ptr<platform::ui::StoreProductViewController>& sheet);
  void presentWebApp(const std::shared_ptr<VZAWebAppViewController>& controller);
  static void dismissFinished(platform::ui::ViewController& controller);

  std::shared_ptr<VZADelegateManager> delegateManager_;
  std::weak_ptr<platform::ui::ViewController> viewController_;
  std::optional<platform::Url> referringURL_;
  std::weak_ptr<VZAWebView> webView_;
  std::weak_ptr<VZAAdController> adController_;
  bool didOpenAnotherApplication_ = false;
  std::weak_ptr<VZAOpenerDelegate> delegate_;
};

}  // namespace tidora
