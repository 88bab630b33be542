// The facade and its trackers under the virtual clock, their hits checked by the collector.
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RuntimeClasses.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/net/ReachabilityWatcher.h"
#include "platform/ui/ApplicationNotifications.h"
#include "sdk/analytics/MAI.h"
#include "sdk/analytics/MAILog.h"
#include "sdk/analytics/MAITrackedViewController.h"
#include "sdk/analytics/MAITrackerImpl.h"
#include "sdk/analytics/MAIUncaughtExceptionHandler.h"
#include "sdk/analytics/MAIVuDozInfo.h"
#include "tools/peers/MarquoCollectorPeer.h"

namespace tidora {
namespace {

using platform::Value;

// Runs the real facade, trackers and dispatcher against a local collector. The facade is one
// object for the whole process, so it is reset before and after each test; otherwise trackers and
// the default tracker would carry over.
class MAITrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(collector_.isRunning());
    // Has to come before any tracker is made: a tracker's state takes its collection URLs from the
    // host role when it is created, and a later override would not reach it.
    collector_.pointRoles(platform::HostRoles::shared());
    // A fixed answer keeps delivery from depending on the network of the machine that runs the
    // tests.
    platform::ReachabilityWatcher::setOverrideForTesting(0x2);
    MAI::sharedInstance().reset();
    // Hits go only when a test dispatches.
    MAI::sharedInstance().setDispatchInterval(-1);
  }
  void TearDown() override {
    MAI::sharedInstance().reset();
    // Lets work already queued on the main loop run while the overrides below are still in place.
    platform::RunLoop::main().runFor(0);
    platform::HostRoles::shared().clearOverride(platform::HostRoles::kMarquo);
    platform::ReachabilityWatcher::setOverrideForTesting(std::nullopt);
    // Undoes what single tests switch on, the ad class here and debug logging below, so that the
    // order of the tests does not matter.
    platform::RuntimeClasses::remove("VZARequest");
    MAILog::setDebug(false);
  }

  // Answers the concrete class, because the tests read counters and session flags from it. It also
  // selects the http collection URL.
  std::shared_ptr<MAITrackerImpl> tracker(const std::string& id = "UA-1") {
    auto made =
        std::dynamic_pointer_cast<MAITrackerImpl>(MAI::sharedInstance().trackerWithTrackingId(id));
    EXPECT_TRUE(made);
    if (made) made->setUseHttps(false);
    return made;
  }

