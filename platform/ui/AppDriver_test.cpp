/*
 * Drives the application through AppDriver and compares what its delegate and observers saw with
 * the expected order of events. The fixture's delegate and observers write into one log, which
 * takeLog() hands over and empties, so a test takes the log after its set-up and again after the
 * step it examines. The first tests cover state changes and notifications, a later one moves an
 * installed clock past due dates and midnights, and the last group covers background fetch with
 * its completion, its time limit and the states that refuse it.
 */
#include "platform/ui/AppDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/ApplicationTestSupport.h"

namespace platform::ui {
namespace {

using testing::ApplicationTest;
using Log = std::vector<std::string>;

// Has no fire date; a test that schedules one sets it itself. The body is what the delegate's log
// entry prints, so it tells the reminders apart.
LocalNotification reminder(const std::string& body) {
  LocalNotification notification;
  notification.alertBody = body;
  notification.userInfo = Value::Dictionary{{"type", "alarmClock"}};
  return notification;
}

// The "i" value is what the log prints for a push. The "aps" part carries no badge, which the
// badge test relies on, and two payloads built from the same id compare equal.
Value pushPayload(const std::string& id) {
  return Value::Dictionary{{"aps", Value::Dictionary{{"alert", "hello"}}}, {"i", id}};
}

// One row of the table below. The log is emptied between `before` and `action`, so `expected`
// holds the action's entries alone.
struct LifecycleCase {
  const char* name;
  std::function<void(AppDriver&)> before;  // brings the app to the starting state
  std::function<void(AppDriver&)> action;
  Log expected;  // delegate calls and notifications of the action, with the state each saw
};

// The driver is built with its default argument and so drives Application::shared(). It keeps a
// reference and no state of its own, which lets one driver serve a whole table of cases while the
// application is reset between them.
class AppDriverTest : public ApplicationTest {
 protected:
  AppDriver driver;
};

// An entry reads "call@state", with "N:" in front for a notification. The state shows when the
// switch happens: willResignActive still sees active and willEnterForeground still sees
// background, while didBecomeActive and didEnterBackground already see the new state.
TEST_F(AppDriverTest, EventsReachTheDelegateBeforeTheirNotifications) {
  auto launched = [](AppDriver& d) { d.launch(); };
  auto inBackground = [](AppDriver& d) {
    d.launch();
    d.enterBackground();
  };
  // Nothing to do: the reset before each case already leaves the application not running.
  auto notRunning = [](AppDriver&) {};
  const LifecycleCase cases[] = {
      {"plain launch",
       notRunning,
       [](AppDriver& d) { d.launch(); },
       {"didFinishLaunching@inactive", "N:DidFinishLaunching@inactive", "didBecomeActive@active",
        "N:DidBecomeActive@active"}},
      {"launch by URL",
       notRunning,
       [](AppDriver& d) { d.openURL("vantrel-ktidora://boostnow"); },
       {"didFinishLaunching url=vantrel-ktidora://boostnow@inactive",
        "N:DidFinishLaunching@inactive", "openURL vantrel-ktidora://boostnow@inactive",
        "didBecomeActive@active", "N:DidBecomeActive@active"}},
      {"leave",
       launched,
       [](AppDriver& d) { d.enterBackground(); },
       {"willResignActive@active", "N:WillResignActive@active", "didEnterBackground@background",
        "N:DidEnterBackground@background"}},
      {"come back",
       inBackground,
       [](AppDriver& d) { d.enterForeground(); },
       {"willEnterForeground@background", "N:WillEnterForeground@background",
        "didBecomeActive@active", "N:DidBecomeActive@active"}},
      {"URL while in the background",
       inBackground,
       [](AppDriver& d) { d.openURL("vantrel-ktidora://boostnow", "com.example.springboard"); },
       {"willEnterForeground@background", "N:WillEnterForeground@background",
        "openURL vantrel-ktidora://boostnow from com.example.springboard@inactive",
        "didBecomeActive@active", "N:DidBecomeActive@active"}},
      {"URL while active",
       launched,
       [](AppDriver& d) { d.openURL("vantrel-ktidora://x"); },
       {"openURL vantrel-ktidora://x@active"}},
      {"interruption",
       launched,
       [](AppDriver& d) {
         // The resign step has to come first, since becomeActive refuses an application that is
         // already active.
         d.resignActive();
         d.becomeActive();
       },
       {"willResignActive@active", "N:WillResignActive@active", "didBecomeActive@active",
        "N:DidBecomeActive@active"}},
      {"terminate while active",
       launched,
       [](AppDriver& d) { d.terminate(); },
       {"willResignActive@active", "N:WillResignActive@active", "willTerminate@inactive",
        "N:WillTerminate@inactive"}},
      {"terminate in the background",
       inBackground,
       [](AppDriver& d) { d.terminate(); },
       {"willTerminate@background", "N:WillTerminate@background"}},
      {"reminder opened in the background",
       inBackground,
       [](AppDriver& d) { d.tapLocalNotification(reminder("plug in")); },
       {"willEnterForeground@background", "N:WillEnterForeground@background",
        "didReceiveLocalNotification plug in@inactive", "didBecomeActive@active",
        "N:DidBecomeActive@active"}},
      {"reminder opens the app",
       notRunning,
       [](AppDriver& d) { d.tapLocalNotification(reminder("plug in")); },
       {"didFinishLaunching local=plug in@inactive", "N:DidFinishLaunching@inactive",
        "didBecomeActive@active", "N:DidBecomeActive@active"}},
      {"push opened in the background",
       inBackground,
       [](AppDriver& d) { d.tapRemoteNotification(pushPayload("42")); },
       {"willEnterForeground@background", "N:WillEnterForeground@background",
        "didReceiveRemoteNotification 42@inactive", "didBecomeActive@active",
        "N:DidBecomeActive@active"}},
      {"push opens the app",
       notRunning,
       [](AppDriver& d) { d.tapRemoteNotification(pushPayload("42")); },
       {"didFinishLaunching remote@inactive", "N:DidFinishLaunching@inactive",
        "didBecomeActive@active", "N:DidBecomeActive@active"}},
      {"push while active",
       launched,
       [](AppDriver& d) { d.receiveRemoteNotification(pushPayload("7")); },
       {"didReceiveRemoteNotification 7@active"}},
      {"push while in the background is only shown",
       inBackground,
       [](AppDriver& d) { d.receiveRemoteNotification(pushPayload("7")); },
       {}},
      {"memory warning",
       launched,
       [](AppDriver& d) { d.receiveMemoryWarning(); },
       {"didReceiveMemoryWarning@active", "N:DidReceiveMemoryWarning@active"}},
  };
  for (const LifecycleCase& c : cases) {
    SCOPED_TRACE(c.name);
    app().reset();
    // reset() drops the delegate along with the rest of the state, so it is set again before the
    // case starts.
    app().setDelegate(delegate_);
    c.before(driver);
    // Throws away the entries of the set-up; without this a case that starts in the background
    // would also report its launch and its leaving.
    takeLog();
    c.action(driver);
    EXPECT_EQ(takeLog(), c.expected);
  }
}

// Walks one application through not running, active and background, and tries in each the events
// that state refuses. A refusal has to answer false and also leave the log and the state
// untouched.
TEST_F(AppDriverTest, EventsThatTheStateDoesNotAllowDoNothing) {
  EXPECT_FALSE(driver.enterBackground()) << "not running";
  EXPECT_FALSE(driver.terminate());
  EXPECT_FALSE(driver.becomeActive());
  ASSERT_TRUE(driver.launch());
  takeLog();
  EXPECT_FALSE(driver.launch()) << "already running";
  EXPECT_FALSE(driver.enterForeground()) << "already in the foreground";
  EXPECT_FALSE(driver.becomeActive()) << "already active";
  ASSERT_TRUE(driver.enterBackground());
  takeLog();
  EXPECT_FALSE(driver.enterBackground());
  EXPECT_FALSE(driver.resignActive());
  // Covers the two refused calls made in the background: neither may reach the delegate or post a
  // notification.
  EXPECT_EQ(takeLog(), Log{});
  EXPECT_EQ(app().applicationState(), ApplicationState::Background);
}

TEST_F(AppDriverTest, LaunchOptionsTravelWithTheLaunchNotification) {
  Value userInfo;
  // Observes with a null sender and still receives what the application posts with itself as the
  // sender.
  auto token = NotificationCenter::defaultCenter().addObserver(
      kApplicationDidFinishLaunchingNotification, nullptr,
      [&](const Notification& n) { userInfo = n.userInfo; });
  LaunchOptions options;
  options.url = "vantrel-ktidora://boostnow";
  options.sourceApplication = "com.example.home";
  options.remoteNotification = pushPayload("42");
  driver.launch(options);
  EXPECT_EQ(userInfo[kApplicationLaunchOptionsURLKey].asString(), "vantrel-ktidora://boostnow");
  EXPECT_EQ(userInfo[kApplicationLaunchOptionsSourceApplicationKey].asString(), "com.example.home");
  EXPECT_EQ(userInfo[kApplicationLaunchOptionsRemoteNotificationKey]["i"].asString(), "42");
  // An option that was not set has no key at all, so an observer can test for presence instead of
  // comparing with null.
  EXPECT_FALSE(userInfo.contains(kApplicationLaunchOptionsLocalNotificationKey));
}

TEST_F(AppDriverTest, ARefusedLaunchNeverSeesItsURL) {
  // Makes didFinishLaunchingWithOptions answer false, on which the driver leaves out the openURL
  // step and reports false.
  delegate_->acceptLaunch = false;
  EXPECT_FALSE(driver.openURL("vantrel-ktidora://boostnow"));
  // Searches within each entry, because an openURL entry also carries the URL and the state after
  // the name.
  for (const std::string& entry : takeLog()) EXPECT_EQ(entry.find("openURL"), std::string::npos);
}

TEST_F(AppDriverTest, OpeningAShownNotificationTakesItOffTheList) {
  driver.launch();
  driver.enterBackground();
  // This call queues the delivery on the main loop, so the list is filled once the loop has run,
  // not on return.
  app().presentLocalNotificationNow(reminder("low memory"));
  driver.receiveRemoteNotification(pushPayload("9"));
  driver.settle();
  ASSERT_EQ(app().shownLocalNotifications().size(), 1u);
  ASSERT_EQ(app().shownRemoteNotifications().size(), 1u);
  // The argument is an entry of the very list the tap erases from. It is taken by value, so the
  // copy outlives the erased entry.
  driver.tapLocalNotification(app().shownLocalNotifications().front());
  EXPECT_TRUE(app().shownLocalNotifications().empty());
  // The first tap brought the application to the front, so it goes back before the push is opened
  // from the background too.
  driver.enterBackground();
  // A newly built payload, not the stored one: the shown entry is found by equality of value.
  driver.tapRemoteNotification(pushPayload("9"));
  EXPECT_TRUE(app().shownRemoteNotifications().empty());
}

// A headless run's clock: real time plus a shift. A jump of days delivers the notifications it
// passed and tells of the new day once, keeping those it did not reach.
TEST_F(AppDriverTest, AdvancingTheClockDeliversWhatCameDueAndTellsOfTheNewDayOnce) {
  const auto clock = std::make_shared<OffsetClock>();
  Clock::install(clock);
  int dayChanges = 0;
  observers_.push_back(NotificationCenter::defaultCenter().addObserver(
      kApplicationSignificantTimeChangeNotification, &app(),
      [&](const Notification&) { ++dayChanges; }));
  driver.launch();
  driver.enterBackground();
  // The date counts from the clock's reading at the time of the call, so a reminder made after a
  // jump is relative to the moved clock. A day is 86400 seconds, which puts 1.5 days 129600
  // seconds ahead.
  const auto in = [&](double days, const std::string& body) {
    LocalNotification notification = reminder(body);
    notification.fireDate = Date{clock->seconds() + days * 86400};
    return notification;
  };
  // Scheduled out of order on purpose of the check below: the shown list must follow the due
  // dates, not the order of these calls.
  app().scheduleLocalNotification(in(5, "five days"));
  app().scheduleLocalNotification(in(2, "two days"));
  app().scheduleLocalNotification(in(1.5, "a day and a half"));

  // Three days are 259200 seconds: past the reminders at 129600 and 172800, short of the one at
  // 432000.
  driver.advanceClock(*clock, 3 * 86400);

  std::vector<std::string> shown;
  for (const auto& n : app().shownLocalNotifications()) shown.push_back(n.alertBody);
  EXPECT_EQ(shown, (std::vector<std::string>{"a day and a half", "two days"}));
  ASSERT_EQ(app().scheduledLocalNotifications().size(), 1u);
  EXPECT_EQ(app().scheduledLocalNotifications().front().alertBody, "five days");
  // Several midnights were passed, yet the count is 1: the midnight timer does not repeat, and
  // when it fires it is armed again from the clock's new reading.
  EXPECT_EQ(dayChanges, 1);

  // An active application gets a due reminder through its delegate instead of the shown list.
  // Coming back adds no day change, since the day reached by the jump was already recorded.
  driver.enterForeground();
  takeLog();
  app().scheduleLocalNotification(in(0.5, "while active"));
  driver.advanceClock(*clock, 86400);
  EXPECT_EQ(takeLog(), Log{"didReceiveLocalNotification while active@active"});
  // The second jump leads into another day and adds one to the count.
  EXPECT_EQ(dayChanges, 2);
}

TEST_F(AppDriverTest, APushShownInTheBackgroundPutsItsBadgeOnTheIcon) {
  driver.launch();
  driver.enterBackground();
  Value payload = pushPayload("1");
  driver.receiveRemoteNotification(payload);
  EXPECT_EQ(app().applicationIconBadgeNumber(), 0) << "no badge in the payload";
  // Replaces the whole "aps" dictionary, so the second delivery differs from the first in having a
  // badge.
  payload.set("aps", Value::Dictionary{{"alert", "hi"}, {"badge", 3}});
  driver.receiveRemoteNotification(payload);
  EXPECT_EQ(app().applicationIconBadgeNumber(), 3);
}

// --- Background fetch ---------------------------------------------------------------------------

TEST_F(AppDriverTest, FetchWaitsForTheCompletionOnTheRunLoopClock) {
  driver.launch();
  // The interval starts as "never", and with that value the fetch would be refused before the
  // delegate is asked.
  app().setMinimumBackgroundFetchInterval(kBackgroundFetchIntervalMinimum);
  driver.enterBackground();
  delegate_->fetch = [](std::function<void(BackgroundFetchResult)> completion) {
    // The delayed block holds its own copy of the completion, which therefore outlives the
    // delegate call that received it.
    performAfterDelay(nullptr, 12, [completion] {
      completion(BackgroundFetchResult::NewData);
      completion(BackgroundFetchResult::Failed);  // a second call is ignored
    });
  };
  const double started = now();
  EXPECT_EQ(driver.backgroundFetch(), BackgroundFetchResult::NewData);
  // Exactly 12 shows that the driver stopped waiting when the completion came and did not sit out
  // its 30-second limit.
  EXPECT_DOUBLE_EQ(now() - started, 12);
}

// The completion is called off the main thread while the driver waits on the main loop, and its
// result must still arrive.
TEST_F(AppDriverTest, FetchTakesACompletionFromAnotherThread) {
  driver.launch();
  app().setMinimumBackgroundFetchInterval(kBackgroundFetchIntervalMinimum);
  driver.enterBackground();
  delegate_->fetch = [](std::function<void(BackgroundFetchResult)> completion) {
    runInBackground([completion] { completion(BackgroundFetchResult::Failed); });
  };
  EXPECT_EQ(driver.backgroundFetch(), BackgroundFetchResult::Failed);
}

// No fetch handler is set on the delegate here, so nobody calls the completion. The answer is
// nullopt, and the full 30 seconds have passed on the clock.
TEST_F(AppDriverTest, FetchGivesUpWhenTheCompletionNeverComes) {
  driver.launch();
  app().setMinimumBackgroundFetchInterval(kBackgroundFetchIntervalMinimum);
  driver.enterBackground();
  const double started = now();
  EXPECT_EQ(driver.backgroundFetch(30), std::nullopt);
  EXPECT_DOUBLE_EQ(now() - started, 30);
}

TEST_F(AppDriverTest, NoFetchUnlessInTheBackgroundWithAFetchInterval) {
  // Completes at once, so a nullopt below can come only from a refusal and not from running out of
  // time.
  delegate_->fetch = [](std::function<void(BackgroundFetchResult)> completion) {
    completion(BackgroundFetchResult::NewData);
  };
  EXPECT_EQ(driver.backgroundFetch(), std::nullopt) << "not running";
  driver.launch();
  driver.enterBackground();
  EXPECT_EQ(driver.backgroundFetch(), std::nullopt) << "the interval is still never";
  // The interval is allowed before the application comes forward, which leaves its active state as
  // the sole reason for the next refusal.
  app().setMinimumBackgroundFetchInterval(kBackgroundFetchIntervalMinimum);
  driver.enterForeground();
  EXPECT_EQ(driver.backgroundFetch(), std::nullopt) << "active";
  for (const std::string& entry : takeLog()) EXPECT_NE(entry, "performFetch@background");
  driver.enterBackground();
  EXPECT_EQ(driver.backgroundFetch(), BackgroundFetchResult::NewData);
}

TEST_F(AppDriverTest, TheDefaultDelegateFetchReportsNoData) {
  // Replaces the recording delegate with the base class, whose own performFetch has to call the
  // completion. NoData is an answer, unlike the nullopt of a fetch that was refused or timed out.
  app().setDelegate(std::make_shared<ApplicationDelegate>());
  driver.launch();
  app().setMinimumBackgroundFetchInterval(kBackgroundFetchIntervalMinimum);
  driver.enterBackground();
  EXPECT_EQ(driver.backgroundFetch(), BackgroundFetchResult::NoData);
}

}  // namespace
}  // namespace platform::ui
