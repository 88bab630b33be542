/*
 * Runs one ad slot: it asks the core script for an ad URL, fetches it, places the result in its
 * banner and reloads on a timer. loadPrivateRequest starts a round, fetchAdLink takes the script's
 * answer, and handleAdResponse passes the body either to the slot's own web view or to the
 * mediation glue. currentState_ guards the path: a busy slot refuses a new load, and a cancelled
 * one drops late answers. scriptRequest_ numbers the script attempts, so an old time limit cannot
 * end a newer round. Slots must be owned by a shared_ptr before they are set up.
 */
#include "sdk/ads/VZAObjectPrivate.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <variant>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Timer.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Color.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "sdk/ads/VZAActivationView.h"
#include "sdk/ads/VZAActivationViewDelegate.h"
#include "sdk/ads/VZAAdSizeDelegate.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZABannerWebViewDelegate.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "sdk/ads/VZAMConfig.h"
#include "sdk/ads/VZAMToVZAGlue.h"
#include "sdk/ads/VZASharedStatistics.h"
#include "sdk/ads/VZATiming.h"
#include "sdk/ads/VZAViewUtilities.h"
#include "sdk/ads/VZAWebView.h"
#include "sdk/ads/VZAWebViewPrivate.h"
#include "sdk/ads/ZODSwipeableBannerView.h"

namespace tidora {

namespace {

using platform::Value;

// Whether the application has finished launching: set by the first launch notification any slot
// heard, whose observer then goes.
std::atomic<bool> gDidFinishLaunching{false};

// Called for every new slot but installs at most one observer per process, and none once the
// launch flag is set.
void observeLaunchOnce() {
  static bool installed = false;
  if (installed || gDidFinishLaunching.load()) return;
  installed = true;
  static platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kApplicationDidFinishLaunchingNotification, nullptr,
      [](const platform::Notification&) {
        gDidFinishLaunching.store(true);
        // Removing the observer from inside its own call is left to the centre's next pass.
        platform::runOnMain([] { token.remove(); });
      });
}

Value::Dictionary rectDictionary(const platform::ui::Rect& rect) {
  return Value::Dictionary{{"x", Value(rect.origin.x)},
                           {"y", Value(rect.origin.y)},
                           {"w", Value(rect.size.width)},
                           {"h", Value(rect.size.height)}};
}

// A missing key gives nullopt, which equals no scenario name and yields no URL in the callers
// below.
std::optional<std::string> stringValue(const Value& dictionary, std::string_view key) {
  if (!dictionary.contains(key)) return std::nullopt;
  return dictionary[key].asString();
}

// A text that names an absolute URL.
std::optional<platform::Url> absoluteURL(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // A text such as "/ad" is turned down either way, because it fails to parse or because it is
  // relative.
  auto url = platform::Url::parse(*text);
  if (!url || url->isRelative()) return std::nullopt;
  return url;
}

// Unlike stringValue, this also checks the type: a value that is not a string counts as missing.
std::optional<platform::Url> absoluteURLValue(const Value::Dictionary& dictionary,
                                              std::string_view key) {
  const auto it = dictionary.find(key);
  if (it == dictionary.end() || !it->second.isString()) return std::nullopt;
  return absoluteURL(it->second.asString());
}

// Zero in both directions is how newAdSize_ says that no new size is waiting. A size of 320 by 0
// counts as set.
bool isZeroSize(platform::ui::Size size) {
  return size.width == 0 && size.height == 0;
}

}  // namespace

// ---- Creation ----

VZAObjectPrivate::VZAObjectPrivate() = default;

// Creation takes two steps because setUp calls shared_from_this, which throws while no shared_ptr
// owns the object; a constructor could not do this work.
std::shared_ptr<VZAObjectPrivate> VZAObjectPrivate::createWithFrame(
    const platform::ui::Rect& frame) {
  std::shared_ptr<VZAObjectPrivate> slot(new VZAObjectPrivate());
  slot->setUp(frame);
  return slot;
}

std::shared_ptr<VZAObjectPrivate> VZAObjectPrivate::createWithView(
    const std::shared_ptr<VZABannerView>& view) {
  std::shared_ptr<VZAObjectPrivate> slot(new VZAObjectPrivate());
  slot->initWithView(view);
  return slot;
}

