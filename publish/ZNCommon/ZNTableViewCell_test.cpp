/*
 * Exercises the table-cell rows through what a screen can observe: the events they raise, the
 * values they hold, and the labels, pictures and colours they show. A Listener registered on a row
 * logs each event it hears, and the tests compare that log with the row's own state. Rows that
 * need real touches are placed in the fixture's window, tapped there, and given time with runFor
 * when something is due later. Two parameterised suites cover the rules that are easiest to read
 * as tables: when a value counts as changed, and which rows change colour when pressed.
 */
#include "publish/ZNCommon/ZNTableViewCell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewTestSupport.h"
#include "publish/ZNCommon/ZNTableViewButtonCell.h"
#include "publish/ZNCommon/ZNTableViewCellGroup.h"
#include "publish/ZNCommon/ZNTableViewCheckBoxCell.h"
#include "publish/ZNCommon/ZNTableViewSwitchCell.h"
#include "publish/ZNCommon/ZNTableViewTextCell.h"

namespace tidora {
namespace {

using platform::Value;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Point;
using platform::ui::Rect;

// A screen that registers for a row's events and logs what it hears.
struct Listener {
  // Kept in order of arrival, so comparing the whole list also proves that no other event came in
  // between.
  std::vector<std::string> heard;
  void valueChanged(ZNTableViewCell&) { heard.push_back("ValueChanged"); }
  void touchDown(ZNTableViewCell&) { heard.push_back("TouchDown"); }
  void touchUp(ZNTableViewCell&) { heard.push_back("TouchUp"); }
  void touchCancel(ZNTableViewCell&) { heard.push_back("TouchCancel"); }

  // Looks at one event name only; tests that care about order or about stray events compare heard
  // instead.
  int count(const std::string& event) const {
    return static_cast<int>(std::count(heard.begin(), heard.end(), event));
  }
};

// Registers one listener for all four events. The caller has to keep the returned pointer for as
// long as it wants to hear anything, because a row skips a target that no longer exists.
std::shared_ptr<Listener> listenTo(ZNTableViewCell& row) {
  auto listener = std::make_shared<Listener>();
  row.addTarget(listener, &Listener::valueChanged, ZNTableViewCell::kValueChanged);
  row.addTarget(listener, &Listener::touchDown, ZNTableViewCell::kTouchDown);
  row.addTarget(listener, &Listener::touchUp, ZNTableViewCell::kTouchUp);
  row.addTarget(listener, &Listener::touchCancel, ZNTableViewCell::kTouchCancel);
  return listener;
}

// Adds to the view test base what touch tests need: a row at a known place in the window, and a
// way to aim at a view inside it.
class ZNTableViewCellTest : public platform::ui::testing::ViewTest {
 protected:
  // Puts the row at the top of the window, laid out, so that touches reach it.
  template <typename Row>
  std::shared_ptr<Row> placed(std::shared_ptr<Row> row) {
    // The fixed touch points used below, such as (40, 20) and (160, 22), rely on this 320 by 44
    // frame at the window's origin.
    row->setFrame(Rect::make(0, 0, 320, 44));
    window_->addSubview(row);
    // Layout has to run before a touch is aimed, or middleOf could read an accessory's position
    // from before it was arranged.
    row->layoutIfNeeded();
    return row;
  }

