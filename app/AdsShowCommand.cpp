// `tidora ads show --slot ID [--reloads N] [--screenshot DIR]`: a plain banner of any ad unit on
// the sample screen, with the same lines, the clock moved to each of N reload ticks and each ad
// drawn.
//
// With --splash IMAGE the slot's interstitial is the app's splash over the sample screen's window
// instead: the window covered with the image, each step of the interstitial (or its time-out),
// and the window checked to be as it was. With --swipe the banner is a swipeable one whose
// overlay's link is tapped, with the swipe delegate's event and the overlay's frame printed.

#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/AdSampleScreen.h"
#include "app/AdsCommandSupport.h"
#include "app/AppServices.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/LaunchScript.h"
#include "app/PageTaps.h"
#include "app/PeerCommandSupport.h"
#include "app/Preflight.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NamedFile.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/net/Url.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZAActivationView.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZABannerViewDelegate.h"
#include "sdk/ads/VZAInterstitial.h"
#include "sdk/ads/VZAInterstitialAppController.h"
#include "sdk/ads/VZAInterstitialDelegate.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "sdk/ads/VZANotification.h"
#include "sdk/ads/VZANotificationCenter.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZASearchBannerView.h"
#include "sdk/ads/VZASearchRequest.h"
#include "sdk/ads/VZASwipeableBannerViewDelegate.h"
#include "sdk/ads/VZAViewController.h"
#include "sdk/ads/VZAWebAppViewController.h"
#include "sdk/ads/VZAWebView.h"
#include "sdk/ads/ZODBannerView.h"
#include "sdk/ads/ZODSwipeableBannerView.h"
#include "tools/peers/PeerTestAdapters.h"

namespace tidora::app {

namespace ads {
namespace {

// The interstitial's delegate of `tidora ads show --interstitial`: prints each error as it
// comes, and keeps what it heard.
class AdsInterstitialDelegate final : public VZAInterstitialDelegate {
 public:
  void interstitialDidReceiveAd(VZAInterstitial&) override { received = true; }
  void interstitial(VZAInterstitial&, const VZARequestError& error) override {
    ++errors;
    lastCode = error.code;
    failure = adErrorInPlainWords(error);
    platform::print("Delegate: interstitial error {}: {}\n", error.code,
                    error.localizedDescription());
  }

  bool received = false;
  int errors = 0;
  int lastCode = 0;
  std::string failure;  // the last error, as the delegate heard it
};

// An interstitial of ad unit `slot`: loaded, presented over `screen`, drawn, closed by the close
// button of its own page, drawn again, and presented a second time, which a spent interstitial
// refuses with code 6.
int showInterstitial(platform::ui::Window& window, platform::ui::ViewController& screen,
                     const std::string& slot, const DrawStep& draw) {
  const std::shared_ptr<VZAInterstitial> ad = VZAInterstitial::create();
  const auto delegate = std::make_shared<AdsInterstitialDelegate>();
  ad->setAdUnitID(slot);
  ad->setDelegate(delegate);
  SlotWatch watch([weak = std::weak_ptr<VZAInterstitial>(ad)] {
    const std::shared_ptr<VZAInterstitial> held = weak.lock();
    return held ? held->objectPrivate() : nullptr;
  });
  const auto ending = [&](int result) {
    ad->setDelegate({});
    if (const auto shown = std::dynamic_pointer_cast<VZAViewController>(topPresented(screen))) {
      shown->relinquishScreen();
      waitForDismissal(screen, watch);
    }
    return result;
  };

  ad->loadRequest(VZARequest::request());
  const bool answered = runUntil(
      [&] { return watch.look(), delegate->received || delegate->errors > 0; }, kAdLimitSeconds);
  watch.look();
  if (!answered) {
    return ending(
        failWith(fmt::format("the interstitial had no answer within {:g} s", kAdLimitSeconds)));
  }
  if (!delegate->received) {
    return ending(failWith("the interstitial got no ad: " + delegate->failure));
  }
  platform::print("Interstitial: ready\n");

  const std::shared_ptr<VZAWebAppViewController> controller = ad->viewController();
  const std::shared_ptr<VZAObjectPrivate> slotController = ad->objectPrivate();
  const std::shared_ptr<VZAWebView> page = slotController ? slotController->webView() : nullptr;
  ad->presentFromRootViewController(screen.shared_from_this());
  if (!controller || !page || topPresented(screen) != controller) {
    return ending(failWith("the interstitial was not presented"));
  }
  if (!waitForFullScreen(
          *controller, [&page] { return page; }, watch)) {
    return ending(failWith(
        fmt::format("the interstitial did not come up within {:g} s", kOpenedPageLimitSeconds)));
  }
  platform::print("Interstitial: presented\n");
  bool drawn = draw("interstitial", window);
  if (!tapPageElement(window, *page, "#close")) {
    return ending(failWith("the interstitial's page has no close button to tap"));
  }
  if (!waitForDismissal(screen, watch)) {
    return ending(failWith("the interstitial stayed after its close button"));
  }
  platform::print("Interstitial: dismissed\n");
  drawn = draw("interstitial-closed", window) && drawn;

  const int errorsBefore = delegate->errors;
  ad->presentFromRootViewController(screen.shared_from_this());
  runUntil([&] { return delegate->errors > errorsBefore; }, kTapLimitSeconds);
  if (delegate->errors == errorsBefore || delegate->lastCode != kVZAErrorInterstitialAlreadyUsed ||
      topPresented(screen)) {
    return ending(
        failWith("a second presentation of the spent interstitial was not refused with code 6"));
  }
  return ending(drawn ? kExitDone : kExitFailed);
}

// ---- The splash ----

// A name of the user's that goes into a file name: anything but letters, digits, '.', '-' and
// '_' becomes '_', so a slot such as "a/b" cannot point a drawing into another folder.
std::string fileNamePart(std::string_view text) {
  std::string part(text);
  for (char& c : part) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return part.empty() || part.starts_with('.') ? "_" + part : part;
}

// The splash interstitial's publisher delegate: prints each step as it comes and keeps what it
// heard.
class AdsSplashDelegate final : public VZAInterstitialDelegate {
 public:
  // Called before each step is printed, so what the slot did first shows first.
  std::function<void()> beforeStep;

