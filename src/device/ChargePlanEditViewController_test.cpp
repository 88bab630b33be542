/*
 * Drives the plan editor through its rows, dialogs and back button under a virtual clock standing
 * at Monday 22:00 UTC, and checks what the delegate is asked, what the plan becomes and what is
 * posted or recorded. Most tests follow one path: build a plan, open an editor on the navigation
 * stack, change a pending choice, close or go to the background, then compare plan and result. A
 * recording delegate stands at the end of that path; one test puts the real saver there and reads
 * the plans file back. The last tests leave the editor out and check the result value's parsing
 * and its application to a plan list.
 */
#include "src/device/ChargePlanEditViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/ControllerTestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WindowRoot.h"
#include "publish/QVStat/QVStat.h"
#include "src/device/ChargePlanEditCallbackArgs.h"
#include "src/device/ChargePlanEditIntervalViewController.h"
#include "src/device/ZNChargePlan.h"
#include "src/device/ZNChargePlanManager.h"
#include "src/device/ZNChargePlanNotifyTypeEntity.h"
#include "src/device/ZNChargePlanTextManager.h"

namespace tidora {
namespace {

using platform::Date;
using platform::Value;
using platform::ui::ViewController;

// Monday 2026-03-02 22:00:00 UTC.
constexpr double kNow = 1772488800;
constexpr double kHour = 3600;
constexpr double kDay = 86400;

// Days count from 0 for Sunday to 6 for Saturday, so {3, 6} is Wednesday and Saturday. An empty
// list gives the one-shot rule.
std::shared_ptr<ZNChargePlanWeekInterval> weekDays(std::vector<int> days) {
  Value::Array array;
  for (int day : days) array.emplace_back(day);
  return ZNChargePlanWeekInterval::intervalWithWeekDays(array);
}

// A null rule or one of another class gives {-1}, which cannot be mistaken for the empty list of a
// one-shot rule.
std::vector<int> daysOf(const std::shared_ptr<ZNChargePlanInterval>& interval) {
  const auto* week = dynamic_cast<const ZNChargePlanWeekInterval*>(interval.get());
  return week ? week->allSelectedWeekDays() : std::vector<int>{-1};
}

// A bundle with the English weekday and rule texts for the test's lifetime.
class ScopedEnglishTexts {
 public:
  // The strings file has to be written before the main path points at it. Forgetting the weekday
  // texts comes last, so that the next reader takes them from this bundle and not from an earlier
  // test.
  ScopedEnglishTexts() {
    bundle_.write("en.lproj/Localizable.strings",
                  R"("calendar_weekdays" = "Su;Mo;Tu;We;Th;Fr;Sa"; "alarm_times_none" = "Once";)");
    platform::Bundle::setMainPath(bundle_.path());
    platform::Bundle::setLanguage("en");
    ZNChargePlanTextManager::forgetWeekDayTextsForTesting();
  }
  // Runs before bundle_ is destroyed, so the main path no longer points into the temporary
  // directory when that goes. The texts are forgotten again so that the English ones do not reach
  // later tests.
  ~ScopedEnglishTexts() {
    ZNChargePlanTextManager::forgetWeekDayTextsForTesting();
    platform::Bundle::setLanguage("");
    platform::Bundle::setMainPath({});
  }

 private:
  platform::testing::ScopedTempDir bundle_;
};

// Records every close question and answers as told.
class RecordingDelegate : public UIViewControllerBaseDelegate {
 public:
  // A value that fromValue() rejects is recorded as an empty optional, not dropped. The count of
  // questions therefore stays right, and tests check an entry before reading its plan.
  std::optional<bool> controllerWillCloseWithArgs(UIViewControllerBase&,
                                                  const Value& args) override {
    asked.push_back(ChargePlanEditCallbackArgs::fromValue(args));
    return answer;
  }
  std::optional<bool> answer = true;
  std::vector<std::optional<ChargePlanEditCallbackArgs>> asked;
};

// Puts a navigation controller with a plain root controller into the test window, so an editor
// pushed on it has something to go back to when it closes. The delegate, the alarm flag and the
// post counter are shared by all editors a test opens, so loops over cases clear them where an
// exact count matters.
class ChargePlanEditTest : public platform::ui::testing::ControllerTest {
 protected:
  platform::testing::ScopedSandbox sandbox_;

  ChargePlanEditTest() {
    navigation =
        std::make_shared<platform::ui::NavigationController>(std::make_shared<ViewController>());
    platform::ui::setWindowRootViewController(*window, navigation);
    // The handler writes to the fixture through `this`. The token is kept as a member so that the
    // registration belongs to the fixture and ends with it.
    changed = platform::NotificationCenter::defaultCenter().addObserver(
        ChargePlanEditViewController::kChangedNotification, nullptr,
        [this](const auto&) { ++changedPosts; });
  }

