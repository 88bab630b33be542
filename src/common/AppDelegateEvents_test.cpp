// The application delegate's events on the headless run's offset clock: the badge refresh a
// second after returning, the keep-open reminders and their rules, background fetch, the
// background task, the URL-scheme library update, and the local notifications that bring the
// memory screen forward.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "src/common/AppDelegate.h"
#include "src/common/MainScreenProgress.h"

namespace tidora {
namespace {

using platform::ui::Application;
using platform::ui::ApplicationState;
using platform::ui::BackgroundFetchResult;
using platform::ui::LocalNotification;
using platform::ui::NavigationController;
using platform::ui::ViewController;

using Log = std::vector<std::string>;

// A screen known by a name, so that shownScreen() can tell by a cast which one is on top. A plain
// ViewController fails that cast and is reported as "pushed".
class NamedScreen : public ViewController {
 public:
  explicit NamedScreen(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Stands in for the storage screen and, through StorageCleanProgress, answers whether a clean
// runs. A test sets `cleaning` directly, so no real clean is needed to hold a reminder back.
class FakeStorageScreen : public NamedScreen, public StorageCleanProgress {
 public:
  using NamedScreen::NamedScreen;
  bool isCleaningInProgress() const override { return cleaning; }
  bool cleaning = false;
};

// Reports no boost under way, so the storage screen's flag is the one progress answer that differs
// between cases.
class FakeMemoryScreen : public NamedScreen, public MemoryBoostProgress {
 public:
  using NamedScreen::NamedScreen;
  bool isBoostingInProgress() const override { return false; }
};

// A notification's type and fire date on the local clock, and its body when `withBody`.
std::string describe(const LocalNotification& notification, bool withBody = false) {
  // Null when the user info is missing, has no type or holds one that is not text. All three read
  // "-" in the result, as in "-@" followed by the fire date.
  const std::string* type = notification.userInfo["type"].stringPtr();
  std::string text =
      (type ? *type : "-") + "@" +
      (notification.fireDate ? platform::formatDate(*notification.fireDate, "yyyy-MM-dd HH:mm")
                             : "never");
  if (withBody) text += " " + notification.alertBody;
  return text;
}

class AppDelegateEventsTest : public ::testing::Test {
 protected:
  // The types are written out here instead of being taken from AppDelegate, so a changed
  // identifier there fails the expectations instead of changing along with them.
  static constexpr char k10Days[] = "notify.keep_open_when_charging10Days";
  static constexpr char k5Days[] = "notify.keep_open_when_charging5Days";

  void SetUp() override {
    Application::shared().reset();
    // Installed before a delegate exists, so the launch, the delayed calls and the reminders'
    // dates all follow the clock that the tests move.
    platform::Clock::install(clock);
    makeDelegate();
    auto& center = platform::NotificationCenter::defaultCenter();
    // The callbacks write to this fixture, so their tokens are kept in `observers` and dropped at
    // the start of TearDown, ahead of the last turn of the run loop.
    observers.push_back(center.addObserver(
        "memory_showBadge", nullptr, [this](const platform::Notification& notification) {
          // The percentage travels as text. A missing one, or one posted as a number, is logged as
          // "show ?" and so fails the comparison with a readable entry.
          const std::string* percentage = notification.userInfo["percentage"].stringPtr();
          badges.push_back("show " + (percentage ? *percentage : "?"));
        }));
    observers.push_back(
        center.addObserver("memory_hideBadge", nullptr,
                           [this](const platform::Notification&) { badges.push_back("hide"); }));
  }

  void TearDown() override {
    observers.clear();
    QVStat::releaseSharedInstance();
    Application::shared().reset();
    // The condition is never true, so the timeout of 0 ends the wait. Work already due gets its
    // turn while the test's clock is still installed.
    platform::RunLoop::main().runUntil([] { return false; }, 0);
    platform::Clock::install(nullptr);
  }

  // A new delegate for a new process: the application forgets the last one's run.
  void makeDelegate() {
    Application::shared().reset();
    AppDelegate::Screens screens;
    // The fixture keeps the screen it hands out, so a test can set `cleaning` on the very object
    // the delegate shows. `storage` is null until the delegate first asks for the screen and is
    // replaced with each new delegate's screen.
    screens.storageClean = [this] {
      storage = std::make_shared<FakeStorageScreen>("storage");
      return storage;
    };
    screens.memoryBoost = [this] { return std::make_shared<FakeMemoryScreen>("memory"); };
    screens.showsStorageModule = [this] { return storageModule; };
    // The figures are read from the fixture at each call, so setting usedBytes and freeBytes
    // decides what the next refresh posts, without a new delegate.
    screens.memoryFigures = [this](uint64_t& used, uint64_t& freeMem) {
      used = usedBytes;
      freeMem = freeBytes;
    };
    screens.popLowMemoryAlert = [this] { chores.push_back("low-memory reminder"); };
    screens.highlightBadgeValue = [this] { chores.push_back("icon badge"); };
    screens.registerAllNotifications = [this] { chores.push_back("plans registered"); };
    screens.chargePlanNotification = [this](const LocalNotification& notification,
                                            bool background) {
      chores.push_back(std::string("plan notification") + (background ? " opened" : " arrived"));
    };
    // With this hook set, updateAppInfoLater() returns before it reaches the shared
    // AppInfoManagerEnvironment, so the count is the update's whole effect here.
    screens.updateUrlSchemeLibrary = [this] { ++libraryUpdates; };
    // The delegate needs a shared owner: its delayed calls and the background task's expiry
    // handler hold weak_from_this() and do nothing once that owner is gone.
    delegate = std::make_shared<AppDelegate>(std::move(screens));
    Application::shared().setDelegate(delegate);
  }

  // A statistics facade for the records a test reads. A test may move its clock past the first
  // save, 30 s away, and the upload pass that save starts: the tear-down drops the facade, which
  // ends a pass still under way and takes its save timer with it.
  static std::shared_ptr<QVStat> startStatistics() {
    return QVStat::initSharedInstanceWithArgs({});
  }

  // Moves the clock to `month`/`day` `hour`:`minute` local time of next year, which lies ahead
  // of the system's time wherever the machine's clock stands.
  void moveClockTo(int month, int day, int hour, int minute) {
    const int year = platform::dateComponents(platform::Clock::now()).year + 1;
    const auto target = platform::dateFromComponents({year, month, day, hour, minute, 0});
    // A failed assertion leaves this helper and not the test that called it, which would go on
    // with the clock unmoved.
    ASSERT_TRUE(target);
    driver.advanceClock(*clock, target->secondsSince1970 - clock->seconds());
  }
  // The local date `text` ("MM-dd HH:mm") of the year the clock stands in.
  platform::Date localDate(const std::string& text) const {
    // The year comes from the test's clock, so a test that uses moveClockTo() must call it first,
    // or the date falls in the wrong year.
    const int year = platform::dateComponents(platform::Clock::now()).year;
    // The parsed date is used unchecked, so `text` must be a real date in exactly this form.
    return *platform::parseDate(std::to_string(year) + "-" + text, "yyyy-MM-dd HH:mm");
  }
  std::string inThisYear(const std::string& text) const {
    return std::to_string(platform::dateComponents(platform::Clock::now()).year) + "-" + text;
  }

  // Launches and lets any refresh the launch schedules pass, so that tests see only their own.
  void launch() {
    ASSERT_TRUE(driver.launch());
    // The launch's background job registers the plans too.
    platform::RunLoop::main().runUntil(
        [this] { return !delegate->isFinishingLaunchingInBackground(); }, 5.0);
    // Two seconds outlast the one-second delay of the badge refresh. The logs are cleared after
    // that, so what the launch itself wrote is gone too; libraryUpdates is not reset.
    driver.advanceClock(*clock, 2.0);
    badges.clear();
    chores.clear();
  }

  // The list keeps the order of scheduling, not of firing: after leaving, the ten-day reminder
  // stands before the five-day one because resetLocalNotification() creates it first.
  Log scheduled(bool withBody = false) const {
    Log described;
    for (const auto& n : Application::shared().scheduledLocalNotifications()) {
      described.push_back(describe(n, withBody));
    }
    return described;
  }
  // Needs a launched delegate, since the window is used unchecked. "none" means that the root is
  // no navigation controller, "pushed" that the top screen is not a NamedScreen.
  std::string shownScreen() const {
    auto navigation =
        std::dynamic_pointer_cast<NavigationController>(delegate->window()->rootViewController());
    if (!navigation) return "none";
    auto named = std::dynamic_pointer_cast<NamedScreen>(navigation->topViewController());
    return named ? named->name() : "pushed";
  }
  static LocalNotification notificationOf(platform::Value userInfo) {
    LocalNotification notification;
    notification.alertBody = "reminder";
    notification.userInfo = std::move(userInfo);
    return notification;
  }

  platform::testing::ScopedSandbox home_;
  // A fixed zone makes the local dates, the 21:30 fire time and the expected time zone name the
  // same on every machine. Members are destroyed in reverse order, so the zone and the sandbox
  // outlast the delegate.
  platform::testing::ScopedTimeZone zone_{"Europe/Berlin"};
  std::shared_ptr<platform::OffsetClock> clock = std::make_shared<platform::OffsetClock>();
  platform::ui::AppDriver driver;
  bool storageModule = true;
  // Both figures start at 0, so the share is 0/0, not a number, and a refresh posts "hide" unless
  // a test sets them.
  uint64_t usedBytes = 0;
  uint64_t freeBytes = 0;
  int libraryUpdates = 0;
  Log chores;
  Log badges;
  std::vector<platform::ObserverToken> observers;
  std::shared_ptr<FakeStorageScreen> storage;
  std::shared_ptr<AppDelegate> delegate;
};

// The share is judged in single precision: used exactly four times the free memory is a share
// that, narrowed, lies just above 0.8.
TEST_F(AppDelegateEventsTest, ReturningRefreshesTheBadgesASecondLater) {
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  struct Case {
    uint64_t used;
    uint64_t freeMem;
    std::string badge;
  };
  // The percentage is cut, not rounded: 856 of 1000 is 85.6 and shows 85, and 999 of 1000 shows
  // 99. 79 of 100 stays below the limit. The 0/0 case compares false with 0.8 and hides the badge.
  // The GiB figures take the same share, 12 of 15, past 32 bits.
  const Case cases[] = {
      {79, 21, "hide"},      {80, 20, "show 80"}, {12 * kGiB, 3 * kGiB, "show 80"},
      {856, 144, "show 85"}, {999, 1, "show 99"}, {0, 0, "hide"},  // no figures
  };
  launch();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.used << " used, " << c.freeMem << " free");
    usedBytes = c.used;
    freeBytes = c.freeMem;
    // Each case leaves and returns, because willEnterForeground() is what schedules the refresh.
    driver.enterBackground();
    // A number other than 0 is put on the icon, so that the later 0 can only come from the
    // refresh.
    Application::shared().setApplicationIconBadgeNumber(3);
    driver.enterForeground();
    // The two steps, to 0.9 and then 1.1 seconds, enclose the one-second delay: nothing may have
    // happened after the first, everything after the second.
    driver.advanceClock(*clock, 0.9);
    EXPECT_TRUE(badges.empty());
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 3);
    driver.advanceClock(*clock, 0.2);
    EXPECT_EQ(badges, Log{c.badge});
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 0);
    badges.clear();
  }
}