  // The middle of `view` in window coordinates.
  Point middleOf(const platform::ui::View& view) {
    // The centre is taken in the view's own coordinates and then converted. A row of 320 by 44
    // placed at the origin gives (160, 22).
    const Rect b = view.bounds();
    return view.convertPoint(Point{b.width() / 2, b.height() / 2}, nullptr);
  }
};

// ---- Accepting values ----

struct ValueCase {
  // Becomes part of the generated test's name, so it must be unique in its list and hold only
  // characters GoogleTest accepts there.
  const char* name;
  std::vector<Value> values;  // set one after the other on a new row
  // Also the expected valueChangedTimes, since nothing is muted in these cases.
  int raised;                 // "ValueChanged" heard
};

// GoogleTest finds this by the argument's type and prints the case's name in place of its raw
// bytes.
void PrintTo(const ValueCase& c, std::ostream* out) {
  *out << c.name;
}

class ValueRuleTest : public ZNTableViewCellTest,
                      public ::testing::WithParamInterface<ValueCase> {};

// Each value is compared with the one the row holds at that moment, not with all earlier ones. The
// listener and the row's own counter must agree on the result.
TEST_P(ValueRuleTest, AnEqualValueCountsOnlyAsTheFirst) {
  const ValueCase& c = GetParam();
  ZNTableViewCell row;
  auto listener = listenTo(row);
  for (const Value& value : c.values) row.setValue(value);
  EXPECT_EQ(listener->count("ValueChanged"), c.raised);
  EXPECT_EQ(row.valueChangedTimes(), c.raised);
  // Holds for the mixed number case whichever of its values the row kept, because 1, 1.0 and true
  // compare equal.
  EXPECT_EQ(row.value(), c.values.back());
}

// Null is the exception to the equality rule: three nulls raise three times, while two equal bools
// raise once. Going from "a" to "b" and back to "a" gives 3, as each step differs from the value
// before it.
INSTANTIATE_TEST_SUITE_P(
    Rule, ValueRuleTest,
    ::testing::Values(ValueCase{"NullOnANewRowCounts", {Value()}, 1},
                      ValueCase{"EqualValueIgnored", {Value(false), Value(false)}, 1},
                      ValueCase{"NumbersCompareByValue", {Value(1), Value(1.0), Value(true)}, 1},
                      ValueCase{"NullAlwaysCounts", {Value(), Value(), Value()}, 3},
                      ValueCase{"EachChangeCounts", {Value("a"), Value("b"), Value("a")}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The first setOn(false) changes null to false, which moves the switch; the switch's own event
// then offers false again and is dropped as equal. The second setOn(false) stops at the same
// comparison, so one event is heard on each side.
TEST_F(ZNTableViewCellTest, SwitchRowSetOffTwiceRaisesOnceAndMovesTheSwitch) {
  ZNTableViewSwitchCell row;
  auto listener = listenTo(row);
  int switchEvents = 0;
  row.switchControl()->addTarget(
      nullptr, [&](platform::ui::Control&) { ++switchEvents; },
      platform::ui::kControlEventValueChanged);
  ASSERT_TRUE(row.switchControl()->on());  // a new switch is on, the new row's value null

  row.setOn(false);
  row.setOn(false);
  EXPECT_EQ(listener->count("ValueChanged"), 1);
  EXPECT_FALSE(row.switchControl()->on());
  EXPECT_EQ(switchEvents, 1);
  EXPECT_FALSE(row.on());
}

TEST_F(ZNTableViewCellTest, RowAndSwitchReachEachOtherOnceEachWay) {
  auto row = placed(std::make_shared<ZNTableViewSwitchCell>());
  // Brings the row's value from null to true, in line with the switch that starts on. It comes
  // before the listener is added, so that this change is not in the counts.
  row->setOn(true);
  auto listener = listenTo(*row);
  int switchEvents = 0;
  row->switchControl()->addTarget(
      nullptr, [&](platform::ui::Control&) { ++switchEvents; },
      platform::ui::kControlEventValueChanged);

  // A finger flips the switch: the row takes the value and raises once.
  ASSERT_TRUE(window_->tap(middleOf(*row->switchControl())));
  // Lets whatever the tap started on the run loop finish before the two sides are compared.
  runFor(1);
  EXPECT_FALSE(row->on());
  EXPECT_FALSE(row->switchControl()->on());
  EXPECT_EQ(listener->count("ValueChanged"), 1);
  EXPECT_EQ(switchEvents, 1);
  // The touch went to the switch, not to the row.
  EXPECT_EQ(listener->count("TouchDown"), 0);

  // The program moves the switch: the row follows through the switch's event, once.
  row->setOn(true, true);
  // The count of switch events below shows there is no echo: the row answers by setting the switch
  // to the state it already has, and that raises nothing more.
  runFor(1);
  EXPECT_TRUE(row->on());
  EXPECT_EQ(listener->count("ValueChanged"), 2);
  EXPECT_EQ(switchEvents, 2);
}

// ---- Muting ----

TEST_F(ZNTableViewCellTest, FillingTheRowMutesValueChangedAtAnyDepthButNotTouches) {
  ZNTableViewCell row;
  auto listener = listenTo(row);
  row.beginInit();
  // Muting nests, so two calls here need two endInit calls before "ValueChanged" is heard again.
  row.beginInit();
  row.setValue(1);
  row.endInit();
  // One endInit has run, which leaves the depth at one and this change still muted.
  row.setValue(2);
  row.raiseTouchDown();
  // The touch gets through although the row is still being filled: muting covers "ValueChanged"
  // alone.
  EXPECT_EQ(listener->heard, std::vector<std::string>{"TouchDown"});
  EXPECT_EQ(row.value(), Value(2));
  // The counter follows changes, not raises, so it reaches 2 while the listener has heard of
  // neither.
  EXPECT_EQ(row.valueChangedTimes(), 2);

  row.endInit();
  row.setValue(3);
  // Only the third change is heard; the two muted ones are not delivered afterwards.
  EXPECT_EQ(listener->count("ValueChanged"), 1);
}

TEST_F(ZNTableViewCellTest, AnEndInitWithoutBeginInitLeavesTheDepthAtZero) {
  ZNTableViewCell row;
  auto listener = listenTo(row);
  row.beginInit();
  row.endInit();
  // This call has no beginInit to match. If the depth went to -1, the next beginInit would only
  // bring it back to zero and would fail to mute.
  row.endInit();
  EXPECT_FALSE(row.isInitializing());
  row.setValue(1);
  EXPECT_EQ(listener->count("ValueChanged"), 1);
  // One beginInit mutes again and one endInit ends it: the extra endInit was not banked.
  row.beginInit();
  row.setValue(2);
  row.endInit();
  row.setValue(3);
  // One raise from the value 1 and one from the value 3; the value 2 was set while muted.
  EXPECT_EQ(listener->count("ValueChanged"), 2);
}

// ---- Registrations ----

TEST_F(ZNTableViewCellTest, RegistrationsRunInOrderAsOftenAsAdded) {
  ZNTableViewCell row;
  auto owner = std::make_shared<int>(0);
  std::vector<std::string> calls;
  const auto first = [&](ZNTableViewCell& r) {
    // An action is handed the very row that raised the event, not a copy.
    EXPECT_EQ(&r, &row);
    calls.push_back("first");
  };
  row.addTouchUpTarget(owner, first);
  row.addTouchUpTarget(owner, [&](ZNTableViewCell&) { calls.push_back("second"); });
  // Adding the same action again makes a second registration instead of replacing the first, so it
  // runs twice for one raise.
  row.addTouchUpTarget(owner, first);
  row.raiseTouchUp();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first"}));
  EXPECT_EQ(row.registrations(ZNTableViewCell::kTouchUp).size(), 3u);
  EXPECT_EQ(row.registrations(ZNTableViewCell::kTouchUp)[1].event(), "TouchUp");

  // A name nobody registered for does nothing.
  row.raiseEvent("Unknown");
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(ZNTableViewCellTest, ATargetThatIsGoneIsSkipped) {
  ZNTableViewCell row;
  auto kept = listenTo(row);
  auto gone = listenTo(row);
  std::vector<std::string> calls;
  row.addValueChangedTarget(std::weak_ptr<const void>(),
                            [&](ZNTableViewCell&) { calls.push_back("no target"); });
  // This was the only owner of the second listener, so its registrations now point at nothing.
  gone.reset();
  row.setValue(1);
  EXPECT_EQ(kept->heard, std::vector<std::string>{"ValueChanged"});
  // A registration made with an empty pointer is treated like one whose target has died: its
  // action does not run.
  EXPECT_TRUE(calls.empty());
}

TEST_F(ZNTableViewCellTest, AnActionAddedByAnActionRunsFromTheNextRaise) {
  ZNTableViewCell row;
  auto owner = std::make_shared<int>(0);
  int later = 0;
  // The action registers another one for the same event while that event is being raised.
  row.addTouchDownTarget(owner, [&](ZNTableViewCell& r) {
    r.addTouchDownTarget(owner, [&](ZNTableViewCell&) { ++later; });
  });
  row.raiseTouchDown();
  EXPECT_EQ(later, 0);
  row.raiseTouchDown();
  // The second raise runs the inner action added by the first. It also adds another inner action,
  // which would have to wait for a third raise, so the count is 1 and not 2.
  EXPECT_EQ(later, 1);
}

// The first action removes the row from the group, its last owner, while the row is still going
// through its actions. The second action must still find a living row with its title.
TEST_F(ZNTableViewCellTest, AnActionMayDropTheRowItIsCalledFor) {
  auto group = ZNTableViewCellGroup::create();
  auto row = std::make_shared<ZNTableViewCell>();
  group->addCell(row);
  auto owner = std::make_shared<int>(0);
  std::vector<std::string> calls;
  row->addTouchUpTarget(owner, [&](ZNTableViewCell&) {
    group->removeCell(group->cellAtIndex(0));
    calls.push_back("removed");
  });
  row->addTouchUpTarget(owner, [&](ZNTableViewCell& r) { calls.push_back(r.title()); });
  row->setTitle("still here");
  // A plain pointer, because a shared one held here would keep the row alive and the test would
  // prove nothing. It must not be used once the raise has returned.
  ZNTableViewCell* raw = row.get();
  row.reset();
  raw->raiseTouchUp();
  EXPECT_EQ(calls, (std::vector<std::string>{"removed", "still here"}));
  EXPECT_EQ(group->cellCount(), 0);
}

TEST_F(ZNTableViewCellTest, RaisingFromAnotherThreadRunsOnMainAndWaits) {
  ZNTableViewCell row;
  auto owner = std::make_shared<int>(0);
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> ranBeforeReturn{false};
  std::atomic<bool> done{false};
  row.addTouchUpTarget(owner, [&](ZNTableViewCell&) { ranOnMain = platform::isMainThread(); });
  platform::runInBackground([&] {
    row.raiseTouchUp();
    // Read straight after the raise returns, so it is true only if the action had already run on
    // the main thread by then.
    ranBeforeReturn = ranOnMain.load();
    done = true;
  });
  // The main loop has to keep running here: the background thread waits for an action that only
  // the main thread can run. The limit of 10 turns a hang into a failure.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return done.load(); }, 10));
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(ranBeforeReturn);
}

// ---- Touches ----

TEST_F(ZNTableViewCellTest, TouchesOnTheRowBecomeItsEventsAndNeverReachTheTable) {
  auto row = placed(std::make_shared<ZNTableViewCell>());
  auto listener = listenTo(*row);
  ASSERT_TRUE(window_->touchDown(Point{40, 20}));
  ASSERT_TRUE(window_->touchUp(Point{40, 20}));
  ASSERT_TRUE(window_->touchDown(Point{40, 20}));
  // A touch that is cancelled ends in "TouchCancel" and gives no second "TouchUp".
  ASSERT_TRUE(window_->touchCancel());
  EXPECT_EQ(listener->heard,
            (std::vector<std::string>{"TouchDown", "TouchUp", "TouchDown", "TouchCancel"}));
  // With the touch kept from the table, nothing selects or highlights the row.
  EXPECT_FALSE(row->isSelected());
  EXPECT_FALSE(row->isHighlighted());
}

TEST_F(ZNTableViewCellTest, ACheckBoxTouchFlipsTheBoxAndDeselectsLaterWithoutTouchUp) {
  auto row = placed(std::make_shared<ZNTableViewCheckBoxCell>());
  auto listener = listenTo(*row);
  EXPECT_EQ(row->boxView()->image(), Image::named("checkbox_no.png"));
  // Stands for the table's selection, which the row's own touch handling does not make, so that
  // there is something to take away.
  row->setSelected(true, false);

  ASSERT_TRUE(window_->tap(Point{40, 20}));
  EXPECT_TRUE(row->on());
  EXPECT_EQ(row->boxView()->image(), Image::named("checkbox_yes.png"));
  EXPECT_EQ(listener->heard, std::vector<std::string>{"TouchDown"});
  runFor(0.05);
  // At 0.05 s the delay of 0.1 s has not passed yet.
  EXPECT_TRUE(row->isSelected());
  runFor(0.06);
  // The two waits add up to 0.11 s, just past the delay.
  EXPECT_FALSE(row->isSelected());

  ASSERT_TRUE(window_->tap(Point{40, 20}));
  // The value went from null to true on the first tap and goes to false on this one.
  EXPECT_FALSE(row->on());
  EXPECT_EQ(row->boxView()->image(), Image::named("checkbox_no.png"));
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"TouchDown", "TouchDown"}));
}

TEST_F(ZNTableViewCellTest, ARowGoneBeforeItsDeselectionIsLeftAlone) {
  auto row = placed(std::make_shared<ZNTableViewCheckBoxCell>());
  ASSERT_TRUE(window_->tap(Point{40, 20}));
  row->removeFromSuperview();
  // With the window's hold and this pointer both gone the row is destroyed, while the deselection
  // queued by the tap is still waiting.
  row.reset();
  runFor(1);  // the pending deselection must not touch the freed row
}

TEST_F(ZNTableViewCellTest, TheButtonRowRaisesTouchDownAndTouchUpFromItsButton) {
  auto row = placed(std::make_shared<ZNTableViewButtonCell>());
  row->setTitle("Check for updates");
  auto listener = listenTo(*row);
  ASSERT_TRUE(window_->tap(Point{160, 22}));
  // The button lies over the whole row, so the tap lands on it and its events are passed on as the
  // row's, in the same order.
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"TouchDown", "TouchUp"}));
  EXPECT_EQ(row->title(), "Check for updates");
  EXPECT_EQ(row->button()->frame(), Rect::make(0, 0, 320, 44));
  EXPECT_EQ(row->button()->titleColorForState(platform::ui::kControlStateNormal),
            Color::rgb(69, 69, 69));
}

