/*
 * Drives ad slots through loads, script answers, ad responses, reload ticks and cancels, then
 * checks the state reached, what the publisher heard and what the servers were asked. Many tests
 * put a slot into a state with changeState and call its delegate methods directly; the ones that
 * call requireEngine let real pages run in the web views. Loads from directRequest fetch "/ad"
 * from the fake server, while SlotScriptTest serves a core script there and takes its ads from a
 * separate peer. Fetches and timers finish only as the main run loop turns, so a test advances
 * clock_ where time must pass and then waits with waitFor.
 */
#include "sdk/ads/VZAObjectPrivate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "sdk/ads/AdSlotTestSupport.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAActivationView.h"
#include "sdk/ads/VZAAdSizeDelegate.h"
#include "sdk/ads/VZAAdURLStash.h"
#include "sdk/ads/VZABannerWebViewDelegate.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZASharedStatistics.h"
#include "sdk/ads/VZAWebView.h"
#include "sdk/ads/VZAWebViewPrivate.h"
#include "sdk/ads/ZODBannerView.h"
#include "sdk/ads/ZODSwipeableBannerView.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::Value;
using platform::ui::Rect;

// Wraps the answer's fields in a notification of the shape fetchAdLink takes, with no sender. A
// test can then play the script's answer in whatever state it has set, without a script controller
// or a page.
platform::Notification scriptAnswer(Value::Dictionary answer) {
  return platform::Notification{"fetchAdLink", nullptr, Value(std::move(answer))};
}

// The ad server of these tests: "/ad" answers the page the test set, with its headers, and the
// media host (where the core script lives) and the mediation pings' host are the same server.
class SlotControllerTest : public testing::AdSlotTest {
 public:
  SlotControllerTest() : AdSlotTest({"ads", "adsmedia", "adsping"}) {}
  void SetUp() override {
    AdSlotTest::SetUp();
    // The handler captures a copy of the shared pointer and not the fixture, so a request still
    // being answered on a server thread keeps the data alive after the test object is gone. It
    // reads body and headers under the lock for the same reason: the test may be replacing the
    // headers at that moment.
    server_.route("GET", "/ad", [serving = adServing_](const platform::FakeRequest&) {
      std::lock_guard lock(serving->mutex);
      auto answer = platform::FakeResponse::text(serving->body);
      answer.contentType = "text/html";
      for (const auto& [name, value] : serving->headers) answer.headers.set(name, value);
      return answer;
    });
  }

  // A request that fetches "/ad" straight, without the core script.
  std::shared_ptr<VZARequest> directRequest() {
    // The request's own address skips the script but not the waiting: right after loadRequest the
    // slot is still in state 2, and the fetch starts once the run loop turns. The extras are set
    // as a whole dictionary, so a test that adds a key copies them, changes the copy and sets it
    // back; otherwise "_requestUrl" would be lost.
    auto request = VZARequest::request();
    request->setAdditionalParameters(Value::Dictionary{{"_requestUrl", server_.url("/ad")}});
    return request;
  }
  // Each comparison adds 0 or 1, so other paths on the same server, such as the overlay pages, do
  // not count.
  size_t adFetches() const {
    size_t count = 0;
    for (const auto& request : server_.requests()) count += request.path == "/ad";
    return count;
  }
  // Turns the main run loop until `done` holds or the limit of 60 is reached, and returns whether
  // it held. Callers assert on the result, since going on after a missed condition would check a
  // slot that is still moving.
  bool waitFor(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, 60); }
  // What "/ad" answers; the server's threads read it, and may still do so while the test ends.
  struct AdServing {
    // Guards both fields below. The test writes on the main thread while the handler reads on the
    // server's threads.
    std::mutex mutex;
    std::string body = "<html><body>an ad</body></html>";
    std::vector<std::pair<std::string, std::string>> headers;
  };
  // Replaces the whole list; headers set earlier do not stay. They apply to each later answer of
  // "/ad" until the next call, so a test sets them before it starts the load they are meant for.
  void serveAdHeaders(std::vector<std::pair<std::string, std::string>> headers) {
    std::lock_guard lock(adServing_->mutex);
    adServing_->headers = std::move(headers);
  }

  std::shared_ptr<AdServing> adServing_ = std::make_shared<AdServing>();
};

