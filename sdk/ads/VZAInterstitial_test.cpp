/*
 * Tests an interstitial's whole life: creation, loading, its single presentation, web actions,
 * errors, cancelling, release and the splash that covers the window during a load. Many tests
 * force the slot's state by hand and check how the interstitial reacts; the served ones load a
 * real page from the loopback peer and need a web engine. A single recording delegate and a single
 * log recorder collect what the library says, so their lists are compared whole and cleared
 * between steps where earlier entries would get in the way. Timers run on a virtual clock, and
 * delayed work happens when a test turns the main loop.
 */
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAInterstitial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZABannerWebViewDelegate.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAInterstitialAppController.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZANotificationCenter.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAPrivateUtilities.h"
#include "sdk/ads/VZAViewController.h"
#include "sdk/ads/VZAWebAppViewController.h"
#include "sdk/ads/VZAWebView.h"
#include "sdk/ads/ZODInterstitial.h"
#include "src/common/ServedBannerTestSupport.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::Value;
using platform::ui::Rect;

// The app's controller; it runs `onCovered` as the ad's screen starts to cover it.
class InterstitialAppController : public platform::ui::ViewController {
 public:
  // The base class runs first, then the callback, so a test can look at the slot and the screen in
  // the middle of a presentation, before presentFromRootViewController returns.
  void viewWillDisappear(bool animated) override {
    ViewController::viewWillDisappear(animated);
    if (onCovered) onCovered();
  }
  // Empty unless a test sets it. A callback that captures a test's locals by reference must not
  // run after the test body ends, because the controller belongs to the fixture and outlives those
  // locals.
  std::function<void()> onCovered;
};

// Gives each test a key window whose root is the app's controller, with recorders for delegate
// events and log lines. Tests start with a used-up main loop and leave no screen, timer or log
// checker to the next one, since the application, the loop and the log checker are shared by the
// process.
class InterstitialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::Application::shared().reset();
    // From here the library's log lines land in log_, which lets tests check both what was logged
    // and that nothing was.
    VZAMacros::setLogChecker(log_);
    window_ = std::make_shared<platform::ui::Window>(Rect{{0, 0}, {320, 480}});
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    // A screen still shown goes, and what the loop still holds runs before the next test.
    if (auto shown =
            std::dynamic_pointer_cast<VZAViewController>(root_->presentedViewController())) {
      // The screen must be told to close before the loop runs below, because closing finishes in
      // later turns of the loop.
      shown->relinquishScreen();
    }
    // Sixty seconds on the virtual clock let pending timers and closings finish while the
    // recorders are still in place; only then are the log checker and the application reset.
    RunLoop::main().runFor(60);
    VZAMacros::setLogChecker({});
    platform::ui::Application::shared().reset();
  }

  // Every interstitial made here reports to the same publisher_, so a test that makes several of
  // them in a loop reads their events from one list.
  std::shared_ptr<VZAInterstitial> interstitial() {
    auto made = VZAInterstitial::create();
    made->setDelegate(publisher_);
    return made;
  }
  // The slot as after an ad loaded and rendered.
  static void makeReady(VZAInterstitial& interstitial) {
    // Sets the state directly and loads nothing, so the publisher hears no "received" event and
    // the event lists of the tests that use this start with the presentation.
    interstitial.objectPrivate()->changeState(VZAObjectPrivate::kStateAdShown);
  }
  // The limit of 60 seconds makes a condition that stays false fail the calling assertion instead
  // of hanging the test.
  bool waitFor(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, 60); }
  void requireEngine() {
    std::string why;
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
  }

  // The splash controller covering the window, if any.
  std::shared_ptr<VZAInterstitialAppController> splash() const {
    // The cast gives null when the root is the app's own controller or there is none, so a null
    // result also means that no splash covers the window.
    return std::dynamic_pointer_cast<VZAInterstitialAppController>(window_->rootViewController());
  }

  // Members are destroyed in reverse order, so the sandbox, the clock and the served peer,
  // declared first, are still there while the controllers, the window and the recorders below go
  // away.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1796600000};
  testing::ScopedServedBanners served_;
  std::shared_ptr<platform::ui::Image> image_ = platform::ui::Image::withPixels(1, 1, {0xff336699});
  std::shared_ptr<testing::PublisherLogLines> log_ = std::make_shared<testing::PublisherLogLines>();
  std::shared_ptr<testing::RecordingInterstitialDelegate> publisher_ = std::make_shared<testing::RecordingInterstitialDelegate>();
  std::shared_ptr<InterstitialAppController> root_ = std::make_shared<InterstitialAppController>();
  std::shared_ptr<platform::ui::Window> window_;
};

