/*
 * Checks ZNChargePlan from its list of plans through to the reminders that reach the application,
 * with the time zone, clock, files and random source pinned so that exact dates and texts can be
 * compared. A typical test edits the plans through planManger(), registers, waits for the
 * hand-over and then reads the application's scheduled notifications back. The pass tests run one
 * body over a table of plan sets, while the hand-over tests hold the queued jobs and run them by
 * hand. Application, notification centre and sound log are shared by the whole process, so
 * leftovers have to be reset before anything is counted.
 */
#include "src/device/ZNChargePlan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/SoundSink.h"
#include "src/device/ZNChargePlanManager.h"
#include "src/device/ZNChargePlanRingManager.h"
#include "src/device/ZNChargePlanTextManager.h"

namespace tidora {
namespace {

using platform::Date;
using platform::Value;
using platform::ui::AlertView;
using platform::ui::Application;
using platform::ui::LocalNotification;

// In seconds, like kMonday10, so expected dates can be written as offsets: at(2 * kDay + 11.5 *
// 3600) is Wednesday 21:30.
constexpr double kDay = 86400;
// Monday 2026-12-07 10:00:00 UTC.
constexpr double kMonday10 = 1796637600;

// A negative offset gives a time that has already passed when the test starts: at(-1) is Monday
// 09:59:59.
Date at(double secondsFromStart) {
  return Date{kMonday10 + secondsFromStart};
}

// A clock time on 1970-01-01 in the test's zone (UTC), as plans keep theirs.
Date clockTime(int hour, int minute) {
  // For example, 21:30 becomes 21 * 3600 + 30 * 60 = 77400 seconds.
  return Date{hour * 3600.0 + minute * 60.0};
}

// Repeats on all seven weekdays, so a two-week pass from Monday 10:00 finds 14 times whatever the
// hour: a 12:00 plan starts the same day, a 09:00 plan starts on Tuesday and ends on the Monday
// two weeks later.
std::shared_ptr<ZNChargePlanItem> dailyPlan(const std::string& name, int hour, int minute,
                                            bool enable = true) {
  return ZNChargePlanItem::planWithName(name, ZNChargePlanItem::kMemoryBoost,
                                        clockTime(hour, minute), enable,
                                        ZNChargePlanWeekInterval::intervalWithAllWeekDays());
}

// Here `due` is a full date, not a clock time on 1970-01-01. The weekday rule with no day selected
// is what makes the plan fire once instead of repeating.
std::shared_ptr<ZNChargePlanItem> oneShotPlan(const std::string& name, Date due) {
  return ZNChargePlanItem::planWithName(name, ZNChargePlanItem::kStorageClean, due, true,
                                        ZNChargePlanWeekInterval::intervalWithNoDay());
}

// The "type" entry tells plan reminders from the other notifications that share the application's
// list.
bool isReminder(const LocalNotification& notification) {
  return notification.userInfo["type"].asString() == "alarmClock";
}

// Keeps the order of the application's list, which the tests below rely on when they compare
// reminders by position or take the first and last.
std::vector<LocalNotification> scheduledReminders() {
  std::vector<LocalNotification> reminders;
  for (const auto& notification : Application::shared().scheduledLocalNotifications()) {
    if (isReminder(notification)) reminders.push_back(notification);
  }
  return reminders;
}

// Built afresh with equal contents on each call, so a test can schedule one copy and compare the
// survivor with another.
LocalNotification keepOpenNotification() {
  LocalNotification notification;
  notification.fireDate = at(kDay);
  notification.alertBody = "keep me open";
  notification.userInfo = Value::Dictionary{{"type", "keepOpen"}};
  return notification;
}

// A repeat rule that runs `onExpand` each time a pass asks for its fire times: a change of the
// plans that lands while a registration runs.
class CallbackInterval : public ZNChargePlanInterval {
 public:
  CallbackInterval(Date time, std::function<void()> onExpand)
      : time_(time), onExpand_(std::move(onExpand)) {}
  // The copy carries the same callback, and whatever that callback captured by reference stays
  // shared. A flag it sets through one clone is therefore seen through the others, which matters
  // because a pass works on copies of the plans.
  std::shared_ptr<ZNChargePlanInterval> clone() const override {
    return std::make_shared<CallbackInterval>(*this);
  }
  std::string type() const override { return "callback"; }
  std::vector<Date> getTimesBefore(Date, std::optional<Date>, int) const override {
    // Runs on the thread that asked, before the times are returned, so its effects land in the
    // middle of the pass. An empty callback is allowed and leaves a rule with one fixed time.
    if (onExpand_) onExpand_();
    // Neither the limit nor the count is applied here, so a time in the past or beyond the limit
    // reaches the caller, which has to filter it.
    return {time_};
  }
  Value toDict() const override { return Value::Dictionary{{"type", "callback"}}; }