// A null view gives a slot with an empty frame and no banner; the web view is still created.
void VZAObjectPrivate::initWithView(const std::shared_ptr<VZABannerView>& view) {
  setUp(view ? view->bounds() : platform::ui::Rect{});
  attachToView(view);
}

std::shared_ptr<VZAObjectPrivate> VZAObjectPrivate::createSwipeableWithView(
    const std::shared_ptr<VZABannerView>& view) {
  auto slot = createWithView(view);
  // Runs after the web view has been added, so that the overlay is the later subview and lies on
  // top of it.
  slot->attachActivationView();
  return slot;
}

void VZAObjectPrivate::setUp(const platform::ui::Rect& frame) {
  observeLaunchOnce();
  delegateManager_ = VZADelegateManager::create();
  webView_ = VZAWebView::create(frame);
  webView_->setScalesPageToFit(false);
  webView_->setMediaPlaybackRequiresUserAction(true);
  webView_->setHidden(true);
  // The interceptor asks on the hook thread: the chooser reads and sets atomics only.
  webView_->privateData()->setScriptChooser(
      [isMRAID = isMRAID_, interstitial = servesInterstitial_] {
        // Being asked for the script is itself the sign of an MRAID page, so it is recorded here.
        // The lambda holds the shared atomics and not the slot, so a call that comes after the
        // slot is gone still finds them valid.
        isMRAID->store(true);
        return interstitial->load() ? VZAMRAIDScript::Interstitial : VZAMRAIDScript::Banner;
      });
  webViewDelegate_ = VZABannerWebViewDelegate::createWithObjectPrivate(shared_from_this());
  observeApplication();
  // The fetcher, and the glue below, are handed weak pointers, so that the slot's own parts do not
  // form an ownership cycle with it.
  adFetcher_ = VZAAdFetcher::create(weak_from_this());
  slotStats_ = std::make_shared<VZASlotStatistics>();
  adMediationGlue_ = VZAMToVZAGlue::create();
  adMediationGlue_->setVzaObject(weak_from_this());
}

void VZAObjectPrivate::attachToView(const std::shared_ptr<VZABannerView>& view) {
  if (!view) return;
  // Held weakly, so every method that needs the banner has to lock it and cope with its being
  // gone.
  adView_ = view;
  view->setBackgroundColor(platform::ui::Color::clear());
  view->setClipsToBounds(true);
  view->addSubview(webView_);
}

void VZAObjectPrivate::attachActivationView() {
  auto view = adView_.lock();
  if (!view) return;
  activationView_ = VZAActivationView::create(view->bounds());
  activationViewDelegate_ = std::make_shared<VZAActivationViewDelegate>();
  activationViewDelegate_->setAdController(weak_from_this());
  activationView_->setDelegate(activationViewDelegate_);
  shouldShowActivationOverlay_ = true;
  view->addSubview(activationView_);
  // The overlay's page hears what the ad opened, to fold itself away meanwhile.
  if (webViewDelegate_ && webViewDelegate_->opener()) {
    webViewDelegate_->opener()->setDelegate(activationView_);
  }
}

// Pauses the reload timer while the application is away or a full-screen view covers the ad, and
// resumes it afterwards. Leaving the application can bring both the resign and the background
// notification; the second pause finds no timer and changes nothing.
void VZAObjectPrivate::observeApplication() {
  auto& center = platform::NotificationCenter::defaultCenter();
  const auto observe = [&](const char* name, void (VZAObjectPrivate::*method)()) {
    // The callback holds a bare `this`, so it may not outlive the slot; the destructor clears
    // these tokens first.
    observers_.push_back(center.addObserver(
        name, nullptr, [this, method](const platform::Notification&) { (this->*method)(); }));
  };
  observe(platform::ui::kApplicationWillResignActiveNotification,
          &VZAObjectPrivate::deactivateReloadTimer);
  observe(platform::ui::kApplicationDidEnterBackgroundNotification,
          &VZAObjectPrivate::deactivateReloadTimer);
  observe(platform::ui::kApplicationDidBecomeActiveNotification,
          &VZAObjectPrivate::activateReloadTimer);
  observe(platform::ui::kApplicationWillEnterForegroundNotification,
          &VZAObjectPrivate::activateReloadTimer);
  observe(kWillPresentFullScreenNotification, &VZAObjectPrivate::deactivateReloadTimer);
  observe(kDidDismissFullScreenNotification, &VZAObjectPrivate::activateReloadTimer);
}