// ---- Looks ----

TEST_F(ZNTableViewCellTest, TheTextRowShowsTheValueRightAlignedInLightGrey) {
  ZNTableViewTextCell row;
  auto listener = listenTo(row);
  // The label shows the number's description; the value itself stays a number.
  row.setValue(7);
  EXPECT_EQ(row.label()->text(), "7");
  EXPECT_EQ(row.label()->textAlignment(), platform::ui::TextAlignment::Right);
  EXPECT_EQ(row.label()->textColor(), Color::rgb(167, 167, 167));
  EXPECT_EQ(listener->count("ValueChanged"), 1);
  row.setValue(Value());
  EXPECT_EQ(row.label()->text(), "");

  // The flag reports what was last set and starts false, although the arrow is visible from the
  // start.
  EXPECT_FALSE(row.isShowImage());
  EXPECT_FALSE(row.arrowView()->isHidden());
  row.setIsShowImage(false);
  EXPECT_TRUE(row.arrowView()->isHidden());
  row.setIsShowImage(true);
  EXPECT_TRUE(row.isShowImage());
  EXPECT_FALSE(row.arrowView()->isHidden());
}

TEST_F(ZNTableViewCellTest, TitleRowsWriteTheirOwnLabel) {
  ZNTableViewTextTitleCell text;
  ZNTableViewCheckBoxTitleCell box;
  text.setTitle("Language");
  box.setTitle("Sound");
  EXPECT_EQ(text.titleLabel()->text(), "Language");
  EXPECT_EQ(box.titleLabel()->text(), "Sound");
  // The built-in label stays empty, otherwise the title would be drawn twice.
  EXPECT_EQ(text.textLabel()->text(), "");
  EXPECT_EQ(text.titleLabel()->frame(), Rect::make(14, 8, 220, 30));
  EXPECT_EQ(box.titleLabel()->frame(), Rect::make(14, 8, 160, 30));
}