  // A one-shot memory plan due at 20:00 today, vibration as given, switched off.
  static std::shared_ptr<ZNChargePlanItem> onePlan(bool shake = true) {
    // 20:00 is two hours past at the clock's 22:00, so a save with the time untouched gives 20:00
    // tomorrow. Starting switched off lets a test see that an accepted save switches the plan on.
    auto plan = ZNChargePlanItem::planWithName("plan-a", ZNChargePlanItem::kMemoryBoost,
                                               Date{kNow - 2 * kHour}, false,
                                               ZNChargePlanWeekInterval::intervalWithNoDay());
    plan->shake = shake;
    return plan;
  }

  // The editor on top of the stack, editing `plan`, asking `delegate`.
  std::shared_ptr<ChargePlanEditViewController> openEditor(
      const std::shared_ptr<ZNChargePlanItem>& plan, int mode = ChargePlanEditCallbackArgs::kEdit) {
    auto editor = UIViewControllerBase::create<ChargePlanEditViewController>();
    // Fills the form, so it comes before the push that shows the editor. The plan is shared, not
    // copied: a test's own pointer sees what an accepted close writes.
    editor->setPlan(plan, mode);
    editor->setDelegate(delegate);
    // Replaces the default check, which would ask the shared ZNChargePlan. The flag is read when
    // the editor asks, so a test may also change it after opening.
    editor->setAlarmPlayingCheck([this] { return alarmPlaying; });
    navigation->pushViewController(editor, false);
    return editor;
  }