 private:
  Date time_;
  std::function<void()> onExpand_;
};

class ZNChargePlanTest : public ::testing::Test {
 protected:
  // The members below are initialised before this body runs, so the zone, sandbox and virtual
  // clock are already in place here. With the random source fixed at 0, whatever the text manager
  // picks at random comes out the same when a test asks for it again.
  ZNChargePlanTest() {
    Application::shared().reset();
    ZNChargePlanTextManager::setRandomSource([] { return 0u; });
    changed_ = platform::NotificationCenter::defaultCenter().addObserver(
        kChargePlanChangedNotification, nullptr, [this](const auto&) { ++changedPosts_; });
  }
  ~ZNChargePlanTest() override {
    // The observer captures this fixture, so it has to go before the counter it increments does.
    changed_.remove();
    ZNChargePlanTextManager::setRandomSource({});
    Application::shared().reset();
  }

  // A plan object on the sandbox's plans file; without one, the default plans.
  std::unique_ptr<ZNChargePlan> makePlan(ZNChargePlan::HandOverQueue queue = {}) {
    return std::make_unique<ZNChargePlan>(ZNChargePlan::defaultFile(), std::move(queue));
  }

  // Returns the first listed plan of that type, or null. It is the manager's own object and not a
  // copy, so setting a field such as `enable` through it changes what the next pass sees.
  static std::shared_ptr<ZNChargePlanItem> plansOfType(ZNChargePlan& plan, int32_t type) {
    for (const auto& item : plan.planManger().planArray()) {
      if (item->notifyType == type) return item;
    }
    return nullptr;
  }

  // Declaration order matters: the zone, sandbox and clock are set up in this order and torn down
  // in reverse, after the destructor body has finished with the application.
  platform::testing::ScopedTimeZone zone_{"UTC"};
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kMonday10};
  platform::ObserverToken changed_;
  int changedPosts_ = 0;
};

TEST_F(ZNChargePlanTest, DefaultPlansGiveTheStoragePlansFourRemindersEachWithTheSound) {
  auto plan = makePlan();
  plan->registerAllNotifications();
  // The pass only queues its result. Without this wait the list could be read before the reminders
  // are in it.
  plan->waitForHandOver();

  // The default set also holds a memory plan, but it starts switched off, so the reminders all
  // come from the storage plan.
  const auto storage = plansOfType(*plan, ZNChargePlanItem::kStorageClean);
  ASSERT_TRUE(storage);
  const auto reminders = scheduledReminders();
  // Wednesdays and Saturdays at 21:30 from Monday 10:00 for 14 days.
  const std::vector<Date> expected = {at(2 * kDay + 11.5 * 3600), at(5 * kDay + 11.5 * 3600),
                                      at(9 * kDay + 11.5 * 3600), at(12 * kDay + 11.5 * 3600)};
  ASSERT_EQ(reminders.size(), expected.size());
  for (size_t i = 0; i < reminders.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reminders[i].fireDate, expected[i]);
    EXPECT_EQ(reminders[i].soundName, "audio0.caf");
    EXPECT_EQ(reminders[i].timeZone, platform::localTimeZoneName());
    EXPECT_EQ(reminders[i].alertAction, ZNChargePlanTextManager::getNotifyTypeAlartActionText(1));
    // The plan name in the user info is the key by which getPlanFromNotification later finds the
    // plan again.
    EXPECT_EQ(reminders[i].userInfo,
              (Value::Dictionary{
                  {"type", "alarmClock"}, {"planName", storage->name}, {"subtype", int64_t{1}}}));
  }
}

// One row of the pass table: `setUp` edits the plans before the only registration, and the other
// fields say what must then be scheduled. An empty `lastFireDate` skips that check, as needed
// where nothing is scheduled and there is no last reminder.
struct PassCase {
  const char* name;
  std::function<void(ZNChargePlanManager&)> setUp;
  size_t reminders;
  size_t sounded;
  std::string soundedPlan;  // "" when any plan may carry the sound
  std::optional<Date> lastFireDate;
};

class ZNChargePlanPassTest : public ZNChargePlanTest,
                             public ::testing::WithParamInterface<PassCase> {};