// Checks the links in both directions: the slot and the interstitial name each other, and the slot
// and the screen controller share one web view until a presentation hands it over.
TEST_F(InterstitialTest, CreationWiresTheSlotTheScreenAndTheDelegate) {
  auto ad = interstitial();
  auto slot = ad->objectPrivate();
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->interstitial(), ad);
  EXPECT_TRUE(slot->adType().isInterstitial());
  EXPECT_EQ(slot->webView()->frame(), platform::ui::Screen::main().bounds());
  ASSERT_TRUE(ad->viewController());
  EXPECT_EQ(ad->viewController()->webView(), slot->webView());
  EXPECT_EQ(slot->webViewDelegate()->viewController(), ad->viewController());
  EXPECT_EQ(ad->delegate(), publisher_);
  EXPECT_EQ(slot->delegateManager()->interstitial(), ad);

  ad->setAdUnitID("unit-7");
  EXPECT_EQ(ad->adUnitID(), "unit-7");
  EXPECT_EQ(slot->adUnitID(), "unit-7");
}

TEST_F(InterstitialTest, ItIsReadyOnlyOnceTheAdShowsAndPresentsOnceThenRefusesWithCodeSix) {
  auto ad = interstitial();
  auto request = VZARequest::request();
  // The loop is not turned after this call, so the slot stays in the requesting state and
  // makeReady can stand for the rest of the load.
  ad->loadRequest(request);
  EXPECT_EQ(ad->privateRequest(), request);
  EXPECT_EQ(ad->objectPrivate()->state(), VZAObjectPrivate::kStateRequesting);
  EXPECT_FALSE(ad->isReady());
  makeReady(*ad);
  EXPECT_TRUE(ad->isReady());
  EXPECT_FALSE(ad->hasBeenUsed());
  // Kept now because the interstitial lets go of its controller on presenting; the checks below
  // still need it to recognise the screen that is shown.
  const auto controller = ad->viewController();

  ad->presentFromRootViewController(root_);
  EXPECT_TRUE(ad->hasBeenUsed());
  EXPECT_EQ(root_->presentedViewController(), controller);
  EXPECT_FALSE(ad->viewController());
  // Drops the event of the successful presentation, so that the next list holds the refusal alone.
  publisher_->events.clear();

  // The second presentation shows nothing more and tells the publisher the ad was spent.
  log_->lines.clear();
  ad->presentFromRootViewController(root_);
  EXPECT_EQ(root_->presentedViewController(), controller);
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"error 6"});
  EXPECT_EQ(ad->objectPrivate()->state(), VZAObjectPrivate::kStateFailed);
  EXPECT_EQ(log_->lines, std::vector<std::string>{VZARequestError::localizedStringForErrorCode(6)});
  EXPECT_FALSE(ad->isReady());

  // So does a load: the request is kept for the error, and no request begins (state 2).
  publisher_->events.clear();
  auto later = VZARequest::request();
  ad->loadRequest(later);
  EXPECT_EQ(ad->privateRequest(), later);
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"error 6"});
  EXPECT_EQ(ad->objectPrivate()->state(), VZAObjectPrivate::kStateFailed);
}

TEST_F(InterstitialTest, PresentingBeforeTheAdIsReadyOnlyLogsAndLeavesItUsable) {
  auto ad = interstitial();
  // In each of these states the refusal must change nothing: the state, the controller and the
  // unused mark stay as they were. This differs from presenting a spent ad, which reports code 6
  // and moves the slot to failed.
  for (const int state : {VZAObjectPrivate::kStateIdle, VZAObjectPrivate::kStateAdLoading,
                          VZAObjectPrivate::kStateFailed}) {
    SCOPED_TRACE(state);
    ad->objectPrivate()->changeState(state);
    log_->lines.clear();
    ad->presentFromRootViewController(root_);
    EXPECT_EQ(log_->lines,
              std::vector<std::string>{"Cannot present interstitial.  It is not ready."});
    EXPECT_FALSE(ad->hasBeenUsed());
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_TRUE(ad->viewController());
    EXPECT_EQ(ad->objectPrivate()->state(), state);
  }
  EXPECT_TRUE(publisher_->events.empty());
  makeReady(*ad);
  // Nothing to cover: the ad stays ready for a later presentation.
  log_->lines.clear();
  ad->presentFromRootViewController(nullptr);
  EXPECT_EQ(log_->lines, std::vector<std::string>{kNoViewControllerMessage});
  EXPECT_FALSE(ad->hasBeenUsed());
  EXPECT_TRUE(ad->isReady());
  // The web view is still with the slot, so the missing controller was noticed before the handover
  // began. That is why the next call, with a real controller, succeeds.
  EXPECT_EQ(ad->objectPrivate()->webView(), ad->viewController()->webView());
  ad->presentFromRootViewController(root_);
  EXPECT_TRUE(ad->hasBeenUsed());
  EXPECT_TRUE(root_->presentedViewController());
}