  // The editor joins today's date with a time of day, and the rows show local time. With another
  // zone, kNow would not be 22:00 and the expected offsets and texts would not hold.
  platform::testing::ScopedTimeZone zone{"UTC"};
  platform::testing::ScopedVirtualClock clock{kNow};
  std::shared_ptr<platform::ui::NavigationController> navigation;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  bool alarmPlaying = false;
  platform::ObserverToken changed;
  int changedPosts = 0;
};

TEST_F(ChargePlanEditTest, SavingGivesTheNextOccurrenceOfTheChosenMinute) {
  struct Case {
    const char* name;
    double chosen;  // seconds from 22:00
    double expected;
    double now = 0;  // seconds from 22:00
  };
  // In the first case 21:00 has passed at 22:00, so the result is 21:00 tomorrow, 86400 - 3600 =
  // 82800 seconds on. In the last two, the chosen time is cut to 22:00:00: with the clock at
  // 22:00:00 it has not passed and stays, with the clock at 22:00:30 it has and moves a full day.
  const Case cases[] = {
      {"earlier today moves to tomorrow", -kHour, kDay - kHour},
      {"later today stays today", kHour, kHour},
      {"seconds are cut off", kHour + 45, kHour},
      {"the chosen day does not count", 3 * kDay + kHour, kHour},
      {"the current minute at its start stays today", 0, 0},
      {"the current minute once begun moves to tomorrow", 30, kDay, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the save, which compares the chosen minute with the current time. The offset is
    // zero for all but the last case, so each turn also undoes the time that runFor() let pass.
    clock->set(kNow + c.now);
    auto plan = onePlan();
    auto editor = openEditor(plan);
    editor->updateNotifyTime(Date{kNow + c.chosen});
    ASSERT_TRUE(editor->pressBackBarButton());
    // Questions pile up over the cases because the delegate is shared, so the newest one, back(),
    // belongs to this case.
    ASSERT_FALSE(delegate->asked.empty());
    ASSERT_TRUE(delegate->asked.back());
    EXPECT_EQ(delegate->asked.back()->mode, ChargePlanEditCallbackArgs::kEdit);
    EXPECT_EQ(delegate->asked.back()->plan->notifyTime, Date{kNow + c.expected});
    EXPECT_EQ(plan->notifyTime, Date{kNow + c.expected});
    EXPECT_TRUE(plan->enable);
    EXPECT_EQ(plan->name, "plan-a");
    // Lets the closing transition finish before the next case pushes its editor.
    runFor(platform::ui::kTransitionDuration);
  }
}

TEST_F(ChargePlanEditTest, SavingKeepsThePlansOwnVibrationFlag) {
  // Both values are needed: the hidden switch has to start from the plan, and a switch with a
  // fixed start value would pass with only one of them.
  for (const bool shake : {true, false}) {
    SCOPED_TRACE(shake);
    auto plan = onePlan(shake);
    auto editor = openEditor(plan);
    ASSERT_TRUE(editor->pressBackBarButton());
    EXPECT_EQ(delegate->asked.back()->plan->shake, shake);
    EXPECT_EQ(plan->shake, shake);
    runFor(platform::ui::kTransitionDuration);
  }
}

TEST_F(ChargePlanEditTest, ARefusedCloseLeavesThePlanAsItWasAndStillRecordsTheSave) {
  auto plan = onePlan();
  // A dictionary taken before the edit, since the editor holds this same plan object and comparing
  // it with itself later would show nothing.
  const Value before = plan->toDict();
  delegate->answer = false;
  auto editor = openEditor(plan);
  editor->updateNotifyTime(Date{kNow + kHour});
  EXPECT_FALSE(editor->pressBackBarButton());
  ASSERT_EQ(delegate->asked.size(), 1u);
  EXPECT_EQ(delegate->asked[0]->plan->notifyTime, Date{kNow + kHour});
  EXPECT_EQ(plan->toDict(), before);
  EXPECT_EQ(changedPosts, 1);
  // Gives a wrongly started closing transition time to finish before the top controller is
  // checked.
  runFor(platform::ui::kTransitionDuration);
  EXPECT_EQ(navigation->topViewController(), editor);

  // The user's choice is still on the form: an accepted second try carries it.
  delegate->answer = true;
  EXPECT_TRUE(editor->pressBackBarButton());
  EXPECT_EQ(plan->notifyTime, Date{kNow + kHour});
  EXPECT_EQ(changedPosts, 2);
}

// The pending time, 23:00, differs from the plan's 20:00, so a result written by either the back
// button or the background handler would show up in the dictionary.
TEST_F(ChargePlanEditTest, WhileThePickerIsOnTopNothingIsAskedOrChanged) {
  auto plan = onePlan();
  const Value before = plan->toDict();
  auto editor = openEditor(plan);
  editor->updateNotifyTime(Date{kNow + kHour});
  ASSERT_TRUE(editor->intervalRowPressed());
  runFor(platform::ui::kTransitionDuration);

  EXPECT_FALSE(editor->pressBackBarButton());
  platform::NotificationCenter::defaultCenter().post(
      platform::ui::kApplicationDidEnterBackgroundNotification);
  EXPECT_TRUE(delegate->asked.empty());
  EXPECT_EQ(plan->toDict(), before);
}

TEST_F(ChargePlanEditTest, GoingToTheBackgroundHandsTheFormOverAndStays) {
  struct Case {
    const char* name;
    bool ringing;
    bool accepted;
    std::optional<double> expected;  // the plan's time afterwards; nullopt: unchanged
  };
  // The chosen time is 21:00, an hour past. Normally the save moves it to tomorrow, 82800 seconds
  // after 22:00; while the alarm rings it stays at 21:00 today, 3600 seconds before. On a refusal
  // the plan keeps its 20:00.
  const Case cases[] = {
      {"passed time moves to tomorrow", false, true, kDay - kHour},
      {"while the alarm rings it stays today", true, true, -kHour},
      {"a refusal changes nothing", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = onePlan();
    const std::optional<Date> before = plan->notifyTime;
    alarmPlaying = c.ringing;
    delegate->answer = c.accepted;
    delegate->asked.clear();
    auto editor = openEditor(plan);
    editor->updateNotifyTime(Date{kNow - kHour});
    // Switched off first so that the check below proves the background handler switches it on
    // again, after a refusal as well.
    editor->view()->setUserInteractionEnabled(false);
    platform::NotificationCenter::defaultCenter().post(
        platform::ui::kApplicationDidEnterBackgroundNotification);
    ASSERT_EQ(delegate->asked.size(), 1u);
    EXPECT_EQ(plan->notifyTime,
              c.expected ? std::optional<Date>(Date{kNow + *c.expected}) : before);
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_TRUE(editor->view()->isUserInteractionEnabled());
    // "cp.ct" belongs to the back button and the confirmed delete; a background save stays silent
    // even when it is accepted.
    EXPECT_EQ(changedPosts, 0);
    // The editor stays after a background save, so the test takes it off the stack itself before
    // the next case.
    navigation->popViewControllerAnimated(false);
  }
}

TEST_F(ChargePlanEditTest, DeleteHandsThePlanBackUnchanged) {
  auto plan = onePlan();
  const Value before = plan->toDict();
  auto editor = openEditor(plan, ChargePlanEditCallbackArgs::kDelete);
  // A pending choice that differs from the plan, so that the comparisons below show that delete
  // mode leaves the form out of the result.
  editor->updateNotifyTime(Date{kNow + kHour});
  EXPECT_TRUE(editor->pressBackBarButton());
  ASSERT_TRUE(delegate->asked.back());
  EXPECT_EQ(delegate->asked.back()->mode, ChargePlanEditCallbackArgs::kDelete);
  EXPECT_EQ(delegate->asked.back()->plan->toDict(), before);
  EXPECT_EQ(plan->toDict(), before);
}

TEST_F(ChargePlanEditTest, TheTimePanelConfirmsIntoTheFormAndCancelsWithoutTrace) {
  auto plan = onePlan();
  auto editor = openEditor(plan);
  // Cancel has to come first. It leaves the pending time at 20:00, which the second turn starts
  // from; after a confirm the time would be midnight and the cancel check would fail.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    // The row's own touch opens the common time dialog with the row's pending time.
    ASSERT_TRUE(editor->tableView()->tapRowAtIndexPath(
        platform::ui::IndexPath{0, ChargePlanEditViewController::kTimeRow}));
    const auto panel = editor->datePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->datePicker()->date(), editor->pendingTime());
    EXPECT_TRUE(editor->view()->isUserInteractionEnabled());
    // A second touch while the dialog is up opens no second one.
    editor->notifyTimeRowPressed();
    EXPECT_EQ(editor->datePanel(), panel);
    runFor(1);
    panel->datePicker()->setDate(Date{kNow + 2 * kHour});
    if (confirm) {
      panel->confirmButtonWasClicked();
    } else {
      panel->cancelButtonWasClicked();
    }
    runFor(1);
    // The test still holds the panel, so null here means that the editor sees the dialog as gone,
    // not merely that its weak pointer has expired.
    EXPECT_FALSE(editor->datePanel());
    EXPECT_EQ(editor->pendingTime(), confirm ? Date{kNow + 2 * kHour} : Date{kNow - 2 * kHour});
    EXPECT_EQ(std::any_cast<Date>(editor->notifyTimeCell()->tmpData()), editor->pendingTime());
  }
  // Picking changes nothing until the save.
  EXPECT_EQ(plan->notifyTime, Date{kNow - 2 * kHour});
}

TEST_F(ChargePlanEditTest, ThePickerTicksTheRulesDaysAndHandsTheTickedOnesBack) {
  struct Case {
    const char* name;
    std::shared_ptr<ZNChargePlanInterval> start;
    std::vector<int> toggled;
    std::vector<int> shown;
    std::vector<int> result;
  };
  // In the third case the rule starts with 1 and 2; toggling 2 removes it, toggling 0 and 6 adds
  // them, and the result {0, 1, 6} comes back in ascending order whatever the order of touches.
  // The last case tries the numbers just outside 0 to 6.
  const Case cases[] = {
      {"Wednesday and Saturday", weekDays({3, 6}), {}, {3, 6}, {3, 6}},
      {"one-shot shows none", weekDays({}), {}, {}, {}},
      {"ticks and unticks", weekDays({1, 2}), {2, 0, 6}, {1, 2}, {0, 1, 6}},
      {"unticking all makes it one-shot", weekDays({5}), {5}, {5}, {}},
      {"days outside the week are ignored", weekDays({4}), {-1, 7}, {4}, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = onePlan();
    plan->interval = c.start;
    auto editor = openEditor(plan);
    auto picker = editor->intervalRowPressed();
    ASSERT_TRUE(picker);
    runFor(platform::ui::kTransitionDuration);
    std::vector<int> shown;
    for (int day = 0; day < ChargePlanEditIntervalViewController::kDayCount; ++day) {
      if (picker->isDayTicked(day)) shown.push_back(day);
    }
    EXPECT_EQ(shown, c.shown);
    for (int day : c.toggled) picker->toggleDay(day);
    // Closing the picker asks the editor as its delegate, which takes the rule into the repeat
    // row. The plan gets it only with the editor's own accepted close further down.
    picker->pressBackBarButton();
    runFor(platform::ui::kTransitionDuration);
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(daysOf(editor->pendingInterval()), c.result);
    EXPECT_EQ(daysOf(plan->interval), daysOf(c.start)) << "the plan waits for the save";
    ASSERT_TRUE(editor->pressBackBarButton());
    EXPECT_EQ(daysOf(plan->interval), c.result);
    runFor(platform::ui::kTransitionDuration);
  }
}

TEST_F(ChargePlanEditTest, TheRowsShowThePlanThenThePendingChoices) {
  // Has to exist before the editor does, since setPlan() already forms the row texts.
  const ScopedEnglishTexts texts;
  auto plan = onePlan();
  plan->interval = weekDays({3, 6});
  auto editor = openEditor(plan);
  EXPECT_EQ(editor->notifyTimeCell()->label()->text(), "20:00");
  EXPECT_EQ(editor->intervalCell()->label()->text(), "We,Sa");

  // 65 minutes after 22:00 is 23:05, a time with a single-digit minute, so the label also shows
  // the padding.
  editor->updateNotifyTime(Date{kNow + 65 * 60});
  auto picker = editor->intervalRowPressed();
  ASSERT_TRUE(picker);
  runFor(platform::ui::kTransitionDuration);
  std::vector<std::string> titles;
  for (int day = 0; day < ChargePlanEditIntervalViewController::kDayCount; ++day) {
    titles.push_back(picker->dayCell(day)->titleLabel()->text());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"}));
  // Unticking both days leaves an empty selection, which turns the rule into a one-shot one and
  // the row's text into "Once".
  picker->toggleDay(3);
  picker->toggleDay(6);
  // The labels are read without running the transition, because the row is updated during the
  // close question and not when the picker has left the screen.
  picker->pressBackBarButton();
  EXPECT_EQ(editor->notifyTimeCell()->label()->text(), "23:05");
  EXPECT_EQ(editor->intervalCell()->label()->text(), "Once");
}

TEST_F(ChargePlanEditTest, EachSaveIsRecordedWithTheTimeKindAndRule) {
  const ScopedEnglishTexts texts;
  // The shared statistics instance has to be there before the first save so that its record can be
  // read back.
  const auto stat = QVStat::initSharedInstanceWithArgs(QVStatInitArgs{});

  auto storage = onePlan();
  storage->notifyType = ZNChargePlanItem::kStorageClean;
  storage->interval = weekDays({3, 6});
  delegate->answer = false;  // recorded even when the close is refused
  openEditor(storage)->pressBackBarButton();
  // The refused editor is still on the stack, so it is removed by hand before the second one
  // opens.
  navigation->popViewControllerAnimated(false);
  delegate->answer = true;
  openEditor(onePlan())->pressBackBarButton();
  const std::vector<QVStatRecord> records = stat->records();
  // The records are already copied. Releasing before the first ASSERT means that a failure, which
  // returns from the test at once, cannot leave the instance behind for later tests.
  QVStat::releaseSharedInstance();

  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "SaveAlarm[Storage]");
  // The plan's 20:00 has passed at 22:00, so the record holds 20:00 on the next day, March 3. It
  // describes the form's result, not the plan, which the refusal left at March 2.
  EXPECT_EQ(Value(records[0].values)["Time"].asString(), "2026-03-03 20:00:00 +0000");
  EXPECT_EQ(Value(records[0].values)["internal"].asString(), "We,Sa");
  EXPECT_EQ(records[1].name, "SaveAlarm[Memory]");
  EXPECT_EQ(Value(records[1].values)["internal"].asString(), "Once");
}

// A screen that shows a reminder-kind row hands it to the sheet's handler: the sheet offers the
// offered kinds by title and a cancel button; a choice lands in the row, the cancel leaves it.
TEST_F(ChargePlanEditTest, TheKindSheetOffersTheKindsAndKeepsTheChoiceInTheRow) {
  ZNChargePlanNotifyTypeEntity::resetForTesting([] { return true; });
  const auto entities = ZNChargePlanNotifyTypeEntity::all();
  // Checked first because the cases read entities[1] and count on button 2, the one after both
  // kinds, being the cancel button.
  ASSERT_EQ(entities.size(), 2u);
  struct Case {
    const char* name;
    int button;                     // 2 is the cancel button
    std::optional<int32_t> chosen;  // the type kept in the row; nullopt: untouched
  };
  const Case cases[] = {
      {"the first kind", 0, entities[0].type},
      {"the second kind", 1, entities[1].type},
      {"cancel", 2, std::nullopt},
  };
  auto editor = openEditor(onePlan());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new row for each case, so that the cancel case can tell an untouched row by its empty
    // tmpData. The sheet does not retain the row, so this pointer has to live until the answer is
    // given.
    auto row = std::make_shared<ZNTableViewTextTitleCell>();
    const auto sheet = editor->onNotifyTypeCellPressedUp(*row);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), platform::Bundle::main().localizedString("alarm_tip_title"));
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), entities[0].title);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), entities[1].title);
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), platform::Bundle::main().localizedString("cancel"));
    ASSERT_TRUE(sheet->answer(c.button));
    if (c.chosen) {
      // any_cast needs the exact stored type: a kind kept as anything but int32_t would throw here
      // instead of being converted.
      EXPECT_EQ(std::any_cast<int32_t>(row->tmpData()), *c.chosen);
      EXPECT_EQ(row->label()->text(), ZNChargePlanNotifyTypeEntity::entityForType(*c.chosen)->title);
    } else {
      EXPECT_FALSE(row->tmpData().has_value());
      EXPECT_EQ(row->valueChangedTimes(), 0);
    }
  }
  // The kind is not part of what the editor saves.
  ASSERT_TRUE(editor->pressBackBarButton());
  EXPECT_EQ(delegate->asked.back()->plan->notifyType, ZNChargePlanItem::kMemoryBoost);
  // Takes the test's callback out again, so that later tests do not get their kinds through it.
  ZNChargePlanNotifyTypeEntity::resetForTesting({});
}