  // Sends what is stored and answers the hits the collector took.
  std::vector<platform::MarquoCollectedHit> deliver(size_t expected) {
    platform::RunLoop::main().runFor(0.5);  // the hand-over's hop to the main loop
    MAI::sharedInstance().dispatch();
    // Waiting for the hit count alone would be too early: the dispatcher may still be working
    // through its answers, with the hits still in the store. All three conditions together mean
    // that the delivery is over.
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&] {
          auto d = MAI::sharedInstance().dispatcher();
          return collector_.hitCount() >= expected && !d->isDispatching() &&
                 d->dataStore()->hitCount() == 0;
        },
        10));
    // These are all hits since the test began, not just those of this call, so `expected` is a
    // running total as well.
    return collector_.hits();
  }

  // Hits reach the store by way of the main loop, so the loop has to run before the count means
  // anything.
  int64_t stored() {
    platform::RunLoop::main().runFor(0.5);
    return MAI::sharedInstance().dispatcher()->dataStore()->hitCount();
  }

  // Looks for a part of any line captured since the test began or since the last log_.clear(). A
  // test that expects a line to be absent has to clear the log first if an earlier step could have
  // written it.
  bool logged(const std::string& text) const {
    for (const std::string& line : log_.lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // The members outlive TearDown() and are destroyed in reverse order: the collector first, the
  // sandbox last.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000};
  platform::testing::CapturedSystemLog log_;
  platform::MarquoCollectorPeer collector_;
};

TEST_F(MAITrackerTest, TheFacadeKeepsOneTrackerPerIdAndTheFirstAsDefault) {
  MAI& mai = MAI::sharedInstance();
  // White space around the id is trimmed before the lookup, so this and the plain "UA-1" below
  // find the same tracker. An id of nothing but white space ends up empty and is refused.
  auto first = mai.trackerWithTrackingId("  UA-1\n");
  ASSERT_TRUE(first);
  EXPECT_EQ(mai.trackerWithTrackingId("UA-1"), first);
  EXPECT_EQ(first->trackingId(), "UA-1");
  auto second = mai.trackerWithTrackingId("UA-2");
  EXPECT_NE(second, first);
  EXPECT_EQ(mai.defaultTracker(), first);

  EXPECT_EQ(mai.trackerWithTrackingId(" \t "), nullptr);
  EXPECT_TRUE(
      logged("ERROR: Null or empty application tracking id supplied. Cannot create tracker."));

  first->close();
  // Closing the default tracker does not promote UA-2, though it is still open and is the one
  // tracker counted below. The next tracker to be created, UA-3, takes the empty place.
  EXPECT_EQ(mai.defaultTracker(), nullptr);
  EXPECT_EQ(mai.trackerCount(), 1u);
  auto third = mai.trackerWithTrackingId("UA-3");
  EXPECT_EQ(mai.defaultTracker(), third);
  // A closed tracker refuses everything, and says so.
  log_.clear();
  EXPECT_FALSE(first->set("appId", Value("x")));
  EXPECT_EQ(first->get("appId"), std::nullopt);
  EXPECT_FALSE(first->sendView("Home"));
  EXPECT_TRUE(logged("ERROR: tracker is closed."));
  // Closing twice is harmless and is mentioned only at debug level, so the line must be absent
  // here and appear once debug logging is on.
  first->close();
  EXPECT_FALSE(logged("DEBUG: tracker is already closed."));
  MAILog::setDebug(true);
  first->close();
  EXPECT_TRUE(logged("DEBUG: tracker is already closed."));

  EXPECT_FALSE(mai.vuDozParameters());
  EXPECT_TRUE(platform::RuntimeClasses::exists("MAIVuDozInfo"));
  EXPECT_TRUE(platform::RuntimeClasses::valueOf("MAIVuDozInfo")->isNull());
  EXPECT_EQ(mai.clientId()->size(), 36u);
}

TEST_F(MAITrackerTest, ViewsAndEventsArriveWithExactlyTheirParameters) {
  auto t = tracker();
  t->setAppId("com.tidora.app");
  EXPECT_TRUE(t->sendView("Home"));
  clock_->advance(1);
  EXPECT_TRUE(t->sendEvent("boost", "tap", "round", Value(1)));
  const auto hits = deliver(2);
  ASSERT_EQ(hits.size(), 2u);
  const std::string cid = *MAI::sharedInstance().clientId();
  for (const auto& hit : hits) {
    EXPECT_TRUE(hit.problems.empty()) << platform::describeMarquoHit(hit);
    EXPECT_EQ(hit.answeredStatus, 200);
  }
  // Sorting makes the comparison independent of the order on the wire. The result stays a list and
  // not a map, so a parameter sent twice would show up. The hit number "z" is not among these
  // parameters and is checked separately at the end.
  auto stable = [](const platform::MarquoCollectedHit& hit) {
    auto params = hit.stableParameters();
    std::sort(params.begin(), params.end());
    // The device's own facts vary with the machine.
    std::erase_if(params, [](const auto& p) { return p.first == "ul" || p.first == "sr"; });
    return params;
  };
  // The program running the tests may have no version. "av" is then left out of the hits, so it is
  // expected below only when present.
  const std::string version = hits[0].value("av").value_or("");
  const std::string name = *hits[0].value("an");
  platform::MarquoParameters view{
      {"_v", "mq3c7"}, {"aid", "com.tidora.app"}, {"an", name},     {"cd", "Home"},  {"cid", cid},
      {"sc", "start"}, {"sd", "24-bit"},          {"t", "appview"}, {"tid", "UA-1"}, {"v", "1"}};
  if (!version.empty()) view.emplace_back("av", version);
  std::sort(view.begin(), view.end());
  EXPECT_EQ(stable(hits[0]), view);
  // The event carries the screen of the view before it, because "cd" is a kept property. It has no
  // "sc": the session start went out with the first hit.
  platform::MarquoParameters event{
      {"_v", "mq3c7"}, {"aid", "com.tidora.app"}, {"an", name},    {"cd", "Home"}, {"cid", cid},
      {"ea", "tap"},   {"ec", "boost"},           {"el", "round"}, {"ev", "1"},    {"sd", "24-bit"},
      {"t", "event"},  {"tid", "UA-1"},           {"v", "1"}};
  if (!version.empty()) event.emplace_back("av", version);
  std::sort(event.begin(), event.end());
  EXPECT_EQ(stable(hits[1]), event);
  // Only the step between the two is checked; the number the first hit starts from is not fixed.
  EXPECT_EQ(std::stoull(*hits[1].value("z")), std::stoull(*hits[0].value("z")) + 1);
}

TEST_F(MAITrackerTest, SixtyHitsPassAtOnceThenOneEveryTwoSeconds) {
  auto t = tracker();
  int passed = 0;
  // The virtual clock stands still during the loop, so no credit comes back and the 61st call
  // finds none. trackCount() includes the refused call, hitCount() does not.
  for (int i = 0; i < 61; ++i) passed += t->sendEvent("c", "a", std::nullopt, Value()) ? 1 : 0;
  EXPECT_EQ(passed, 60);
  EXPECT_EQ(t->trackCount(), 61u);
  EXPECT_EQ(t->hitCount(), 60u);
  clock_->advance(1);
  EXPECT_FALSE(t->sendEvent("c", "a", std::nullopt, Value()));  // half a credit back
  clock_->advance(1);
  // Credit returns at half a unit per second. The refused call after one second did not use up its
  // half, so after two seconds there is one whole credit: this call spends it and the next is
  // refused.
  EXPECT_TRUE(t->sendEvent("c", "a", std::nullopt, Value()));
  EXPECT_FALSE(t->sendEvent("c", "a", std::nullopt, Value()));
  EXPECT_EQ(t->hitCount(), 61u);
  EXPECT_EQ(t->lastTrackTime(), clock_->seconds());
}

TEST_F(MAITrackerTest, ASessionStartsAfterTheTimeoutAway) {
  auto t = tracker();
  auto& center = platform::NotificationCenter::defaultCenter();
  // A new tracker has a session start pending; the first hit sent uses it up.
  EXPECT_TRUE(t->sessionStart());
  ASSERT_TRUE(t->sendView("Home"));
  EXPECT_FALSE(t->sessionStart());
  struct Case {
    double away;
    bool starts;
  };
  // The two rows sit on either side of the default timeout of 30 seconds, and being away for
  // exactly 30 already starts a session.
  for (const Case& c : {Case{29, false}, Case{30, true}}) {
    SCOPED_TRACE(c.away);
    // Cleared by hand so that a flag left set cannot pass for a new session.
    t->setSessionStart(false);
    center.post(platform::ui::kApplicationWillResignActiveNotification);
    clock_->advance(c.away);
    center.post(platform::ui::kApplicationDidBecomeActiveNotification);
    EXPECT_EQ(t->sessionStart(), c.starts);
  }
  // A timeout of 0 starts one at every activation; a negative one never does.
  t->setSessionStart(false);
  t->setSessionTimeout(0);
  // No resign notification comes before this one: with a timeout of 0 the activation alone is
  // enough.
  center.post(platform::ui::kApplicationDidBecomeActiveNotification);
  EXPECT_TRUE(t->sessionStart());
  t->setSessionStart(false);
  t->setSessionTimeout(-1);
  clock_->advance(1000);
  center.post(platform::ui::kApplicationDidBecomeActiveNotification);
  EXPECT_FALSE(t->sessionStart());
}

TEST_F(MAITrackerTest, AnInstallOutOfTheSampleSendsNothingAndKeepsItsNameOpen) {
  auto t = tracker();
  t->setSampleRate(0);
  // Being outside the sample is not an error for the caller. The call answers true, yet nothing is
  // counted as a hit or stored.
  EXPECT_TRUE(t->sendView("Home"));
  EXPECT_TRUE(t->sendEvent("c", "a", "l", Value(1)));
  EXPECT_EQ(t->hitCount(), 0u);
  EXPECT_EQ(stored(), 0);
  // The name is closed by hits that really go out, not by calls. The two calls above sent nothing,
  // so it can still change.
  t->setAppName("Renamed");
  EXPECT_EQ(t->appName(), "Renamed");

  // Inside the sample the name holds until the first hit goes, then it is refused.
  t->setSampleRate(100);
  t->setAppName("Before");
  ASSERT_TRUE(t->sendView("Home"));
  log_.clear();
  t->setAppName("After");
  t->setAppVersion("9.9");
  EXPECT_EQ(t->appName(), "Before");
  EXPECT_TRUE(logged("ERROR: Cannot set application name after tracking calls."));
  EXPECT_TRUE(logged("ERROR: Cannot set application version after tracking calls."));
  // An empty name gets its own message, even at a point where a good name would be refused for
  // being late.
  t->setAppName("");
  EXPECT_TRUE(logged("ERROR: Invalid application name supplied."));
}

TEST_F(MAITrackerTest, TheAdJoinIdAndCustomFieldsRideOnTheNextHitOnly) {
  // Stands in for the ad SDK: the tracker takes it as present when a class of this name exists.
  platform::RuntimeClasses::add("VZARequest");
  auto t = tracker();
  ASSERT_TRUE(t->adSdkPresent());
  // The join id made by a view goes with the hit after it. This first view therefore carries no
  // "a", and the second carries the one made here.
  EXPECT_TRUE(t->sendView("One"));
  EXPECT_TRUE(t->setCustomDimension(3, Value("x")));
  // Metrics are cut to whole numbers, not rounded: 7.9 arrives as "7".
  EXPECT_TRUE(t->setCustomMetric(2, Value(7.9)));
  clock_->advance(1);
  EXPECT_TRUE(t->sendView("Two"));
  clock_->advance(1);
  // The description is a printf-style format, so "%d%%" with 5 becomes "5%".
  EXPECT_TRUE(t->sendException(false, "code %d%%", 5));
  const auto hits = deliver(3);
  ASSERT_EQ(hits.size(), 3u);
  for (const auto& hit : hits)
    EXPECT_TRUE(hit.problems.empty()) << platform::describeMarquoHit(hit);
  EXPECT_FALSE(hits[0].value("a"));
  const std::string a = hits[1].value("a").value_or("");
  EXPECT_FALSE(a.empty());
  // The id has to be a decimal number that fits in 32 bits; text that is not a number would make
  // stoull throw.
  EXPECT_LE(std::stoull(a), 0xFFFFFFFFull);
  EXPECT_EQ(hits[1].value("cd3"), "x");
  EXPECT_EQ(hits[1].value("cm2"), "7");
  EXPECT_FALSE(hits[2].value("cd3"));
  EXPECT_FALSE(hits[2].value("cm2"));
  EXPECT_EQ(hits[2].value("exd"), "code 5%");
  EXPECT_EQ(hits[2].value("exf"), "0");
  EXPECT_TRUE(hits[2].value("a"));  // the second view renewed it for this hit

  struct Refusal {
    std::function<bool()> call;
    const char* line;
  };
  // Each row breaks one rule. Indexes start at 1. The value types are strict: a dimension takes
  // text and refuses the number 5, a metric takes a number and refuses the text "5".
  const Refusal refusals[] = {
      {[&] { return t->setCustomDimension(0, Value("x")); }, "bad dimension index given: 0"},
      {[&] { return t->setCustomDimension(1, Value(5)); }, "bad dimension value given"},
      {[&] { return t->setCustomMetric(-1, Value(5)); }, "bad metric index given: -1"},
      {[&] { return t->setCustomMetric(1, Value("5")); }, "bad metric value given"},
      {[&] { return t->sendSocial(std::nullopt, std::nullopt, "t"); },
       "Social network and action are both required."},
      {[&] { return t->sendSocial("net", std::nullopt, "t"); }, "Social action is required."},
      {[&] { return t->send(std::string(), {}); }, "Bad or missing track type."},
      {[&] { return t->sendView(std::nullopt); }, "screen parameter must not be nil."},
  };
  const uint64_t counted = t->trackCount();
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.line);
    log_.clear();
    EXPECT_FALSE(r.call());
    EXPECT_TRUE(logged(r.line));
  }
  // Bad arguments are turned away before the call is counted, unlike calls over the rate limit,
  // which do raise trackCount().
  EXPECT_EQ(t->trackCount(), counted);
  EXPECT_EQ(stored(), 0);
}

