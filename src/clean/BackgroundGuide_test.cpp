// The background-fetch decisions: the low-memory reminder's conditions, the badge's reasons and
// its four-hour rate, the switch, and the row the settings show it in. The memory figures are a
// fake machine's; the clock is virtual and the device's zone is not UTC.
#include "src/clean/BackgroundGuide.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/ui/Application.h"
#include "platform/ui/SoundFile.h"
#include "platform/ui/TextMetrics.h"
#include "publish/QVStat/QVStat.h"
#include "src/clean/CleanTestSupport.h"
#include "src/clean/MemBooster.h"
#include "src/clean/ZNLowMemoryAlertCell.h"

namespace tidora {
namespace {

using platform::Date;
using platform::UserDefaults;
using platform::ui::Application;

// The ull suffix makes the product 64-bit, so sizes such as 10 * kGiB, which do not fit in 32
// bits, stay exact.
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
constexpr double kHour = 3600;

// Gives each test a known machine, clock and defaults. The shared objects it touches (the
// application, the booster, the statistics) outlive a single test, so they are reset on the way in
// or out; otherwise a notification or badge left by one test would be counted by the next.
class BackgroundGuideTest : public testing::CleanTest {
 protected:
  void SetUp() override {
    // The base runs first: the helpers below work on the home_, clock_ and fake_ members inherited
    // from it.
    CleanTest::SetUp();
    MemBooster::sharedInstance().resetForTesting();
    Application::shared().reset();
  }
  void TearDown() override {
    // Undoes what this fixture added before the base takes its own setup down, the reverse of the
    // order in SetUp().
    Application::shared().reset();
    QVStat::releaseSharedInstance();
    CleanTest::TearDown();
  }

  // Each case of a table gets a home of its own inside the test's one.
  void freshHome(const std::string& name) {
    // The home has to change before the standard defaults are reset, so that they start again from
    // the new directory. Without both steps the switch and the date stamps of one table row would
    // decide the next row's outcome. The application is reset too, because the tables compare its
    // notification count and badge as absolute numbers.
    platform::Sandbox::setHome(home_ / name);
    UserDefaults::resetStandardForTesting();
    Application::shared().reset();
  }

  // The clock at `hour`:`minute` of 2026-03-10 on the device's clock.
  void setLocalTime(int hour, int minute) {
    const auto date = platform::dateFromComponents({2026, 3, 10, hour, minute, 0});
    // A failed ASSERT in a helper returns from the helper only; the calling test goes on with the
    // clock unchanged but is still marked as failed.
    ASSERT_TRUE(date);
    clock_->set(date->secondsSince1970);
  }

  // Memory use of `tenths` tenths of a 10 GiB machine, less `lessBytes`.
  void setMemoryUse(int tenths, uint64_t lessBytes = 0) {
    // The second figure is the part not in use. For 8 tenths it is 10 - 8 = 2 GiB, which gives a
    // use of exactly 0.8; lessBytes = 4096 leaves 4096 bytes more unused and puts the use just
    // below 0.8. The arithmetic is unsigned, so tenths must not exceed 10.
    const uint64_t total = 10 * kGiB;
    fake_->setMemory(platform::FakeSystemSource::memoryWith(
        total, total - tenths * kGiB + lessBytes));
  }

  static void stampSecondsAgo(const char* key, double seconds) {
    // The stamp is relative to the virtual clock, so the clock must be set before this is called;
    // moving it afterwards changes how old the stamp is.
    UserDefaults::standard().setDate(key, platform::Clock::now().addingTimeInterval(-seconds));
  }

  // Runs the main loop's turn that presents a notification.
  static void deliver() { platform::RunLoop::main().runUntil([] { return false; }, 0.01); }