TEST_F(ChargePlanEditTest, TheDeleteConfirmationHandsThePlanBackOnlyOnOK) {
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    delegate->asked.clear();
    changedPosts = 0;
    auto plan = onePlan();
    const Value before = plan->toDict();
    // Opened in edit mode on purpose: the delete mode expected below has to come from the
    // confirmation itself, not from the editor's mode.
    auto editor = openEditor(plan);
    editor->updateNotifyTime(Date{kNow + kHour});
    const auto alert = editor->onDeleteCellProcessed();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(),
              platform::Bundle::main().localizedString("charge_plan_delete_confirm"));
    // The OK button first, the cancel button last.
    EXPECT_EQ(alert->buttonTitleAtIndex(0), platform::Bundle::main().localizedString("ok"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), platform::Bundle::main().localizedString("cancel"));
    EXPECT_EQ(alert->cancelButtonIndex(), 1);
    ASSERT_TRUE(alert->answer(confirm ? 0 : 1));
    if (confirm) {
      ASSERT_EQ(delegate->asked.size(), 1u);
      ASSERT_TRUE(delegate->asked[0]);
      EXPECT_EQ(delegate->asked[0]->mode, ChargePlanEditCallbackArgs::kDelete);
      // Handed back as it is: the pending time is not written into a plan being deleted.
      EXPECT_EQ(delegate->asked[0]->plan->toDict(), before);
      EXPECT_EQ(changedPosts, 1);
      runFor(platform::ui::kTransitionDuration);
      EXPECT_NE(navigation->topViewController(), editor);
    } else {
      EXPECT_TRUE(delegate->asked.empty());
      EXPECT_EQ(changedPosts, 0);
      EXPECT_EQ(navigation->topViewController(), editor);
      // After a cancel the editor is still open, so the test removes it before the next turn.
      navigation->popViewControllerAnimated(false);
    }
    EXPECT_EQ(plan->toDict(), before);
  }
}