  void interstitialDidReceiveAd(VZAInterstitial&) override {
    step("received");
    received = true;
  }
  void interstitial(VZAInterstitial&, const VZARequestError& error) override {
    errorCode = error.code;
    failure = adErrorInPlainWords(error);
    step(error.code == kVZAErrorTimeout
             ? fmt::format("timed out (code {})", error.code)
             : fmt::format("failed: error {}: {}", error.code, error.localizedDescription()));
  }
  void interstitialWillPresentScreen(VZAInterstitial&) override { step("will present"); }
  void interstitialWillDismissScreen(VZAInterstitial&) override { step("will dismiss"); }
  void interstitialDidDismissScreen(VZAInterstitial&) override {
    step("did dismiss");
    dismissed = true;
  }
  void interstitialWillLeaveApplication(VZAInterstitial&) override { step("will leave the app"); }

  bool received = false;
  bool dismissed = false;
  std::optional<int> errorCode;
  std::string failure;  // the error, as the delegate heard it

 private:
  void step(const std::string& what) {
    if (beforeStep) beforeStep();
    platform::print("Splash: {}\n", what);
  }
};

// What the splash must give back: the window's root controller, its views in their order and
// the status bar.
struct AdsWindowState {
  std::shared_ptr<platform::ui::ViewController> root;
  std::vector<std::shared_ptr<platform::ui::View>> views;
  bool statusBarHidden = false;