VZAObjectPrivate::~VZAObjectPrivate() {
  // Observers and delayed calls hold a bare `this`, so they go before anything else is taken
  // apart. The steps after them detach objects that others may still own.
  observers_.clear();
  platform::cancelPerformRequests(this);
  if (reloadTimer_) reloadTimer_->invalidate();
  if (activationView_) activationView_->setDelegate({});
  if (activationViewDelegate_) activationViewDelegate_->setAdController({});
  if (adMediationGlue_) adMediationGlue_->setVzaObject({});
  if (webViewDelegate_ && webViewDelegate_->opener()) {
    const auto& opener = webViewDelegate_->opener();
    opener->setAdController({});
    // The opener may outlive the slot (a browser it opened holds it); the overlay may too.
    if (activationView_ && opener->delegate() == activationView_) opener->setDelegate({});
  }
  // The banner holds the web view as a subview, so it can live on after the slot and must no
  // longer call back.
  if (webView_) {
    webView_->setDelegate({});
    webView_->privateData()->setScriptChooser({});
  }
  if (adFetcher_) adFetcher_->reset();
}

bool VZAObjectPrivate::applicationDidFinishLaunching() {
  return gDidFinishLaunching.load();
}

void VZAObjectPrivate::setApplicationDidFinishLaunching(bool finished) {
  gDidFinishLaunching.store(finished);
}

// ---- Loading ----

void VZAObjectPrivate::loadRequest(const std::shared_ptr<VZARequest>& request) {
  std::shared_ptr<VZARequestPrivate> privateRequest;
  if (!request) {
    privateRequest = std::make_shared<VZARequestPrivate>();
  } else {
    // A request of any other kind casts to null and is then treated like a missing one.
    privateRequest = std::dynamic_pointer_cast<VZARequestPrivate>(request);
  }
  loadPrivateRequest(privateRequest, false);
}

void VZAObjectPrivate::loadRequestOfOtherKind() {
  loadPrivateRequest(nullptr, false);
}

// Relies on the numeric order of the state constants: everything from kStateRequesting upwards
// counts as busy, apart from shown and failed. A new state has to be placed with that in mind.
bool VZAObjectPrivate::isMakingRequest() const {
  return currentState_ >= kStateRequesting && currentState_ != kStateAdShown &&
         currentState_ != kStateFailed;
}

// A background state counts only once launching has finished, so a slot that loads during launch
// is not refused.
bool VZAObjectPrivate::isApplicationActive() const {
  return !(platform::ui::Application::shared().applicationState() ==
               platform::ui::ApplicationState::Background &&
           applicationDidFinishLaunching());
}

