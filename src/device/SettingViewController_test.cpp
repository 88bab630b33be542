/*
 * Drives the settings screen on a navigation stack under a virtual clock and compares the places
 * where a plan's state shows: its row, the plan manager in memory and the plans file. A test first
 * sets up what the screen depends on, such as the language, the module switch, the system version
 * or the plans, then opens the screen, acts on it and runs the main loop for a chosen time. Delays
 * are checked by looking shortly before and shortly after they end. State shared by the whole
 * process, such as the hooks and the remote switches, is put back by the fixture.
 */
#include "src/device/SettingViewController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/ControllerTestSupport.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WindowRoot.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/common/ZNApp.h"
#include "src/device/ChargePlanEditCallbackArgs.h"
#include "src/device/ChargePlanEditViewController.h"
#include "src/device/SettingScreenHooks.h"
#include "src/device/ShareSettingViewController.h"
#include "src/device/ZNChargePlanManager.h"

namespace tidora {
namespace {

using platform::Date;
using platform::Value;
using platform::ui::AlertView;
using platform::ui::Application;

// Monday 2026-03-02 20:00:00 UTC.
constexpr double kSettingNow = 1772481600;
// One day in seconds. Adding it to a due time keeps the time of day, because the fixture sets the
// zone to UTC, which has no daylight-saving shifts.
constexpr double kSettingDay = 86400;

// Builds a plan due at `due`, in seconds since 1970. A one-shot plan is written as a week rule
// without any day, while the other plans repeat on all weekdays. The flag matters for due times in
// the past, since the screen's one-day move applies to one-shot plans.
std::shared_ptr<ZNChargePlanItem> settingPlan(const std::string& name, int32_t type, double due,
                                              bool enable, bool oneShot = false) {
  return ZNChargePlanItem::planWithName(
      name, type, Date{due}, enable,
      oneShot ? ZNChargePlanWeekInterval::intervalWithNoDay()
              : ZNChargePlanWeekInterval::intervalWithAllWeekDays());
}

// Keeps one plan set and the latest opened screen. A test that opens the screen repeatedly pops to
// the root between rounds, so that the stack depth is the same each time: root, screen, then
// whatever the screen pushes.
class SettingViewControllerTest : public platform::ui::testing::ControllerTest {
 protected:
  // Declared before the other members, so it is built first and destroyed last; the path from
  // plansFile() stays usable for as long as the plans and the screen exist.
  platform::testing::ScopedSandbox sandbox_;

  // The switches are saved before useModule() replaces them, so the destructor can put the earlier
  // ones back. An empty controller is the navigation root, because the root cannot be popped and
  // several tests have to pop the settings screen.
  SettingViewControllerTest() {
    Application::shared().reset();
    savedSwitches_ = RemoteSwitchConfigManager::sharedSingleton().config();
    useModule(true);
    navigation_ = std::make_shared<platform::ui::NavigationController>(
        std::make_shared<platform::ui::ViewController>());
    platform::ui::setWindowRootViewController(*window, navigation_);
  }

  // The order matters. The screen and the stack are released first, then two seconds of loop time
  // let steps that are still queued run out, and just then the plans go: the screen holds a plain
  // pointer to them, so they must outlive it. Hooks, switches and language are shared by the whole
  // process and would otherwise leak into the next test.
  ~SettingViewControllerTest() override {
    for (const auto& alert : AlertView::visibleAlerts()) {
      alert->dismissWithClickedButtonIndex(0, false);
    }
    screen_.reset();
    navigation_.reset();
    runFor(2);
    chargePlan_.reset();
    SettingScreenHooks::reset();
    RemoteSwitchConfigManager::sharedSingleton().holdForThisRun(savedSwitches_);
    platform::Bundle::setLanguage("");
    Application::shared().reset();
  }

  // Replaces the whole remote configuration with one that holds this single switch. A screen that
  // is already open is not told, so the tests call this before open().
  static void useModule(bool shown) {
    RemoteSwitchConfigManager::sharedSingleton().holdForThisRun(
        RemoteSwitchConfig(Value::Dictionary{{"i.s.c", shown}}));
  }
  // Changes the model in a copy of the current profile and installs the copy, so the other device
  // properties keep their values.
  static void useModel(const std::string& model) {
    auto profile = platform::DeviceProfile::current();
    profile.model = model;
    platform::DeviceProfile::setCurrent(profile);
  }

  std::filesystem::path plansFile() const { return sandbox_ / "clean_plan.dat"; }

  // The reminders on `plans` (written to the plans file first), hand-overs run at once.
  void usePlans(const std::vector<std::shared_ptr<ZNChargePlanItem>>& plans) {
    // A separate manager writes the file and the reminders are then built from its path. For this
    // reason the tests look plans up again by name in chargePlan_ instead of relying on the
    // objects they passed in. The second argument runs each handed-over job on the spot, so
    // nothing of it is left to wait for.
    ZNChargePlanManager manager;
    for (const auto& plan : plans) manager.addPlan(plan);
    manager.saveToFile(plansFile());
    chargePlan_ = std::make_unique<ZNChargePlan>(plansFile(), [](auto job) { job(); });
  }