// Each row takes a new banner, forces its slot into `from`, plays one event and checks the state,
// the publisher's events and the reload timer at once. The run loop does not turn in between, so a
// row sees just what the call itself did: a load stops at 2 and an HTML response at 5.
TEST_F(SlotControllerTest, EveryEventMovesTheSlotAsTheStateTableSays) {
  using Event = std::function<void(SlotControllerTest&, VZAObjectPrivate&)>;
  const Event load = [](SlotControllerTest& t, VZAObjectPrivate& s) {
    s.loadRequest(t.directRequest());
  };
  // The address only serves as the base of the page. The body is handed over directly, so this
  // event makes no fetch of its own.
  const Event html = [](SlotControllerTest&, VZAObjectPrivate& s) {
    s.handleAdResponse("<p>ad</p>", *platform::Url::parse("http://127.0.0.1:9/ad"));
  };
  // The inner lambda keeps its own copy of `fields`, because the events are stored in the table
  // and run long after this call has returned.
  const auto answer = [](Value::Dictionary fields) -> Event {
    return
        [fields](SlotControllerTest&, VZAObjectPrivate& s) { s.fetchAdLink(scriptAnswer(fields)); };
  };
  const Event goodAnswer = [](SlotControllerTest& t, VZAObjectPrivate& s) {
    s.fetchAdLink(scriptAnswer({{"url", t.server_.url("/ad")}}));
  };
  // One line of the state table. A row that leaves out `timerArmed` does not leave the timer
  // unchecked: it asserts that no timer runs. The same goes for `code`, where no value means that
  // the publisher must have heard nothing.
  struct Row {
    const char* name;
    int from;
    Event event;
    int to;
    std::optional<int> code;  // the error the publisher heard, if any
    bool timerArmed = false;  // with a refresh rate of 30 s known beforehand
  };
  // Failures before the fetch leave the timer off, while a failed fetch, a blank body and an HTML
  // response arm it. The two readable mediation configurations first set the rate to 0, so an
  // armed timer can only come from the configuration's own "refresh" of "30". With an empty
  // network list the slot takes that rate and reports no fill; without any list the configuration
  // counts as bad data and nothing is armed.
  const std::vector<Row> rows = {
      {"load from idle", 0, load, 2, std::nullopt},
      {"load after a failure before the fetch", 1, load, 2, std::nullopt},
      {"load while an ad shows", 6, load, 2, std::nullopt},
      {"load after a failure", 7, load, 2, std::nullopt},
      {"load while requesting", 2, load, 2, std::nullopt},
      {"load with the ad URL received", 3, load, 3, std::nullopt},
      {"load while fetching", 4, load, 4, std::nullopt},
      {"load while the ad loads", 5, load, 5, std::nullopt},
      {"load once cancelled for good", 8, load, 8, std::nullopt},
      {"no script", 2, [](SlotControllerTest&, VZAObjectPrivate& s) { s.failedJavaScriptFile(); },
       1, 2},
      {"script refused the request", 2,
       [](SlotControllerTest&, VZAObjectPrivate& s) { s.invalidJavaScriptRequest(); }, 7, 0},
      {"answer with errors", 2, answer({{"errors", "bad slot"}}), 7, 0},
      {"answer whose url is no URL", 2, answer({{"url", "::not a url"}}), 7, 2},
      {"answer with a relative url", 2, answer({{"url", "/ad"}}), 7, 2},
      {"answer accepted", 2, goodAnswer, 4, std::nullopt},
      {"fetch failed", 4,
       [](SlotControllerTest&, VZAObjectPrivate& s) {
         s.didFailToReceiveAdWithError(VZARequestError::errorWithCode(kVZAErrorServerError));
       },
       7, 3, true},
      {"body of white space", 4,
       [](SlotControllerTest&, VZAObjectPrivate& s) {
         s.handleAdResponse(" \n\t\r\n ", *platform::Url::parse("http://127.0.0.1:9/ad"));
       },
       7, 1, true},
      {"HTML response", 4, html, 5, std::nullopt, true},
      {"mediation configuration unreadable", 4,
       [](SlotControllerTest&, VZAObjectPrivate& s) {
         s.setIsMediating(true);
         s.handleAdResponse("not json", *platform::Url::parse("http://127.0.0.1:9/ad"));
       },
       7, kVZAErrorMediationDataError},
      {"mediation configuration without mediation networks", 4,
       [](SlotControllerTest&, VZAObjectPrivate& s) {
         s.setRefreshRate(0);
         s.setIsMediating(true);
         s.handleAdResponse("{\"settings\": {\"refresh\": \"30\"}, \"ad_networks\": []}",
                            *platform::Url::parse("http://127.0.0.1:9/a"));
       },
       7, kVZAErrorMediationNoFill, true},
      {"mediation configuration without a list of networks", 4,
       [](SlotControllerTest&, VZAObjectPrivate& s) {
         s.setRefreshRate(0);
         s.setIsMediating(true);
         s.handleAdResponse("{\"settings\": {\"refresh\": \"30\"}}",
                            *platform::Url::parse("http://127.0.0.1:9/a"));
       },
       7, kVZAErrorMediationDataError},
      {"cancel", 5, [](SlotControllerTest&, VZAObjectPrivate& s) { s.cancelPendingActions(); }, 0,
       std::nullopt},
      {"cancel for good", 6,
       [](SlotControllerTest&, VZAObjectPrivate& s) { s.cancelPendingAndFutureActions(); }, 8,
       std::nullopt},
      {"answer once cancelled for good", 8, goodAnswer, 8, std::nullopt},
      {"script failure once cancelled for good", 8,
       [](SlotControllerTest&, VZAObjectPrivate& s) { s.failedJavaScriptFile(); }, 8, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    publisher_->events.clear();
    auto view = banner();
    auto slot = view->objectPrivate();
    ASSERT_TRUE(slot);
    // Storing a rate does not start the timer. With 30 known beforehand, an event that arms the
    // timer shows it, and one that must not arm it cannot pass merely because there was no rate.
    slot->setRefreshRate(30);
    slot->changeState(row.from);
    row.event(*this, *slot);
    EXPECT_EQ(slot->state(), row.to);
    // A code turns into the one string the publisher records, so code 3 becomes "error 3".
    // Comparing whole vectors also catches an error reported twice and one reported where none was
    // expected.
    const std::vector<std::string> heard =
        row.code ? std::vector<std::string>{"error " + std::to_string(*row.code)}
                 : std::vector<std::string>{};
    EXPECT_EQ(publisher_->events, heard);
    EXPECT_EQ(slot->isReloadTimerArmed(), row.timerArmed);
    // Some rows leave a load or a fetch under way. Cancelling for good drops it with its delayed
    // calls and timer, so nothing of this slot reaches the publisher during a later row.
    slot->cancelPendingAndFutureActions();
  }
}

// Checks what an accepted load does at once (copy, counter, timing, orientation) and then that the
// fetch really goes out. The orientation extra "l" must come out as 3, landscape.
TEST_F(SlotControllerTest, AnAcceptedLoadKeepsItsOwnCopyAndCountsTheRequest) {
  auto slot = banner()->objectPrivate();
  auto request = directRequest();
  auto extras = *request->additionalParameters();
  extras["_orientation"] = "l";
  request->setAdditionalParameters(extras);
  // The statistics are shared by the whole process, so the test compares with the count before the
  // load and not with a fixed number.
  const int before = VZASharedStatistics::sharedInstance().adRequestCount();
  slot->loadRequest(request);
  ASSERT_EQ(slot->state(), 2);
  const auto held = slot->privateRequest();
  ASSERT_TRUE(held);
  EXPECT_NE(held, request);
  EXPECT_EQ(VZASharedStatistics::sharedInstance().adRequestCount(), before + 1);
  EXPECT_TRUE(VZASharedStatistics::sharedInstance().timingNamed("ptime"));
  EXPECT_EQ(slot->supportedOrientations(), 3);
  // The fetch went straight to the request's own address, and a load of another kind of object
  // replaces the held request by a default one.
  ASSERT_TRUE(waitFor([&] { return slot->state() != 2; }));
  EXPECT_EQ(adFetches(), 1u);
  // The slot has left state 2 but may still be fetching or loading the ad, and loads are refused
  // in those states. Going back to 0 lets the next load in.
  slot->changeState(0);
  slot->loadRequestOfOtherKind();
  EXPECT_NE(slot->privateRequest(), held);
  EXPECT_FALSE(slot->privateRequest()->additionalParameters());
}

TEST_F(SlotControllerTest, LoadsAreRefusedInTheBackgroundAfterLaunchAndBelowTheOldestSystem) {
  auto& app = platform::ui::Application::shared();
  struct Case {
    const char* name;
    bool launched;
    bool background;
    const char* systemVersion;
    int state;
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases = {
      {"background before launch", false, true, "7.1.2", 2, {}},
      {"background after launch", true, true, "7.1.2", 0, {}},
      {"system 4.2", false, false, "4.2", 7, {"error 4"}},
      {"system 4.3", false, false, "4.3", 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publisher_->events.clear();
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.systemVersion = c.systemVersion;
    testing::ScopedAdsDeviceProfile scopedProfile(profile);
    if (c.background) {
      platform::ui::AppDriver driver;
      driver.launch();
      driver.enterBackground();
      ASSERT_EQ(app.applicationState(), platform::ui::ApplicationState::Background);
    }
    // Set after the driver has run, because a launch notification that slots hear raises the same
    // flag. In the case "background before launch" the driver does launch, and the row's false has
    // to win over that.
    VZAObjectPrivate::setApplicationDidFinishLaunching(c.launched);
    auto slot = banner()->objectPrivate();
    slot->loadRequest(directRequest());
    // The application object is shared, so the background state is taken back here; otherwise the
    // next case would start in it.
    app.reset();
    EXPECT_EQ(slot->state(), c.state);
    EXPECT_EQ(publisher_->events, c.heard);
    slot->cancelPendingAndFutureActions();
  }
}

// Covers the keys of a plain ZOD banner, a smart banner, a swipeable one and an interstitial. The
// value in the list that is not a size must be dropped without breaking the others: the sizes
// 320x50 and 300x250 come out as "320x50|300x250".
TEST_F(SlotControllerTest, RequestParametersCarryTheSlotsKeys) {
  auto zod = banner<ZODBannerView>();
  zod->setValidAdSizes(
      std::vector<VZAAdSizeBox>{kVZAAdSizeBanner, Value("not a size"), kVZAAdSizeMediumRectangle});
  auto slot = zod->objectPrivate();
  slot->setAdUnitID("a1f07c2e9b4d361");
  slot->setRequestId("7");
  slot->setCalledLoadAndDisplayRequest(true);
  slot->setManualImpressionsEnabled(true);

  // The result is kept, because reading the parameters changes the slot: the first call uses up
  // the mark behind "cladr", and a second call no longer contains the key. All checks on the first
  // load's keys must therefore read this one dictionary.
  auto first = slot->requestParameters();
  ASSERT_TRUE(first);
  const Value parameters(*first);
  EXPECT_EQ(parameters["slotname"].asString(), "a1f07c2e9b4d361");
  EXPECT_EQ(parameters["sz"].asString(), "320x50|300x250");
  EXPECT_EQ(parameters["ad_frame"]["w"].asReal(), 320);
  EXPECT_EQ(parameters["ad_frame"]["h"].asReal(), 50);
  EXPECT_EQ(parameters["ad_bounds"]["x"].asReal(), 0);
  EXPECT_EQ(parameters["request_id"].asString(), "7");
  EXPECT_TRUE(parameters.contains("ad_pos"));
  EXPECT_EQ(parameters["cladr"].asString(), "1");
  EXPECT_EQ(parameters["d_imp_hdr"].asString(), "1");
  for (const char* absent : {"format", "smart_w", "smart_h", "swipeable"}) {
    EXPECT_FALSE(parameters.contains(absent)) << absent;
  }
  // "cladr" goes with one load only.
  EXPECT_FALSE(Value(*slot->requestParameters()).contains("cladr"));

  // A full-width smart banner, a swipeable one, and an interstitial.
  slot->setAdType(VZAAdType(kVZAAdSizeSmartBannerPortrait), false);
  const Value smart(*slot->requestParameters());
  EXPECT_EQ(smart["smart_w"].asString(), "full");
  EXPECT_EQ(smart["smart_h"].asString(), "auto");

  const Value swipeable(*banner<ZODSwipeableBannerView>()->objectPrivate()->requestParameters());
  EXPECT_EQ(swipeable["swipeable"].asString(), "1");
  EXPECT_FALSE(swipeable.contains("sz"));

  // This slot has no banner view and was given neither an ad unit nor a request id. The keys that
  // depend on them must be absent altogether, not present with an empty value.
  auto interstitial = VZAObjectPrivate::createWithFrame(Rect{{0, 0}, {320, 480}});
  const Value full(*interstitial->requestParameters());
  EXPECT_EQ(full["format"].asString(), "interstitial_mb");
  for (const char* absent : {"slotname", "sz", "ad_frame", "ad_bounds", "ad_pos", "request_id"}) {
    EXPECT_FALSE(full.contains(absent)) << absent;
  }
}

// The counters add up over the rows, so the order of the table matters. "offline_empty" takes
// "oar" to 1; "offline_buffer" takes it to 2 and "bas_off" to 1; "online_buffer" only raises
// "bas_on". An unknown scenario and a missing one change nothing, and "online_request" sets all
// three back to 0.
TEST_F(SlotControllerTest, TheScriptsScenarioMovesTheSharedCounters) {
  auto slot = banner()->objectPrivate();
  auto& shared = VZASharedStatistics::sharedInstance();
  struct Case {
    std::optional<const char*> scenario;
    uint64_t oar, basOn, basOff;
  };
  // Each answer's counters after it, in order.
  const std::vector<Case> cases = {
      {"offline_empty", 1, 0, 0},  {"offline_buffer", 2, 0, 1}, {"online_buffer", 2, 1, 1},
      {"something_else", 2, 1, 1}, {std::nullopt, 2, 1, 1},     {"online_request", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario.value_or("none"));
    Value::Dictionary fields{{"url", server_.url("/ad")}};
    if (c.scenario) fields["request_scenario"] = *c.scenario;
    slot->changeState(2);
    slot->fetchAdLink(scriptAnswer(fields));
    EXPECT_EQ(shared.valueForParameter("oar"), c.oar);
    EXPECT_EQ(shared.valueForParameter("bas_on"), c.basOn);
    EXPECT_EQ(shared.valueForParameter("bas_off"), c.basOff);
    // Ends the fetch that the accepted answer started and returns to state 0. Cancelling for good
    // would not do here, as the same slot has to take the next row's answer.
    slot->cancelPendingActions();
  }
}

TEST_F(SlotControllerTest, TheReloadTimerFollowsTheApplicationAndFullScreenAds) {
  auto view = banner();
  auto slot = view->objectPrivate();
  slot->setRefreshRate(30);
  slot->changeState(4);
  slot->handleAdResponse("<p>ad</p>", *platform::Url::parse(server_.url("/ad")));
  ASSERT_TRUE(slot->isReloadTimerArmed());

  auto& center = platform::NotificationCenter::defaultCenter();
  struct Step {
    std::string notification;
    bool armed;
  };
  // The steps come in pairs, a stop and then its start. Each start therefore begins with the timer
  // off, so finding it armed proves that this notification armed it and not an earlier one.
  const std::vector<Step> steps = {
      {platform::ui::kApplicationWillResignActiveNotification, false},
      {platform::ui::kApplicationDidBecomeActiveNotification, true},
      {VZAObjectPrivate::kWillPresentFullScreenNotification, false},
      {VZAObjectPrivate::kDidDismissFullScreenNotification, true},
      {platform::ui::kApplicationDidEnterBackgroundNotification, false},
      {platform::ui::kApplicationWillEnterForegroundNotification, true},
  };
  for (const auto& step : steps) {
    center.post(step.notification);
    EXPECT_EQ(slot->isReloadTimerArmed(), step.armed) << step.notification;
  }
  slot->cancelPendingActions();
  EXPECT_FALSE(slot->isReloadTimerArmed());
  EXPECT_EQ(slot->state(), 0);

  // A rate of 0 arms nothing, and the slot forgets the rate it had.
  slot->scheduleReloadTimer(0);
  EXPECT_FALSE(slot->isReloadTimerArmed());
  // Becoming active arms the timer with the rate the slot holds. The same notification that armed
  // it above with 30 must do nothing now that the rate is 0.
  center.post(platform::ui::kApplicationDidBecomeActiveNotification);
  EXPECT_FALSE(slot->isReloadTimerArmed());
}

// Takes the rate from the server's header and then lets two ticks pass, one with the banner hidden
// and one with it showing. A tick uses up its timer; only a new response or a notification such as
// becoming active arms it again.
TEST_F(SlotControllerTest, ATickReloadsAShownBannerOnlyAndIsNotRearmedByItself) {
  auto view = banner();
  auto slot = view->objectPrivate();
  serveAdHeaders({{"X-Zoza-Refresh-Rate", "30"}});
  slot->loadRequest(directRequest());
  ASSERT_TRUE(waitFor([&] { return slot->state() >= 5; }));
  ASSERT_EQ(slot->state(), 5);
  ASSERT_TRUE(slot->isReloadTimerArmed());
  // Stands in for the page finishing in the web view. A load is refused in state 5, so without
  // this step the second tick could not reload even a visible banner.
  slot->changeState(6);

  // Hidden: the tick is dropped and nothing arms again until the application becomes active.
  view->setHidden(true);
  // Advances by exactly the server's rate, so the tick is due. The timer going off is the sign
  // that the tick ran; the state, the flag and the fetch count then show that it loaded nothing.
  clock_->advance(30);
  ASSERT_TRUE(waitFor([&] { return !slot->isReloadTimerArmed(); }));
  EXPECT_EQ(slot->state(), 6);
  EXPECT_FALSE(slot->hasAutoRefreshed());
  EXPECT_EQ(adFetches(), 1u);

  view->setHidden(false);
  platform::NotificationCenter::defaultCenter().post(
      platform::ui::kApplicationDidBecomeActiveNotification);
  ASSERT_TRUE(slot->isReloadTimerArmed());
  clock_->advance(30);
  ASSERT_TRUE(waitFor([&] { return adFetches() == 2 && slot->state() >= 5; }));
  EXPECT_TRUE(slot->hasAutoRefreshed());

  // An interstitial's slot never reloads.
  auto interstitial = VZAObjectPrivate::createWithFrame(Rect{{0, 0}, {320, 480}});
  // The timer itself can be armed on any slot. It is the tick that finds no banner showing and
  // drops the reload, leaving state 0.
  interstitial->scheduleReloadTimer(30);
  clock_->advance(30);
  ASSERT_TRUE(waitFor([&] { return !interstitial->isReloadTimerArmed(); }));
  EXPECT_EQ(interstitial->state(), 0);
}

TEST_F(SlotControllerTest, TheServersSizeResizesAZODBannerOnlyToOneOfItsValidSizes) {
  struct Case {
    const char* name;
    platform::ui::Size newSize;
    std::vector<std::string> heard;
    platform::ui::Size after;
  };
  // A resize needs a size that is on the banner's list and differs from the current one. 300x250
  // passes both conditions; 320x50 is already there, 728x90 is not listed, and 0x0 means the
  // server asked for nothing. The publisher hears only the first.
  const std::vector<Case> cases = {
      {"a listed size", {300, 250}, {"resize 300x250"}, {300, 250}},
      {"the current size", {320, 50}, {}, {320, 50}},
      {"a size not listed", {728, 90}, {}, {320, 50}},
      {"no size", {0, 0}, {}, {320, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publisher_->events.clear();
    auto zod = banner<ZODBannerView>();
    zod->setValidAdSizes(std::vector<VZAAdSizeBox>{kVZAAdSizeBanner, kVZAAdSizeMediumRectangle});
    zod->setAdSizeDelegate(publisher_);
    auto slot = zod->objectPrivate();
    // Something the publisher left in the banner goes; the web view stays on top.
    zod->addSubview(std::make_shared<platform::ui::View>(Rect{{0, 0}, {10, 10}}));
    slot->changeState(4);
    slot->setNewAdSize(c.newSize);
    slot->handleAdResponse("<p>ad</p>", *platform::Url::parse(server_.url("/ad")));
    EXPECT_EQ(publisher_->events, c.heard);
    EXPECT_EQ(zod->adSize().size.width, c.after.width);
    EXPECT_EQ(zod->adSize().size.height, c.after.height);
    // The requested size is used up when the ad is placed. If it stayed, the next response would
    // resize the banner again without its server having asked.
    EXPECT_EQ(slot->newAdSize().width, 0);
    EXPECT_EQ(slot->state(), 5);  // a resize from the server never reloads
    ASSERT_EQ(zod->subviews().size(), 1u);
    EXPECT_EQ(zod->subviews().back(), slot->webView());
    slot->cancelPendingAndFutureActions();
  }
}

// Follows one swipeable slot from an answer without an overlay, through an ad with one, to an ad
// that suppresses it and an ad that allows it again. The overlay object is the same throughout;
// only its place in the banner changes.
TEST_F(SlotControllerTest, ASwipeableBannerWithoutOverlayFailsBeforeTheFetch) {
  auto swipeable = banner<ZODSwipeableBannerView>();
  auto slot = swipeable->objectPrivate();
  ASSERT_TRUE(slot->activationView());
  EXPECT_TRUE(slot->shouldShowActivationOverlay());
  slot->changeState(2);
  // The answer's ad URL is good, but a swipeable banner needs an overlay page as well. The load
  // ends in state 1 with code 3, and the ad is never fetched.
  slot->fetchAdLink(scriptAnswer({{"url", server_.url("/ad")}}));
  EXPECT_EQ(slot->state(), 1);
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"error 3"});
  EXPECT_EQ(adFetches(), 0u);

  // With an overlay page, the overlay lies over the placed ad at the banner's size.
  const auto overlay = slot->activationView();
  slot->changeState(4);
  // A deliberately wrong frame: finding the overlay at 0,0 with 320x50 afterwards proves that
  // placing the ad sets the frame again.
  overlay->setFrame(Rect{{4, 4}, {10, 10}});
  slot->handleActivationOverlayResponse("<p>swipe</p>", *platform::Url::parse(server_.url("/o")));
  slot->handleAdResponse("<p>ad</p>", *platform::Url::parse(server_.url("/ad")));
  ASSERT_EQ(swipeable->subviews().size(), 2u);
  EXPECT_EQ(swipeable->subviews()[0], slot->webView());
  EXPECT_EQ(swipeable->subviews()[1], overlay);
  EXPECT_EQ(overlay->frame(), (Rect{{0, 0}, {320, 50}}));

  // The server's switch takes the overlay and the ad's scrolling off its ad only: the next ad
  // that allows them has them again.
  slot->didDisableScrollingAndActivationOverlay(true);
  EXPECT_FALSE(slot->shouldShowActivationOverlay());
  EXPECT_FALSE(slot->webView()->scrollView().isScrollEnabled());
  EXPECT_EQ(overlay->superview(), nullptr);
  slot->changeState(4);
  slot->handleAdResponse("<p>ad</p>", *platform::Url::parse(server_.url("/ad")));
  EXPECT_EQ(swipeable->subviews(), std::vector<std::shared_ptr<platform::ui::View>>{slot->webView()});

  slot->didDisableScrollingAndActivationOverlay(false);
  EXPECT_TRUE(slot->shouldShowActivationOverlay());
  EXPECT_TRUE(slot->webView()->scrollView().isScrollEnabled());
  slot->changeState(4);
  slot->handleAdResponse("<p>ad</p>", *platform::Url::parse(server_.url("/ad")));
  EXPECT_EQ(slot->activationView(), overlay);
  ASSERT_EQ(swipeable->subviews().size(), 2u);
  EXPECT_EQ(swipeable->subviews()[1], overlay);
}

// Both overlays arrive but cannot be used: one is empty, the other contains bytes that UTF-8 text
// never has. The ad at "/ad" is fine, yet it must not be shown without its overlay, so the web
// view stays hidden and neither view has loaded a page.
TEST_F(SlotControllerTest, ASwipeableBannerWhoseOverlayFailsShowsNothing) {
  server_.route("GET", "/overlay/empty",
                [](const platform::FakeRequest&) { return platform::FakeResponse::text(""); });
  server_.route("GET", "/overlay/not-utf8", [](const platform::FakeRequest&) {
    return platform::FakeResponse::text(std::string("<p>\xff\xfe</p>"));
  });
  for (const char* path : {"/overlay/empty", "/overlay/not-utf8"}) {
    SCOPED_TRACE(path);
    publisher_->events.clear();
    auto swipeable = banner<ZODSwipeableBannerView>();
    auto slot = swipeable->objectPrivate();
    auto request = directRequest();
    auto extras = *request->additionalParameters();
    // For a request that goes round the script, this extra names the overlay page that the
    // script's answer would otherwise name. Without it a swipeable slot fails before the fetch.
    extras["_activationOverlayUrl"] = server_.url(path);
    request->setAdditionalParameters(extras);
    slot->loadRequest(request);
    ASSERT_TRUE(waitFor([&] { return !publisher_->events.empty(); }));
    EXPECT_EQ(publisher_->events, std::vector<std::string>{"error 3"});
    EXPECT_EQ(slot->state(), 7);
    EXPECT_TRUE(slot->webView()->isHidden());
    EXPECT_EQ(slot->webView()->url(), "");
    EXPECT_EQ(slot->activationView()->url(), "");
  }
}

// The overlay page of these tests: it keeps what the library sends it and sends the command
// its test asks for, through a new frame as a real page does.
constexpr const char* kOverlayPage =
    "<html><head><script>"
    "var heard = [];"
    "function ZOZA_DeliverEvent(name) { heard.push(name); }"
    "function send(query) {"
    "  var frame = document.createElement('iframe');"
    "  frame.src = 'vmsg://overlay/setNativeActivationOverlay?' + query;"
    "  document.documentElement.appendChild(frame);"
    "}"
    "</script></head><body>swipe me</body></html>";

// Serves kOverlayPage at "/overlay/page".
void serveOverlayPage(platform::FakeServer& server) {
  server.route("GET", "/overlay/page", [](const platform::FakeRequest&) {
    auto answer = platform::FakeResponse::text(kOverlayPage);
    answer.contentType = "text/html";
    return answer;
  });
}

// Records the calls in order, so a comparison with the whole list also catches a call that comes
// twice.
class SwipeListener : public VZASwipeableBannerViewDelegate {
 public:
  void adViewDidActivateAd(VZABannerView&) override { heard.push_back("activated"); }
  void adViewDidDeactivateAd(VZABannerView&) override { heard.push_back("deactivated"); }
  std::vector<std::string> heard;
};

// Runs the overlay with a real page: load, placement over the ad, a command from the page to the
// banner, and events from the ad's opener back to the page.
TEST_F(SlotControllerTest, ASwipeableBannersOverlayPageLiesOverItsAdAndDrivesTheOverlay) {
  requireEngine();
  serveOverlayPage(server_);
  auto swipeable = banner<ZODSwipeableBannerView>();
  auto swipes = std::make_shared<SwipeListener>();
  swipeable->setSwipeDelegate(swipes);
  auto slot = swipeable->objectPrivate();
  auto request = directRequest();
  auto extras = *request->additionalParameters();
  extras["_activationOverlayUrl"] = server_.url("/overlay/page");
  request->setAdditionalParameters(extras);
  slot->loadRequest(request);
  // Waiting for success or failure ends the wait as soon as the load is decided. The assertion on
  // the next line then tells which of the two it was, instead of a failed load using up the whole
  // limit.
  ASSERT_TRUE(waitFor([&] { return slot->state() == 6 || slot->state() == 7; }));
  ASSERT_EQ(slot->state(), 6);
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"received"});

  // The overlay took its page from the overlay's address and lies on top of the shown ad.
  const auto overlay = slot->activationView();
  // The overlay loads its page separately from the ad, so it may still be loading when the slot
  // reaches state 6.
  ASSERT_TRUE(waitFor([&] { return !overlay->isLoading() && !overlay->url().empty(); }));
  EXPECT_EQ(overlay->url(), server_.url("/overlay/page"));
  EXPECT_EQ(overlay->stringByEvaluatingJavaScriptFromString("document.body.textContent"),
            "swipe me");
  ASSERT_EQ(swipeable->subviews().size(), 2u);
  EXPECT_EQ(swipeable->subviews()[0], slot->webView());
  EXPECT_EQ(swipeable->subviews()[1], overlay);
  EXPECT_EQ(overlay->frame(), (Rect{{0, 0}, {320, 50}}));

  // The page's command grows the overlay and tells the publisher; the page stays.
  overlay->stringByEvaluatingJavaScriptFromString("send('a=1&h=120')");
  ASSERT_TRUE(waitFor([&] { return overlay->frame().size.height == 120; }));
  EXPECT_EQ(overlay->frame(), (Rect{{0, 0}, {320, 120}}));
  EXPECT_EQ(swipes->heard, std::vector<std::string>{"activated"});
  EXPECT_EQ(overlay->url(), server_.url("/overlay/page"));

  // Once the ad opened something, the page hears it.
  slot->webViewDelegate()->opener()->didOpenExternalApp();
  slot->webViewDelegate()->opener()->didOpenInApp();
  EXPECT_EQ(overlay->stringByEvaluatingJavaScriptFromString("heard.join()"),
            "onleaveapp,onopeninapp");
}

// Loads the same request twice and changes only the server's header. With "1" the overlay page is
// not loaded even though the request names one, and the ad does not scroll; with "0" both come
// back, using the same overlay view.
TEST_F(SlotControllerTest, AnAdThatSuppressesTheOverlayShowsAloneAndTheNextAdHasItAgain) {
  requireEngine();
  serveOverlayPage(server_);
  auto swipeable = banner<ZODSwipeableBannerView>();
  auto slot = swipeable->objectPrivate();
  const auto overlay = slot->activationView();
  auto request = directRequest();
  auto extras = *request->additionalParameters();
  extras["_activationOverlayUrl"] = server_.url("/overlay/page");
  request->setAdditionalParameters(extras);

  serveAdHeaders({{"X-Zoza-Suppress-Overlay-And-Swipe", "1"}});
  slot->loadRequest(request);
  ASSERT_TRUE(waitFor([&] { return slot->state() == 6 || slot->state() == 7; }));
  ASSERT_EQ(slot->state(), 6);
  EXPECT_EQ(swipeable->subviews(), std::vector<std::shared_ptr<platform::ui::View>>{slot->webView()});
  EXPECT_EQ(overlay->superview(), nullptr);
  EXPECT_FALSE(slot->webView()->scrollView().isScrollEnabled());
  EXPECT_EQ(overlay->url(), "") << "the overlay page of a suppressed ad is not shown";

  serveAdHeaders({{"X-Zoza-Suppress-Overlay-And-Swipe", "0"}});
  slot->changeState(0);
  slot->loadRequest(request);
  ASSERT_TRUE(waitFor([&] { return slot->state() == 6 || slot->state() == 7; }));
  ASSERT_EQ(slot->state(), 6);
  EXPECT_TRUE(slot->webView()->scrollView().isScrollEnabled());
  ASSERT_EQ(swipeable->subviews().size(), 2u);
  EXPECT_EQ(swipeable->subviews()[1], overlay);
  ASSERT_TRUE(waitFor([&] { return !overlay->isLoading() && !overlay->url().empty(); }));
  EXPECT_EQ(overlay->url(), server_.url("/overlay/page"));
}

TEST_F(SlotControllerTest, ASlotsPageGetsTheBannerOrInterstitialScriptAndBecomesRichMedia) {
  auto slot = banner()->objectPrivate();
  const std::string page = server_.url("/ad?rich");
  // Loading a page puts an entry with the slot's chooser into the stash under the page's address.
  // The test calls that chooser itself, as the web views' hook thread would when a page asks for
  // the rich-media script.
  slot->webView()->loadHTMLString("<p>ad</p>", page);
  const auto entry = VZAAdURLStash::entryForURL(page);
  ASSERT_TRUE(entry && entry->chooser);
  EXPECT_FALSE(slot->isMRAID());
  // Choosing a script has a side effect: it marks the slot as rich media, which is why the flag is
  // checked both before and after the call.
  EXPECT_EQ(entry->chooser(), VZAMRAIDScript::Banner);
  EXPECT_TRUE(slot->isMRAID());
  // The entry was made while the slot was a banner's. The chooser reads the slot's kind when
  // called, so the same entry now gives the interstitial script.
  slot->setAdType(VZAAdType::forInterstitial(), false);
  EXPECT_EQ(entry->chooser(), VZAMRAIDScript::Interstitial);
  // Each fetch starts without rich media.
  slot->changeState(2);
  slot->fetchAdLink(scriptAnswer({{"url", server_.url("/ad")}}));
  EXPECT_FALSE(slot->isMRAID());
  slot->cancelPendingAndFutureActions();
}

TEST_F(SlotControllerTest, ANewTypeWithReloadCancelsTheLoadAndStartsAgain) {
  auto view = banner();
  auto slot = view->objectPrivate();
  slot->loadRequest(directRequest());
  ASSERT_TRUE(waitFor([&] { return slot->state() == 5; }));
  const auto held = slot->privateRequest();

  slot->setAdType(VZAAdType(kVZAAdSizeBanner), true);  // the same type: nothing
  EXPECT_EQ(slot->state(), 5);
  // Only a type that differs restarts the load. The slot goes from 5 through the cancel straight
  // to 2, hides the old page and loads the held request itself, not a new copy, so `held` stays
  // the same object.
  slot->setAdType(VZAAdType(kVZAAdSizeMediumRectangle), true);
  EXPECT_EQ(slot->state(), 2);
  EXPECT_TRUE(slot->webView()->isHidden());
  EXPECT_EQ(slot->privateRequest(), held);
  ASSERT_TRUE(waitFor([&] { return adFetches() == 2 && slot->state() >= 5; }));
}

// ---- With the core script ----

// A core script of the tests': a slot named "silent" gets no answer; any other gets the ad of
// the peer at `adBase` for its slot name.
std::string slotCoreScript(const std::string& adBase) {
  // `adBase` is pasted into a script string in single quotes, so it must not contain one. The
  // answer returns the request id it was given, and the slot name is percent-encoded because it
  // becomes part of a query.
  return tidora::testing::frameAnswerFunction("answer") +
         "function ZOZA_makeAdLink(p) {"
         "  if (p.slotname === 'silent') return;"
         "  answer('fetchAdLink', {request_id: p.request_id, request_scenario: 'online_request',"
         "    url: '" +
         adBase +
         "/ad?slotname=' + encodeURIComponent(p.slotname)});"
         "}"
         "function ZOZA_readKitConstants() {}";
}

// Adds the core script to the fake server at the address the slots ask for. Ads and their pings
// come from the peer, so counts of script requests and ad requests stay apart.
class SlotScriptTest : public SlotControllerTest {
 protected:
  void SetUp() override {
    SlotControllerTest::SetUp();
    // The route keeps its own copy: the server may still answer while the test ends.
    server_.route("GET", VZAObjectPrivate::kScriptPath,
                  [script = slotCoreScript(peer_.baseUrl())](const platform::FakeRequest&) {
                    auto answer = platform::FakeResponse::text(script);
                    answer.contentType = "application/javascript";
                    return answer;
                  });
  }
  // Compares the path without its query, so the script's "/ad?slotname=..." counts as "/ad".
  size_t peerHits(const std::string& path) const {
    size_t count = 0;
    for (const auto& request : peer_.requests()) count += request.path == path;
    return count;
  }

  platform::AdServerPeer peer_;
};

TEST_F(SlotScriptTest, ASilentScriptFailsTheSlotAfterTwentySecondsAndItsLateAnswerIsDropped) {
  requireEngine();
  auto slot = banner()->objectPrivate();
  slot->setAdUnitID("silent");
  // Known before the failure, so that the timer armed at the end shows the time limit being
  // treated like a failed fetch.
  slot->setRefreshRate(30);
  slot->loadRequest(VZARequest::request());
  auto controller = VZAJavaScriptController::sharedInstance();
  // The slot appears among the controller's delegates once its request has been taken up, which
  // proves that the script was asked and is now silent.
  ASSERT_TRUE(waitFor([&] { return controller->delegateCount() == 1; }));
  EXPECT_EQ(slot->state(), 2);

  // Stops at 19 of the 20 seconds. The run loop then turns with a condition that never holds and a
  // limit of 0, which gives a timer that is due too early the chance to fire before the state is
  // checked. One more second reaches the limit.
  clock_->advance(VZAObjectPrivate::kScriptTimeLimitSeconds - 1);
  RunLoop::main().runUntil([] { return false; }, 0);
  EXPECT_EQ(slot->state(), 2);
  clock_->advance(1);
  ASSERT_TRUE(waitFor([&] { return slot->state() != 2; }));
  EXPECT_EQ(slot->state(), 7);
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"error 5"});
  // The slot must be in neither list, waiting or asked, because a slot left in one could still be
  // handed a late answer.
  EXPECT_EQ(controller->delegateCount() + controller->pendingDelegateCount(), 0u);
  EXPECT_TRUE(slot->isReloadTimerArmed());
}

