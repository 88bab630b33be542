// The controller behind one ad slot: every banner view (plain, ZOD, swipeable, search) and every
// interstitial owns exactly one. It keeps its own copy of the ad request and runs one load at a
// time: the core script's controller builds the ad URL from the slot's parameters, the slot's
// fetcher fetches the ad, and the HTML goes into the slot's own web view (or a mediation
// configuration to the mediation glue). Every outcome reaches the publisher through the slot's
// delegate manager, and a banner reloads on a timer the ad server sets.
//
// States: 0 idle, 1 failed before the fetch, 2 requesting (waiting for the script), 3 ad URL
// received, 4 fetching, 5 ad loading in the web view, 6 ad shown, 7 failed, 8 cancelled for
// good. A load is accepted in 0, 1, 6 and 7 only.
//
// The core script gets kScriptTimeLimitSeconds to answer: a slot still waiting then fails with
// code 5 (timeout), leaves the script controller's lists (a late answer is dropped) and arms its
// reload timer as after a failed fetch. A slot cancelled for good leaves those lists as well and
// ignores whatever answer still comes, so it never fetches or pings for an ad nobody sees.
//
// Main thread only, except the rich-media flag, which the web views' hook thread sets through
// the script chooser the slot gives its web view. Made by the create functions (held by
// std::shared_ptr); the slot holds its ad view weakly.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/net/Url.h"
#include "platform/ui/Geometry.h"
#include "sdk/ads/VZAAdFetcher.h"
#include "sdk/ads/VZAAdType.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZAJavaScriptControllerDelegate.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZARequestError.h"
#include "sdk/ads/VZASlotStatistics.h"

namespace platform {
class Timer;
}
namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