  // The screen pushed on the navigation stack and shown.
  std::shared_ptr<SettingViewController> open() {
    // Without an earlier usePlans() the reminders are built on whatever the plans file holds,
    // which may be nothing or unreadable text. An existing chargePlan_ is kept, so screens opened
    // one after another in a test share the same plans.
    if (!chargePlan_) chargePlan_ = std::make_unique<ZNChargePlan>(plansFile(), [](auto j) { j(); });
    screen_ = std::make_shared<SettingViewController>(chargePlan_.get());
    navigation_->pushViewController(screen_, false);
    // A hundredth of a second lets work queued for the next turn run, yet stays far below the
    // screen's shortest delay of 0.2 s, so opening does not set off any timed step.
    runFor(0.01);
    return screen_;
  }

  // The user flips the row's switch.
  static void flip(ZNTableViewChargePlanCell& row, bool on) {
    // The new state is set before the event is sent, so whoever handles the event already reads
    // the new value from the switch.
    row.switchControl()->setOn(on);
    row.switchControl()->sendActionsForControlEvents(platform::ui::kControlEventValueChanged);
  }

  // What the plans file holds for the plan of that name; nullopt without a file or plan.
  std::optional<ZNChargePlanItem> storedPlan(const std::string& name) const {
    // The file is read anew on each call, so the answer is what was really written and not what
    // the manager holds in memory. Tests that dereference the result directly have written the
    // plan with usePlans() first.
    auto stored = ZNChargePlanManager::loadFromFile(plansFile());
    if (!stored) return std::nullopt;
    auto plan = stored->planForName(name);
    if (!plan) return std::nullopt;
    // The manager is a local that goes away on return, so the caller gets a copy with its own
    // rule.
    return plan->copyWithOwnRule();
  }

  // Searches the current rows on each call, because an edit or a refresh may build them again; a
  // row pointer kept from before could belong to a row no longer shown. Gives null when no row has
  // that plan, and needs an opened screen.
  std::shared_ptr<ZNTableViewChargePlanCell> rowOf(const std::string& name) const {
    for (const auto& row : screen_->planRows()) {
      if (row->plan() && row->plan()->name == name) return row;
    }
    return nullptr;
  }

  // The zone and the clock are members, so they are in force before the constructor's body runs
  // and until after the destructor's body. Times such as "today 21:30" therefore mean the same on
  // every machine.
  platform::testing::ScopedTimeZone zone_{"UTC"};
  platform::testing::ScopedVirtualClock clock_{kSettingNow};
  RemoteSwitchConfig savedSwitches_ = RemoteSwitchConfig::defaultConfig();
  std::unique_ptr<ZNChargePlan> chargePlan_;
  std::shared_ptr<platform::ui::NavigationController> navigation_;
  std::shared_ptr<SettingViewController> screen_;
};

// Opens the screen once per combination and compares the feature keys, the number of sections and
// the low-memory row. With the module shown there are three sections: storage plans, memory plans
// and features. With it hidden just the features remain, which gives one.
TEST_F(SettingViewControllerTest, FeatureRowsAndPlanSectionsFollowLanguageModuleAndVersion) {
  struct Case {
    const char* language;
    bool module;
    const char* version;
    std::vector<std::string> keys;
    int sections;
    bool lowMemoryRow;
  };
  const Case cases[] = {
      {"zh-Hans", true, "7.1.2",
       {"boost_guide", "feedback", "share_setting", "introduction", "star", "version"}, 3, true},
      {"en", true, "7.1.2", {"boost_guide", "feedback", "introduction", "star", "version"}, 3,
       true},
      {"zh-Hant", true, "7.0", {"boost_guide", "feedback", "introduction", "star", "version"}, 3,
       true},
      {"en", false, "7.1.2", {"feedback", "star", "version"}, 1, false},
      {"zh-Hans", false, "7.1.2", {"feedback", "star", "version"}, 1, false},
      {"zh-Hans", true, "8.1", {"boost_guide", "feedback", "share_setting", "introduction",
                                "star", "version"}, 3, false},
      {"en", true, "6.1.3", {"boost_guide", "feedback", "introduction", "star", "version"}, 3,
       false},
  };
  // One shared cell comes back from the hook in all the cases, so the search below can recognise
  // it by its pointer. The hook is set before open(), since the rows are built when the view
  // loads.
  auto lowMemoryRow = std::make_shared<platform::ui::TableViewCell>();
  SettingScreenHooks::shared().makeLowMemoryAlertRow = [&] { return lowMemoryRow; };
  usePlans({settingPlan("clean", ZNChargePlanItem::kStorageClean, kSettingNow, true),
            settingPlan("boost", ZNChargePlanItem::kMemoryBoost, kSettingNow, false)});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.module ? " shown " : " hidden ") + c.version);
    platform::Bundle::setLanguage(c.language);
    useModule(c.module);
    useSystemVersion(c.version);
    auto screen = open();
    EXPECT_EQ(screen->featureKeyArray(), c.keys);
    for (size_t i = 0; i < c.keys.size(); ++i) {
      auto row = screen->featureRow(c.keys[i]);
      ASSERT_TRUE(row);
      // Tags count the rows really shown, so a key has no fixed tag: "star" is at index 4 and gets
      // 7781 for zh-Hans with the module shown, but at index 1 it gets 7778 when the module is
      // hidden.
      EXPECT_EQ(row->tag(), 7777 + static_cast<int>(i));
    }
    EXPECT_EQ(screen->settingTableView()->numberOfSections(), c.sections);
    auto alarmGroup = screen->cellCollection()->groupForName("AlarmPlans");
    const auto& alarmRows = alarmGroup->allCells();
    // The row lies in the memory section, which a hidden module hides with it.
    EXPECT_EQ(alarmGroup->visible() &&
                  std::find(alarmRows.begin(), alarmRows.end(), lowMemoryRow) != alarmRows.end(),
              c.lowMemoryRow);
    EXPECT_EQ(alarmGroup->visible(), c.module);
    // The storage group still holds its one row when the module is hidden. Hiding acts on the
    // group's visibility and not on its contents.
    EXPECT_EQ(screen->cellCollection()->groupForName("ChargePlans")->cellCount(), 1);
    navigation_->popToRootViewControllerAnimated(false);
    runFor(0.01);
  }
}