// Whatever sits in the rows' tmpData when an accepted close comes is what the plan becomes; a
// refused close keeps both the plan and the rows' choices.
TEST_F(ChargePlanEditTest, AnAcceptedCloseCommitsTheRowsTmpData) {
  for (const bool accepted : {false, true}) {
    SCOPED_TRACE(accepted);
    delegate->answer = accepted;
    auto plan = onePlan(false);
    const Value before = plan->toDict();
    auto editor = openEditor(plan);
    // 90 minutes and 17 seconds after 22:00 is 23:30:17. The row keeps the seconds; the cut to
    // 23:30:00 happens only in the result, which is why a refused close still shows the 17 seconds
    // in the pending time.
    editor->notifyTimeCell()->setTmpData(Date{kNow + 90 * 60 + 17});
    // The pointer is converted to the base type first, because tmpData is read back by exact type
    // and a pointer to the week rule would not match.
    editor->intervalCell()->setTmpData(
        std::shared_ptr<ZNChargePlanInterval>(weekDays({0, 5})));
    EXPECT_EQ(editor->closeWithMode(ChargePlanEditCallbackArgs::kEdit), accepted);
    if (accepted) {
      EXPECT_EQ(plan->notifyTime, Date{kNow + 90 * 60});
      EXPECT_EQ(daysOf(plan->interval), (std::vector<int>{0, 5}));
      EXPECT_TRUE(plan->enable);
      EXPECT_FALSE(plan->shake);
      // The plan has a rule of its own, not the row's.
      EXPECT_NE(plan->interval, editor->pendingInterval());
    } else {
      EXPECT_EQ(plan->toDict(), before);
      EXPECT_EQ(editor->pendingTime(), Date{kNow + 90 * 60 + 17});
      navigation->popViewControllerAnimated(false);
    }
    runFor(platform::ui::kTransitionDuration);
  }
}