TEST_F(InterstitialTest, TheSlotHandsItsWebViewOverBeforeTheScreenCoversTheApp) {
  auto ad = interstitial();
  auto slot = ad->objectPrivate();
  const std::string impression = served_.peer().baseUrl() + "/t/impression?slot=handover";
  slot->addTrackingURLs({*platform::Url::parse(impression)});
  slot->setRequestedOrientation(3);
  makeReady(*ad);
  const auto webView = slot->webView();
  const auto controller = ad->viewController();
  // The tracker collection is shared by the whole process, so the test compares the growth by one
  // rather than an absolute count.
  const size_t pingsBefore = VZAClickTrackerCollection::sharedInstance().trackers().size();

  bool covered = false;
  // Runs inside the presentation call, at the moment the app's controller starts to be covered.
  // The handover must be complete by then: the slot has no web view left, and the screen holds it
  // along with the delegate manager, the orientations and the slot itself.
  root_->onCovered = [&] {
    covered = true;
    EXPECT_FALSE(webView->delegate());
    EXPECT_FALSE(slot->webView());
    EXPECT_EQ(controller->webView(), webView);
    EXPECT_EQ(controller->delegateManager(), slot->delegateManager());
    EXPECT_EQ(controller->supportedOrientations(), 3);
    EXPECT_EQ(controller->adController(), slot);
    EXPECT_EQ(VZAClickTrackerCollection::sharedInstance().trackers().size(), pingsBefore + 1);
  };
  ad->presentFromRootViewController(root_);
  // Without this flag the checks in the callback could be skipped unnoticed if the callback were
  // never run.
  EXPECT_TRUE(covered);
  EXPECT_EQ(root_->presentedViewController(), controller);
  EXPECT_FALSE(ad->viewController());
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"willPresent"});
  // The ping was only queued during the presentation; the loop has to turn before the peer sees
  // it.
  ASSERT_TRUE(waitFor([&] { return served_.hits("/t/impression") == 1; }));

  // The slot has nowhere to show another ad: a load it is asked for goes nowhere.
  slot->changeState(VZAObjectPrivate::kStateIdle);
  // Idle is a state that takes loads, so a state that stays idle shows that the load was stopped
  // by the missing web view and not by the slot's state.
  slot->loadRequest(VZARequest::request());
  EXPECT_EQ(slot->state(), VZAObjectPrivate::kStateIdle);
}

TEST_F(InterstitialTest, AMediatedAdIsShownByTheSlotAndSpendsTheInterstitial) {
  auto ad = interstitial();
  auto slot = ad->objectPrivate();
  slot->setIsMediating(true);
  makeReady(*ad);
  ad->presentFromRootViewController(root_);
  EXPECT_TRUE(ad->hasBeenUsed());
  // The library's own screen stays unused, with the slot's web view.
  EXPECT_FALSE(root_->presentedViewController());
  EXPECT_TRUE(slot->webView());
  ad->presentFromRootViewController(root_);
  // The list was not cleared after the first presentation, so it also shows that the library sent
  // no "willPresent" of its own for the mediated ad.
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"error 6"});
}