  static AdsWindowState of(const platform::ui::Window& window) {
    return {window.rootViewController(), window.subviews(),
            platform::ui::Application::shared().isStatusBarHidden()};
  }
  // What differs in `now` ("" for nothing).
  std::string differenceTo(const AdsWindowState& now) const {
    if (now.root != root) return "its root controller is not the one it had";
    if (now.views != views) return "its views are not those it had, in their order";
    if (now.statusBarHidden != statusBarHidden) {
      return now.statusBarHidden ? "the status bar stayed hidden" : "the status bar shows";
    }
    return "";
  }
};

// The slot's interstitial as the app's splash over `window`, which shows `screen`: covered with
// `image`, then the ad presented, drawn and closed by its page's close button, or the time-out;
// then the window checked against what it held before.
int showSplash(const std::shared_ptr<platform::ui::Window>& window,
               platform::ui::ViewController& screen, const std::string& slot,
               std::shared_ptr<platform::ui::Image> image, const DrawStep& draw) {
  const AdsWindowState before = AdsWindowState::of(*window);
  platform::print("Status bar: {}\n", before.statusBarHidden ? "hidden" : "shown");
  const std::shared_ptr<VZAInterstitial> ad = VZAInterstitial::create();
  const auto delegate = std::make_shared<AdsSplashDelegate>();
  ad->setAdUnitID(slot);
  ad->setDelegate(delegate);
  SlotWatch watch([weak = std::weak_ptr<VZAInterstitial>(ad)] {
    const std::shared_ptr<VZAInterstitial> held = weak.lock();
    return held ? held->objectPrivate() : nullptr;
  });
  delegate->beforeStep = [&watch] { watch.look(); };
  std::shared_ptr<VZAInterstitialAppController> splash;
  // The splash presents the ad as it comes, and the slot hands its page over to the ad's screen.
  watch.setHandedPage([&splash, &ad]() -> std::shared_ptr<VZAWebView> {
    // The interstitial keeps the ad's screen until that screen is presented.
    std::shared_ptr<VZAWebAppViewController> shown = ad->viewController();
    if (!shown && splash) {
      shown = std::dynamic_pointer_cast<VZAWebAppViewController>(topPresented(*splash));
    }
    return shown ? shown->webView() : nullptr;
  });
  // A run that stops halfway leaves nothing over the window: the ad is given up and the splash,
  // if it still covers the window, puts it back.
  const auto ending = [&](int result) {
    delegate->beforeStep = nullptr;
    ad->setDelegate({});
    if (splash && !splash->hasRestoredWindow()) {
      if (const auto shown = std::dynamic_pointer_cast<VZAViewController>(topPresented(*splash))) {
        shown->relinquishScreen();
        runUntil([&] { return !splash->presentedViewController(); }, kTapLimitSeconds);
      }
      ad->cancel();
      splash->removeSelfAsDelegate();
      splash->restoreWindowAndRelease();
    }
    return result;
  };

  ad->loadAndDisplayRequest(VZARequest::request(), window, std::move(image));
  splash = std::dynamic_pointer_cast<VZAInterstitialAppController>(window->rootViewController());
  if (!splash) {
    // A stored time-out of 0 or less turns the splash off: the library only logs.
    return ending(failWith(VZAInterstitial::splashTimeoutSeconds() < 0
                               ? fmt::format("the splash did not cover the window: the stored "
                                             "time-out (\"{}\") is 0 or less",
                                             kSplashTimeoutDefaultsKey)
                               : std::string("the splash did not cover the window")));
  }
  platform::print("Splash: covered\n");
  platform::print("Splash time-out: {} s\n", splash->timeoutSeconds());
  platform::print("Status bar: {}\n",
                  platform::ui::Application::shared().isStatusBarHidden() ? "hidden" : "shown");
  bool drawn = draw("splash-covered", *window);

  // The ad comes, or the load fails, or the time-out gives up: each of them ends the wait.
  const double limit = std::max(0, splash->timeoutSeconds()) + kAdLimitSeconds;
  const bool ended = runUntil(
      [&] {
        watch.look();
        return delegate->received || delegate->errorCode || splash->hasRestoredWindow();
      },
      limit);
  watch.look();
  if (!ended) {
    return ending(failWith(fmt::format("the splash had no outcome within {:g} s", limit)));
  }
  if (delegate->received && !delegate->errorCode) {
    // The splash presented the ad from itself as it came: the interstitial has handed its
    // screen and page over to the presentation by now.
    const auto controller =
        std::dynamic_pointer_cast<VZAWebAppViewController>(topPresented(*splash));
    const std::shared_ptr<VZAWebView> page = controller ? controller->webView() : nullptr;
    if (!controller || !page) {
      return ending(failWith("the splash's interstitial was not presented over it"));
    }
    if (!waitForFullScreen(
            *controller, [&page] { return page; }, watch)) {
      return ending(failWith(fmt::format("the splash's interstitial did not come up within {:g} s",
                                         kOpenedPageLimitSeconds)));
    }
    drawn = draw("splash-interstitial", *window) && drawn;
    if (!tapPageElement(*window, *page, "#close")) {
      return ending(failWith("the interstitial's page has no close button to tap"));
    }
    if (!runUntil([&] { return watch.look(), delegate->dismissed; }, kTapLimitSeconds)) {
      return ending(failWith("the interstitial stayed after its close button"));
    }
    // The dismissal's transition ends, so the drawing shows the window alone.
    platform::RunLoop::main().runFor(platform::ui::kTransitionDuration);
    watch.look();
  }

  if (!splash->hasRestoredWindow()) {
    return ending(failWith("the splash did not give the window back"));
  }
  const std::string difference = before.differenceTo(AdsWindowState::of(*window));
  if (!difference.empty()) {
    return ending(failWith("the splash did not restore the window: " + difference));
  }
  platform::print("Splash: window restored\n");
  platform::print("Status bar: {}\n",
                  platform::ui::Application::shared().isStatusBarHidden() ? "hidden" : "shown");
  drawn = draw("splash-restored", *window) && drawn;

  if (delegate->errorCode == kVZAErrorTimeout) {
    return ending(failWith(fmt::format("the splash timed out (code {})", kVZAErrorTimeout)));
  }
  if (delegate->errorCode) return ending(failWith("the splash got no ad: " + delegate->failure));
  return ending(drawn ? kExitDone : kExitFailed);
}

// ---- The swipeable banner ----

// The swipeable banner's swipe delegate: prints each event and counts them.
class AdsSwipeDelegate final : public VZASwipeableBannerViewDelegate {
 public:
  void adViewDidActivateAd(VZABannerView&) override {
    ++events;
    platform::print("Swipe: activated\n");
  }
  void adViewDidDeactivateAd(VZABannerView&) override {
    ++events;
    platform::print("Swipe: deactivated\n");
  }
  int events = 0;
};

// Stands between the overlay and the library's delegate of it for the time of a tap, so that the
// command learns which command URLs the overlay's page sent: every question is passed on, and
// the library's answer given back unchanged.
class OverlayCommandWatch final : public platform::ui::WebViewDelegate {
 public:
  explicit OverlayCommandWatch(std::shared_ptr<platform::ui::WebViewDelegate> library)
      : library_(std::move(library)) {}

  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType type) override {
    // Told before the library acts on it, so the line comes before what the command set off.
    const std::optional<platform::Url> url = platform::Url::parse(request.url);
    const bool command = url && VZANotification::isNotificationURL(*url);
    if (command) platform::print("Overlay sent: {}\n", platform::maskSecrets(request.url));
    const bool load =
        library_ ? library_->shouldStartLoadWithRequest(webView, request, type) : true;
    if (command) {
      const auto notification = VZANotification::notificationFromURL(*url);
      commands.push_back(notification ? notification->name() : std::string("?"));
      if (notification && notification->name() == "setNativeActivationOverlay" &&
          notification->parameters()) {
        const auto a = notification->parameters()->find("a");
        const std::string value =
            a == notification->parameters()->end() ? "" : a->second.asString().value_or("");
        asksForEvent = asksForEvent || value == "0" || value == "1";
      }
      // A command URL is no page: the library must refuse to load it.
      commandLoaded = commandLoaded || load;
    }
    return load;
  }
  void webViewDidStartLoad(platform::ui::WebView& webView) override {
    if (library_) library_->webViewDidStartLoad(webView);
  }
  void webViewDidFinishLoad(platform::ui::WebView& webView) override {
    if (library_) library_->webViewDidFinishLoad(webView);
  }
  void didFailLoadWithError(platform::ui::WebView& webView,
                            const platform::ui::WebError& error) override {
    if (library_) library_->didFailLoadWithError(webView, error);
  }