TEST_F(SlotScriptTest, ASlotCancelledForGoodLeavesTheScriptControllerAndFetchesNothing) {
  requireEngine();
  auto view = banner();
  auto slot = view->objectPrivate();
  slot->setAdUnitID("silent");
  slot->loadRequest(VZARequest::request());
  auto controller = VZAJavaScriptController::sharedInstance();
  ASSERT_TRUE(waitFor([&] { return controller->delegateCount() == 1; }));

  slot->cancelPendingAndFutureActions();
  EXPECT_EQ(slot->state(), 8);
  EXPECT_FALSE(slot->adView());
  EXPECT_EQ(controller->delegateCount() + controller->pendingDelegateCount(), 0u);
  // An answer that was already on its way is ignored: nothing fetched, nothing told.
  slot->fetchAdLink(scriptAnswer({{"url", peer_.adUrl("banner")}}));
  EXPECT_EQ(slot->state(), 8);
  EXPECT_EQ(peerHits("/ad"), 0u);
  EXPECT_TRUE(publisher_->events.empty());
  // Held by nobody but the test, the slot goes.
  std::weak_ptr<VZAObjectPrivate> weak = slot;
  // The banner view owns its slot, so the test has to give up each hold in turn: its own pointer,
  // the view's place in its superview, the fixture's list and the last pointer to the view. A
  // delayed call or timer that still kept the slot alive would make the wait below fail.
  slot.reset();
  view->removeFromSuperview();
  banners_.clear();
  view.reset();
  ASSERT_TRUE(waitFor([&] { return weak.expired(); }));
}