TEST_F(MAITrackerTest, ATransactionGoesItemsFirstOrNotAtAll) {
  auto t = tracker();
  auto good = MAITransaction::transactionWithId("T-1", "shop");
  good->addItemWithCode("p1", "Boost", std::nullopt, 1500000, 2);
  // The revenue matches the single item: 2 pieces at 1500000 millionths each make 3000000.
  good->setRevenueMicros(3000000);
  EXPECT_TRUE(t->sendTransaction(good));
  const auto hits = deliver(2);
  ASSERT_EQ(hits.size(), 2u);
  // The items are sent before the transaction they belong to, and both hits pass the collector's
  // checks.
  EXPECT_EQ(hits[0].value("t"), "item");
  EXPECT_EQ(hits[1].value("t"), "tran");
  for (const auto& hit : hits)
    EXPECT_TRUE(hit.problems.empty()) << platform::describeMarquoHit(hit);
}

TEST_F(MAITrackerTest, ATrackedScreenSendsItsViewWhenItAppears) {
  auto t = tracker();
  MAITrackedViewController screen;
  // The screen is not handed a tracker; `t` is the first one made and so the facade's default.
  // Without a view name, appearing sends nothing and does not even count as a call.
  screen.viewDidAppear(false);
  EXPECT_EQ(t->trackCount(), 0u);
  screen.setTrackedViewName("Device");
  screen.viewDidAppear(true);
  EXPECT_EQ(t->appScreen(), "Device");
  t->close();
  log_.clear();
  // With the tracker closed, the failed view is only logged; showing the screen goes on as usual.
  screen.viewDidAppear(true);
  EXPECT_TRUE(logged("ERROR: Tracked view controller sendView: failed."));
}