TEST_F(InterstitialTest, WebActionsOfTheShownAdCancelTheSlotsPendingActions) {
  const struct {
    const char* what;
    std::optional<std::string> action;  // the "a" entry; nullopt: none
    int state;                          // the slot's state when the action comes
    bool cancels;
  } cases[] = {
      {"a navigation of the shown ad", std::nullopt, VZAObjectPrivate::kStateAdShown, true},
      {"an open command", "open", VZAObjectPrivate::kStateAdShown, true},
      {"an open command after a failure", "open", VZAObjectPrivate::kStateFailed, true},
      {"a close command", "close", VZAObjectPrivate::kStateAdShown, false},
      {"a tracking command", "httpTrack", VZAObjectPrivate::kStateAdShown, false},
      // Loading the ad's own page is a navigation of the web view: it belongs to the load.
      {"the ad page's own load", std::nullopt, VZAObjectPrivate::kStateAdLoading, false},
      {"an open command while loading", "open", VZAObjectPrivate::kStateAdLoading, false},
      // A slot cancelled for good must not become idle, and so loadable, again.
      {"a navigation after cancel", std::nullopt, VZAObjectPrivate::kStateCancelled, false},
  };
  // Both the action and the state decide. "open" with the ad shown ends in idle, the same "open"
  // while loading leaves the loading state alone, and "close" with the ad shown changes nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto ad = interstitial();
    auto slot = ad->objectPrivate();
    slot->changeState(c.state);
    Value::Dictionary info{{"u", "http://127.0.0.1:9/landing"}};
    if (c.action) info["a"] = *c.action;
    // The address of the web view tells its own actions from those of others. It is taken as a
    // WebView pointer, the same type the second post below casts to, so both posts name their
    // sender in the same way.
    const platform::ui::WebView* webView = slot->webView().get();
    VZANotificationCenter::defaultCenter().post("didReceiveWebAction", webView, Value(info));
    EXPECT_EQ(slot->state(), c.cancels ? VZAObjectPrivate::kStateIdle : c.state);

    // Another web view's actions are not the interstitial's.
    slot->changeState(c.state);
    // The state was put back just before this, because a case that cancels has already left the
    // slot idle, where a wrongly heard "open" could not be seen.
    auto other = VZAWebView::create();
    VZANotificationCenter::defaultCenter().post(
        "didReceiveWebAction", static_cast<const platform::ui::WebView*>(other.get()),
        Value(Value::Dictionary{{"a", "open"}}));
    EXPECT_EQ(slot->state(), c.state);
  }
}

TEST_F(InterstitialTest, AnErrorIsLoggedStopsTheSlotAndReachesThePublisher) {
  auto ad = interstitial();
  auto slot = ad->objectPrivate();
  // Armed on purpose so that the error has a timer to stop; the assertion after it makes sure the
  // later check means something.
  slot->scheduleReloadTimer(30);
  ASSERT_TRUE(slot->isReloadTimerArmed());
  ad->sendInterstitialError(VZARequestError::errorWithCode(5));
  EXPECT_EQ(log_->lines, std::vector<std::string>{VZARequestError::localizedStringForErrorCode(5)});
  EXPECT_FALSE(slot->isReloadTimerArmed());
  EXPECT_EQ(slot->state(), VZAObjectPrivate::kStateFailed);
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"error 5"});
}

TEST_F(InterstitialTest, CancelStopsTheSlotForGood) {
  auto ad = interstitial();
  ad->cancel();
  EXPECT_EQ(ad->objectPrivate()->state(), VZAObjectPrivate::kStateCancelled);
  ad->loadRequest(VZARequest::request());
  EXPECT_EQ(ad->objectPrivate()->state(), VZAObjectPrivate::kStateCancelled);
  // An error still reaches the publisher, but leaves the slot cancelled, not failed (which
  // would take loads again).
  ad->sendInterstitialError(VZARequestError::errorWithCode(2));
  // The cancelled state holds back loads and state changes, not reports: the publisher still hears
  // the code.
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"error 2"});
  EXPECT_EQ(ad->objectPrivate()->state(), VZAObjectPrivate::kStateCancelled);
}

