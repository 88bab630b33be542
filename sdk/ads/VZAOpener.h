// Everything an ad asks to open goes through its web view's opener: another app, the mail and
// message composers, the in-app browser and the ad's "open" commands. Each web-view delegate
// owns one and keeps it told of the controller to present from, the ad's web view and the slot.
//
// The opener does not open anything yet: each entry point reports what it was asked to the
// process's observer, if one is set, and does nothing more. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/Url.h"
#include "sdk/ads/VZAClickTrackerCollection.h"

namespace platform::ui {
class ViewController;
}

namespace tidora {

class VZADelegateManager;
class VZANotification;
class VZARequest;
class VZASlotStatistics;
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
  // The entry point asked: "openNotification", "openBrowserToURL", "openApp",
  // "openEmailComposer" or "openSmsComposer".
  std::string entry;
  // The URL to open; for "openNotification" the command's "u", empty without one.
  std::string url;
  // "openNotification": the command's parameters; nullopt for the other entries.
  std::optional<platform::Value::Dictionary> parameters;
  // "openBrowserToURL": the orientations the browser supports (1 any, 2 portrait, 3
  // landscape); 0 for the other entries.
  int supportedOrientations = 0;
};

class VZAOpener {
 public:
  using Observer = std::function<void(const VZAOpenerRequest&)>;

  static std::shared_ptr<VZAOpener> create();
  VZAOpener(const VZAOpener&) = delete;
  VZAOpener& operator=(const VZAOpener&) = delete;

  // Every opener of the process reports each request to `observer` (empty: to nobody) and
  // answers the observer it replaces. Main thread; meant for the command line and tests.
  static Observer setObserver(Observer observer);

  // Carries out a page's "open" command (its parameters say what to open and how).
  void openNotification(const VZANotification& notification);
  // Opens `url` in the in-app browser, turning to `supportedOrientations` only.
  void openBrowserToURL(const platform::Url& url, int supportedOrientations);
  // Leaves the app for `url`, which another app opens.
  void openApp(const platform::Url& url);
  // The mail composer, filled from a "mailto" URL.
  void openEmailComposer(const platform::Url& url);
  // The message composer, filled from an "sms" URL.
  void openSmsComposer(const platform::Url& url);

  // The controller to present from, not retained; nothing opens without it.
  std::shared_ptr<platform::ui::ViewController> viewController() const {
    return viewController_.lock();
  }
  void setViewController(std::weak_ptr<platform::ui::ViewController> controller) {
    viewController_ = std::move(controller);
  }
  // Hears willLeaveApplication and is handed to the full-screen controllers; retained.
  const std::shared_ptr<VZADelegateManager>& delegateManager() const { return delegateManager_; }
  void setDelegateManager(std::shared_ptr<VZADelegateManager> manager) {
    delegateManager_ = std::move(manager);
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

 private:
  VZAOpener() = default;

  static void report(VZAOpenerRequest request);

  std::shared_ptr<VZADelegateManager> delegateManager_;
  std::weak_ptr<platform::ui::ViewController> viewController_;
  std::optional<platform::Url> referringURL_;
  std::weak_ptr<VZAWebView> webView_;
  std::weak_ptr<VZAAdController> adController_;
};

}  // namespace tidora