  const std::shared_ptr<platform::ui::WebViewDelegate>& library() const { return library_; }
  // The names of the commands sent, in order.
  std::vector<std::string> commands;
  // Whether one of them told of an activation or a deactivation ("a" 1 or 0).
  bool asksForEvent = false;
  // Whether the library let one of them load as a page.
  bool commandLoaded = false;

 private:
  std::shared_ptr<platform::ui::WebViewDelegate> library_;
};

std::string frameText(const Rect& frame) {
  return fmt::format("{:g},{:g} {:g}x{:g}", frame.origin.x, frame.origin.y, frame.size.width,
                     frame.size.height);
}

// Runs the main loop until what is posted to it now has run: the overlay's frame is set on a
// later turn than the command that asked for it.
void runPostedWork() {
  bool reached = false;
  platform::RunLoop::main().post([&reached] { reached = true; });
  runUntil([&reached] { return reached; }, kTapLimitSeconds);
}

// A tap on the overlay's link `selector`: what the page sent, the swipe delegate's event (or
// that the tap made none) and the overlay's frame once the library has set it.
int tapOverlayLink(platform::ui::Window& window, VZAActivationView& overlay,
                   const std::string& selector, const AdsSwipeDelegate& swipe) {
  const Rect frameBefore = overlay.frame();
  const auto commandWatch = std::make_shared<OverlayCommandWatch>(overlay.delegate());
  overlay.setDelegate(commandWatch);
  const int eventsBefore = swipe.events;
  const bool tapped = tapPageElement(window, overlay, selector);
  const bool sent =
      tapped && runUntil([&] { return !commandWatch->commands.empty(); }, kTapLimitSeconds);
  runPostedWork();
  overlay.setDelegate(commandWatch->library());
  if (!tapped) {
    return failWith(fmt::format("the overlay's link \"{}\" could not be tapped", selector));
  }
  if (!sent) {
    return failWith(fmt::format("the overlay's link \"{}\" sent nothing within {:g} s", selector,
                                kTapLimitSeconds));
  }
  if (commandWatch->commandLoaded) {
    return failWith("the library let the overlay load a command URL as a page");
  }
  if (swipe.events == eventsBefore) {
    if (commandWatch->asksForEvent) {
      return failWith("the overlay told of an activation, yet the swipe delegate heard nothing");
    }
    platform::print("Swipe: the tap made no event\n");
  }
  const Rect frameAfter = overlay.frame();
  platform::print("Overlay frame: {}{}\n", frameText(frameAfter),
                  frameAfter == frameBefore ? " (unchanged)" : "");
  return kExitDone;
}

// The shown swipeable banner's overlay: its link "#action" tapped, then its link "#deactivate"
// where the page has one, each with what the page sent, the swipe delegate's event (or that the
// tap made none) and the overlay's frame.
int swipeBanner(platform::ui::Window& window, VZABannerView& banner, VZAObjectPrivate& slot,
                const AdsSwipeDelegate& swipe, const DrawStep& draw) {
  const std::shared_ptr<VZAActivationView> overlay = slot.activationView();
  const bool laid = overlay && overlay->superview().get() == &banner;
  if (!slot.shouldShowActivationOverlay()) {
    if (laid) return failWith("the ad suppresses its overlay, yet the overlay is shown");
    platform::print("Overlay: none shown (the ad suppresses the overlay and the swipe)\n");
    return draw("swipe-before", window) ? kExitDone : kExitFailed;
  }
  if (!laid) return failWith("the swipeable banner shows no overlay");
  const bool loaded = runUntil(
      [&] {
        return !overlay->isLoading() && !overlay->url().empty() &&
               pageElementRect(*overlay, "#action");
      },
      kOpenedPageLimitSeconds);
  if (!loaded) {
    return failWith(fmt::format("the overlay's page showed no link \"#action\" within {:g} s",
                                kOpenedPageLimitSeconds));
  }
  platform::print("Overlay frame: {}\n", frameText(overlay->frame()));
  bool drawn = draw("swipe-before", window);
  int result = tapOverlayLink(window, *overlay, "#action", swipe);
  drawn = draw("swipe-after", window) && drawn;
  // The overlay's own way back, where its page has one: the banner's height again.
  if (result == kExitDone && pageElementRect(*overlay, "#deactivate")) {
    result = tapOverlayLink(window, *overlay, "#deactivate", swipe);
    drawn = draw("swipe-deactivated", window) && drawn;
  }
  return result != kExitDone ? result : drawn ? kExitDone : kExitFailed;
}

// The banner's delegate of `tidora ads show`: prints each answer as it comes.
class AdsShowDelegate final : public VZABannerViewDelegate {
 public:
  // Called before each answer is printed, so what the slot did first shows first.
  std::function<void()> beforeAnswer;