namespace tidora {

class VZAActivationView;
class VZAActivationViewDelegate;
class VZAAdSizeDelegate;
class VZABannerView;
class VZABannerWebViewDelegate;
class VZADelegateManager;
class VZAInterstitial;
class VZAJavaScriptController;
class VZAMToVZAGlue;
class VZAWebView;

class VZAObjectPrivate : public VZAAdController,
                         public VZAJavaScriptControllerDelegate,
                         public VZAAdFetcherDelegate,
                         public std::enable_shared_from_this<VZAObjectPrivate> {
 public:
  // The states (see the top of this file).
  enum State : int {
    kStateIdle = 0,
    kStateFailedBeforeFetch = 1,
    kStateRequesting = 2,
    kStateAdURLReceived = 3,
    kStateFetching = 4,
    kStateAdLoading = 5,
    kStateAdShown = 6,
    kStateFailed = 7,
    kStateCancelled = 8,
  };

  // The core script's address on the ad media host.
  static constexpr const char* kScriptPath = "/vz-base-v17.js";
  // How long a slot waits for the core script's answer before it fails with code 5.
  static constexpr double kScriptTimeLimitSeconds = 20;
  // Posted by the full-screen controllers and the mediation glue around a full-screen ad: the
  // reload timer stops while it shows and starts again when it goes.
  static constexpr const char* kWillPresentFullScreenNotification =
      "kAdModalViewControllerWillPresentFullScreen";
  static constexpr const char* kDidDismissFullScreenNotification =
      "kAdModalViewControllerDidDismissFullScreen";
  // The message of the error a swipeable banner's load ends with when the script named no
  // activation overlay.
  static constexpr const char* kNoActivationOverlayMessage = "No Activation Overlay URL";

  // An interstitial's slot, its web view of `frame` (the main screen's bounds), hidden.
  static std::shared_ptr<VZAObjectPrivate> createWithFrame(const platform::ui::Rect& frame);
  // A banner's slot: as createWithFrame with the view's bounds; the view's background is
  // cleared, it clips to its bounds and holds the web view. The view is not retained.
  static std::shared_ptr<VZAObjectPrivate> createWithView(
      const std::shared_ptr<VZABannerView>& view);
  // A swipeable ZOD banner's slot: as createWithView, with an activation view of the view's
  // bounds over the ad (its delegate acting for this slot), which also becomes the delegate of
  // the web-view delegate's opener.
  static std::shared_ptr<VZAObjectPrivate> createSwipeableWithView(
      const std::shared_ptr<VZABannerView>& view);

  // Detaches everything that points back here, leaves the script controller's lists and stops
  // observing.
  ~VZAObjectPrivate() override;
  VZAObjectPrivate(const VZAObjectPrivate&) = delete;
  VZAObjectPrivate& operator=(const VZAObjectPrivate&) = delete;

  // Whether the application has finished launching, as the first launch notification the slots
  // heard says: a slot counts the application in the background as inactive only after it.
  static bool applicationDidFinishLaunching();
  // Sets that flag; for tests, which play launches without a system.
  static void setApplicationDidFinishLaunching(bool finished);

  // ---- Calls from the public classes ----
  // Loads `request`: the held copy of a VZARequestPrivate (a new default request for null).
  // Refused silently in states 2 to 5 and 8, without a web view (an interstitial's went to its
  // full-screen controller) and while the application is in the background after launch; on a
  // system below 4.3 the slot fails with code 4.
  void loadRequest(const std::shared_ptr<VZARequest>& request);
  // The same for an object of another kind: counts as no request (a held request is replaced
  // by a default one; with none held the load runs without request).
  void loadRequestOfOtherKind();
  const std::string& adUnitID() const { return adUnitID_; }
  // Copies the id, which also names the slot's statistics.
  void setAdUnitID(const std::string& adUnitID);
  const VZAAdType& adType() const { return adType_; }
  // setAdType(type, true).
  void setAdType(const VZAAdType& type);
  // Keeps `type`; a change with `reload` cancels a running load and reloads the held request.
  void setAdType(const VZAAdType& type, bool reload);
  std::shared_ptr<platform::ui::ViewController> rootViewController() const {
    return rootViewController_.lock();
  }
  void setRootViewController(std::weak_ptr<platform::ui::ViewController> controller) {
    rootViewController_ = std::move(controller);
  }
  std::shared_ptr<VZAInterstitial> interstitial() const { return interstitial_.lock(); }
  void setInterstitial(std::weak_ptr<VZAInterstitial> interstitial) {
    interstitial_ = std::move(interstitial);
  }
  std::shared_ptr<VZAAdSizeDelegate> adSizeDelegate() const { return adSizeDelegate_.lock(); }
  void setAdSizeDelegate(std::weak_ptr<VZAAdSizeDelegate> delegate) {
    adSizeDelegate_ = std::move(delegate);
  }
  bool manualImpressionsEnabled() const { return manualImpressionsEnabled_; }
  void setManualImpressionsEnabled(bool enabled) { manualImpressionsEnabled_ = enabled; }
  bool calledLoadAndDisplayRequest() const { return calledLoadAndDisplayRequest_; }
  void setCalledLoadAndDisplayRequest(bool called) { calledLoadAndDisplayRequest_ = called; }
  // Drops the delayed calls addressed to the slot, the reload timer, the fetch under way and the
  // mediated ad: state 0.
  void cancelPendingActions();
  // cancelPendingActions, then forgets the ad view and leaves the script controller: state 8,
  // for good. The banner view and the interstitial call it when they go.
  void cancelPendingAndFutureActions();
  // The last load came from the reload timer.
  bool hasAutoRefreshed() const { return hasAutoRefreshed_; }
  // While mediating: the mediated ad's view (the ad view's last subview); otherwise null.
  std::shared_ptr<platform::ui::View> mediatedAdView() const;
  // While mediating an interstitial: the glue shows it from `controller`.
  void presentMediatedInterstitialFromRootViewController(
      const std::shared_ptr<platform::ui::ViewController>& controller);
  // The glue's mediated interstitial; null without one.
  std::shared_ptr<void> mediatedInterstitial() const;

  // ---- VZAJavaScriptControllerDelegate ----
  // The core script's address: kScriptPath on the "adsmedia" host.
  std::string jsBuildAdURL() override;
  // The held request's parameters with the slot's own keys.
  std::optional<platform::Value::Dictionary> requestParameters() override;
  void setRequestId(const std::string& requestId) override { requestId_ = requestId; }
  void fetchAdLink(const platform::Notification& notification) override;
  void invalidJavaScriptRequest() override;
  void failedJavaScriptFile() override;

  // ---- VZAAdFetcherDelegate ----
  void addTrackingURLs(const std::vector<platform::Url>& urls) override;
  void addManualTrackingURLs(const std::vector<platform::Url>& urls) override;
  void addClickTrackingURLs(const std::vector<platform::Url>& urls) override;
  // Only a non-zero orientation is taken.
  void setRequestedOrientation(int orientation) override;
  // Stores the length of the next reload; the timer is left as it is.
  void setRefreshRate(double seconds) override { reloadSeconds_ = seconds; }
  void setIsMediating(bool mediating) override { isMediating_ = mediating; }
  bool isMediating() const override { return isMediating_; }
  void setAdDebugDialog(const std::optional<std::string>& note) override { adDebugDialog_ = note; }
  // An interstitial keeps a zero size.
  void setNewAdSize(platform::ui::Size size) override;
  void handleAdResponse(const std::string& body, const platform::Url& baseURL) override;
  // The activation view loads the overlay page against `baseURL`; nothing for a slot
  // cancelled for good or without an activation view.
  void handleActivationOverlayResponse(const std::string& html,
                                       const platform::Url& baseURL) override;
  // Fails the load with the fetcher's error and arms the reload timer.
  void didFailToReceiveAdWithError(const VZARequestError& error) override;
  // The web view scrolls exactly when not `disabled`. `disabled` takes the activation view out
  // of the banner (kept for a later ad) and stops laying it over ads; otherwise it is laid
  // over the next ad placed.
  void didDisableScrollingAndActivationOverlay(bool disabled) override;

  // ---- VZAAdController (the opener's slot) and the web-view delegate's reads ----
  VZASlotStatistics& slotStatistics() override { return *slotStats_; }
  const std::shared_ptr<VZASlotStatistics>& slotStats() const { return slotStats_; }
  int state() const override { return currentState_; }
  bool isMRAID() const override { return isMRAID_->load(); }
  void setIsMRAID(bool isMRAID) { isMRAID_->store(isMRAID); }
  // The held request (null before the first load).
  std::shared_ptr<VZARequest> request() const override { return privateRequest_; }
  const std::shared_ptr<VZARequestPrivate>& privateRequest() const { return privateRequest_; }
  std::vector<VZATrackedURL> pendingClickURLs() const override;
  std::vector<platform::Url> pendingTrackingURLs() const { return pendingTrackingURLs_; }
  std::vector<platform::Url> pendingManualTrackingURLs() const {
    return pendingManualTrackingURLs_;
  }

  // Moves to `state`; nothing when already there. Entering 6 clears the web view's touched flag
  // and stores timeLastLoaded; entering 5 ends the slot timing "prnl".
  void changeState(int state);
  const std::shared_ptr<VZADelegateManager>& delegateManager() const { return delegateManager_; }
  const std::shared_ptr<VZAWebView>& webView() const { return webView_; }
  void setWebView(std::shared_ptr<VZAWebView> webView);
  const std::shared_ptr<VZABannerWebViewDelegate>& webViewDelegate() const {
    return webViewDelegate_;
  }
  const std::shared_ptr<VZAAdFetcher>& adFetcher() const { return adFetcher_; }
  const std::shared_ptr<VZAMToVZAGlue>& adMediationGlue() const { return adMediationGlue_; }
  // The banner view; null for interstitials and after cancelPendingAndFutureActions.
  std::shared_ptr<VZABannerView> adView() const { return adView_.lock(); }
  const std::shared_ptr<VZAActivationView>& activationView() const { return activationView_; }
  bool shouldShowActivationOverlay() const { return shouldShowActivationOverlay_; }
  // 1 any, 2 portrait, 3 landscape.
  int supportedOrientations() const { return supportedOrientations_; }
  // VZATiming's counter when the slot last entered state 6.
  double timeLastLoaded() const { return timeLastLoaded_; }
  const std::optional<std::string>& adDebugDialog() const { return adDebugDialog_; }
  const std::string& requestId() const { return requestId_; }
  platform::ui::Size newAdSize() const { return newAdSize_; }
  double reloadSeconds() const { return reloadSeconds_; }
  // Whether the reload timer runs.
  bool isReloadTimerArmed() const;

  // Places `view` (the web view, or a mediated ad's view) in the ad view: resizes a ZOD banner
  // first when the response asked for one of its valid sizes, clears the ad view's other
  // subviews and lays the activation view on top when there is one to show.
  void setViewForAdUsingView(const std::shared_ptr<platform::ui::View>& view);

  // Arms the reload timer for `seconds` (nothing when not above 0), replacing the one running.
  void scheduleReloadTimer(double seconds);
  void activateReloadTimer() { scheduleReloadTimer(reloadSeconds_); }
  void deactivateReloadTimer();
  // The reload timer's tick: a banner that shows (not hidden, in a superview) reloads its request.
  void reloadCurrentRequest();

  // Reports `error` to the publisher through the delegate manager.
  void reportError(const VZARequestError& error);

 protected:
  VZAObjectPrivate();
  // Sets up a banner's slot made by a subclass's own create function, as createWithView does.
  void initWithView(const std::shared_ptr<VZABannerView>& view);

 private:
  void setUp(const platform::ui::Rect& frame);
  void attachToView(const std::shared_ptr<VZABannerView>& view);
  void attachActivationView();
  void loadPrivateRequest(const std::shared_ptr<VZARequestPrivate>& request, bool autoRefresh);
  bool isSwipeable() const;
  bool isMakingRequest() const;
  bool isApplicationActive() const;
  void loadAdHTMLFromURL(const platform::Url& url, const std::optional<platform::Url>& overlay);
  void showAd(const std::string& body, const platform::Url& baseURL);
  void processMediationResponse(const std::string& body);
  void fail(int state, const VZARequestError& error);
  void scriptTimeLimitPassed();
  void leaveScriptController();
  void observeApplication();

  int currentState_ = kStateIdle;
  VZAAdType adType_ = VZAAdType::forInterstitial();
  std::weak_ptr<VZABannerView> adView_;
  std::weak_ptr<VZAInterstitial> interstitial_;
  std::shared_ptr<VZAWebView> webView_;
  std::shared_ptr<VZABannerWebViewDelegate> webViewDelegate_;
  std::shared_ptr<VZAActivationView> activationView_;
  std::shared_ptr<VZAActivationViewDelegate> activationViewDelegate_;
  bool shouldShowActivationOverlay_ = false;
  std::shared_ptr<VZAAdFetcher> adFetcher_;
  std::shared_ptr<VZARequestPrivate> privateRequest_;
  std::string adUnitID_;
  std::string requestId_;
  std::shared_ptr<VZADelegateManager> delegateManager_;
  std::shared_ptr<VZASlotStatistics> slotStats_;
  std::shared_ptr<VZAMToVZAGlue> adMediationGlue_;
  bool isMediating_ = false;
  std::shared_ptr<platform::Timer> reloadTimer_;
  double reloadSeconds_ = 0;
  std::vector<platform::Url> pendingClickURLs_;
  std::vector<platform::Url> pendingTrackingURLs_;
  std::vector<platform::Url> pendingManualTrackingURLs_;
  int supportedOrientations_ = 1;
  platform::ui::Size newAdSize_{};
  std::optional<std::string> adDebugDialog_;
  // Set on the hook thread by the web view's script chooser, read on the main thread.
  std::shared_ptr<std::atomic<bool>> isMRAID_ = std::make_shared<std::atomic<bool>>(false);
  // Whether the slot serves an interstitial, for the same chooser.
  std::shared_ptr<std::atomic<bool>> servesInterstitial_ =
      std::make_shared<std::atomic<bool>>(true);
  double timeLastLoaded_ = 0;
  bool hasAutoRefreshed_ = false;
  std::weak_ptr<platform::ui::ViewController> rootViewController_;
  std::weak_ptr<VZAAdSizeDelegate> adSizeDelegate_;
  bool calledLoadAndDisplayRequest_ = false;
  bool manualImpressionsEnabled_ = false;
  // Numbers the script requests, so that a time limit only fails the request it was set for.
  uint64_t scriptRequest_ = 0;
  // The script controller the slot last asked, which it must leave when it stops waiting; a
  // controller let go since then lists nobody.
  std::weak_ptr<VZAJavaScriptController> scriptController_;
  std::vector<platform::ObserverToken> observers_;
};

}  // namespace tidora