// Two different functions that serve only as addresses to compare; neither is called.
void previousHandler() {}
void laterHandler() {}

TEST(MAIUncaughtExceptionHandlerTest, ItSitsInFrontOfThePreviousHandlerAndStepsAside) {
  // The terminate handler belongs to the whole process, so the original is kept here and put back
  // at the end.
  const std::terminate_handler original = std::set_terminate(&previousHandler);
  MAIUncaughtExceptionHandler::install();
  // The second install must change nothing. If it recorded the handler now in place as the
  // previous one, the reporter would be its own predecessor and previousHandler would be lost.
  MAIUncaughtExceptionHandler::install();
  EXPECT_TRUE(MAIUncaughtExceptionHandler::isInstalled());
  EXPECT_EQ(MAIUncaughtExceptionHandler::previousHandler(), &previousHandler);
  MAIUncaughtExceptionHandler::remove();
  EXPECT_EQ(std::get_terminate(), &previousHandler);

  // A handler put over it since stays where it is.
  MAIUncaughtExceptionHandler::install();
  std::set_terminate(&laterHandler);
  // remove() puts the previous handler back only while its own is the current one. Doing so here
  // would throw out laterHandler, which someone else installed.
  MAIUncaughtExceptionHandler::remove();
  EXPECT_EQ(std::get_terminate(), &laterHandler);
  std::set_terminate(original);
}