// The kinds are 1 and 2. The neighbours 0 and 3 give no colour, so a caller must know its kind is
// valid before it dereferences the result.
TEST(ZNTableViewCellColours, TwoKindsAndNothingElse) {
  EXPECT_EQ(ZNTableViewCell::getColor(1), Color::rgb(69, 69, 69));
  EXPECT_EQ(ZNTableViewCell::getColor(2), Color::rgb(167, 167, 167));
  EXPECT_EQ(ZNTableViewCell::getColor(0), std::nullopt);
  EXPECT_EQ(ZNTableViewCell::getColor(3), std::nullopt);
}

struct SelectionCase {
  const char* name;
  // A function instead of a finished row, so that each test builds a fresh one.
  std::shared_ptr<ZNTableViewCell> (*make)();
  bool highlight;  // setHighlighted instead of setSelected
  Color pressed;   // the background while selected or highlighted
};

void PrintTo(const SelectionCase& c, std::ostream* out) {
  *out << c.name;
}

class RowSelectionTest : public ZNTableViewCellTest,
                         public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(RowSelectionTest, OnlyRowsAllowedToHighlightTurnGrey) {
  const SelectionCase& c = GetParam();
  auto row = c.make();
  if (c.highlight) {
    row->setHighlighted(true, false);
  } else {
    row->setSelected(true, false);
  }
  EXPECT_EQ(row->backgroundColor(), c.pressed);
  // Both states are cleared whichever one was set, and the row must end up clear after the two
  // calls.
  row->setSelected(false, false);
  row->setHighlighted(false, false);
  EXPECT_EQ(row->backgroundColor(), Color::clear());
}