TEST_F(SettingViewControllerTest, APlansFileThatCannotBeReadGivesTheDefaultPlans) {
  std::filesystem::create_directories(plansFile().parent_path());
  {
    // The inner block closes the stream, so the text has reached the file before open() builds the
    // reminders from it.
    std::ofstream out(plansFile());
    out << "not a property list";
  }
  auto screen = open();
  // Two rows in total with one of them in the storage group means that the default set has one
  // plan of each type.
  ASSERT_EQ(screen->planRows().size(), 2u);
  EXPECT_EQ(screen->cellCollection()->groupForName("ChargePlans")->cellCount(), 1);
}

// Each case flips the switch and then ends the wait in its own way. A save is due on the next turn
// or, for "iPod4,1", ten seconds later, unless a pop or an application notification comes first.
TEST_F(SettingViewControllerTest, ASwitchIsSavedOnTheNextTurnOrLaterOnTheSlowModel) {
  struct Case {
    const char* name;
    const char* model;
    double savedAfter;  // seconds of waiting before the file holds the change
    // What ends the wait early: nothing, a pop, the background or the app's end.
    enum { kWait, kPop, kBackground, kTerminate } end = kWait;
  };
  const Case cases[] = {
      {"a capable model saves on the next turn", "iPhone5,2", 0.01},
      {"the slow model waits ten seconds", "iPod4,1", 10.0},
      {"the slow model saves when the screen is popped", "iPod4,1", 0, Case::kPop},
      {"the slow model saves on entering the background", "iPod4,1", 0, Case::kBackground},
      {"the slow model saves when the app ends", "iPod4,1", 0, Case::kTerminate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useModel(c.model);
    usePlans({settingPlan("boost", ZNChargePlanItem::kMemoryBoost, kSettingNow + 3600, false)});
    auto screen = open();
    flip(*rowOf("boost"), true);
    // Nothing is written while the switch is still moving.
    EXPECT_FALSE(storedPlan("boost")->enable);
    // Holds for the plain slow wait alone: 9.9 s pass and the file must still have the old value.
    // The 0.2 s run below then brings the total to 10.1 s, just past the delay. The cases that end
    // early have 0 here and skip this step.
    if (c.savedAfter > 0.01) {
      runFor(c.savedAfter - 0.1);
      EXPECT_FALSE(storedPlan("boost")->enable);
      EXPECT_TRUE(screen->isNeedSavePlansAndRegisterNotifications());
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    switch (c.end) {
      case Case::kWait:
        runFor(0.2);
        break;
      case Case::kPop:
        // One turn has to pass first, because the flip itself just queues the save; after that
        // turn it is pending and the pop has something to carry out. The second short run gives
        // the screen time to learn that it has gone.
        runFor(0.01);
        navigation_->popViewControllerAnimated(false);
        runFor(0.01);
        break;
      case Case::kBackground:
        runFor(0.01);
        // No loop time follows the post. The file is checked right after it, so the observer has
        // to write within the notification itself, as an app about to be suspended or ended may
        // get no further turn.
        center.post(platform::ui::kApplicationDidEnterBackgroundNotification);
        break;
      case Case::kTerminate:
        runFor(0.01);
        center.post(platform::ui::kApplicationWillTerminateNotification);
        break;
    }
    EXPECT_TRUE(storedPlan("boost")->enable);
    EXPECT_FALSE(screen->isNeedSavePlansAndRegisterNotifications());
    navigation_->popToRootViewControllerAnimated(false);
    // Longer than the slow model's ten seconds, so a delayed check left over from this case has
    // run out before the next case writes its own plans file.
    runFor(11);
  }
}

// The counterpart of the pop case above: the screen disappears here as well, but it stays on the
// stack below another controller. That must not trigger the early save, so about 0.02 s into the
// ten the change is still pending and the file unchanged.
TEST_F(SettingViewControllerTest, ACoveredScreenKeepsItsPendingSaveUntilItIsPopped) {
  useModel("iPod4,1");
  usePlans({settingPlan("boost", ZNChargePlanItem::kMemoryBoost, kSettingNow + 3600, false)});
  auto screen = open();
  flip(*rowOf("boost"), true);
  runFor(0.01);
  navigation_->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
  runFor(0.01);
  EXPECT_TRUE(screen->isNeedSavePlansAndRegisterNotifications());
  EXPECT_FALSE(storedPlan("boost")->enable);
}

TEST_F(SettingViewControllerTest, SwitchingOnAPastOneShotPlanMovesItOneDayOnce) {
  // The clock stands at Monday 20:00, so this is Sunday 21:30, and one day more gives Monday
  // 21:30, which is still ahead. The other plan starts on Friday 21:30 and reaches just Saturday
  // 21:30, which is past. The pair covers both outcomes of a single one-day move.
  const double yesterday2130 = kSettingNow - kSettingDay + 1.5 * 3600;
  const double threeDaysAgo2130 = kSettingNow - 3 * kSettingDay + 1.5 * 3600;
  usePlans({settingPlan("yesterday", ZNChargePlanItem::kStorageClean, yesterday2130, false, true),
            settingPlan("long-ago", ZNChargePlanItem::kStorageClean, threeDaysAgo2130, false,
                        true)});
  auto screen = open();

  flip(*rowOf("yesterday"), true);
  runFor(0.01);
  auto kept = storedPlan("yesterday");
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->enable);
  EXPECT_EQ(kept->notifyTime->secondsSince1970, kSettingNow + 1.5 * 3600);  // today 21:30
  bool scheduled = false;
  // The plan's name in the reminder's user info is what links a scheduled reminder to its plan, so
  // the search goes by that name.
  for (const auto& reminder : Application::shared().scheduledLocalNotifications()) {
    if (reminder.userInfo["planName"].asString() == "yesterday") scheduled = true;
  }
  EXPECT_TRUE(scheduled);
  EXPECT_TRUE(rowOf("yesterday")->on());

  flip(*rowOf("long-ago"), true);
  runFor(0.01);
  // Still past after one day: the registration switches it off again, and its row follows.
  auto expired = storedPlan("long-ago");
  ASSERT_TRUE(expired);
  // The time has moved by exactly one day and not by as many as it would take to reach the future.
  // It is read from the file, while the switched-off state below is read from the manager, where
  // the registration changes it.
  EXPECT_EQ(expired->notifyTime->secondsSince1970, threeDaysAgo2130 + kSettingDay);
  EXPECT_FALSE(chargePlan_->planManger().planForName("long-ago")->enable);
  EXPECT_FALSE(rowOf("long-ago")->on());
  EXPECT_TRUE(rowOf("yesterday")->on());
}

TEST_F(SettingViewControllerTest, ARefreshFromAnotherThreadTurnsOffOnlyTheNamedRow) {
  usePlans({settingPlan("clean", ZNChargePlanItem::kStorageClean, kSettingNow + 60, true),
            settingPlan("boost", ZNChargePlanItem::kMemoryBoost, kSettingNow + 60, true)});
  // With this hook set, the memory section can also hold a cell that is no plan row. The refresh
  // has to pass over it while it looks for the named plan.
  auto lowMemoryRow = std::make_shared<platform::ui::TableViewCell>();
  SettingScreenHooks::shared().makeLowMemoryAlertRow = [&] { return lowMemoryRow; };
  auto screen = open();
  struct Case {
    const char* name;
    Value userInfo;
    bool cleanOn;
    bool boostOn;
  };
  // The cases share one screen and its rows, so the one that turns a row off comes last; placed
  // earlier, it would leave the boost row off for the cases after it.
  const Case cases[] = {
      {"no plan name", Value(Value::Dictionary{}), true, true},
      {"an unknown plan", Value(Value::Dictionary{{"planName", "other"}}), true, true},
      {"a name of another kind", Value(Value::Dictionary{{"planName", 3}}), true, true},
      {"the boost plan", Value(Value::Dictionary{{"planName", "boost"}}), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Tells the main thread when the post has returned. Calling join() straight away would block
    // the loop that the poster is waiting for, and neither thread could go on; hence the loop runs
    // in short slices until the flag is set, and join() follows.
    std::atomic<bool> posted = false;
    std::thread poster([&] {
      platform::NotificationCenter::defaultCenter().post("chargePlanRefreshView", nullptr,
                                                         c.userInfo);
      posted = true;
    });
    // The poster waits for the main loop to update the rows, so the loop runs until it is done.
    while (!posted.load()) platform::RunLoop::main().runUntil([&] { return posted.load(); }, 0.01);
    poster.join();
    EXPECT_EQ(rowOf("clean")->on(), c.cleanOn);
    EXPECT_EQ(rowOf("boost")->on(), c.boostOn);
  }
  EXPECT_EQ(rowOf("boost")->titleLabel()->textColor(), ZNTableViewChargePlanCell::offTextColor());
  EXPECT_EQ(rowOf("boost")->detailLabel()->textColor(), ZNTableViewChargePlanCell::offTextColor());
  // A refresh is no user's switch: nothing is saved for it.
  runFor(0.01);
  EXPECT_FALSE(screen->isNeedSavePlansAndRegisterNotifications());
  EXPECT_TRUE(storedPlan("boost")->enable);
  // The row only shows the switch off; the plan itself is the registration's business.
  EXPECT_TRUE(chargePlan_->planManger().planForName("boost")->enable);
}

TEST_F(SettingViewControllerTest, TheEditorsCloseAddsEditsOrDeletesWithDelayedRows) {
  auto clean = settingPlan("clean", ZNChargePlanItem::kStorageClean, kSettingNow + 60, true);
  auto boost = settingPlan("boost", ZNChargePlanItem::kMemoryBoost, kSettingNow + 60, true);
  usePlans({clean, boost});
  auto screen = open();
  auto table = screen->settingTableView();
  // The editor is never pushed here. It just stands in for the controller that is closing, so the
  // screen's answer to the close can be checked without the editor's own work.
  auto editor = UIViewControllerBase::create<ChargePlanEditViewController>();
  ASSERT_EQ(table->numberOfRowsInSection(1), 1);

  // Add: a new memory plan gets a row at the end of its section, shown half a second later.
  auto added = settingPlan("added", ZNChargePlanItem::kMemoryBoost, kSettingNow + 120, true);
  EXPECT_EQ(screen->controllerWillCloseWithArgs(
                *editor, ChargePlanEditCallbackArgs(added, ChargePlanEditCallbackArgs::kAdd)
                             .toValue()),
            std::optional<bool>(true));
  EXPECT_EQ(screen->cellCollection()->groupForName("AlarmPlans")->cellCount(), 2);
  // The group already counts two rows while the table still shows one. The run of 0.6 s then
  // passes the insertion at 0.5 s but not the reload at 0.8 s, so the second table row comes from
  // the insertion.
  EXPECT_EQ(table->numberOfRowsInSection(1), 1);
  runFor(0.6);
  EXPECT_EQ(table->numberOfRowsInSection(1), 2);
  EXPECT_TRUE(chargePlan_->planManger().planForName("added"));
  EXPECT_TRUE(storedPlan("added"));

  // Edit: the rows are built again from the plans.
  chargePlan_->planManger().updatePlan(chargePlan_->planManger().planForName("clean"),
                                       [](ZNChargePlanItem& item) { item.enable = false; });
  screen->controllerWillCloseWithArgs(
      *editor, ChargePlanEditCallbackArgs(clean, ChargePlanEditCallbackArgs::kEdit).toValue());
  EXPECT_FALSE(rowOf("clean")->on());

  // Delete: the row leaves its group at once and the table half a second later.
  auto listed = chargePlan_->planManger().planForName("clean");
  screen->controllerWillCloseWithArgs(
      *editor, ChargePlanEditCallbackArgs(listed, ChargePlanEditCallbackArgs::kDelete).toValue());
  EXPECT_FALSE(chargePlan_->planManger().planForName("clean"));
  EXPECT_EQ(screen->cellCollection()->groupForName("ChargePlans")->cellCount(), 0);
  EXPECT_EQ(table->numberOfRowsInSection(0), 1);
  runFor(0.6);
  EXPECT_EQ(table->numberOfRowsInSection(0), 0);
  // Together with the 0.6 s before, 1.6 s have passed. This was the last storage plan, so the
  // final reload comes at 1.3 s rather than 1.0 s, and it has to be over before the next checks.
  runFor(1.0);
  EXPECT_FALSE(storedPlan("clean"));
  EXPECT_TRUE(storedPlan("boost"));

  // Arguments of another kind: YES at once, nothing changes.
  EXPECT_EQ(screen->controllerWillCloseWithArgs(*editor, Value()), std::optional<bool>(true));
  // The rows left are "boost" and "added"; arguments that cannot be read as the editor's must not
  // change them.
  EXPECT_EQ(screen->planRows().size(), 2u);
}

// The editor changes the plan only after the screen has accepted its close; the plan's row
// shows the saved choice all the same.
TEST_F(SettingViewControllerTest, ThePlanRowShowsWhatTheEditorsBackButtonSaved) {
  usePlans({settingPlan("clean", ZNChargePlanItem::kStorageClean, kSettingNow + 60, true)});
  auto screen = open();
  ASSERT_TRUE(screen->settingTableView()->tapRowAtIndexPath({0, 0}));
  runFor(0.5);
  auto editor = std::dynamic_pointer_cast<ChargePlanEditViewController>(
      navigation_->viewControllers().back());
  ASSERT_TRUE(editor);
  const auto monday = ZNChargePlanWeekInterval::intervalWithWeekDays(Value::Array{Value(1)});
  // The cell gets a clone of its own, so the rule compared below cannot be altered through the
  // editor.
  editor->intervalCell()->setTmpData(std::shared_ptr<ZNChargePlanInterval>(monday->clone()));
  ASSERT_TRUE(editor->pressBackBarButton());
  runFor(0.5);
  EXPECT_EQ(navigation_->topViewController(), screen);
  const std::string detail = rowOf("clean")->detailLabel()->text();
  EXPECT_NE(detail.find(monday->description()), std::string::npos) << detail;
  EXPECT_EQ(storedPlan("clean")->interval->description(), monday->description());
}

// The guard is one second long. The first tap is at 0 s, the refused press at 0.6 s and the
// accepted one at 1.1 s. Popping the editor in between shows that the time counts, not whether an
// editor is still open.
TEST_F(SettingViewControllerTest, ASecondTouchWithinASecondOpensNoSecondEditor) {
  usePlans({settingPlan("boost", ZNChargePlanItem::kMemoryBoost, kSettingNow + 60, true)});
  auto screen = open();
  auto table = screen->settingTableView();
  const platform::ui::IndexPath boostRow{1, 0};
  ASSERT_TRUE(table->tapRowAtIndexPath(boostRow));
  runFor(0.5);
  ASSERT_EQ(navigation_->viewControllers().size(), 3u);
  auto editor = std::dynamic_pointer_cast<ChargePlanEditViewController>(
      navigation_->viewControllers().back());
  ASSERT_TRUE(editor);
  // Compares pointers: the editor works on the manager's own plan, not on a copy.
  EXPECT_EQ(editor->plan(), chargePlan_->planManger().planForName("boost"));
  navigation_->popViewControllerAnimated(false);
  runFor(0.1);
  screen->planCellPressed(*rowOf("boost"));
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);
  runFor(0.5);
  screen->planCellPressed(*rowOf("boost"));
  runFor(0.5);
  EXPECT_EQ(navigation_->viewControllers().size(), 3u);
}

// Follows one press along its timeline, looking at 0.25, 0.35 and 0.65 s. These fall between the
// steps at 0.2 s (highlight off), 0.3 s (action) and 0.6 s (touches accepted again). The version
// row goes through the same checks and must show none of these effects.
TEST_F(SettingViewControllerTest, FeatureRowsPressThenActAndTheVersionRowStaysInert) {
  auto& app = Application::shared();
  struct Case {
    const char* key;
    const char* version;
    std::string opened;
  };
  const std::string host = ZNApp::appStoreHost();
  const std::string id = std::to_string(ZNApp::sharedInstance().appId());
  const Case cases[] = {
      {"star", "7.1.2", "itms-apps://" + host + "/app/id" + id + "?mt=8"},
      {"star", "6.1.3",
       "itms-apps://" + host +
           "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" + id},
      {"version", "7.1.2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.version);
    // The list of opened addresses belongs to the shared application and would keep the previous
    // case's entry without this reset.
    app.reset();
    useSystemVersion(c.version);
    auto screen = open();
    auto row = screen->featureRow(c.key);
    ASSERT_TRUE(row);
    const bool version = std::string(c.key) == "version";
    row->raiseTouchDown();
    EXPECT_EQ(row->isHighlighted(), !version);
    EXPECT_EQ(app.isIgnoringInteractionEvents(), !version);
    runFor(0.25);
    EXPECT_FALSE(row->isHighlighted());
    EXPECT_TRUE(app.openedURLs().empty());
    runFor(0.1);
    EXPECT_EQ(app.openedURLs(), c.opened.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{c.opened});
    EXPECT_EQ(app.isIgnoringInteractionEvents(), !version);
    runFor(0.3);
    EXPECT_FALSE(app.isIgnoringInteractionEvents());
    navigation_->popToRootViewControllerAnimated(false);
    runFor(0.01);
  }
}

TEST_F(SettingViewControllerTest, TheShareRowPushesTheShareAccountSettings) {
  // Set before open(), because the share row is listed just for a Simplified Chinese interface.
  platform::Bundle::setLanguage("zh-Hans");
  auto screen = open();
  auto row = screen->featureRow("share_setting");
  ASSERT_TRUE(row);
  row->raiseTouchDown();
  runFor(0.25);
  EXPECT_EQ(navigation_->topViewController(), screen) << "the action waits for the press";
  runFor(0.1);
  ASSERT_EQ(navigation_->viewControllers().size(), 3u);
  EXPECT_TRUE(std::dynamic_pointer_cast<ShareSettingViewController>(
      navigation_->topViewController()));
  // This reaches 0.85 s after the touch, past the 0.6 s at which touches come back. They must come
  // back even though the settings screen is now covered by the one it pushed.
  runFor(0.5);
  EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
}

// The version's value has no arrow after it: it stands 13 points further right than the kit
// puts a value, and on the title's line like the title of every other row.
TEST_F(SettingViewControllerTest, TheVersionValueStandsOnItsTitlesLine) {
  auto screen = open();
  auto version = screen->featureRow("version");
  auto other = screen->featureRow("star");
  ASSERT_TRUE(version && other);
  version->layoutIfNeeded();
  other->layoutIfNeeded();
  // The labels may lie in different parent views, so their rectangles are converted to the row's
  // coordinates before they are compared. Centres are used for the vertical check, since the title
  // and the value may differ in height.
  const auto inRow = [](const std::shared_ptr<platform::ui::Label>& label,
                        const ZNTableViewCell& row) {
    return label->convertRect(label->bounds(), &row);
  };
  const auto title = inRow(version->titleLabel(), *version);
  const auto value = inRow(version->label(), *version);
  EXPECT_EQ(value.origin.y + value.size.height / 2, title.origin.y + title.size.height / 2);
  EXPECT_EQ(value.origin.x, inRow(other->label(), *other).origin.x + 13);
  EXPECT_EQ(title, inRow(other->titleLabel(), *other));
  EXPECT_TRUE(version->arrowView()->isHidden());
  EXPECT_EQ(version->label()->text(), ZNApp::sharedInstance().appVersion());
}

TEST_F(SettingViewControllerTest, TheGuideAndTheBottomTabsComeFromTheHooks) {
  std::shared_ptr<platform::ui::View> guideOver;
  SettingScreenHooks::shared().showBoostNowGuide = [&](const auto& view) { guideOver = view; };
  auto panel = std::make_shared<platform::ui::View>();
  platform::ui::Rect panelFrame;
  SettingScreenHooks::shared().makeBottomTabPanel = [&](const platform::ui::Rect& frame) {
    panelFrame = frame;
    return panel;
  };
  auto screen = open();
  // Calls the action directly, without the press and its delays, so the result can be checked at
  // once.
  screen->onClickFeature("boost_guide");
  EXPECT_EQ(guideOver, navigation_->view());
  screen->configBottomTabPanel();
  EXPECT_FALSE(panel->superview()) << "the module is shown: no panel";
  navigation_->popToRootViewControllerAnimated(false);
  // The module switch changes while no settings screen is on the stack, and a new screen is opened
  // for it. This time the panel must be added.
  useModule(false);
  screen = open();
  screen->configBottomTabPanel();
  EXPECT_EQ(panel->superview().get(), screen->view().get());
  EXPECT_EQ(panelFrame.size.height, 48);
  // The panel is 48 points high and ends at the view's lower edge: in a view 480 points high it
  // would start at 432.
  EXPECT_EQ(panelFrame.origin.y + 48, screen->view()->bounds().size.height);
}

TEST_F(SettingViewControllerTest, FeedbackWithoutMailGoesThroughAnEscapedAddress) {
  struct Case {
    const char* name;
    std::string recipient, subject, body, expected;
  };
  // In the subject and the body a space becomes %20 and a plus sign %2B, so neither can be
  // mistaken for the other, and "&" becomes %26 so it cannot end the field early. Other text is
  // escaped byte by byte as UTF-8: 问 gives %E9%97%AE. The recipient goes in unchanged, and both
  // fields are written even when empty.
  const Case cases[] = {
      {"plain", "help@tidora.invalid", "Hi", "Body",
       "mailto:help@tidora.invalid?subject=Hi&body=Body"},
      {"reserved characters", "help@tidora.invalid", "Q&A = 1+1?", "a/b#c%",
       "mailto:help@tidora.invalid?subject=Q%26A%20%3D%201%2B1%3F&body=a%2Fb%23c%25"},
      {"non-ASCII and line breaks", "help@tidora.invalid", "问题 2.3", "\n---\n型号",
       "mailto:help@tidora.invalid?subject=%E9%97%AE%E9%A2%98%202.3&body=%0A---%0A%E5%9E%8B%E5%8F%B7"},
      {"no recipient", "", "Hi", "", "mailto:?subject=Hi&body="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SettingViewController::mailtoAddress(c.recipient, c.subject, c.body), c.expected);
  }
}

TEST_F(SettingViewControllerTest, FeedbackOpensTheMailAddressWithTheConfiguredRecipient) {
  // Supplies its own recipient and texts, so the expected address does not depend on the app's
  // resources.
  platform::testing::ScopedTempDir bundle;
  bundle.write("Info.plist",
               R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
               R"(<key>ZNFeedbackAddress</key><string>feedback@tidora.invalid</string>)"
               R"(</dict></plist>)");
  bundle.write("en.lproj/Localizable.strings",
               R"("have_a_question" = "A question?"; "setting_feedback_text" = "Above, please.";)");
  platform::Bundle::setMainPath(bundle.path());
  platform::Bundle::setLanguage("en");
  auto screen = open();
  screen->onClickFeature("feedback");
  // The address was built during the click, so the main path can go back already. Doing it before
  // the first ASSERT means that a failure, which leaves the test at once, cannot leave the path on
  // a directory about to be removed.
  platform::Bundle::setMainPath({});
  ASSERT_EQ(Application::shared().openedURLs().size(), 1u);
  const std::string url = Application::shared().openedURLs()[0];
  EXPECT_TRUE(url.starts_with("mailto:feedback@tidora.invalid?subject=A%20question%3F%20")) << url;
  // Unescaped, the body begins with four line breaks, a dashed line, the hint text and an empty
  // line, followed by the device details.
  EXPECT_NE(url.find("&body=%0A%0A%0A%0A---------%0AAbove%2C%20please.%0A%0ADeviceModel%3A%20"),
            std::string::npos)
      << url;
  EXPECT_NE(url.find("SystemVersion%3A%207.1.2%0A"), std::string::npos) << url;
}

// The same screen sends feedback four times, once per result. Mail is available on this profile,
// so the composer must be used and the list of opened addresses stays empty to the end.
TEST_F(SettingViewControllerTest, TheComposerShowsAnAlertOnlyForSentAndFailedMail) {
  using platform::ui::MailComposeResult;
  using platform::ui::MailComposeViewController;
  auto profile = platform::DeviceProfile::current();
  profile.canSendMail = true;
  platform::DeviceProfile::setCurrent(profile);
  struct Case {
    MailComposeResult result;
    const char* message;  // nullptr: no alert
  };
  const Case cases[] = {
      {MailComposeResult::Sent, "mail_send_success"},
      {MailComposeResult::Failed, "mail_send_fail"},
      {MailComposeResult::Cancelled, nullptr},
      {MailComposeResult::Saved, nullptr},
  };
  auto screen = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    screen->onClickFeature("feedback");
    runFor(1);
    auto composers = MailComposeViewController::visibleComposers();
    ASSERT_EQ(composers.size(), 1u);
    EXPECT_EQ(composers[0]->toRecipients(), std::vector<std::string>{"feedback@tidora.invalid"});
    EXPECT_EQ(composers[0]->subject(), SettingViewController::feedbackSubject());
    EXPECT_EQ(composers[0]->messageBody(), SettingViewController::feedbackBody());
    ASSERT_TRUE(composers[0]->finish(c.result));
    runFor(1);
    EXPECT_FALSE(navigation_->presentedViewController());
    const auto alerts = AlertView::visibleAlerts();
    if (!c.message) {
      EXPECT_TRUE(alerts.empty());
      continue;
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), platform::Bundle::main().localizedString(c.message));
    EXPECT_EQ(alerts[0]->tag(), 9999);
    // Closed by hand, because the next case counts the visible alerts and expects a fixed number.
    alerts[0]->dismissWithClickedButtonIndex(0, false);
  }
  EXPECT_TRUE(Application::shared().openedURLs().empty());
}