TEST_F(MAITrackerTest, OnlyTheFirstOfTwoUncaughtExceptionsIsReported) {
  auto t = tracker();
  // That an exception has already been handled is remembered for the whole process. It is
  // forgotten here and again after the run, so that neither this test nor a later one starts with
  // it set.
  MAIUncaughtExceptionHandler::resetForTesting();
  std::atomic<int> reported{0}, done{0};
  // `reason` is copied because the background work runs after crash() has returned. The counters
  // are captured by reference and changed from background threads, hence atomic, and the test
  // waits for `done` to reach 2 before reading them.
  auto crash = [&](const char* reason) {
    platform::runInBackground([&, reason] {
      if (MAIUncaughtExceptionHandler::handle(platform::Exception::make("Crash", reason))) {
        ++reported;
      }
      ++done;
    });
  };
  crash("one");
  crash("two");
  // The main loop has to keep turning while the handlers run, because the hit's hand-over and
  // delivery go through it.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return done == 2; }, 10));
  MAIUncaughtExceptionHandler::resetForTesting();
  EXPECT_EQ(reported, 1);
  // Either thread may come first, so the checks name only "Crash", which both exceptions share,
  // and not the reason.
  EXPECT_TRUE(logged("Bailing on multiple uncaught exceptions: Crash"));
  EXPECT_TRUE(logged("Uncaught exception: Crash"));
  // The fatal hit went out during the wait.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return collector_.hitCount() == 1; }, 5));
  const auto hit = collector_.hits()[0];
  EXPECT_EQ(hit.value("t"), "exception");
  EXPECT_FALSE(hit.value("exf"));  // fatal is the assumed value
  EXPECT_TRUE(hit.value("exd")->starts_with("Crash"));
}

}  // namespace
}  // namespace tidora