  void adViewDidReceiveAd(VZABannerView&) override {
    if (beforeAnswer) beforeAnswer();
    ++answers;
    platform::print("Delegate: adViewDidReceiveAd\n");
  }
  void adView(VZABannerView&, const VZARequestError& error) override {
    if (beforeAnswer) beforeAnswer();
    ++answers;
    failed = true;
    failure = adErrorInPlainWords(error);
    platform::print("Delegate: adView error {}: {}\n", error.code, error.localizedDescription());
  }

  // What a click on the ad set off.
  void adViewWillPresentScreen(VZABannerView&) override {
    platform::print("Delegate: adViewWillPresentScreen\n");
  }
  void adViewWillDismissScreen(VZABannerView&) override {
    platform::print("Delegate: adViewWillDismissScreen\n");
  }
  void adViewDidDismissScreen(VZABannerView&) override {
    platform::print("Delegate: adViewDidDismissScreen\n");
  }
  void adViewWillLeaveApplication(VZABannerView&) override {
    platform::print("Delegate: adViewWillLeaveApplication\n");
  }

  int answers = 0;
  bool failed = false;
  std::string failure;  // the last error, as the delegate heard it
};

// The core script's own commands ("setKitConstants", "fetchAdLink", "invalidRequest") sent by
// any other page, an ad's: the library ignores them, and the command says so, with the settings
// that stayed the core script's.
class ForeignCoreScriptCommands {
 public:
  ForeignCoreScriptCommands() {
    VZANotificationCenter& center = VZANotificationCenter::defaultCenter();
    for (const char* name : {"setKitConstants", "fetchAdLink", "invalidRequest"}) {
      tokens_.push_back(
          center.addObserver(name, nullptr, [this, name](const platform::Notification& n) {
            if (VZAJavaScriptController::sharedInstance()->isCoreScriptPage(n.object)) return;
            auto found = std::find_if(ignored_.begin(), ignored_.end(),
                                      [name](const auto& entry) { return entry.first == name; });
            if (found == ignored_.end()) {
              ignored_.emplace_back(name, 1);
            } else {
              ++found->second;
            }
          }));
    }
  }