TEST_F(AppDelegateEventsTest, AnInterruptionLeavesTheBadgesAlone) {
  // At 90 percent a refresh would log "show 90", so the empty log below shows that none ran.
  usedBytes = 90;
  freeBytes = 10;
  launch();
  Application::shared().setApplicationIconBadgeNumber(2);
  // Losing and regaining the active state does not pass through willEnterForeground(), so no
  // refresh is scheduled, however long the test waits.
  driver.resignActive();
  driver.becomeActive();
  driver.advanceClock(*clock, 5);
  EXPECT_TRUE(badges.empty());
  EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 2);
}

// Leaving on 1 June at 10:00 puts the reminders on 6 and 11 June at 21:30; returning cancels
// them and keeps the reminder plans' notifications; away for six days, the five-day one shows.
TEST_F(AppDelegateEventsTest, LeavingPutsTheKeepOpenRemindersAndReturningCancelsThem) {
  moveClockTo(6, 1, 10, 0);
  launch();
  // The plan's type is not one of the two keep-open types, so removeLocalNotification() passes
  // over it on return.
  LocalNotification plan = notificationOf(platform::Value::Dictionary{{"type", "alarmClock"}});
  plan.fireDate = localDate("06-03 08:00");
  Application::shared().scheduleLocalNotification(plan);

  // Five days after 1 June 10:00 is 6 June 10:00; the delegate keeps that day and replaces the
  // time with 21:30. Ten days give 11 June in the same way.
  driver.enterBackground();
  const platform::Bundle& bundle = platform::Bundle::main();
  const std::string fiveDays = bundle.localizedString("alert_keep_open_when_charging_5days");
  const std::string tenDays = bundle.localizedString("alert_keep_open_when_charging_10days");
  EXPECT_EQ(scheduled(true),
            (Log{"alarmClock@" + inThisYear("06-03 08:00") + " reminder",
                 std::string(k10Days) + "@" + inThisYear("06-11 21:30") + " " + tenDays,
                 std::string(k5Days) + "@" + inThisYear("06-06 21:30") + " " + fiveDays}));
  for (const auto& n : Application::shared().scheduledLocalNotifications()) {
    if (n == plan) continue;
    EXPECT_EQ(n.soundName, "sound1.caf");
    EXPECT_EQ(n.alertAction, bundle.localizedString("goto_tidora"));
    EXPECT_EQ(n.applicationIconBadgeNumber, 1);
    EXPECT_EQ(n.timeZone, "Europe/Berlin");
  }
  // If the lookup gave back its key, the bodies compared above would still match, with the key on
  // both sides. This rules that out.
  EXPECT_NE(fiveDays, "alert_keep_open_when_charging_5days") << "the text is in the bundle";

  driver.enterForeground();
  EXPECT_EQ(scheduled(), Log{"alarmClock@" + inThisYear("06-03 08:00")});
  EXPECT_EQ(chores, Log{"plans registered"});

  driver.enterBackground();
  // The clock now stands at 7 June 10:00, past the plan on 3 June and the reminder on 6 June, but
  // short of the one on 11 June.
  driver.advanceClock(*clock, 6 * 86400);
  Log shown;
  for (const auto& n : Application::shared().shownLocalNotifications())
    shown.push_back(describe(n));
  EXPECT_EQ(shown, (Log{"alarmClock@" + inThisYear("06-03 08:00"),
                        std::string(k5Days) + "@" + inThisYear("06-06 21:30")}));
  EXPECT_EQ(scheduled(), Log{std::string(k10Days) + "@" + inThisYear("06-11 21:30")});
  EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 1);

  // Opening it brings the app back, which cancels the other one.
  driver.tapLocalNotification(Application::shared().shownLocalNotifications().back());
  EXPECT_TRUE(scheduled().empty());
  EXPECT_EQ(shownScreen(), "storage");
}