// Starts a round, or quietly does nothing when the slot is cancelled, busy, in the background or
// without a web view; the delegate hears no error for those. A system below 4.3 does fail with an
// error. `autoRefresh` marks a load that the reload timer started.
void VZAObjectPrivate::loadPrivateRequest(const std::shared_ptr<VZARequestPrivate>& request,
                                          bool autoRefresh) {
  // A slot whose web view went to a full-screen controller has nowhere left to show an ad.
  if (currentState_ == kStateCancelled || isMakingRequest() || !isApplicationActive() ||
      !webView_) {
    return;
  }
  if (!VZARequestPrivate::deviceAtLeastMinimumOSMajorVersion(4, 3)) {
    fail(kStateFailed, VZARequestError::errorWithCode(kVZAErrorOSVersionTooLow, request));
    return;
  }
  hasAutoRefreshed_ = autoRefresh;
  // The slot keeps its own copy, so a publisher changing its request later changes nothing here
  // but the extras and keywords a copy shares; a reload passes the held copy and keeps it.
  if (request != privateRequest_) {
    // A null request replaces a held one with an empty request. When none is held either, the two
    // compare equal and privateRequest_ stays null, which is why later steps test it.
    privateRequest_ = request ? std::static_pointer_cast<VZARequestPrivate>(request->copy())
                              : std::make_shared<VZARequestPrivate>();
  }
  auto& shared = VZASharedStatistics::sharedInstance();
  // Started only when no such timing exists, so a later load does not restart it.
  if (!shared.timingNamed("ptime")) shared.startTimingNamed("ptime", false);
  shared.incrementAdRequestCount();
  // Set before the time limit is armed, because the limit acts only on a slot in this state. From
  // here on a further load is refused as well.
  changeState(kStateRequesting);

  std::optional<Value::Dictionary> additional;
  if (privateRequest_) additional = privateRequest_->additionalParameters();
  if (additional) {
    if (const auto it = additional->find("_orientation"); it != additional->end()) {
      const auto orientation = it->second.asString();
      if (orientation == "p") supportedOrientations_ = 2;
      if (orientation == "l") supportedOrientations_ = 3;
    }
    // A request that names its own ad URL goes straight to the fetch, with neither the core script
    // nor its time limit involved.
    if (auto url = absoluteURLValue(*additional, "_requestUrl")) {
      VZAMRAIDInterceptor::allow();
      loadAdHTMLFromURL(*url, absoluteURLValue(*additional, "_activationOverlayUrl"));
      return;
    }
  }
  // If this is attempt 4, fetchAdLink raises the counter to 5 when the answer comes, and the
  // delayed call then compares 4 with 5 and does nothing.
  const uint64_t attempt = ++scriptRequest_;
  // The script sets no limit of its own; a slot that would wait for ever gives up here.
  platform::performAfterDelay(this, kScriptTimeLimitSeconds, [this, attempt] {
    if (attempt == scriptRequest_ && currentState_ == kStateRequesting) scriptTimeLimitPassed();
  });
  auto controller = VZAJavaScriptController::sharedInstance();
  // Held weakly, and needed only so that leaveScriptController can tell the controller to forget
  // this slot.
  scriptController_ = controller;
  controller->executeJavaScriptFileFromURL(jsBuildAdURL(), shared_from_this());
}

void VZAObjectPrivate::scriptTimeLimitPassed() {
  // Comes before the failure is reported, so the controller has let go of the slot by the time the
  // delegate reacts.
  leaveScriptController();
  fail(kStateFailed, VZARequestError::errorWithCode(kVZAErrorTimeout, privateRequest_));
  activateReloadTimer();
}

void VZAObjectPrivate::leaveScriptController() {
  // Raising the number disarms the waiting time limit even when the controller is already gone.
  ++scriptRequest_;
  if (auto controller = scriptController_.lock()) controller->forgetDelegate(this);
}

void VZAObjectPrivate::setAdUnitID(const std::string& adUnitID) {
  adUnitID_ = adUnitID;
  slotStats_->setIdentifier(adUnitID);
}

// ---- The core script ----

std::string VZAObjectPrivate::jsBuildAdURL() {
  return platform::HostRoles::shared().url("adsmedia", kScriptPath).value_or(std::string());
}

// Builds the dictionary in layers: the request's own parameters come first, and the slot's values
// and statistics are written over them, so a publisher's entry of the same name loses. The call is
// not free of side effects, since it uses up calledLoadAndDisplayRequest_.
std::optional<Value::Dictionary> VZAObjectPrivate::requestParameters() {
  Value::Dictionary parameters =
      privateRequest_ ? privateRequest_->parameters() : Value::Dictionary{};
  if (!adUnitID_.empty()) parameters["slotname"] = adUnitID_;
  const bool interstitial = adType_.isInterstitial();
  if (interstitial) parameters["format"] = "interstitial_mb";
  const auto view = adView_.lock();
  if (!interstitial) {
    if (view) {
      if (const auto sizes = view->validAdSizes()) {
        std::string text;
        for (const auto& box : *sizes) {
          const auto* adSize = std::get_if<VZAAdSize>(&box);
          if (!adSize) continue;
          const auto size = CGSizeFromVZAAdSize(*adSize);
          char item[64];
          // Sizes of 320 by 50 and 300 by 250 give "320x50|300x250|", and the loops below trim the
          // last bar. Fractions are cut off, not rounded.
          std::snprintf(item, sizeof item, "%ix%i|", static_cast<int>(size.width),
                        static_cast<int>(size.height));
          text += item;
        }
        while (!text.empty() && text.front() == '|') text.erase(text.begin());
        while (!text.empty() && text.back() == '|') text.pop_back();
        // A list that held no usable size sends no "sz" at all, not an empty one.
        if (!text.empty()) parameters["sz"] = text;
      }
    }
    // Without a banner, the web view's own geometry is reported instead.
    const platform::ui::View& framed =
        view ? static_cast<const platform::ui::View&>(*view) : *webView_;
    parameters["ad_frame"] = rectDictionary(framed.frame());
    parameters["ad_bounds"] = rectDictionary(framed.bounds());
  }
  const VZAAdSize adSize = adType_.adSize();
  // A full-width size sends "smart_w", and only a smart banner among them sends "smart_h" too.
  if (VZAAdSizeIsFullWidth(adSize)) {
    parameters["smart_w"] = "full";
    if (VZAAdSizeIsSmartBanner(adSize)) parameters["smart_h"] = "auto";
  }
  if (!requestId_.empty()) parameters["request_id"] = requestId_;
  if (view) {
    if (auto position = VZAViewUtilities::positionOf(*view, platform::ui::Screen::main())) {
      parameters["ad_pos"] = std::move(*position);
    }
  }
  if (isSwipeable()) parameters["swipeable"] = "1";
  if (auto statistics = slotStats_->parameters()) {
    for (auto& [key, value] : *statistics) parameters[key] = std::move(value);
  }
  if (calledLoadAndDisplayRequest_) {
    parameters["cladr"] = "1";
    // Cleared once reported, so only the first request after the call carries the mark.
    calledLoadAndDisplayRequest_ = false;
  }
  if (manualImpressionsEnabled_) parameters["d_imp_hdr"] = "1";
  return parameters;
}