TEST_F(InterstitialTest, AnInterstitialLetGoDetachesItsSlotAndStopsListening) {
  auto ad = interstitial();
  // Used only as a lookup key after the interstitial is gone, and never dereferenced.
  const void* key = ad.get();
  std::shared_ptr<VZAObjectPrivate> slot = ad->objectPrivate();
  std::weak_ptr<VZAWebAppViewController> controller = ad->viewController();
  const platform::ui::WebView* webView = slot->webView().get();
  // The test's own reference keeps the slot alive past this point, so what the release did to it
  // can be inspected. The screen controller is held weakly and must go with the interstitial.
  ad.reset();
  EXPECT_FALSE(VZAPrivateUtilities::privateObjectForKey(key));
  EXPECT_TRUE(controller.expired());
  EXPECT_FALSE(slot->webViewDelegate()->viewController());
  EXPECT_FALSE(slot->interstitial());
  EXPECT_EQ(slot->state(), VZAObjectPrivate::kStateCancelled);
  // Its web view's actions reach nobody.
  slot->changeState(VZAObjectPrivate::kStateAdShown);
  // With the ad shown, an "open" from this web view would turn a live interstitial's slot idle, as
  // the table of web actions shows. The state staying put therefore proves that the listener is
  // gone.
  VZANotificationCenter::defaultCenter().post("didReceiveWebAction", webView,
                                              Value(Value::Dictionary{{"a", "open"}}));
  EXPECT_EQ(slot->state(), VZAObjectPrivate::kStateAdShown);
}

// Records each app event as name=info, so "won" with "gold" becomes "won=gold" and one string
// comparison covers both parts.
class InterstitialAppEvents : public VZAAppEventDelegate {
 public:
  void interstitial(VZAInterstitial&, const std::string& name, const std::string& info) override {
    events.push_back(name + "=" + info);
  }
  std::vector<std::string> events;
};

TEST_F(InterstitialTest, AZODInterstitialsAppEventsReachItsAppEventDelegate) {
  auto ad = ZODInterstitial::create();
  auto first = std::make_shared<InterstitialAppEvents>();
  auto second = std::make_shared<InterstitialAppEvents>();
  EXPECT_FALSE(ad->appEventDelegate());
  ad->setAppEventDelegate(first);
  // A later delegate replaces the earlier one; the event below must reach the second and leave the
  // first empty.
  ad->setAppEventDelegate(second);
  EXPECT_EQ(ad->appEventDelegate(), second);
  EXPECT_EQ(ad->objectPrivate()->interstitial(), ad);
  ad->objectPrivate()->webViewDelegate()->processAppEvent({{"name", "won"}, {"info", "gold"}});
  EXPECT_TRUE(first->events.empty());
  EXPECT_EQ(second->events, std::vector<std::string>{"won=gold"});
}

// ---- Served by the ad server's peer ----

TEST_F(InterstitialTest, AServedInterstitialBecomesReadyThoughItsPageNavigatesToItsOwnAddress) {
  requireEngine();
  auto ad = interstitial();
  ad->setAdUnitID("interstitial");
  ad->loadRequest(VZARequest::request());
  ASSERT_TRUE(waitFor([&] { return !publisher_->events.empty(); }))
      << "the interstitial was never ready nor failed; slot state " << ad->objectPrivate()->state();
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"received"});
  EXPECT_TRUE(ad->isReady());
  EXPECT_EQ(ad->objectPrivate()->supportedOrientations(), 2);
  // An interstitial's impressions wait for its presentation.
  EXPECT_EQ(served_.hits("/t/impression"), 0u);
}

TEST_F(InterstitialTest, AServedInterstitialIsShownPingedAndClosedByItsPage) {
  requireEngine();
  auto ad = interstitial();
  ad->setAdUnitID("interstitial");
  ad->loadRequest(VZARequest::request());
  ASSERT_TRUE(waitFor([&] { return !publisher_->events.empty(); }));
  ASSERT_TRUE(ad->isReady());
  // Both are fetched before presenting, since the slot gives up its web view and the interstitial
  // its controller during the handover.
  const auto webView = ad->objectPrivate()->webView();
  const auto controller = ad->viewController();

  ad->presentFromRootViewController(root_);
  RunLoop::main().runFor(1);
  ASSERT_EQ(root_->presentedViewController(), controller);
  EXPECT_EQ(webView->superview(), controller->view());
  ASSERT_TRUE(waitFor([&] { return served_.hits("/t/impression") == 1; }));

  // The page's own button sends "close": the screen goes back to the app.
  webView->stringByEvaluatingJavaScriptFromString("document.getElementById('close').click()");
  // Each check also turns the loop for a second, which gives the closing time to finish on the
  // virtual clock before the controller is asked again.
  ASSERT_TRUE(waitFor([&] {
    RunLoop::main().runFor(1);
    return !root_->presentedViewController();
  }));
  EXPECT_EQ(publisher_->events,
            (std::vector<std::string>{"received", "willPresent", "willDismiss", "didDismiss"}));
  EXPECT_TRUE(ad->hasBeenUsed());
}