  // Nothing when no other page sent them.
  void print() const {
    if (ignored_.empty()) return;
    for (const auto& [name, count] : ignored_) {
      platform::print("Ignored from a page other than the core script's: {} ({} {})\n", name, count,
                      count == 1 ? "time" : "times");
    }
    printKitSettings();
  }

 private:
  std::vector<std::pair<std::string, int>> ignored_;  // in the order first heard
  std::vector<platform::ObserverToken> tokens_;
};

// Moves the clock the timers run on by `seconds`: the tests' virtual clock, or the offset clock
// the command put in.
void advanceClock(double seconds) {
  platform::Clock& clock = platform::Clock::current();
  if (auto* offset = dynamic_cast<platform::OffsetClock*>(&clock)) {
    offset->advance(seconds);
  } else if (auto* virtualClock = dynamic_cast<platform::VirtualClock*>(&clock)) {
    virtualClock->advance(seconds);
  }
}

// The search request for `search`: its query, and each colour where its name puts it (the two
// gradient ends together, since the background is either solid or a gradient).
std::shared_ptr<VZASearchRequest> searchRequestFor(const AdsSearch& search) {
  const std::shared_ptr<VZASearchRequest> request = VZASearchRequest::create();
  request->setQuery(search.query);
  std::optional<platform::ui::Color> gradientFrom;
  std::optional<platform::ui::Color> gradientTo;
  for (const AdsSearchColor& named : search.colors) {
    const platform::ui::Color color = platform::ui::Color::hex(named.rgb);
    if (named.name == "background") request->setBackgroundSolid(color);
    if (named.name == "gradientfrom") gradientFrom = color;
    if (named.name == "gradientto") gradientTo = color;
    if (named.name == "header") request->setHeaderColor(color);
    if (named.name == "description") request->setDescriptionTextColor(color);
    if (named.name == "anchor") request->setAnchorTextColor(color);
    if (named.name == "border") request->setBorderColor(color);
  }
  if (gradientFrom || gradientTo) request->setBackgroundGradientFrom(gradientFrom, gradientTo);
  return request;
}

}  // namespace
}  // namespace ads

std::optional<AdsSearchColor> parseAdsSearchColor(std::string_view text, std::string* why) {
  using namespace ads;
  const auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    return fail(fmt::format("\"{}\" is not NAME=#rrggbb", text));
  }
  const std::string_view name = text.substr(0, equals);
  const std::string_view colour = text.substr(equals + 1);
  if (std::ranges::find(kAdsSearchColorNames, name) == std::end(kAdsSearchColorNames)) {
    return fail(
        fmt::format("no colour is called \"{}\": NAME is one of background, gradientfrom, "
                    "gradientto, header, description, anchor, border",
                    name));
  }
  const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (colour.size() != 7 || colour.front() != '#' ||
      !std::all_of(colour.begin() + 1, colour.end(), isHex)) {
    return fail(fmt::format("{}: \"{}\" is not a colour #rrggbb", name, colour));
  }
  return AdsSearchColor{std::string(name), static_cast<unsigned>(std::stoul(
                                               std::string(colour.substr(1)), nullptr, 16))};
}