TEST_F(ChargePlanEditTest, TouchingADayRowTurnsItsTickOver) {
  auto plan = onePlan();
  plan->interval = weekDays({1});
  auto editor = openEditor(plan);
  ASSERT_TRUE(editor->tableView()->tapRowAtIndexPath(
      platform::ui::IndexPath{0, ChargePlanEditViewController::kIntervalRow}));
  runFor(platform::ui::kTransitionDuration);
  // A touch returns no picker as intervalRowPressed() does, so it is taken from the top of the
  // stack. A null pointer here means that the row opened nothing or something else.
  const auto picker =
      std::dynamic_pointer_cast<ChargePlanEditIntervalViewController>(navigation->topViewController());
  ASSERT_TRUE(picker);
  for (int day = 0; day < ChargePlanEditIntervalViewController::kDayCount; ++day) {
    EXPECT_EQ(picker->dayCell(day)->userInfo(), Value(day));
  }
  const auto table = picker->tableView();
  ASSERT_EQ(table->numberOfRowsInSection(0), ChargePlanEditIntervalViewController::kDayCount);
  // The rule starts with day 1. Touching 1 unticks it, 4 and 6 are ticked, and the second touch on
  // 4 unticks it again, which leaves only 6.
  for (const int row : {1, 4, 6, 4}) {
    ASSERT_TRUE(table->tapRowAtIndexPath(platform::ui::IndexPath{0, row}));
  }
  runFor(1);
  EXPECT_EQ(picker->getWeekDays(), (std::vector<int>{6}));
  EXPECT_FALSE(picker->dayCell(4)->isSelected());
  picker->pressBackBarButton();
  EXPECT_EQ(daysOf(editor->pendingInterval()), (std::vector<int>{6}));
}