// ---- The splash ----

TEST_F(InterstitialTest, TheSplashTimeOutIsTheStoredOneInWholeSecondsAndNoneRefusesTheSplash) {
  // Lies outside the accepted results, where 0 is a real value: a stored 0.5 is accepted and cut
  // to 0 seconds.
  constexpr int kRefused = -1;
  const struct {
    const char* what;
    std::optional<Value> stored;
    int seconds;
  } cases[] = {
      {"nothing stored", std::nullopt, 5},
      {"a number stored as text", Value("2.7"), 5},
      {"a flag", Value(true), 5},
      {"a list", Value(Value::Array{Value(3.0)}), 5},
      {"not a number", Value(std::nan("")), 5},
      {"2.7 cut to whole seconds", Value(2.7), 2},
      {"a whole number", Value(int64_t{3}), 3},
      {"half a second gives up on the next turn", Value(0.5), 0},
      {"more seconds than an int holds", Value(1e300), std::numeric_limits<int>::max()},
      {"zero", Value(0.0), kRefused},
      {"integer zero", Value(int64_t{0}), kRefused},
      {"a negative", Value(-1.0), kRefused},
  };
  // The sign is judged before the cut to whole seconds: 0.5 passes and gives 0, while a stored 0.0
  // is refused. A value of the wrong type, or one that is not a number, falls back to 5, and 1e300
  // is held at the largest int instead of overflowing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& defaults = platform::UserDefaults::standard();
    if (c.stored) {
      defaults.setObject(kSplashTimeoutDefaultsKey, *c.stored);
    } else {
      defaults.remove(kSplashTimeoutDefaultsKey);
    }
    log_->lines.clear();
    auto ad = interstitial();
    auto slot = ad->objectPrivate();
    auto request = VZARequest::request();
    ad->loadAndDisplayRequest(request, window_, image_);
    EXPECT_EQ(ad->privateRequest(), request);

    if (c.seconds == kRefused) {
      EXPECT_EQ(log_->lines, std::vector<std::string>{kZeroSplashTimeoutMessage});
      EXPECT_EQ(window_->rootViewController(), root_);
      EXPECT_FALSE(ad->delegateManager()->sdkInterstitialDelegate());
      // A refusal happens before any load starts, so the slot is still idle although the request
      // has been kept.
      EXPECT_EQ(slot->state(), VZAObjectPrivate::kStateIdle);
      continue;
    }
    const auto controller = splash();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->timeoutSeconds(), c.seconds);
    EXPECT_EQ(ad->delegateManager()->sdkInterstitialDelegate(), controller);
    EXPECT_EQ(slot->state(), VZAObjectPrivate::kStateRequesting);
    EXPECT_TRUE(log_->lines.empty());
    // Ends the splash before the next case covers the window again.
    ad->cancel();
    // The cancel comes first so that the load cannot deliver anything more; this call then plays
    // the ad's closing, which makes the splash give the window back.
    controller->interstitialWillDismissScreen(*ad);
    EXPECT_EQ(window_->rootViewController(), root_);
  }
  // Covers all the cases together: neither a refused time-out nor a cancelled splash is reported
  // to the publisher, and a refusal shows up in the log alone.
  EXPECT_TRUE(publisher_->events.empty());
}

TEST_F(InterstitialTest, ASpentInterstitialRefusesTheSplashWithCodeSixAndCoversNothing) {
  auto ad = interstitial();
  makeReady(*ad);
  ad->presentFromRootViewController(root_);
  ASSERT_TRUE(ad->hasBeenUsed());
  publisher_->events.clear();
  log_->lines.clear();

  auto request = VZARequest::request();
  ad->loadAndDisplayRequest(request, window_, image_);
  EXPECT_EQ(ad->privateRequest(), request);
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"error 6"});
  EXPECT_EQ(log_->lines, std::vector<std::string>{VZARequestError::localizedStringForErrorCode(6)});
  // The spent ad is noticed before the window is touched, so there is no splash to take down
  // again.
  EXPECT_EQ(window_->rootViewController(), root_);
  EXPECT_FALSE(ad->delegateManager()->sdkInterstitialDelegate());
}