  // In POSIX notation CST-8 lies eight hours ahead of UTC. Code that took the hour in UTC would be
  // caught: 6:59 here is 22:59 UTC, which would pass as daytime, and noon here is 4:00 UTC, which
  // would not. As a member, the zone holds from before SetUp() until after TearDown().
  const platform::testing::ScopedTimeZone zone_{"CST-8"};
};

// The defaults of Case describe a situation in which the reminder is due, and each row changes
// just one condition of it. A row that is refused therefore points to the condition it names.
TEST_F(BackgroundGuideTest, TheReminderComesOnlyWhenEveryConditionHolds) {
  struct Case {
    const char* name;
    // Three states matter: on, off and never set. With nullopt the setter is not called, so the
    // code under test meets a missing value rather than a stored false.
    std::optional<bool> switchOn = true;
    int hour = 12, minute = 0;
    int memoryTenths = 8;
    uint64_t lessBytes = 0;
    std::optional<double> lastAlertAgo = std::nullopt;
    std::optional<double> lastBoostAgo = std::nullopt;
    bool shown = true;
  };
  // The rows sit on both sides of each limit. A use of 0.8 is enough; the day includes 7:00 but
  // not 23:00. The two waiting times must be exceeded, not just reached: a boost 7200 s ago still
  // blocks and one 7201 s ago does not, and likewise 43200 s and 43201 s for the last reminder.
  const Case cases[] = {
      {.name = "use exactly 0.8"},
      {.name = "use just under 0.8", .lessBytes = 4096, .shown = false},
      {.name = "use 0.9", .memoryTenths = 9},
      {.name = "at 22:59", .hour = 22, .minute = 59},
      {.name = "at 23:00", .hour = 23, .shown = false},
      {.name = "at 6:59", .hour = 6, .minute = 59, .shown = false},
      {.name = "at 7:00", .hour = 7},
      {.name = "boost 1 h 59 min ago", .lastBoostAgo = 2 * kHour - 60, .shown = false},
      {.name = "boost exactly 2 h ago", .lastBoostAgo = 2 * kHour, .shown = false},
      {.name = "boost 2 h 0 min 1 s ago", .lastBoostAgo = 2 * kHour + 1},
      {.name = "reminded exactly 12 h ago", .lastAlertAgo = 12 * kHour, .shown = false},
      {.name = "reminded 12 h 1 s ago", .lastAlertAgo = 12 * kHour + 1},
      {.name = "switched off", .switchOn = false, .shown = false},
      {.name = "never switched", .switchOn = std::nullopt, .shown = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshHome(c.name);
    // Comes after freshHome() and before the stamps: the stamps are written into the new home's
    // defaults and measured back from this time.
    setLocalTime(c.hour, c.minute);
    setMemoryUse(c.memoryTenths, c.lessBytes);
    if (c.switchOn) BackgroundGuide::setLowMemAlertSwitch(*c.switchOn);
    if (c.lastAlertAgo) stampSecondsAgo(BackgroundGuide::kAlertLastRunDateKey, *c.lastAlertAgo);
    if (c.lastBoostAgo) stampSecondsAgo(BackgroundGuide::kLastBoostDateKey, *c.lastBoostAgo);
    // Read before the decision, as the expected value for a refused reminder: the earlier stamp
    // must survive untouched, or stay absent if there was none. A refusal that wrote the date
    // would start the twelve hours again.
    const std::optional<Date> lastAlert =
        UserDefaults::standard().dateForKey(BackgroundGuide::kAlertLastRunDateKey);

    // Taken before the call, so the new stamp is compared with the moment of the decision,
    // whatever running the loop does to the clock.
    const Date now = platform::Clock::now();
    const LowMemoryAlertDecision decision = BackgroundGuide::popLowMemoryAlert();
    // The notification is presented in a turn of the main loop, so the count below is only
    // meaningful after this.
    deliver();
    EXPECT_EQ(decision.shown, c.shown);
    EXPECT_EQ(Application::shared().shownLocalNotifications().size(), c.shown ? 1u : 0u);
    EXPECT_EQ(UserDefaults::standard().dateForKey(BackgroundGuide::kAlertLastRunDateKey),
              c.shown ? std::optional<Date>(now) : lastAlert);
  }
}

// Checks the separate reasons rather than the result alone. Two conditions fail at 23:30, the hour
// and the boost of 22:30, and both are reported: the first failure does not end the checks, though
// it does spare the memory reading.
TEST_F(BackgroundGuideTest, TheDecisionSaysWhy) {
  setLocalTime(23, 30);
  setMemoryUse(9);
  BackgroundGuide::setLowMemAlertSwitch(true);
  stampSecondsAgo(BackgroundGuide::kLastBoostDateKey, kHour);
  LowMemoryAlertDecision night = BackgroundGuide::popLowMemoryAlert();
  EXPECT_TRUE(night.switchOn);
  EXPECT_TRUE(night.dueSinceLastAlert);
  EXPECT_FALSE(night.daytime);
  EXPECT_TRUE(night.recentBoost);
  EXPECT_FALSE(night.memoryRead);  // the figures are not read at night

  // The morning of the same day, with a boost an hour before it: the night's boost would lie
  // ahead of the clock, which counts as none.
  setLocalTime(9, 0);
  // Replaces the stamp of 22:30 with one of 8:00. The switch set above still holds, since the home
  // is the same, so the boost is what keeps this reminder back.
  stampSecondsAgo(BackgroundGuide::kLastBoostDateKey, kHour);
  LowMemoryAlertDecision morning = BackgroundGuide::popLowMemoryAlert();
  EXPECT_TRUE(morning.daytime);
  EXPECT_TRUE(morning.memoryRead);
  EXPECT_TRUE(morning.reachingLimit);
  EXPECT_FALSE(morning.shown);  // the boost an hour before is still recent
}

TEST_F(BackgroundGuideTest, TheReminderIsTheLocalNotificationOfTheMemoryScreen) {
  // Set up before the reminder is shown, and held here so that the records can be read at the end.
  // TearDown() releases the shared instance.
  auto stat = QVStat::initSharedInstanceWithArgs({});
  setLocalTime(10, 0);
  // No switch, memory figure or stamp is prepared, because this call shows the reminder without
  // asking for them; only its contents are under test.
  BackgroundGuide::showLowMemoryAlertNow();
  deliver();
  ASSERT_EQ(Application::shared().shownLocalNotifications().size(), 1u);
  const platform::ui::LocalNotification& shown = Application::shared().shownLocalNotifications()[0];
  const platform::Bundle& bundle = platform::Bundle::main();
  EXPECT_EQ(shown.alertBody, bundle.localizedString("background_guide_low_memory_alert_12hours"));
  EXPECT_EQ(shown.alertAction, bundle.localizedString("background_guide_low_memory_alert_action"));
  // The comparison above would also pass with two empty texts, so the body is checked on its own.
  EXPECT_FALSE(shown.alertBody.empty());
  EXPECT_EQ(shown.userInfo, platform::Value(platform::Value::Dictionary{
                                {"type", "background.guide.low.memory.alert"}}));
  EXPECT_EQ(shown.soundName, "sound1.caf");
  EXPECT_FALSE(shown.fireDate.has_value());

  // The sound is the bundle's own: a short chime the platform can play.
  const auto sound = bundle.pathForResource("sound1", "caf");
  ASSERT_TRUE(sound);
  const std::optional<double> seconds = platform::ui::soundFileDuration(*sound);
  ASSERT_TRUE(seconds);
  EXPECT_GT(*seconds, 0.5);
  EXPECT_LT(*seconds, 2.0);

  bool tracked = false;
  // Looks through all the records and accepts a match anywhere, so other events recorded along the
  // way do not matter.
  for (const QVStatRecord& record : stat->records()) {
    tracked |= platform::Value(record.values)["func"] ==
               platform::Value("background.guide.low.memory.alert");
  }
  EXPECT_TRUE(tracked);
}

// Each reason adds one to the badge: high memory use, and no storage clean for more than two days.
// The stamp, the icon's number and the returned decision are checked together, since the four-hour
// limit depends on the stamp being written only when the badge is really set.
TEST_F(BackgroundGuideTest, TheBadgeCountsItsReasonsAtMostEveryFourHours) {
  struct Case {
    const char* name;
    int memoryTenths;
    std::optional<double> lastCleanAgo;  // none: a fresh install
    int shownBefore = 0;
    std::optional<double> lastBadgeAgo;
    int badge;
    bool stamped;
  };
  constexpr double kDay = 24 * kHour;
  // In the first row 0.9 of the memory and a clean three days ago give 1 + 1 = 2. A clean exactly
  // two days ago is no reason yet, while a missing clean date is one. A badge of 3 stays at 3,
  // although the reasons would give 2, and writes no stamp. A stamp 14340 s old blocks the badge;
  // one 14401 s old does not.
  const Case cases[] = {
      {"memory and no clean for three days", 9, 3 * kDay, 0, std::nullopt, 2, true},
      {"memory alone", 9, kDay, 0, std::nullopt, 1, true},
      {"no clean alone", 5, 3 * kDay, 0, std::nullopt, 1, true},
      {"no clean since the install", 5, std::nullopt, 0, std::nullopt, 1, true},
      {"a clean exactly two days ago", 5, 2 * kDay, 0, std::nullopt, 0, false},
      {"no reason", 5, kDay, 0, std::nullopt, 0, false},
      {"a badge already showing", 9, 3 * kDay, 3, std::nullopt, 3, false},
      {"set 3 h 59 min ago", 9, 3 * kDay, 0, 4 * kHour - 60, 0, false},
      {"set 4 h 1 s ago", 9, 3 * kDay, 0, 4 * kHour + 1, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshHome(c.name);
    setMemoryUse(c.memoryTenths);
    if (c.lastCleanAgo) {
      stampSecondsAgo(BackgroundGuide::kLastStorageCleanDateKey, *c.lastCleanAgo);
    }
    if (c.lastBadgeAgo) stampSecondsAgo(BackgroundGuide::kBadgeLastRunDateKey, *c.lastBadgeAgo);
    const std::optional<Date> lastBadge =
        UserDefaults::standard().dateForKey(BackgroundGuide::kBadgeLastRunDateKey);
    // Has to follow freshHome(), whose reset of the application would otherwise wipe this number.
    Application::shared().setApplicationIconBadgeNumber(c.shownBefore);

    const BadgeDecision decision = BackgroundGuide::highlightBadgeValue();
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), c.badge);
    EXPECT_EQ(decision.badge, c.badge);
    EXPECT_EQ(decision.set, c.stamped);
    EXPECT_EQ(UserDefaults::standard().dateForKey(BackgroundGuide::kBadgeLastRunDateKey),
              c.stamped ? std::optional<Date>(platform::Clock::now()) : lastBadge);
  }
}

TEST_F(BackgroundGuideTest, TheSwitchIsOnUnlessTheUserTurnedItOff) {
  // A switch that was never stored reads as off; it is setLowMemAlertOnIfNil() that turns it on.
  EXPECT_FALSE(BackgroundGuide::getLowMemAlertSwitch());
  BackgroundGuide::setLowMemAlertOnIfNil();
  EXPECT_TRUE(BackgroundGuide::isLowMemAlertSwitchOn());

  // A stored false is not the same as a missing value, so the second setLowMemAlertOnIfNil() must
  // leave it alone.
  BackgroundGuide::setLowMemAlertSwitch(false);
  BackgroundGuide::setLowMemAlertOnIfNil();
  UserDefaults::resetStandardForTesting();  // saved at once
  EXPECT_FALSE(BackgroundGuide::getLowMemAlertSwitch());
}

// The settings fill the row's labels with these texts; each must fit on its one line.
TEST_F(BackgroundGuideTest, TheSettingsRowTextsFitTheirLabelsInEveryLanguage) {
  // Fonts and widths are taken from a real row instead of being repeated here, so a change to the
  // cell's layout is measured against the translations too.
  auto row = std::make_shared<ZNLowMemoryAlertCell>();
  for (const char* language : {"en", "zh-Hans", "zh-Hant", "ja"}) {
    platform::Bundle::setLanguage(language);
    const platform::Bundle& bundle = platform::Bundle::main();
    for (const auto& [key, label] :
         {std::pair{"setting_low_memory_alert_title", row->titleLabel()},
          std::pair{"setting_low_memory_alert_subtitle", row->detailLabel()}}) {
      const std::string text = bundle.localizedString(key);
      EXPECT_FALSE(text.empty()) << language << " " << key;
      EXPECT_LE(platform::ui::sizeWithFont(text, label->font()).width, label->bounds().width())
          << language << " " << text;
    }
  }
  // The language is set for the whole process and would otherwise carry over into later tests.
  platform::Bundle::setLanguage("");
  // Clear of the switch at the row's right.
  EXPECT_LT(row->titleLabel()->frame().maxX(), 320 - row->switchControl()->frame().width());
}

}  // namespace
}  // namespace tidora