INSTANTIATE_TEST_SUITE_P(
    Rule, RowSelectionTest,
    ::testing::Values(SelectionCase{"TextRowSelected",
                                    [] {
                                      // A lambda converts to the function pointer only when the
                                      // return types match exactly, so the pointer to the derived
                                      // row is converted here.
                                      return std::shared_ptr<ZNTableViewCell>(
                                          std::make_shared<ZNTableViewTextCell>());
                                    },
                                    false, Color::rgb(239, 239, 244)},
                      SelectionCase{"TextTitleRowHighlighted",
                                    [] {
                                      return std::shared_ptr<ZNTableViewCell>(
                                          std::make_shared<ZNTableViewTextTitleCell>());
                                    },
                                    true, Color::rgb(239, 239, 244)},
                      SelectionCase{"CheckBoxRowNotAllowed",
                                    [] {
                                      return std::shared_ptr<ZNTableViewCell>(
                                          std::make_shared<ZNTableViewCheckBoxCell>());
                                    },
                                    false, Color::clear()},
                      SelectionCase{"CheckBoxRowAllowed",
                                    [] {
                                      auto row = std::make_shared<ZNTableViewCheckBoxTitleCell>();
                                      // Check-box rows start with this off; switching it on is
                                      // what separates this case from the one before.
                                      row->setCanHightBackground(true);
                                      return std::shared_ptr<ZNTableViewCell>(row);
                                    },
                                    true, Color::rgb(239, 239, 244)}),
    [](const auto& info) { return std::string(info.param.name); });

// The permission alone paints nothing. The switch row has no selection colours of its own to
// apply, so its background stays as it was.
TEST_F(ZNTableViewCellTest, PlainRowsKeepTheirWhiteBackgroundWhenSelected) {
  ZNTableViewSwitchCell row;
  row.setCanHightBackground(true);
  row.setSelected(true, false);
  EXPECT_EQ(row.backgroundColor(), Color::white());
}

}  // namespace
}  // namespace tidora