// Decided by the banner's run-time type, so a slot whose banner is gone is not swipeable.
bool VZAObjectPrivate::isSwipeable() const {
  return dynamic_cast<ZODSwipeableBannerView*>(adView_.lock().get()) != nullptr;
}

void VZAObjectPrivate::fetchAdLink(const platform::Notification& notification) {
  // A slot cancelled for good shows nothing: an answer still on its way is dropped.
  if (currentState_ == kStateCancelled) return;
  // The script has answered, so its time limit no longer applies to this round.
  ++scriptRequest_;
  changeState(kStateAdURLReceived);
  const Value& answer = notification.userInfo;
  if (answer.contains("errors")) {
    fail(kStateFailed, VZARequestError::errorWithCode(kVZAErrorInvalidRequest, privateRequest_));
    return;
  }
  auto& shared = VZASharedStatistics::sharedInstance();
  // Without a scenario, none of the branches match and the counters stay as they are.
  // "offline_buffer" raises two of them, and "online_request" resets all three, so they count the
  // answers since the last one so marked.
  const auto scenario = stringValue(answer, "request_scenario");
  if (scenario == "offline_empty") {
    shared.incrementParameterCount("oar");
  } else if (scenario == "offline_buffer") {
    shared.incrementParameterCount("bas_off");
    shared.incrementParameterCount("oar");
  } else if (scenario == "online_buffer") {
    shared.incrementParameterCount("bas_on");
  } else if (scenario == "online_request") {
    shared.resetParameterCount("oar");
    shared.resetParameterCount("bas_on");
    shared.resetParameterCount("bas_off");
  }
  const auto overlayURL = absoluteURL(stringValue(answer, "activation_overlay_url"));
  const auto adURL = absoluteURL(stringValue(answer, "url"));
  if (!adURL) {
    // An answer without an ad address has nothing to fetch.
    fail(kStateFailed, VZARequestError::errorWithCode(kVZAErrorNetworkError, privateRequest_));
    return;
  }
  // Set before the fetch begins, because loadAdHTMLFromURL can fail at once and set a state of its
  // own that must stand.
  changeState(kStateFetching);
  slotStats_->startTimingNamed("prl", true);
  // Runs until changeState enters kStateAdLoading, which ends it.
  slotStats_->startTimingNamed("prnl", true);
  loadAdHTMLFromURL(*adURL, overlayURL);
}

void VZAObjectPrivate::invalidJavaScriptRequest() {
  if (currentState_ == kStateCancelled) return;
  // Disarms the time limit, so that the slot does not report a timeout after this failure.
  ++scriptRequest_;
  fail(kStateFailed, VZARequestError::errorWithCode(kVZAErrorInvalidRequest, privateRequest_));
}

