// The plan row: its texts and their arrangement on either clock and in either language, its
// colours, and its switch, which switches the listed plan through the manager.
#include "src/device/ZNTableViewChargePlanCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/TextMetrics.h"
#include "src/device/ZNChargePlanInterval.h"
#include "src/device/ZNChargePlanManager.h"
#include "src/device/ZNChargePlanTextManager.h"

namespace tidora {
namespace {

using platform::Bundle;
using platform::Date;
using platform::DeviceProfile;
using platform::ui::Color;

// 2027-01-15 07:05 UTC.
constexpr double kSevenOFive = 1799971200.0 + 7 * 3600 + 5 * 60;

// Each test starts with an English interface and a virtual clock at 07:05 UTC. The language and
// device profile are set through static calls and would carry over into later tests, so the
// destructor puts the saved profile back and sets the language again.
class ChargePlanCell : public ::testing::Test {
 protected:
  ChargePlanCell() { Bundle::setLanguage("en"); }
  ~ChargePlanCell() override {
    // savedProfile_ is still readable here, because a destructor's body runs before the members
    // are destroyed.
    DeviceProfile::setCurrent(savedProfile_);
    Bundle::setLanguage("");
  }

  // Changes one field of a copy of the current profile, so the rest of the device description
  // stays as it was.
  static void setClock(bool uses24Hour) {
    DeviceProfile profile = DeviceProfile::current();
    profile.uses24HourClock = uses24Hour;
    DeviceProfile::setCurrent(profile);
  }