// The composer's bar is dressed for the system it runs on; only the version-6 look touches the
// bars' appearance, and the image kept before it is the appearance again once the mail is done.
TEST_F(SettingViewControllerTest, TheComposersLookFollowsTheSystemAndTheBarsGetTheirImageBack) {
  using platform::ui::Image;
  using platform::ui::MailComposeResult;
  using platform::ui::MailComposeViewController;
  using platform::ui::NavigationBar;
  auto profile = platform::DeviceProfile::current();
  profile.canSendMail = true;
  platform::DeviceProfile::setCurrent(profile);
  // The bars' appearance is shared by the whole process, so the value found here is set again at
  // the end of the test.
  const auto saved = NavigationBar::appearanceBackgroundImage();
  const auto appsOwn = Image::withPixels(1, 1, {0xff336699u});
  const auto mailLook = Image::namedOrMissing("navBarBackgroundStorage_email.png");
  struct Case {
    const char* version;
    std::shared_ptr<Image> kept;       // the bars' image before the feedback
    std::shared_ptr<Image> barImage;   // the composer's bar while it shows
    std::shared_ptr<Image> appearance; // the bars' image while it shows
    bool smallBlackTitle;
    MailComposeResult result;
  };
  // Each system version is paired with a different mail result, so all four results have to bring
  // the bars' image back. The case for 6.0 starts without any image: there the value to restore is
  // null, not the mail look.
  const Case cases[] = {
      {"7.1.2", appsOwn, appsOwn, appsOwn, true, MailComposeResult::Sent},
      {"6.1.3", appsOwn, mailLook, mailLook, false, MailComposeResult::Cancelled},
      {"6.0", nullptr, mailLook, mailLook, false, MailComposeResult::Failed},
      {"5.1.1", appsOwn, nullptr, appsOwn, false, MailComposeResult::Saved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    useSystemVersion(c.version);
    NavigationBar::setAppearanceBackgroundImage(c.kept);
    auto screen = open();
    screen->onClickFeature("feedback");
    runFor(1);
    auto composers = MailComposeViewController::visibleComposers();
    ASSERT_EQ(composers.size(), 1u);
    EXPECT_EQ(screen->navigationImage(), c.kept);
    const auto& bar = composers[0]->navigationBar();
    ASSERT_TRUE(bar);
    // Images are compared by pointer, so the bar must hold the very object expected and not merely
    // a similar one.
    EXPECT_EQ(bar->backgroundImage(), c.barImage);
    EXPECT_EQ(NavigationBar::appearanceBackgroundImage(), c.appearance);
    const auto title = bar->titleLabel();
    EXPECT_EQ(title->font() == platform::ui::Font::systemFontOfSize(15), c.smallBlackTitle);
    if (c.smallBlackTitle) {
      EXPECT_EQ(title->textColor(), platform::ui::Color::black());
    }
    EXPECT_EQ(bar->titleText(), SettingViewController::feedbackSubject());
    ASSERT_TRUE(composers[0]->finish(c.result));
    runFor(1);
    EXPECT_FALSE(navigation_->presentedViewController());
    EXPECT_EQ(NavigationBar::appearanceBackgroundImage(), c.kept);
    // The sent and failed cases leave an alert behind, which would otherwise still be visible in
    // the next round.
    for (const auto& alert : AlertView::visibleAlerts()) {
      alert->dismissWithClickedButtonIndex(0, false);
    }
    navigation_->popToRootViewControllerAnimated(false);
    runFor(0.01);
  }
  NavigationBar::setAppearanceBackgroundImage(saved);
}

// A missing Info.plist key must give an empty recipient list, not a list holding one empty
// address.
TEST_F(SettingViewControllerTest, WithoutAConfiguredRecipientTheComposerHasNone) {
  auto profile = platform::DeviceProfile::current();
  profile.canSendMail = true;
  platform::DeviceProfile::setCurrent(profile);
  platform::testing::ScopedTempDir bundle;
  bundle.write("Info.plist",
               R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict></dict></plist>)");
  platform::Bundle::setMainPath(bundle.path());
  auto screen = open();
  screen->onClickFeature("feedback");
  platform::Bundle::setMainPath({});
  runFor(1);
  auto composers = platform::ui::MailComposeViewController::visibleComposers();
  ASSERT_EQ(composers.size(), 1u);
  EXPECT_TRUE(composers[0]->toRecipients().empty());
  // Ends the composer and gives the loop a second to dismiss it, so nothing is still presented
  // when the fixture takes the stack apart.
  composers[0]->finish(platform::ui::MailComposeResult::Cancelled);
  runFor(1);
}

}  // namespace
}  // namespace tidora