void VZAObjectPrivate::failedJavaScriptFile() {
  if (currentState_ == kStateCancelled) return;
  ++scriptRequest_;
  // The script file itself did not arrive, so no ad was fetched; the state keeps this apart from a
  // request that the script turned down.
  fail(kStateFailedBeforeFetch, VZARequestError::errorWithCode(kVZAErrorNetworkError));
}

// ---- Fetch and response ----

void VZAObjectPrivate::loadAdHTMLFromURL(const platform::Url& url,
                                         const std::optional<platform::Url>& overlay) {
  // These lists belong to the previous ad. The add methods only append, so without clearing them
  // here the new ad would also ping the old one's addresses.
  pendingClickURLs_.clear();
  pendingTrackingURLs_.clear();
  pendingManualTrackingURLs_.clear();
  adDebugDialog_.reset();
  setIsMRAID(false);
  // A swipeable banner cannot work without its overlay page, so the round ends before anything is
  // fetched.
  if (isSwipeable() && !overlay) {
    fail(kStateFailedBeforeFetch,
         VZARequestError::errorWithCode(kVZAErrorServerError, kNoActivationOverlayMessage));
    return;
  }
  adFetcher_->fetchFrom(url, overlay, privateRequest_);
}

void VZAObjectPrivate::addTrackingURLs(const std::vector<platform::Url>& urls) {
  pendingTrackingURLs_.insert(pendingTrackingURLs_.end(), urls.begin(), urls.end());
}

void VZAObjectPrivate::addManualTrackingURLs(const std::vector<platform::Url>& urls) {
  pendingManualTrackingURLs_.insert(pendingManualTrackingURLs_.end(), urls.begin(), urls.end());
}

void VZAObjectPrivate::addClickTrackingURLs(const std::vector<platform::Url>& urls) {
  pendingClickURLs_.insert(pendingClickURLs_.end(), urls.begin(), urls.end());
}

std::vector<VZATrackedURL> VZAObjectPrivate::pendingClickURLs() const {
  return {pendingClickURLs_.begin(), pendingClickURLs_.end()};
}

void VZAObjectPrivate::setRequestedOrientation(int orientation) {
  // Zero means that no orientation was asked for and keeps the earlier one.
  if (orientation != 0) supportedOrientations_ = orientation;
}

void VZAObjectPrivate::setNewAdSize(platform::ui::Size size) {
  // An interstitial takes no new size, so a zero size is stored and later placing leaves the
  // banner's size alone.
  newAdSize_ = adType_.isInterstitial() ? platform::ui::Size{} : size;
}

// The same body means two things: a mediation configuration when isMediating_ is set, otherwise
// the ad's HTML. The flag therefore has to be right before the body arrives.
void VZAObjectPrivate::handleAdResponse(const std::string& body, const platform::Url& baseURL) {
  if (currentState_ == kStateCancelled) return;
  if (isMediating_) {
    processMediationResponse(body);
  } else {
    showAd(body, baseURL);
  }
}

void VZAObjectPrivate::showAd(const std::string& body, const platform::Url& baseURL) {
  const std::string html = platform::trimWhitespace(body);
  // Comes before the check for an empty body, so that the timer is dealt with after an answer
  // without an ad too.
  activateReloadTimer();
  // A body of white space alone becomes empty here and counts as no fill.
  if (html.empty()) {
    fail(kStateFailed, VZARequestError::errorWithCode(kVZAErrorNoFill, privateRequest_));
    return;
  }
  webView_->setAdDebugDialog(adDebugDialog_);
  changeState(kStateAdLoading);
  webView_->loadHTMLString(html, baseURL.absoluteString());
  setViewForAdUsingView(webView_);
}

void VZAObjectPrivate::processMediationResponse(const std::string& body) {
  changeState(kStateFetching);
  auto parsed = VZAMConfig::parseResponse(adUnitID_, body);
  if (auto* error = std::get_if<VZARequestError>(&parsed)) {
    fail(kStateFailed, *error);
    return;
  }
  const auto config = std::get<std::shared_ptr<VZAMConfig>>(std::move(parsed));
  // A size named by the response decides the type the glue is asked for. It is only read here;
  // setViewForAdUsingView uses it up when the ad is placed.
  VZAAdType type = adType_;
  if (!type.isInterstitial() && !isZeroSize(newAdSize_))
    type = VZAAdType(VZAAdSizeFromCGSize(newAdSize_));
  // The glue may answer during the call and the slot may be gone from its banner after it.
  auto keepAlive = shared_from_this();
  const auto glue = adMediationGlue_;
  glue->requestAdWithType(type, config);
  // An interval of zero or less leaves the slot without a timer.
  if (!adType_.isInterstitial()) scheduleReloadTimer(config->refreshInterval());
}