  static std::shared_ptr<ZNChargePlanItem> plan(bool enable, int32_t type = 1) {
    return ZNChargePlanItem::planWithName("p", type, Date{kSevenOFive}, enable,
                                          ZNChargePlanWeekInterval::intervalWithAllWeekDays());
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kSevenOFive};
  // The row shows local clock time, so a fixed zone makes kSevenOFive read as 7:05 whatever zone
  // the machine is set to.
  platform::testing::ScopedTimeZone zone_{"UTC"};
  // Taken while the fixture is being built, before a test body can call setClock, so it holds the
  // profile from before the test.
  const DeviceProfile savedProfile_ = DeviceProfile::current();
};

TEST_F(ChargePlanCell, TimeAndWordStandByClockAndLanguage) {
  struct Case {
    const char* language;
    bool uses24Hour;
    const char* title;
    bool wordShown;
    bool wordFirst;  // only meaningful when the row is rearranged (12-hour clock)
  };
  // Japanese is there to show that only the Chinese interfaces put the word first. The two 24-hour
  // cases show that language makes no difference once the word is gone.
  const Case cases[] = {
      {"en", false, "7:05", true, false},     {"zh-Hans", false, "7:05", true, true},
      {"zh-Hant", false, "7:05", true, true}, {"ja", false, "7:05", true, false},
      {"en", true, "7:05", false, false},     {"zh-Hans", true, "7:05", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.uses24Hour ? " 24h" : " 12h"));
    Bundle::setLanguage(c.language);
    setClock(c.uses24Hour);
    // A new row for each case starts with its labels in their first positions, so a 24-hour case
    // cannot pass or fail on frames moved by an earlier 12-hour one.
    ZNTableViewChargePlanCell cell("plan name");
    EXPECT_EQ(cell.title(), "plan name");
    cell.setPlan(plan(true));

    EXPECT_EQ(cell.title(), c.title);
    // Only the presence of the word is checked, which keeps the test independent of the
    // translations.
    EXPECT_EQ(cell.timeAmpmLabel()->text().empty(), !c.wordShown);
    const auto title = cell.titleLabel()->frame();
    const auto word = cell.timeAmpmLabel()->frame();
    // y, height (and the title's width) never move.
    EXPECT_EQ(title.origin.y, 8);
    EXPECT_EQ(title.size.height, 30);
    EXPECT_EQ(title.size.width, 160);
    EXPECT_EQ(word.origin.y, 18);
    EXPECT_EQ(word.size.height, 20);
    // On a 24-hour clock nothing is rearranged: the empty word label keeps its starting place at
    // 107 and its full width of 200.
    if (c.uses24Hour) {
      EXPECT_EQ(title.origin.x, 14);
      EXPECT_EQ(word.origin.x, 107);
      EXPECT_EQ(word.size.width, 200);
      continue;
    }
    // Widths are measured with the labels' own fonts, so the expected positions follow the text
    // metrics instead of fixed pixel numbers.
    const double titleWidth =
        platform::ui::sizeWithFont(cell.title(), cell.titleLabel()->font()).width;
    const double wordWidth =
        platform::ui::sizeWithFont(cell.timeAmpmLabel()->text(), cell.timeAmpmLabel()->font())
            .width;
    // With a zero width the sums below would hold even if the row had ignored the text's size.
    ASSERT_GT(titleWidth, 0);
    ASSERT_GT(wordWidth, 0);
    // The word shrinks to its text and the title follows after a gap of 5: a word 30 wide puts the
    // title at 14 + 30 + 5 = 49.
    if (c.wordFirst) {
      EXPECT_EQ(word.origin.x, 14);
      EXPECT_DOUBLE_EQ(word.size.width, wordWidth);
      EXPECT_DOUBLE_EQ(title.origin.x, 14 + wordWidth + 5);
    } else {
      // The title stays at the margin and the word follows the title's text, not its 160-wide
      // frame, after a gap of 10: a text 60 wide puts the word at 84.
      EXPECT_EQ(title.origin.x, 14);
      EXPECT_DOUBLE_EQ(word.origin.x, 14 + 10 + titleWidth);
      EXPECT_EQ(word.size.width, 200);
    }
  }
}

TEST_F(ChargePlanCell, DetailNamesTheKindThenTheDaysAfterThreeBlanks) {
  for (int32_t type : {0, 1}) {
    SCOPED_TRACE(type);
    ZNTableViewChargePlanCell cell("x");
    const auto item = plan(true, type);
    cell.setPlan(item);
    const std::string kind = ZNChargePlanTextManager::getNotifyTypeTitle(type);
    const std::string days = item->interval->description();
    // If either part were empty, the comparison below could pass without showing that both parts
    // reach the label.
    ASSERT_FALSE(kind.empty());
    ASSERT_FALSE(days.empty());
    EXPECT_EQ(cell.detailLabel()->text(), kind + "   " + days);
  }
}

TEST_F(ChargePlanCell, OnlyTheTitleOfAPlanThatIsOnIsDark) {
  const Color dark = Color::rgb(69, 69, 69);
  const Color grey = Color::rgb(167, 167, 167);
  for (bool enable : {true, false}) {
    SCOPED_TRACE(enable);
    ZNTableViewChargePlanCell cell("x");
    cell.setPlan(plan(enable));
    EXPECT_EQ(cell.on(), enable);
    EXPECT_EQ(cell.titleLabel()->textColor(), enable ? dark : grey);
    EXPECT_EQ(cell.detailLabel()->textColor(), grey);
    EXPECT_EQ(cell.timeAmpmLabel()->textColor(), grey);
  }
}

TEST_F(ChargePlanCell, FlippingTheSwitchSwitchesTheListedPlanAndGreysTheTitle) {
  // Declared before the row because the row keeps a plain pointer to it; locals are destroyed in
  // reverse order, so the manager goes last.
  ZNChargePlanManager manager;
  const auto item = plan(true);
  ASSERT_TRUE(manager.addPlan(item));
  ZNTableViewChargePlanCell cell("x");
  int changes = 0;
  // Set before setPlan, so a report raised by filling the row would be counted.
  cell.setOnValueChanged([&changes](ZNTableViewChargePlanCell&) { ++changes; });
  cell.setPlan(item, &manager);
  // Filling the row reports nothing.
  EXPECT_EQ(changes, 0);

  // The user's flip: the switch moves, then sends its event.
  cell.switchControl()->setOn(false);
  cell.switchControl()->sendActionsForControlEvents(platform::ui::kControlEventValueChanged);
  // One flip must count once, even though it takes two calls on the switch.
  EXPECT_EQ(changes, 1);
  // Read from the manager's list rather than from item, to show that the listed plan itself was
  // switched.
  EXPECT_FALSE(manager.allPlans().at(0).enable);
  EXPECT_EQ(cell.titleLabel()->textColor(), ZNTableViewChargePlanCell::offTextColor());

  cell.switchControl()->setOn(true);
  cell.switchControl()->sendActionsForControlEvents(platform::ui::kControlEventValueChanged);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(manager.allPlans().at(0).enable);
  EXPECT_EQ(cell.titleLabel()->textColor(), ZNTableViewChargePlanCell::onTitleColor());
}

TEST_F(ChargePlanCell, RefreshShowsAChangeMadeThroughTheManager) {
  ZNChargePlanManager manager;
  const auto item = plan(true);
  manager.addPlan(item);
  ZNTableViewChargePlanCell cell("x");
  cell.setPlan(item, &manager);
  manager.updatePlan(item, [](ZNChargePlanItem& p) {
    p.enable = false;
    // Three hours after 07:05 gives 10:05, so the title must change along with the switch.
    p.notifyTime = Date{kSevenOFive + 3 * 3600};
  });
  cell.refresh();
  EXPECT_FALSE(cell.on());
  EXPECT_EQ(cell.title(), "10:05");
}

TEST_F(ChargePlanCell, NoPlanEmptiesTheRow) {
  ZNTableViewChargePlanCell cell("x");
  // Filled first, so the empty texts below prove that the old plan's were cleared.
  cell.setPlan(plan(true));
  cell.setPlan(nullptr);
  EXPECT_FALSE(cell.on());
  EXPECT_EQ(cell.title(), "");
  EXPECT_EQ(cell.detailLabel()->text(), "");
  EXPECT_EQ(cell.timeAmpmLabel()->text(), "");
  // A flip on an empty row still reaches the screen and changes no plan.
  int changes = 0;
  cell.setOnValueChanged([&changes](ZNTableViewChargePlanCell&) { ++changes; });
  // The null plan left the switch off, so turning it on is a real change of state.
  cell.switchControl()->setOn(true);
  cell.switchControl()->sendActionsForControlEvents(platform::ui::kControlEventValueChanged);
  EXPECT_EQ(changes, 1);
}

// The settings screen listens through the kit's events: a flip by the user or by a program
// reaches "ValueChanged" listeners with the plan already switched; filling the row reaches no
// one; the touches come as the kit's touch events.
TEST_F(ChargePlanCell, TheKitsEventsSeeThePlanAlreadySwitched) {
  ZNChargePlanManager manager;
  const auto item = plan(true);
  ASSERT_TRUE(manager.addPlan(item));
  auto cell = std::make_shared<ZNTableViewChargePlanCell>("x");
  // The number is never read; the object only serves as the target the listeners are registered
  // under.
  auto listener = std::make_shared<int>(0);
  std::vector<bool> seen;  // the listed plan's state at each event
  std::vector<std::string> touches;
  // The row is captured by reference: a copied shared_ptr inside the row's own listener could keep
  // the row alive.
  cell->addValueChangedTarget(listener, [&](ZNTableViewCell& row) {
    EXPECT_EQ(&row, cell.get());
    seen.push_back(manager.allPlans().at(0).enable);
  });
  for (const auto event : {ZNTableViewCell::kTouchDown, ZNTableViewCell::kTouchUp,
                           ZNTableViewCell::kTouchCancel}) {
    // event is copied into each handler because the loop variable ends with its iteration.
    cell->addTarget(
        listener, [&touches, event](ZNTableViewCell&) { touches.emplace_back(event); }, event);
  }
  cell->setPlan(item, &manager);
  cell->refresh();
  EXPECT_TRUE(seen.empty());

  cell->switchControl()->setOn(false, false);  // the user's flip
  cell->setOn(true);                           // a program's
  EXPECT_TRUE(cell->switchControl()->isOn());
  cell->setOn(true);  // the same state again is no change
  // Two entries for three calls, as the repeated setOn(true) adds none. Were the event raised
  // before the plan was written, the list would read true, false instead.
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  EXPECT_EQ(cell->titleLabel()->textColor(), ZNTableViewChargePlanCell::onTitleColor());

  cell->onTouchDown();
  cell->onTouchUp();
  cell->onTouchCancel();
  EXPECT_EQ(touches, (std::vector<std::string>{"TouchDown", "TouchUp", "TouchCancel"}));
}

TEST_F(ChargePlanCell, PressedRowTakesThePaleGreyAndIdleRowWhite) {
  ZNTableViewChargePlanCell cell("x");
  EXPECT_TRUE(cell.canHightBackground());
  // Even a row left with the system's selection look paints its own press.
  cell.setSelectionStyle(platform::ui::TableViewCellSelectionStyle::Blue);
  cell.setHighlighted(true, false);
  EXPECT_EQ(cell.backgroundColor(), Color::rgb(239, 239, 244));
  cell.setHighlighted(false, false);
  EXPECT_EQ(cell.backgroundColor(), Color::white());
  cell.setSelected(true, false);
  EXPECT_EQ(cell.backgroundColor(), Color::rgb(239, 239, 244));
  EXPECT_EQ(cell.selectionStyle(), platform::ui::TableViewCellSelectionStyle::None);
  cell.setSelected(false, false);
  EXPECT_EQ(cell.backgroundColor(), Color::white());
  // A colour set by the screen wins over the defaults.
  cell.setSelectedBackgroundColor(Color::rgb(10, 20, 30));
  // The setter only stores the colour, so the row is pressed again to have it painted.
  cell.setHighlighted(true, false);
  EXPECT_EQ(cell.backgroundColor(), Color::rgb(10, 20, 30));
}

}  // namespace
}  // namespace tidora