// What one keep-open reminder, five days ahead of 1 June 10:00, finds already scheduled.
TEST_F(AppDelegateEventsTest, AKeepOpenReminderSkipsATakenMomentAndReplacesItsOwnType) {
  struct Case {
    const char* name;
    platform::Value userInfo;
    const char* fireDate;
    Log after;
  };
  const std::string fiveDays = std::string(k5Days) + "@";
  // The fire date is checked before the type, so a reminder of the same type at the same moment
  // stays with its old body instead of being replaced. One without user info is skipped before
  // both checks, and the two then share the moment.
  const Case cases[] = {
      {"a plan's reminder at that moment keeps it",
       platform::Value::Dictionary{{"type", "alarmClock"}}, "06-06 21:30",
       Log{"alarmClock@06-06 21:30 old"}},
      {"the same type at that moment stays", platform::Value::Dictionary{{"type", k5Days}},
       "06-06 21:30", Log{fiveDays + "06-06 21:30 old"}},
      {"the same type at another moment is replaced", platform::Value::Dictionary{{"type", k5Days}},
       "06-07 21:30", Log{fiveDays + "06-06 21:30 new"}},
      {"a notification without user info does not count", platform::Value{}, "06-06 21:30",
       Log{"-@06-06 21:30 old", fiveDays + "06-06 21:30 new"}},
      {"another type a minute later stays", platform::Value::Dictionary{{"type", "alarmClock"}},
       "06-06 21:31", Log{"alarmClock@06-06 21:31 old", fiveDays + "06-06 21:30 new"}},
  };
  moveClockTo(6, 1, 10, 0);
  const std::string year = inThisYear("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Application::shared().cancelAllLocalNotifications();
    LocalNotification existing = notificationOf(c.userInfo);
    existing.alertBody = "old";
    existing.fireDate = localDate(c.fireDate);
    Application::shared().scheduleLocalNotification(existing);

    // 432000 seconds are 5 times 86400. The direct call leaves the ten-day reminder out of the
    // list, and the body "new" tells the created notification from the one already there.
    delegate->createLocalNotificationWithtimeInterval(432000, k5Days, "new");

    Log expected;
    for (const std::string& line : c.after) {
      // The table leaves the year out, as it is known only once the clock has moved. It goes in
      // after the "@": "alarmClock@06-06 21:30 old" gains the year before "06-06".
      const size_t at = line.find('@');
      expected.push_back(line.substr(0, at + 1) + year + line.substr(at + 1));
    }
    EXPECT_EQ(scheduled(true), expected);
  }
}