void VZAObjectPrivate::handleActivationOverlayResponse(const std::string& html,
                                                       const platform::Url& baseURL) {
  if (currentState_ == kStateCancelled) return;
  if (activationView_) activationView_->loadHTMLString(html, baseURL.absoluteString());
}

void VZAObjectPrivate::didFailToReceiveAdWithError(const VZARequestError& error) {
  if (currentState_ == kStateCancelled) return;
  activateReloadTimer();
  fail(kStateFailed, error);
}

void VZAObjectPrivate::didDisableScrollingAndActivationOverlay(bool disabled) {
  if (webView_) webView_->scrollView().setScrollEnabled(!disabled);
  if (disabled) {
    // Only this ad goes without its overlay: the view is kept, so that the next ad that
    // allows it lays the overlay over itself again.
    if (activationView_) activationView_->removeFromSuperview();
    shouldShowActivationOverlay_ = false;
  } else {
    // Only the flag changes; the overlay returns when setViewForAdUsingView next places an ad.
    shouldShowActivationOverlay_ = true;
  }
}

// ---- Placing the ad ----

void VZAObjectPrivate::setViewForAdUsingView(const std::shared_ptr<platform::ui::View>& view) {
  auto adView = adView_.lock();
  if (!isZeroSize(newAdSize_)) {
    const VZAAdSize size = VZAAdSizeFromCGSize(newAdSize_);
    // Cleared on use, so a later ad that names no size does not resize the banner again.
    newAdSize_ = {};
    if (adView) {
      bool listed = false;
      if (const auto sizes = adView->validAdSizes()) {
        for (const auto& box : *sizes) {
          const auto* valid = std::get_if<VZAAdSize>(&box);
          if (valid && VZAAdSizeEqualToSize(*valid, size)) listed = true;
        }
      }
      const auto current = CGSizeFromVZAAdSize(adType_.adSize());
      // In a banner of 320 by 50, an ad of 300 by 250 resizes it only if that size is among the
      // valid ones. An unlisted or unchanged size is passed over, and the ad is placed all the
      // same.
      if (listed && (size.size.width != current.width || size.size.height != current.height)) {
        // The delegate hears of the size before the banner takes it.
        if (auto delegate = adSizeDelegate_.lock()) delegate->adView(*adView, size);
        adView->setAdSize(size, false);
      }
    }
  }
  if (!adView || !view) return;
  const bool keepWebView = view == webView_;
  // A copy, because removing a subview changes the banner's own list during the loop. Everything
  // but a reused web view goes, the overlay included, and the overlay is added again last so that
  // it ends up on top.
  const auto subviews = adView->subviews();
  for (const auto& subview : subviews) {
    if (keepWebView && subview == webView_) continue;
    subview->removeFromSuperview();
  }
  adView->addSubview(view);
  if (shouldShowActivationOverlay_ && activationView_) {
    // The banner may have been resized just above, so the overlay is fitted to it again.
    activationView_->setFrame(adView->bounds());
    adView->addSubview(activationView_);
  }
}

std::shared_ptr<platform::ui::View> VZAObjectPrivate::mediatedAdView() const {
  if (!isMediating_) return nullptr;
  auto view = adView_.lock();
  if (!view || view->subviews().empty()) return nullptr;
  return view->subviews().back();
}

void VZAObjectPrivate::presentMediatedInterstitialFromRootViewController(
    const std::shared_ptr<platform::ui::ViewController>& controller) {
  if (isMediating_ && adType_.isInterstitial()) {
    adMediationGlue_->presentInterstitialFromRootViewController(controller);
  }
}

std::shared_ptr<void> VZAObjectPrivate::mediatedInterstitial() const {
  return adMediationGlue_->mediatedInterstitial();
}

// ---- Type ----

void VZAObjectPrivate::setAdType(const VZAAdType& type) {
  setAdType(type, true);
}