TEST_F(InterstitialTest, ASplashWithoutAPublisherDelegateStillHearsItsSlot) {
  // Created directly and not through the fixture's helper, which would set a publisher delegate.
  auto ad = VZAInterstitial::create();
  ad->loadAndDisplayRequest(VZARequest::request(), window_, image_);
  std::weak_ptr<VZAInterstitialAppController> weak = splash();
  ASSERT_FALSE(weak.expired());
  // Stops the load that the splash began, so the failure played next is the only outcome the
  // splash hears and the no-fill count is exactly 1.
  ad->objectPrivate()->cancelPendingActions();
  ad->delegateManager()->didFailToReceiveAdWithError(
      VZARequestError::errorWithCode(kVZAErrorNoFill));
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(window_->rootViewController(), root_);
  EXPECT_EQ(ad->objectPrivate()->slotStatistics().valueForParameter("aoi_nofill"), 1u);
}

TEST_F(InterstitialTest, AServedSplashShowsTheAdOverTheImageAndClosingItGivesTheAppBack) {
  requireEngine();
  // Long enough that the load, however slow, never meets the time-out.
  platform::UserDefaults::standard().setDouble(kSplashTimeoutDefaultsKey, 600);
  auto ad = interstitial();
  ad->setAdUnitID("interstitial");
  auto slot = ad->objectPrivate();
  ad->loadAndDisplayRequest(VZARequest::request(), window_, image_);
  std::weak_ptr<VZAInterstitialAppController> weak = splash();
  ASSERT_FALSE(weak.expired());
  // The request the load makes says it is a splash's.
  EXPECT_TRUE(slot->calledLoadAndDisplayRequest());

  ASSERT_TRUE(waitFor([&] { return !publisher_->events.empty(); }))
      << "the splash's ad never came; slot state " << slot->state();
  EXPECT_FALSE(slot->calledLoadAndDisplayRequest());
  auto controller = weak.lock();
  ASSERT_TRUE(controller);
  // The slot no longer has the web view at this point, so the page is reached through the screen
  // that the splash presents.
  const auto shown =
      std::dynamic_pointer_cast<VZAWebAppViewController>(controller->presentedViewController());
  ASSERT_TRUE(shown);
  // Holding on to the splash here would keep it alive, and the wait below for it to expire could
  // not succeed.
  controller.reset();
  EXPECT_TRUE(ad->hasBeenUsed());
  ASSERT_TRUE(waitFor([&] { return served_.hits("/t/impression") == 1; }));

  shown->webView()->stringByEvaluatingJavaScriptFromString(
      "document.getElementById('close').click()");
  ASSERT_TRUE(waitFor([&] {
    RunLoop::main().runFor(1);
    return weak.expired();
  }));
  EXPECT_EQ(window_->rootViewController(), root_);
  EXPECT_EQ(window_->subviews(), std::vector<std::shared_ptr<platform::ui::View>>{root_->view()});
  // "willPresent" comes before "received" because the splash hears of the ad first and presents it
  // at once. When the app presents the ad itself, the order is the other way round.
  EXPECT_EQ(publisher_->events,
            (std::vector<std::string>{"willPresent", "received", "willDismiss", "didDismiss"}));
}

TEST_F(InterstitialTest, AServedAdLaterThanTheSplashTimeOutIsNeverShown) {
  requireEngine();
  // Cut to 0 s: the splash gives up on the next turn, long before the ad can come.
  platform::UserDefaults::standard().setDouble(kSplashTimeoutDefaultsKey, 0.5);
  auto ad = interstitial();
  ad->setAdUnitID("interstitial");
  ad->loadAndDisplayRequest(VZARequest::request(), window_, image_);
  // The splash is still up here even with 0 seconds, since the time-out needs a turn of the loop
  // to fire.
  ASSERT_TRUE(splash());
  RunLoop::main().runFor(30);
  EXPECT_EQ(window_->rootViewController(), root_);
  EXPECT_FALSE(root_->presentedViewController());
  EXPECT_FALSE(ad->hasBeenUsed());
  // Code 5 is the sole event: the load was cancelled with the splash, so neither a "received" nor
  // a second error follows in the 30 seconds.
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"error 5"});
  EXPECT_EQ(ad->objectPrivate()->state(), VZAObjectPrivate::kStateCancelled);
  EXPECT_EQ(served_.hits("/t/impression"), 0u);
  // The time-out message is logged ahead of the text for the error code, so it is the first line.
  EXPECT_EQ(log_->lines.front(), kInterstitialTimedOutMessage);
}

}  // namespace
}  // namespace tidora