// Walks the reminders once, checking that the dates never go backwards and counting those with a
// sound. Two plans due at the same moment make two reminders, only one of which may sound, so
// `sounded` can be lower than `reminders`.
TEST_P(ZNChargePlanPassTest, SchedulesTheEarliestRemindersWithOneSoundPerFireDate) {
  const PassCase& c = GetParam();
  auto plan = makePlan();
  c.setUp(plan->planManger());
  plan->registerAllNotifications();
  plan->waitForHandOver();

  const auto reminders = scheduledReminders();
  ASSERT_EQ(reminders.size(), c.reminders);
  size_t sounded = 0;
  for (size_t i = 0; i < reminders.size(); ++i) {
    if (i > 0) {
      EXPECT_LE(reminders[i - 1].fireDate, reminders[i].fireDate);
    }
    if (reminders[i].soundName.empty()) continue;
    ++sounded;
    if (!c.soundedPlan.empty()) {
      EXPECT_EQ(reminders[i].userInfo["planName"].asString(), c.soundedPlan);
    }
  }
  EXPECT_EQ(sounded, c.sounded);
  if (c.lastFireDate) {
    EXPECT_EQ(reminders.back().fireDate, c.lastFireDate);
  }
}

// Adds the plans in the given order, and that order carries meaning: when two fall due together,
// the one added later comes first and gets the sound. An empty vector leaves no plans at all.
void replacePlans(ZNChargePlanManager& manager,
                  const std::vector<std::shared_ptr<ZNChargePlanItem>>& plans) {
  manager.clearAll();
  for (const auto& plan : plans) manager.addPlan(plan);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, ZNChargePlanPassTest,
    ::testing::Values(
        // 70 candidates: the 40 earliest end with the ninth day's 09:00.
        PassCase{"FiveDailyPlansAreCappedAtForty",
                 [](ZNChargePlanManager& m) {
                   // Monday has four times left after 10:00 and each following day has five, so
                   // seven more days bring the total to 4 + 35 = 39. The 40th is 09:00 on the day
                   // after those, which is 8 days less one hour from the start.
                   replacePlans(m,
                                {dailyPlan("a", 9, 0), dailyPlan("b", 11, 0), dailyPlan("c", 13, 0),
                                 dailyPlan("d", 15, 0), dailyPlan("e", 17, 0)});
                 },
                 40, 40, "", at(8 * kDay - 3600)},
        PassCase{"PlansDueTogetherRingOnceForTheLaterPlan",
                 [](ZNChargePlanManager& m) {
                   // Two plans over 14 days make 28 reminders on 14 dates, and each date sounds
                   // once. The last date is 12:00 on the thirteenth day after the start, two hours
                   // past 10:00.
                   replacePlans(m, {dailyPlan("first", 12, 0), dailyPlan("second", 12, 0)});
                 },
                 28, 14, "second", at(13 * kDay + 2 * 3600)},
        PassCase{"DisabledPlansGiveNothing",
                 [](ZNChargePlanManager& m) {
                   // Only the plan's own switch is off here; the next case leaves the plan on and
                   // turns the manager's switch off instead. Either one is enough to stop the
                   // reminders.
                   replacePlans(m, {dailyPlan("off", 12, 0, /*enable=*/false)});
                 },
                 0, 0, "", std::nullopt},
        PassCase{"TheGlobalSwitchOffGivesNothing",
                 [](ZNChargePlanManager& m) {
                   replacePlans(m, {dailyPlan("on", 12, 0)});
                   m.setEnable(false);
                 },
                 0, 0, "", std::nullopt},
        PassCase{"AOneShotPlanStillDueFiresOnce",
                 [](ZNChargePlanManager& m) { replacePlans(m, {oneShotPlan("once", at(3600))}); },
                 1, 1, "once", at(3600)},
        PassCase{"AOneShotPlanThatPassedIsSwitchedOffFirst",
                 [](ZNChargePlanManager& m) { replacePlans(m, {oneShotPlan("gone", at(-1))}); }, 0,
                 0, "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Plans "a" and "b" tie at 12:00 and "c" comes an hour earlier, giving the order c, b, a. The
// "off" plan would come first at 10:30 if disabled plans were counted, and "past" returns a time
// one minute ago regardless of the limits it is given, so the plan object itself has to drop it.
TEST_F(ZNChargePlanTest, CandidatesAreTheEarliestFutureTimesWithTheLaterPlanFirstOnTies) {
  auto plan = makePlan();
  replacePlans(plan->planManger(),
               {dailyPlan("a", 12, 0), dailyPlan("b", 12, 0), dailyPlan("c", 11, 0),
                dailyPlan("off", 10, 30, /*enable=*/false),
                ZNChargePlanItem::planWithName(
                    "past", ZNChargePlanItem::kMemoryBoost, clockTime(9, 59), true,
                    std::make_shared<CallbackInterval>(at(-60), std::function<void()>{}))});
  struct Case {
    const char* name;
    Date limit;
    int maxCount;
    std::vector<std::pair<Date, std::string>> expected;
  };
  // The count is applied after the ordering: with a maximum of 2, the tie at 12:00 is cut between
  // "b" and "a", and the later plan stays.
  const Case cases[] = {
      {"within a day", at(kDay), 5, {{at(3600), "c"}, {at(2 * 3600), "b"}, {at(2 * 3600), "a"}}},
      {"cut at the count", at(kDay), 2, {{at(3600), "c"}, {at(2 * 3600), "b"}}},
      {"no count", at(kDay), 0, {}},
      {"a limit in the past", at(-1), 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<Date, std::string>> got;
    for (const auto& item : plan->getNotificationItemsBefore(c.limit, c.maxCount)) {
      got.emplace_back(item.time, item.plan->name);
    }
    EXPECT_EQ(got, c.expected);
  }
}

// The set of sounded dates is passed by reference and carried from call to call, standing for one
// pass. The three repeats fall at 60, 90 and 120 seconds and claim those dates, so a further
// reminder at 90 is silent while one at 150 is new and sounds.
TEST_F(ZNChargePlanTest, RepeatsAreThirtySecondsApartAndADateRingsOncePerPass) {
  auto plan = makePlan();
  const auto daily = dailyPlan("daily", 12, 0);
  std::set<Date> soundedDates;

  const auto repeats = plan->createRegisterChargePlanArray(*daily, at(60), 3, soundedDates);
  ASSERT_EQ(repeats.size(), 3u);
  for (size_t i = 0; i < repeats.size(); ++i) {
    EXPECT_EQ(repeats[i].fireDate, at(60 + 30.0 * static_cast<double>(i)));
    EXPECT_EQ(repeats[i].soundName, "audio0.caf");
  }
  EXPECT_EQ(plan->ZNChargePlanItemToUILocalNotification(*daily, at(90), soundedDates).soundName,
            "");
  EXPECT_EQ(plan->ZNChargePlanItemToUILocalNotification(*daily, at(150), soundedDates).soundName,
            "audio0.caf");
}

// The plan was due one second before the start. Registering must clear its switch on the listed
// object itself, and tell the screens once through each of the two notifications.
TEST_F(ZNChargePlanTest, APassedOneShotPlanIsSwitchedOffAndAnnounced) {
  auto plan = makePlan();
  const auto gone = oneShotPlan("gone", at(-1));
  replacePlans(plan->planManger(), {gone});
  int refreshes = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      "chargePlanRefreshView", nullptr, [&](const auto&) { ++refreshes; });

  // There is no wait here, because the expiry and its announcements have to be finished when this
  // call returns, before any hand-over.
  plan->registerAllNotifications();

  EXPECT_FALSE(gone->enable);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(changedPosts_, 1);
}

// The second registration must remove the four storage reminders before adding its own, otherwise
// 1 + 4 + 14 entries would be left. The notification of another type has to stay, and stay in
// front.
TEST_F(ZNChargePlanTest, RegisteringAgainReplacesTheRemindersAndKeepsOtherNotifications) {
  auto plan = makePlan();
  Application::shared().scheduleLocalNotification(keepOpenNotification());
  plan->registerAllNotifications();
  plan->waitForHandOver();

  ASSERT_EQ(Application::shared().scheduledLocalNotifications().size(), 1u + 4u);

  // Storage reminders off, the daily memory plan on: 12:30 on each of the 14 days.
  plansOfType(*plan, ZNChargePlanItem::kStorageClean)->enable = false;
  plansOfType(*plan, ZNChargePlanItem::kMemoryBoost)->enable = true;
  plan->registerAllNotifications();
  plan->waitForHandOver();

  const auto scheduled = Application::shared().scheduledLocalNotifications();
  ASSERT_EQ(scheduled.size(), 1u + 14u);
  EXPECT_EQ(scheduled.front(), keepOpenNotification());
  for (const auto& reminder : scheduledReminders()) {
    // Subtype 0 marks the memory plan's reminders and 1 the storage plan's, so a leftover from the
    // first registration would show up here.
    EXPECT_EQ(reminder.userInfo["subtype"].asInteger(), 0);
  }
}

TEST_F(ZNChargePlanTest, ClearAllNotificationsCancelsOnlyReminders) {
  auto plan = makePlan();
  Application::shared().scheduleLocalNotification(keepOpenNotification());
  plan->registerAllNotifications();
  plan->waitForHandOver();

  plan->clearAllNotifications();

  EXPECT_EQ(Application::shared().scheduledLocalNotifications(),
            std::vector<LocalNotification>{keepOpenNotification()});
}

// Each row but the first breaks one condition: the user info must be a dictionary, its type must
// be "alarmClock", and its plan name must be text that matches a listed plan. Failing one of them
// gives null rather than an error.
TEST_F(ZNChargePlanTest, FindsThePlanOfAReminderOnly) {
  auto plan = makePlan();
  const auto storage = plansOfType(*plan, ZNChargePlanItem::kStorageClean);
  struct Case {
    const char* name;
    Value userInfo;
    bool found;
  };
  const Case cases[] = {
      {"a reminder of a listed plan",
       Value::Dictionary{{"type", "alarmClock"}, {"planName", storage->name}}, true},
      {"user info that is not a dictionary", Value("alarmClock"), false},
      {"another type", Value::Dictionary{{"type", "keepOpen"}, {"planName", storage->name}}, false},
      {"no type", Value::Dictionary{{"planName", storage->name}}, false},
      {"an unknown plan", Value::Dictionary{{"type", "alarmClock"}, {"planName", "nobody"}}, false},
      {"a plan name that is not text",
       Value::Dictionary{{"type", "alarmClock"}, {"planName", int64_t{1}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalNotification notification;
    notification.userInfo = c.userInfo;
    // This compares pointers, so the lookup has to return the listed plan object itself and not an
    // equal copy.
    EXPECT_EQ(plan->getPlanFromNotification(&notification), c.found ? storage : nullptr);
  }
  EXPECT_EQ(plan->getPlanFromNotification(nullptr), nullptr);
}

// Opening a known reminder registers again, which gives the storage plan's 4 reminders and a
// second post besides the one that comes with every receipt. In the foreground the same reminder
// rings and leaves registration until the alarm ends, hence 0 reminders. An unknown plan does
// neither, but the receipt is still posted.
TEST_F(ZNChargePlanTest, AReceivedReminderRegistersOrRingsAndAlwaysAnnounces) {
  struct Case {
    const char* name;
    bool knownPlan;
    bool background;
    int posts;
    bool rings;
    size_t reminders;
  };
  const Case cases[] = {
      {"opened by the user", true, true, 2, false, 4},
      {"arriving in the foreground", true, false, 1, true, 0},
      {"of an unknown plan, opened", false, true, 1, false, 0},
      {"of an unknown plan, in the foreground", false, false, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one application and one counter, so both start from zero before the plan
    // object of this case exists.
    Application::shared().reset();
    changedPosts_ = 0;
    auto plan = makePlan();
    const auto storage = plansOfType(*plan, ZNChargePlanItem::kStorageClean);
    LocalNotification reminder;
    reminder.alertBody = "Time to clean";
    reminder.alertAction = "OK";
    reminder.soundName = "audio0.caf";
    reminder.userInfo = Value::Dictionary{{"type", "alarmClock"},
                                          {"planName", c.knownPlan ? storage->name : "nobody"},
                                          {"subtype", int64_t{1}}};

    plan->applicationDidReceiveLocalNotification(reminder, c.background);
    plan->waitForHandOver();

    EXPECT_EQ(changedPosts_, c.posts);
    EXPECT_EQ(scheduledReminders().size(), c.reminders);
    const auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), c.rings ? 1u : 0u);
    if (c.rings) {
      EXPECT_EQ(alerts.front()->message(), "Time to clean");
      EXPECT_EQ(alerts.front()->buttonTitleAtIndex(0), "OK");
    }
    // Ends the alarm of this case, so that its alert is not still showing when the next case
    // counts them.
    plan->ringManager()->stopRing();
  }
}

// Only the vibration depends on `shake`; the alert must appear either way. The sound log is
// emptied first because it would otherwise still hold the vibrations of the previous round.
TEST_F(ZNChargePlanTest, TheAlarmVibratesOnlyForAPlanThatAsksForIt) {
  for (const bool shake : {true, false}) {
    SCOPED_TRACE(shake);
    platform::ui::SoundSink::shared().reset();
    auto plan = makePlan();
    const auto storage = plansOfType(*plan, ZNChargePlanItem::kStorageClean);
    storage->shake = shake;
    LocalNotification reminder;
    reminder.alertBody = "Time to clean";
    reminder.userInfo = Value::Dictionary{{"type", "alarmClock"}, {"planName", storage->name}};

    plan->applicationDidReceiveLocalNotification(reminder, /*background=*/false);
    // Five seconds of run loop time are enough for the alarm to vibrate exactly twice.
    platform::RunLoop::main().runFor(5);

    int vibrations = 0;
    for (const auto& event : platform::ui::SoundSink::shared().log()) {
      if (event.kind == platform::ui::SoundEvent::Kind::Vibration) ++vibrations;
    }
    EXPECT_EQ(vibrations, shake ? 2 : 0);
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    plan->ringManager()->stopRing();
  }
}

// The reminder arrives in the foreground, so the alarm rings and nothing is registered yet.
// Answering the alert must then bring back the storage plan's 4 reminders.
TEST_F(ZNChargePlanTest, ClosingTheAlarmRegistersAgainAndAnnounces) {
  auto plan = makePlan();
  const auto storage = plansOfType(*plan, ZNChargePlanItem::kStorageClean);
  LocalNotification reminder;
  reminder.alertBody = "Time to clean";
  reminder.alertAction = "OK";
  reminder.userInfo = Value::Dictionary{{"type", "alarmClock"}, {"planName", storage->name}};
  plan->applicationDidReceiveLocalNotification(reminder, /*background=*/false);
  ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
  ASSERT_TRUE(scheduledReminders().empty());
  // Drops the post made by the receipt itself, so that only those caused by closing are counted.
  changedPosts_ = 0;

  AlertView::visibleAlerts().front()->answer(0);
  // The alert does not have to vanish at once, so the main loop runs until it has, for at most 5
  // seconds.
  platform::RunLoop::main().runUntil([] { return AlertView::visibleAlerts().empty(); }, 5);
  plan->waitForHandOver();

  // The ring's end and the user's close each register and announce.
  EXPECT_EQ(changedPosts_, 2);
  EXPECT_EQ(scheduledReminders().size(), 4u);
}

// A null notification stands for an ordinary launch and a reminder for a launch by tapping it.
// Both must end with the same 4 reminders and no alert, unlike a reminder received while the app
// is running in the foreground.
TEST_F(ZNChargePlanTest, EveryLaunchRegistersOnceWithoutRinging) {
  for (const bool byReminder : {false, true}) {
    SCOPED_TRACE(byReminder);
    Application::shared().reset();
    auto plan = makePlan();
    LocalNotification reminder;
    reminder.userInfo =
        Value::Dictionary{{"type", "alarmClock"},
                          {"planName", plansOfType(*plan, ZNChargePlanItem::kStorageClean)->name}};

    plan->applicationFinishLaunchingWithLocalNotification(byReminder ? &reminder : nullptr);
    plan->waitForHandOver();

    EXPECT_EQ(scheduledReminders().size(), 4u);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
  }
}

TEST_F(ZNChargePlanTest, SavedPlansAreLoadedByTheNextPlanObject) {
  {
    // The first plan object is gone when this scope ends, so what the second one shows can only
    // come from the plans file both are opened on. The global switch is saved along with the
    // plans.
    auto plan = makePlan();
    replacePlans(plan->planManger(), {dailyPlan("kept", 7, 15)});
    plan->planManger().setEnable(false);
    plan->save();
  }
  auto reloaded = makePlan();
  ASSERT_EQ(reloaded->planManger().planCount(), 1u);
  EXPECT_EQ(reloaded->planManger().planArray().front()->name, "kept");
  EXPECT_FALSE(reloaded->planManger().enable());
}

// Wednesday 21:30 is the first time the default plans give after Monday 10:00. The memory plan is
// off by default, so switching the storage plan off leaves no enabled plan, and both the latest
// plan and the enabled state turn negative.
TEST_F(ZNChargePlanTest, TheLatestPlanIsTheNextFireTimeWithinAWeek) {
  auto plan = makePlan();
  const auto storage = plansOfType(*plan, ZNChargePlanItem::kStorageClean);

  const auto latest = plan->getLatestChargePlan();
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->plan->name, storage->name);  // a copy of it, taken under the lock
  EXPECT_EQ(plan->getLatestFireTimeDateFromNow(), at(2 * kDay + 11.5 * 3600));
  EXPECT_TRUE(plan->getChargePlanEnable());

  storage->enable = false;
  EXPECT_FALSE(plan->getLatestChargePlan());
  EXPECT_FALSE(plan->getChargePlanEnable());
}

// Only a memory plan shown in English gets the fixed word "Alarm"; the other rows of known kinds
// expect the localized title. A kind with no title, such as 7, gives an empty string, which
// differs from having no plan at all, where there is no value.
TEST_F(ZNChargePlanTest, TheLatestPlanIsDescribedByItsKind) {
  struct Case {
    const char* language;
    int32_t type;
    std::string expected;  // "title" for the kind's localized title
  };
  const Case cases[] = {
      {"en", ZNChargePlanItem::kMemoryBoost, "Alarm"},
      {"ja", ZNChargePlanItem::kMemoryBoost, "title"},
      {"zh-Hans", ZNChargePlanItem::kMemoryBoost, "title"},
      {"en", ZNChargePlanItem::kStorageClean, "title"},
      {"en", 7, ""},
  };
  auto plan = makePlan();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.type));
    platform::UserDefaults::standard().setObject("AppleLanguages", Value::Array{c.language});
    replacePlans(plan->planManger(), {ZNChargePlanItem::planWithName(
                                         "next", c.type, clockTime(12, 0), true,
                                         ZNChargePlanWeekInterval::intervalWithAllWeekDays())});
    const std::string expected =
        c.expected == "title" ? ZNChargePlanTextManager::getNotifyTypeTitle(c.type) : c.expected;
    EXPECT_EQ(plan->getLatestPlanTypeDescription(), expected);
  }
  replacePlans(plan->planManger(), {});
  EXPECT_EQ(plan->getLatestPlanTypeDescription(), std::nullopt);
}

// A change made while a pass runs, followed by a request for a registration, must be
// registered: the request is kept for one more pass instead of being dropped.
TEST_F(ZNChargePlanTest, ARequestDuringARunningPassIsServedByAnotherPass) {
  auto plan = makePlan();
  const auto later = dailyPlan("later", 12, 0, /*enable=*/false);
  bool changed = false;
  ZNChargePlan* self = plan.get();
  const auto changing =
      ZNChargePlanItem::planWithName("changing", ZNChargePlanItem::kMemoryBoost, clockTime(11, 0),
                                     true, std::make_shared<CallbackInterval>(at(3600), [&] {
                                       // The second pass asks this rule for its times again.
                                       // Without the flag each pass would request another.
                                       if (changed) return;
                                       changed = true;
                                       later->enable = true;
                                       self->asyncRegisterAllNotifications();
                                     }));
  replacePlans(plan->planManger(), {changing, later});

  plan->registerAllNotifications();
  plan->waitForHandOver();

  // One reminder of the changing plan and 14 of the plan switched on during the first pass.
  EXPECT_EQ(scheduledReminders().size(), 1u + 14u);
}

// A pass that fails part-way (here an observer of the expiry announcement throws) must not
// leave a registration marked as running for ever: the next request still registers.
TEST_F(ZNChargePlanTest, AFailedPassDoesNotStopLaterRegistrations) {
  auto plan = makePlan();
  replacePlans(plan->planManger(), {oneShotPlan("gone", at(-1)), dailyPlan("daily", 12, 0)});
  auto throwing = platform::NotificationCenter::defaultCenter().addObserver(
      "chargePlanRefreshView", nullptr,
      [](const auto&) { throw std::runtime_error("a screen failed"); });
  EXPECT_THROW(plan->registerAllNotifications(), std::runtime_error);
  // The observer goes before the retry, so the second registration is not stopped by the same
  // exception.
  throwing.remove();

  plan->registerAllNotifications();
  plan->waitForHandOver();

  EXPECT_EQ(scheduledReminders().size(), 14u);
}

// A request from another thread that arrives just as a loop finishes its last pass must still
// get a pass of its own: either the finishing loop runs one more, or the caller runs its own
// loop. Each round lets the second caller in at a slightly different moment around the end of
// the first caller's only pass.
TEST_F(ZNChargePlanTest, ARequestArrivingAsTheLoopEndsIsNeverLost) {
  // The queue drops each job and only counts it, one per pass. The first pass of a round releases
  // the waiting thread, so its request always arrives after that pass has read the plans and needs
  // a second one, hence exactly 2.
  std::atomic<int> passes{0};
  std::atomic<bool> go{false};
  ZNChargePlan plan(ZNChargePlan::defaultFile(), [&](std::function<void()>) {
    if (passes.fetch_add(1) == 0) go.store(true);
  });
  plan.planManger().setEnable(false);  // cheap passes: nothing to build
  for (int round = 0; round < 2000; ++round) {
    passes.store(0);
    go.store(false);
    std::thread late([&plan, &go, round] {
      while (!go.load()) {
      }
      std::atomic<int> spin{0};
      // Delays the request by 0 to 199 steps depending on the round, which sweeps it across the
      // moment the first loop ends.
      while (spin.fetch_add(1) < round % 200) {
      }
      plan.registerAllNotifications();
    });
    plan.registerAllNotifications();
    late.join();
    ASSERT_EQ(passes.load(), 2) << "round " << round;
  }
}

// The start-up thread registers while the main thread edits, reads and saves the plans. The
// pass sees the plans only through copies taken under the manager's lock and switches passed
// plans off under it, so no field is read while it is written (the thread sanitizer build
// reports any such race). In the end every passed plan is off and the reminders follow the
// last edit.
TEST_F(ZNChargePlanTest, APassOnTheStartUpThreadAndEditsOnTheMainThreadShareNoField) {
  auto plan = makePlan();
  ZNChargePlanManager& manager = plan->planManger();
  const auto storage = plansOfType(*plan, ZNChargePlanItem::kStorageClean);
  std::atomic<bool> done{false};
  std::thread startUp([&] {
    while (!done.load()) plan->registerAllNotifications();
  });
  constexpr int kEdits = 100;
  for (int i = 0; i < kEdits; ++i) {
    manager.addPlan(oneShotPlan("passed" + std::to_string(i), at(-60)));
    // The edit goes through updatePlan and not directly through `storage`, so that it happens
    // under the same lock as the copies the pass takes.
    manager.updatePlan(storage, [i](ZNChargePlanItem& item) {
      item.notifyTime = clockTime(8, i % 60);
      auto* week = dynamic_cast<ZNChargePlanWeekInterval*>(item.interval.get());
      week->selectWeekDay(i % 7, i % 2 == 0);
    });
    // The two default plans plus the i + 1 passed ones added so far.
    EXPECT_EQ(manager.allPlans().size(), 2u + i + 1);
    plan->save();
  }
  done.store(true);
  startUp.join();
  plan->registerAllNotifications();
  plan->waitForHandOver();

  for (const ZNChargePlanItem& item : manager.allPlans()) {
    if (item.name.starts_with("passed")) {
      EXPECT_FALSE(item.enable) << item.name;
    }
  }
  // The last edit left the storage plan at 08:39 on the days it selected; two weeks of them.
  const auto reminders = scheduledReminders();
  ASSERT_FALSE(reminders.empty());
  for (const auto& reminder : reminders) {
    ASSERT_TRUE(reminder.fireDate);
    EXPECT_EQ(platform::hour(*reminder.fireDate), 8);
    // The last edit has i = 99, and 99 % 60 = 39.
    EXPECT_EQ(platform::minute(*reminder.fireDate), (kEdits - 1) % 60);
  }
}

// Keeps each hand-over in `jobs_` instead of running it, so a test decides when and in which order
// they reach the application. waitForHandOver is not used with such a plan; the jobs are called
// directly.
class ZNChargePlanHandOverTest : public ZNChargePlanTest {
 protected:
  std::unique_ptr<ZNChargePlan> makeHeldPlan() {
    return makePlan([this](std::function<void()> job) { jobs_.push_back(std::move(job)); });
  }
  std::vector<std::function<void()>> jobs_;
};

// Hand-overs that reach the application out of order (as threads of their own could) must
// leave the newer set in place.
TEST_F(ZNChargePlanHandOverTest, AnOvertakenHandOverNeverReplacesANewerSet) {
  auto plan = makeHeldPlan();
  plan->registerAllNotifications();  // the storage plan's 4 reminders
  plansOfType(*plan, ZNChargePlanItem::kStorageClean)->enable = false;
  plansOfType(*plan, ZNChargePlanItem::kMemoryBoost)->enable = true;
  plan->registerAllNotifications();  // the memory plan's 14 reminders
  ASSERT_EQ(jobs_.size(), 2u);

  // The newer job runs first and sets the 14 memory reminders. The older one, still carrying 4
  // storage reminders, must then leave the list as it is.
  jobs_[1]();
  jobs_[0]();

  const auto reminders = scheduledReminders();
  ASSERT_EQ(reminders.size(), 14u);
  EXPECT_EQ(reminders.front().userInfo["subtype"].asInteger(), 0);
}

// A notification the app schedules while a hand-over waits (a keep-open reminder) survives it.
TEST_F(ZNChargePlanHandOverTest, NotificationsScheduledBeforeTheHandOverRunsStay) {
  auto plan = makeHeldPlan();
  plan->registerAllNotifications();
  // Scheduled after the pass has built its set but before the job runs, so a job that restored a
  // list taken during the pass would lose it.
  Application::shared().scheduleLocalNotification(keepOpenNotification());
  ASSERT_EQ(jobs_.size(), 1u);

  jobs_[0]();

  const auto scheduled = Application::shared().scheduledLocalNotifications();
  ASSERT_EQ(scheduled.size(), 1u + 4u);
  EXPECT_EQ(scheduled.front(), keepOpenNotification());
}

}  // namespace
}  // namespace tidora