TEST_F(SlotScriptTest, AServedBannerIsShownPingedAndReloadedOnTheServersRate) {
  requireEngine();
  auto view = banner();
  auto slot = view->objectPrivate();
  slot->setAdUnitID(std::string(platform::AdServerPeer::kAppAdUnit));
  slot->loadRequest(VZARequest::request());
  ASSERT_TRUE(waitFor([&] { return slot->state() == 6 || slot->state() == 7; }));
  ASSERT_EQ(slot->state(), 6);
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"received"});
  EXPECT_FALSE(slot->webView()->isHidden());
  EXPECT_EQ(view->subviews().back(), slot->webView());
  // The impression ping is a request of its own and may arrive after the ad is shown, so it gets
  // its own wait. A reload must ping once more, which makes two hits at the end.
  ASSERT_TRUE(waitFor([&] { return peerHits("/t/impression") == 1; }));
  EXPECT_EQ(slot->reloadSeconds(), 30);
  ASSERT_TRUE(slot->isReloadTimerArmed());

  clock_->advance(30);
  // State 6 alone would already hold from the first ad. Asking for the second fetch as well makes
  // sure that the state belongs to the reloaded one.
  ASSERT_TRUE(waitFor([&] { return peerHits("/ad") == 2 && slot->state() == 6; }));
  EXPECT_TRUE(slot->hasAutoRefreshed());
  EXPECT_EQ(publisher_->events, (std::vector<std::string>{"received", "received"}));
  ASSERT_TRUE(waitFor([&] { return peerHits("/t/impression") == 2; }));
}

}  // namespace
}  // namespace tidora