void VZAObjectPrivate::setAdType(const VZAAdType& type, bool reload) {
  if (type == adType_) return;
  adType_ = type;
  // Shared with the script chooser, which reads it on the hook thread.
  servesInterstitial_->store(type.isInterstitial());
  if (isZeroSize(newAdSize_) && reload && webView_) webView_->setHidden(true);
  if (isMediating_) {
    // A glue that can serve the new type itself keeps its ad and needs no reload; otherwise its
    // view leaves the banner.
    if (adMediationGlue_->changeAdTypeTo(type)) return;
    if (auto mediated = mediatedAdView()) mediated->removeFromSuperview();
  }
  if (!reload) return;
  // Returns the slot to idle, because loadPrivateRequest would refuse a slot that is still busy
  // with the old type.
  cancelPendingActions();
  // A slot that holds no request yet waits for its first load. The held request is passed as it
  // is, so no new copy is made.
  if (privateRequest_) loadPrivateRequest(privateRequest_, false);
}

// ---- State ----

void VZAObjectPrivate::changeState(int state) {
  // Entering the same state twice does nothing, so the time of showing and the end of the timing
  // are not recorded again.
  if (state == currentState_) return;
  currentState_ = state;
  if (state == kStateAdShown) {
    if (webView_) webView_->setTouched(false);
    timeLastLoaded_ = VZATiming::counter();
  } else if (state == kStateAdLoading) {
    slotStats_->endTimingNamed("prnl");
  }
}

void VZAObjectPrivate::fail(int state, const VZARequestError& error) {
  // The state changes before the delegate hears of it: after kStateFailed the slot no longer
  // counts as busy, so a delegate may load again from within the call.
  changeState(state);
  reportError(error);
}

void VZAObjectPrivate::reportError(const VZARequestError& error) {
  delegateManager_->didFailToReceiveAdWithError(error);
}

// Null is allowed and leaves the slot unable to load, since loadPrivateRequest then returns early.
void VZAObjectPrivate::setWebView(std::shared_ptr<VZAWebView> webView) {
  webView_ = std::move(webView);
}

// Stops everything under way but leaves the slot usable. Cancelling the delayed calls also drops
// the script's time limit, and the idle state allows a new load.
void VZAObjectPrivate::cancelPendingActions() {
  platform::cancelPerformRequests(this);
  deactivateReloadTimer();
  adFetcher_->reset();
  adMediationGlue_->cancel();
  changeState(kStateIdle);
}

void VZAObjectPrivate::cancelPendingAndFutureActions() {
  cancelPendingActions();
  adView_.reset();
  // Has to follow cancelPendingActions, which ends by setting the idle state and would undo this
  // one.
  changeState(kStateCancelled);
  // The script controller would otherwise keep the slot alive and hand it an answer to fetch
  // and ping for an ad that no banner shows.
  leaveScriptController();
}

// ---- Reload timer ----

void VZAObjectPrivate::scheduleReloadTimer(double seconds) {
  deactivateReloadTimer();
  // Written as a negation so that NaN is turned away along with zero and negative values.
  if (!(seconds > 0)) {
    reloadSeconds_ = 0;
    return;
  }
  reloadSeconds_ = seconds;
  std::weak_ptr<VZAObjectPrivate> weak = weak_from_this();
  // Fires once, and the weak pointer makes it do nothing when the slot is gone by then.
  reloadTimer_ = platform::Timer::scheduled(seconds, false, [weak] {
    if (auto slot = weak.lock()) slot->reloadCurrentRequest();
  });
}

// reloadSeconds_ is left alone, so a pause does not forget the interval. A second call finds no
// timer and does nothing.
void VZAObjectPrivate::deactivateReloadTimer() {
  if (reloadTimer_) reloadTimer_->invalidate();
  reloadTimer_.reset();
}

bool VZAObjectPrivate::isReloadTimerArmed() const {
  return reloadTimer_ && reloadTimer_->isValid();
}

void VZAObjectPrivate::reloadCurrentRequest() {
  // The timer has fired, so it is dropped first and the slot no longer looks armed.
  reloadTimer_.reset();
  if (adType_.isInterstitial()) return;
  auto view = adView_.lock();
  // A banner that is gone, hidden or outside any view tree requests no new ad.
  if (!view || view->isHidden() || !view->superview()) return;
  // Passing the held request itself makes loadPrivateRequest keep it, with its extras, for the
  // next round.
  loadPrivateRequest(privateRequest_, true);
}

}  // namespace tidora