// The whole road with the saver as the delegate: going to the background saves the form to the
// plans file and registers again while the editor stays; the back button does it once more.
TEST_F(ChargePlanEditTest, TheSaverWritesThePlansFileOnBackgroundAndOnBack) {
  const platform::testing::ScopedSandbox sandbox;
  int handOvers = 0;
  // The second argument receives the work the plan owner hands over when it registers. The test
  // counts the calls and does not run the work.
  ZNChargePlan owner(ZNChargePlan::defaultFile(), [&](std::function<void()>) { ++handOvers; });
  owner.planManger().setPlans({*onePlan(false)});
  // setPlans() is given plan values, so the object to edit is fetched from the manager; an edit of
  // the plan built above would not reach the list.
  const auto listed = owner.planManger().planForName("plan-a");
  ASSERT_TRUE(listed);
  auto saver = std::make_shared<ChargePlanEditSaver>(&owner);

  auto editor = UIViewControllerBase::create<ChargePlanEditViewController>();
  editor->setPlan(listed, ChargePlanEditCallbackArgs::kEdit);
  editor->setPlanManager(&owner.planManger());
  editor->setDelegate(saver);
  editor->setAlarmPlayingCheck([] { return false; });
  navigation->pushViewController(editor, false);

  // Loads the file anew on each call, so the checks see what was written to it and not the
  // manager's plans in memory. A file that cannot be loaded gives null.
  const auto stored = [] {
    const auto manager = ZNChargePlanManager::loadFromFile(ZNChargePlan::defaultFile());
    return manager ? manager->planForName("plan-a") : nullptr;
  };
  editor->updateNotifyTime(Date{kNow + kHour});
  platform::NotificationCenter::defaultCenter().post(
      platform::ui::kApplicationDidEnterBackgroundNotification);
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->notifyTime, Date{kNow + kHour});
  EXPECT_TRUE(stored()->enable);
  EXPECT_FALSE(stored()->shake);
  EXPECT_EQ(handOvers, 1);
  EXPECT_EQ(navigation->topViewController(), editor);

  // Two hours after 22:00 is midnight. Today's 00:00 has passed, so the save moves it one day on,
  // to 00:00 on March 3, which is again kNow plus two hours.
  editor->updateNotifyTime(Date{kNow + 2 * kHour});
  EXPECT_TRUE(editor->pressBackBarButton());
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->notifyTime, Date{kNow + 2 * kHour});
  EXPECT_EQ(listed->notifyTime, Date{kNow + 2 * kHour});
  // The saver has changed the listed plan in place of adding a second one under the same name.
  EXPECT_EQ(owner.planManger().planCount(), 1u);
  EXPECT_EQ(handOvers, 2);
}