TEST_F(AppDelegateEventsTest, FetchRemindsOnlyWithTheStorageModuleAndAlwaysReportsNewData) {
  struct Case {
    bool storageModule;
    Log chores;
  };
  const Case cases[] = {
      {true, Log{"low-memory reminder", "icon badge"}},
      {false, Log{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storageModule ? "module shown" : "module hidden");
    storageModule = c.storageModule;
    makeDelegate();
    launch();
    // iOS gives an app no background fetches until it sets a minimum interval, so the case sets
    // one itself.
    Application::shared().setMinimumBackgroundFetchInterval(
        platform::ui::kBackgroundFetchIntervalMinimum);
    driver.enterBackground();
    chores.clear();
    EXPECT_EQ(driver.backgroundFetch(), BackgroundFetchResult::NewData);
    EXPECT_EQ(chores, c.chores);
  }
}

// The task is started once and kept across returns until the system expires it; the library
// update starts once per process, after the event has returned.
TEST_F(AppDelegateEventsTest, TheBackgroundTaskIsKeptUntilItExpiresAndTheLibraryUpdatesOnce) {
  launch();
  Application& app = Application::shared();
  EXPECT_EQ(delegate->bgTask(), platform::ui::kBackgroundTaskInvalid);

  // Called on the delegate directly, so the test can look between the end of the event and the run
  // loop's next turn, when the zero-delay update runs.
  delegate->didEnterBackground();
  EXPECT_EQ(libraryUpdates, 0) << "not within the event";
  // The flag is set when the update is scheduled, not when it runs, so leaving again in between
  // could not schedule a second one.
  EXPECT_TRUE(delegate->isUpdataPlist());
  driver.settle();
  EXPECT_EQ(libraryUpdates, 1);
  delegate->willEnterForeground();
  driver.advanceClock(*clock, 2);

  driver.enterBackground();
  const auto task = delegate->bgTask();
  EXPECT_NE(task, platform::ui::kBackgroundTaskInvalid);
  EXPECT_EQ(app.runningBackgroundTaskCount(), 1u);
  driver.enterForeground();
  driver.enterBackground();
  // bgTask_ is still valid, so didEnterBackground() returns before it asks for another task.
  EXPECT_EQ(delegate->bgTask(), task);
  EXPECT_EQ(app.runningBackgroundTaskCount(), 1u);
  EXPECT_EQ(libraryUpdates, 1);

  // By now the background time has run out. The expiry handler ends the task and resets bgTask_,
  // and that reset is what lets the next leave start a new one.
  driver.advanceClock(*clock, 181);
  EXPECT_EQ(delegate->bgTask(), platform::ui::kBackgroundTaskInvalid);
  EXPECT_EQ(app.runningBackgroundTaskCount(), 0u);

  driver.enterForeground();
  driver.enterBackground();
  EXPECT_NE(delegate->bgTask(), platform::ui::kBackgroundTaskInvalid);
  EXPECT_NE(delegate->bgTask(), task);
  EXPECT_EQ(libraryUpdates, 1);
}

TEST_F(AppDelegateEventsTest, LeavingAndReturningAreRecorded) {
  launch();
  // Started after the launch, so the records begin with the leave. The delegate looks the facade
  // up at each event and records nothing while there is none.
  auto stat = startStatistics();
  driver.enterBackground();
  driver.enterForeground();
  Log recorded;
  for (const QVStatRecord& record : stat->records()) {
    // The user activity record carries no "func", so it is listed by its name alone.
    const auto func = record.values.find("func");
    const std::string* name = func == record.values.end() ? nullptr : func->second.stringPtr();
    recorded.push_back(record.name + (name ? " " + *name : ""));
  }
  EXPECT_EQ(recorded,
            (Log{"iphone_tidora_func_using EnterBackground", "iphone_tidora_user_activity"}));
}

// A notification the user opens from outside, or one arriving while the app is active, on the
// storage screen with a second screen pushed over it.
TEST_F(AppDelegateEventsTest, OpenedMemoryRemindersBringTheMemoryScreenUnlessACleanRuns) {
  struct Case {
    const char* name;
    platform::Value userInfo;
    bool opened;    // from outside, else arriving while active
    bool cleaning;  // a storage clean runs
    std::string screen;
    Log chores;
    Log recorded;
  };
  using Dictionary = platform::Value::Dictionary;
  // A subtype counts as 0 whether it is a number or text, but a missing one does not. Without a
  // type in text form nothing is recorded and no screen changes, even with subtype 0. A clean
  // holds back the change of screen, not the record.
  const Case cases[] = {
      {"low memory", Dictionary{{"type", "background.guide.low.memory.alert"}}, true, false,
       "memory", Log{}, Log{"background.guide.low.memory.alert"}},
      {"low memory during a clean", Dictionary{{"type", "background.guide.low.memory.alert"}}, true,
       true, "storage", Log{}, Log{"background.guide.low.memory.alert"}},
      {"a memory plan", Dictionary{{"type", "alarmClock"}, {"subtype", 0}}, true, false, "memory",
       Log{"plan notification opened"}, Log{"alarmClock"}},
      {"a memory plan with its subtype as text",
       Dictionary{{"type", "alarmClock"}, {"subtype", "0"}}, true, false, "memory",
       Log{"plan notification opened"}, Log{"alarmClock"}},
      {"a storage plan", Dictionary{{"type", "alarmClock"}, {"subtype", 1}}, true, false, "pushed",
       Log{"plan notification opened"}, Log{"alarmClock"}},
      {"a plan without subtype", Dictionary{{"type", "alarmClock"}}, true, false, "pushed",
       Log{"plan notification opened"}, Log{"alarmClock"}},
      {"a memory plan while active", Dictionary{{"type", "alarmClock"}, {"subtype", 0}}, false,
       false, "pushed", Log{"plan notification arrived"}, Log{"alarmClock"}},
      {"a keep-open reminder", Dictionary{{"type", k5Days}}, true, false, "pushed", Log{},
       Log{k5Days}},
      {"no type", Dictionary{{"subtype", 0}}, true, false, "pushed", Log{}, Log{}},
      {"a type that is no text", Dictionary{{"type", 7}}, true, false, "pushed", Log{}, Log{}},
      {"no user info", platform::Value{}, true, false, "pushed", Log{}, Log{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left the memory screen up or a second screen pushed, so each case
    // starts a new delegate on the storage root.
    makeDelegate();
    launch();
    auto stat = startStatistics();
    ASSERT_EQ(shownScreen(), "storage");
    // A clean keeps the user on the storage screen; otherwise a second screen is up.
    storage->cleaning = c.cleaning;
    // The extra screen makes staying visible: "pushed" means that the delegate left the navigation
    // alone, while "memory" means that it popped to the root and switched.
    if (!c.cleaning) {
      delegate->storageCleanNavigationController()->pushViewController(
          std::make_shared<ViewController>(), false);
    }
    LocalNotification notification = notificationOf(c.userInfo);
    notification.fireDate = platform::Clock::now().addingTimeInterval(10);
    if (c.opened) {
      driver.enterBackground();
      // Scheduled 10 seconds ahead and passed by 11. The keep-open reminders set on leaving are
      // days away, so this is the one notification shown.
      Application::shared().scheduleLocalNotification(notification);
      driver.advanceClock(*clock, 11);
      ASSERT_EQ(Application::shared().shownLocalNotifications().size(), 1u);
      chores.clear();
      driver.tapLocalNotification(Application::shared().shownLocalNotifications().front());
      // Opening the notification also returns the app to the foreground, which registers the
      // plans. That entry is the same in each opened case and is taken out before the comparison.
      chores.erase(std::remove(chores.begin(), chores.end(), "plans registered"), chores.end());
    } else {
      // The app is still active when this one fires, so the delegate skips isShowMemoryClean() and
      // passes `background` as false: the plan's hook runs, but the screen stays.
      Application::shared().scheduleLocalNotification(notification);
      driver.advanceClock(*clock, 11);
    }
    EXPECT_EQ(shownScreen(), c.screen);
    EXPECT_EQ(chores, c.chores);
    Log recorded;
    for (const QVStatRecord& record : stat->records()) {
      if (!record.values.count("func")) continue;
      const std::string* func = record.values.at("func").stringPtr();
      // The record of leaving is left out, so that opened and arriving notifications compare
      // against the same kind of list.
      if (func && *func != "EnterBackground") recorded.push_back(*func);
    }
    EXPECT_EQ(recorded, c.recorded);
    if (c.screen == "memory") {
      EXPECT_EQ(delegate->storageCleanNavigationController()->viewControllers().size(), 1u)
          << "the storage screen is back at its root";
    }
    // Dropped after each case, so the next one's facade starts without this one's records.
    QVStat::releaseSharedInstance();
  }
}

}  // namespace
}  // namespace tidora