int runAdsShow(const std::string& slot, int reloads, const std::string& screenshotDir,
               AdsShowAction action, const std::string& splashImage,
               const std::optional<AdsSearch>& search) {
  using namespace ads;
  // A mediated answer may name the adapters that take their ads from the ads peer.
  registerPeerTestAdapters();
  std::shared_ptr<platform::ui::Image> image;
  if (action == AdsShowAction::kSplash) {
    std::string error;
    const std::optional<platform::Data> bytes =
        platform::readNamedFile(splashImage, platform::kLargestNamedPicture, &error);
    // A picture named "@2x" is drawn at twice the screen's scale, as the bundle's are.
    const bool doubled = std::filesystem::path(splashImage).stem().string().ends_with("@2x");
    if (bytes) image = platform::ui::Image::withData(*bytes, doubled ? 2 : 1, &error);
    if (!image) {
      return failWith(fmt::format("the splash image {} cannot be used: {}",
                                  platform::printedText(splashImage), platform::printedText(error)));
    }
  }
  // The folder is made as every other command's PNG folder is; one that cannot be made, or holds
  // a drawing of the run's that cannot be replaced, ends the run before any ad is asked for.
  const std::string slotPrefix = fileNamePart(slot) + "-";
  const auto writes = [&](std::string_view name) {
    return name.ends_with(".png") &&
           (name.starts_with("ads-show-") ||
            ((action == AdsShowAction::kSplash || action == AdsShowAction::kSwipe) &&
             name.starts_with(slotPrefix)));
  };
  if (!outputFolderUsable(screenshotDir, writes)) return kExitFailed;
  startAppServices();
  // The reload ticks are reached by moving the clock, not by waiting for them.
  if (!platform::Clock::current().isVirtual() &&
      !dynamic_cast<platform::OffsetClock*>(&platform::Clock::current())) {
    platform::Clock::install(std::make_shared<platform::OffsetClock>());
  }

  const double height = platform::DeviceProfile::current().screenHeight;
  auto window = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, height));
  const auto screen = AdSampleScreen::showIn(*window);
  platform::print("Slot: {}\n", slot);
  // Each drawing of a step after the ads: "ads-show-<step>.png".
  DrawStep drawStep = [&](std::string_view step, platform::ui::View& view) {
    if (screenshotDir.empty()) return true;
    return drawWindow(view, fmt::format("{}/ads-show-{}.png", screenshotDir, step));
  };
  if (action == AdsShowAction::kInterstitial) {
    const int shown = showInterstitial(*window, *screen, slot, drawStep);
    finishAppServices();
    return shown;
  }
  if (action == AdsShowAction::kSplash || action == AdsShowAction::kSwipe) {
    // "<slot>-<step>.png", so the drawings of several slots share a folder.
    drawStep = [&, prefix = fileNamePart(slot)](std::string_view step, platform::ui::View& view) {
      if (screenshotDir.empty()) return true;
      return drawWindow(view, fmt::format("{}/{}-{}.png", screenshotDir, prefix, step));
    };
  }
  if (action == AdsShowAction::kSplash) {
    const int shown = showSplash(window, *screen, slot, std::move(image), drawStep);
    finishAppServices();
    return shown;
  }
  std::shared_ptr<ZODSwipeableBannerView> swipeable;
  const auto swipe = std::make_shared<AdsSwipeDelegate>();
  if (action == AdsShowAction::kSwipe) {
    swipeable = ZODSwipeableBannerView::create(sampleBannerFrame(*screen));
    swipeable->setSwipeDelegate(swipe);
  }
  std::shared_ptr<VZABannerView> searchBanner;
  if (search) searchBanner = VZASearchBannerView::create(sampleBannerFrame(*screen));
  std::shared_ptr<VZABannerView> sizedBanner;
  if (!swipeable && !searchBanner) {
    // The plain banner takes the sizes the server may answer with (a medium rectangle among
    // them), so an ad of another size than the strip's shows whole rather than cut to 50 high.
    const std::shared_ptr<ZODBannerView> sized = ZODBannerView::create(sampleBannerFrame(*screen));
    sized->setValidAdSizes(std::vector<VZAAdSizeBox>{kVZAAdSizeBanner, kVZAAdSizeMediumRectangle});
    sizedBanner = sized;
  }
  const std::shared_ptr<VZABannerView> banner =
      placeSampleBanner(*screen, swipeable      ? swipeable
                                 : searchBanner ? searchBanner
                                                : sizedBanner);
  const auto delegate = std::make_shared<AdsShowDelegate>();
  banner->setAdUnitID(slot);
  banner->setDelegate(delegate);
  const ForeignCoreScriptCommands foreignCommands;

  SlotWatch watch(banner);
  delegate->beforeAnswer = [&watch, &banner] {
    watch.look();
    if (const std::shared_ptr<VZAObjectPrivate> slot = banner->objectPrivate()) {
      printMediatedNetworks(*slot, watch.takeMediationPingUrls());
    }
  };
  int result = kExitDone;
  const auto draw = [&](int index) {
    if (screenshotDir.empty()) return;
    const std::string path = fmt::format("{}/ads-show-{}.png", screenshotDir, index);
    if (!drawWindow(*window, path)) result = kExitFailed;
  };
  // Runs until the delegate heard `answers` answers and the pings started have ended; a banner
  // the server resized then stands on the bottom bar again, as the strip did.
  const auto settle = [&](int answers) {
    const bool answered =
        runUntil([&] { return watch.look(), delegate->answers >= answers; }, kAdLimitSeconds);
    runUntil([&] { return watch.look(), watch.pingsEnded() && watch.mediatedViewLoaded(); },
             kTapLimitSeconds);
    standOnBottomBar(*screen, *banner);
    if (!answered) platform::print("Delegate: no answer within {:g} s\n", kAdLimitSeconds);
    return answered;
  };

  std::shared_ptr<VZARequest> request = VZARequest::request();
  if (search) {
    request = searchRequestFor(*search)->request();
    platform::print("Search style:\n");
    printParameters(request->additionalParameters().value_or(platform::Value::Dictionary()));
  }
  banner->loadRequest(request);
  bool answered = settle(1);
  draw(0);
  for (int tick = 1; tick <= reloads && answered; ++tick) {
    const std::shared_ptr<VZAObjectPrivate> objectPrivate = banner->objectPrivate();
    if (!objectPrivate || !objectPrivate->isReloadTimerArmed()) {
      platform::print("Reload {}: no reload is due (no refresh rate)\n", tick);
      break;
    }
    platform::print("Reload {}: the clock moved {:g} s\n", tick, objectPrivate->reloadSeconds());
    advanceClock(objectPrivate->reloadSeconds());
    answered = settle(tick + 1);
    draw(tick);
  }
  if (!answered) {
    platform::print(stderr, "tidora: the banner had no answer within {:g} s\n", kAdLimitSeconds);
    result = kExitFailed;
  } else if (delegate->failed) {
    platform::print(stderr, "tidora: the banner got no ad: {}\n", delegate->failure);
    result = kExitFailed;
  } else if (result == kExitDone &&
             (action == AdsShowAction::kTap || action == AdsShowAction::kExpand)) {
    const std::shared_ptr<VZAObjectPrivate> objectPrivate = banner->objectPrivate();
    result = objectPrivate ? tapBanner(*window, *screen, *objectPrivate, objectPrivate->webView(),
                                       watch, drawStep, action == AdsShowAction::kExpand)
                           : failWith("the banner has no slot to tap");
  } else if (result == kExitDone && action == AdsShowAction::kSwipe) {
    const std::shared_ptr<VZAObjectPrivate> objectPrivate = banner->objectPrivate();
    result = objectPrivate ? swipeBanner(*window, *banner, *objectPrivate, *swipe, drawStep)
                           : failWith("the banner has no slot to swipe");
  }
  foreignCommands.print();
  if (swipeable) swipeable->setSwipeDelegate({});
  banner->setDelegate({});
  delegate->beforeAnswer = nullptr;
  banner->removeFromSuperview();
  finishAppServices();
  return result;
}

}  // namespace tidora::app