TEST(ChargePlanEditCallbackArgsTest, ReadsBackOnlyAnEditorResult) {
  auto plan = ZNChargePlanItem::planWithName("p", 1, Date{kNow}, true, weekDays({2}));
  const Value good = ChargePlanEditCallbackArgs(plan, ChargePlanEditCallbackArgs::kAdd).toValue();
  const auto parsed = ChargePlanEditCallbackArgs::fromValue(good);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->mode, ChargePlanEditCallbackArgs::kAdd);
  // The plan travels inside the value as a dictionary, so its content is compared and not the
  // pointer.
  EXPECT_EQ(parsed->plan->toDict(), plan->toDict());

  struct Case {
    const char* name;
    Value value;
  };
  // Each entry breaks one thing. The modes 3 and -1 lie just outside the accepted range, and the
  // boolean shows that true is not read as mode 1.
  const Case bad[] = {
      {"nil", Value()},
      {"no plan", Value::Dictionary{{"mode", 1}}},
      {"plan not a dictionary", Value::Dictionary{{"plan", "p"}, {"mode", 1}}},
      {"no mode", Value::Dictionary{{"plan", plan->toDict()}}},
      {"mode out of range", Value::Dictionary{{"plan", plan->toDict()}, {"mode", 3}}},
      {"negative mode", Value::Dictionary{{"plan", plan->toDict()}, {"mode", -1}}},
      {"boolean mode", Value::Dictionary{{"plan", plan->toDict()}, {"mode", true}}},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ChargePlanEditCallbackArgs::fromValue(c.value));
  }
}

// Needs no window or editor, only a fixed time and zone and a sandbox for the plans file.
class ChargePlanEditApplyTest : public ::testing::Test {
 protected:
  platform::testing::ScopedTimeZone zone{"UTC"};
  platform::testing::ScopedSandbox sandbox;
  platform::testing::ScopedVirtualClock clock{kNow};
};

TEST_F(ChargePlanEditApplyTest, AppliesSavesAndRegistersAgain) {
  struct Case {
    const char* name;
    int mode;
    bool listed;  // whether the result names a listed plan
    bool applied;
    size_t plansAfter;
  };
  // The list starts with one plan. Adding another name makes two, adding the same name replaces it
  // and leaves one, and deleting it leaves none. An edit or delete that names no listed plan is
  // turned down and the list keeps its one plan.
  const Case cases[] = {
      {"edit of a listed plan", ChargePlanEditCallbackArgs::kEdit, true, true, 1},
      {"edit of a plan gone meanwhile", ChargePlanEditCallbackArgs::kEdit, false, false, 1},
      {"add of a new plan", ChargePlanEditCallbackArgs::kAdd, false, true, 2},
      {"add of a listed plan replaces it", ChargePlanEditCallbackArgs::kAdd, true, true, 1},
      {"delete", ChargePlanEditCallbackArgs::kDelete, true, true, 0},
      {"delete of a plan gone meanwhile", ChargePlanEditCallbackArgs::kDelete, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file of the case before, so that its existence afterwards shows whether this
    // case saved.
    std::filesystem::remove(ZNChargePlan::defaultFile());
    int handOvers = 0;
    ZNChargePlan owner(ZNChargePlan::defaultFile(), [&](std::function<void()>) { ++handOvers; });
    auto listed =
        ZNChargePlanItem::planWithName("listed", 0, Date{kNow + kHour}, false, weekDays({}));
    owner.planManger().setPlans({*listed});
    // A separate copy, so that the new name, switch and rule set below reach the list only through
    // applyChargePlanEdit().
    auto result = std::make_shared<ZNChargePlanItem>(listed->copyWithOwnRule());
    if (!c.listed) result->name = "other";
    result->enable = true;
    result->interval = weekDays({1});

    EXPECT_EQ(applyChargePlanEdit(owner, ChargePlanEditCallbackArgs(result, c.mode)), c.applied);
    EXPECT_EQ(owner.planManger().planCount(), c.plansAfter);
    // A result that is turned down must leave no trace: no file is written and nothing is handed
    // over for registration.
    EXPECT_EQ(std::filesystem::exists(ZNChargePlan::defaultFile()), c.applied);
    EXPECT_EQ(handOvers > 0, c.applied);
    // After a delete there is no plan to look up; the count and the file check above cover that
    // case.
    if (c.applied && c.mode != ChargePlanEditCallbackArgs::kDelete) {
      const auto stored = ZNChargePlanManager::loadFromFile(ZNChargePlan::defaultFile());
      ASSERT_TRUE(stored);
      const auto saved = stored->planForName(result->name);
      ASSERT_TRUE(saved);
      EXPECT_TRUE(saved->enable);
      EXPECT_EQ(daysOf(saved->interval), std::vector<int>{1});
    }
  }
}

}  // namespace
}  // namespace tidora
