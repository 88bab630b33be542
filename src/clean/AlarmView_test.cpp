/*
 * Checks the alarm button's slide in and out against the reminder plans, the remote switch and the
 * virtual time. Each test puts a button on a bare 320-point screen view, calls show or hide, and
 * moves time with runTo to just before or after the 0.3 s a slide lasts. The frame takes its final
 * value as soon as a slide starts, so the tests tell a running slide from a finished one by the
 * enabled state and the superview. The plan manager is shared by the process, so the plans are
 * emptied around each test.
 */
#include "src/clean/AlarmView.h"

#include <gtest/gtest.h>

#include <vector>

#include "src/clean/MainWidgetTestSupport.h"
#include "src/device/ZNChargePlan.h"

namespace tidora {
namespace {

using platform::ui::Rect;
using platform::ui::View;

// Written out instead of taken from AlarmView's constants, so a change there shows up here. The
// shown button ends flush with the screen's edge: 269 + 51 = 320.
const Rect kHidden{{320, 15}, {51, 44}};
const Rect kShown{{269, 15}, {51, 44}};

class AlarmViewTest : public testing::MainWidgetTest {
 protected:
  // The plans start as the app's defaults; each case says which plans it needs.
  void SetUp() override {
    MainWidgetTest::SetUp();
    plans().setPlans({});
  }
  void TearDown() override {
    plans().setPlans({});
    MainWidgetTest::TearDown();
  }

  static ZNChargePlanManager& plans() { return ZNChargePlan::sharedInstance().planManger(); }

  // A result screen's view with the button on it.
  std::shared_ptr<AlarmView> buttonOnScreen(bool storage) {
    // The frame given here has no effect; create() places the button at kHidden.
    auto button = AlarmView::create(Rect{{0, 0}, {10, 10}});
    button->setIsStorageClock(storage);
    screen_->addSubview(button);
    return button;
  }

  std::shared_ptr<View> screen_ = std::make_shared<View>(Rect{{0, 0}, {320, 480}});
};

TEST_F(AlarmViewTest, StartsOutOfSightAndDisabled) {
  auto button = AlarmView::create(Rect{{5, 5}, {100, 100}});
  EXPECT_EQ(button->frame(), kHidden);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(button->isStorageClock());
  // The background comes first, so it is drawn beneath the icon.
  ASSERT_EQ(button->subviews().size(), 2u);
  EXPECT_EQ(button->subviews()[0]->frame(), (Rect{{0, 0}, {51, 44}}));
  EXPECT_EQ(button->alarmIcon()->frame(), (Rect{{15, 8}, {28, 28}}));
  EXPECT_TRUE(testing::isImage(button->alarmIcon()->image(), "alarm_icon.png"));
}

// Whether the button slides in, by the reminder plans, its kind and the remote switch.
TEST_F(AlarmViewTest, SlidesInOnlyWhileNoPlanOfItsKindIsOn) {
  struct Case {
    const char* name;
    std::vector<ZNChargePlanItem> plans;
    bool storage;
    bool switchOn;
    bool slides;
  };
  // A plan's second value is its type, 0 for memory and 1 for storage, and the third says whether
  // it is on. In "first storage plan off" the second plan, though on, doesn't hold the button
  // back.
  const Case cases[] = {
      {"no plans, memory", {}, false, true, true},
      {"no plans, storage", {}, true, true, true},
      {"memory plan on, memory", {{"m", 0, true}}, false, true, false},
      {"memory plan on, storage", {{"m", 0, true}}, true, true, true},
      {"storage plan on, storage", {{"s", 1, true}}, true, true, false},
      {"first storage plan off", {{"s", 1, false}, {"s2", 1, true}}, true, true, true},
      {"memory plan off", {{"m", 0, false}}, false, true, true},
      {"switch off", {}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plans().setPlans(c.plans);
    MainScreenHooks::shared().isShowClearModule = [on = c.switchOn] { return on; };
    auto button = buttonOnScreen(c.storage);
    // isNeedShow looks at the plans alone: with the switch off and no plans it is still true,
    // although the button doesn't slide in.
    EXPECT_EQ(button->isNeedShow(), c.plans.empty() || c.slides);
    // Time runs on from case to case, so each slide is measured from its own start.
    const double start = elapsed();
    button->showOrHideAlarmViewAnimation();
    if (c.slides) {
      EXPECT_EQ(button->frame(), kShown);
      EXPECT_FALSE(button->isHidden());
      // Taps during the slide are ignored.
      runTo(start + 0.2);
      EXPECT_FALSE(button->isEnabled());
      // The point lies inside the shown frame, so only the disabled state keeps the button from
      // being hit.
      EXPECT_NE(screen_->hitTest({290, 30}), button);
      runTo(start + 0.31);
      EXPECT_TRUE(button->isEnabled());
      EXPECT_EQ(screen_->hitTest({290, 30}), button);
      EXPECT_EQ(button->superview(), screen_);
    } else {
      EXPECT_FALSE(button->isEnabled());
      EXPECT_TRUE(button->isHidden());
      EXPECT_EQ(button->superview(), nullptr);
    }
    // Otherwise a button left standing would be under the next case's hit test.
    button->removeFromSuperview();
  }
}

TEST_F(AlarmViewTest, HideSlidesOutFromTheShownPlaceAndLeavesTheScreen) {
  auto button = buttonOnScreen(false);
  button->showOrHideAlarmViewAnimation();
  runTo(0.31);
  ASSERT_TRUE(button->isEnabled());

  const double start = elapsed();
  button->hideAlarmView();
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->frame(), kHidden);
  runTo(start + 0.2);
  EXPECT_EQ(button->superview(), screen_) << "still sliding";
  runTo(start + 0.31);
  EXPECT_EQ(button->superview(), nullptr);
  // Only the immediate hide sets the hidden flag; a slide out just ends with the button off its
  // superview.
  EXPECT_FALSE(button->isHidden());
}

TEST_F(AlarmViewTest, HideOfAButtonThatNeverSlidInIsImmediate) {
  auto button = buttonOnScreen(false);
  // The button stands at x 320, not 269, so there is nothing to slide out.
  button->hideAlarmView();
  EXPECT_EQ(button->superview(), nullptr);
  EXPECT_TRUE(button->isHidden());
  EXPECT_TRUE(button->layer().animationKeys().empty());
}

TEST_F(AlarmViewTest, ShownAgainAfterBeingHidden) {
  auto button = buttonOnScreen(true);
  button->hideAlarmView();
  // Hiding took the button out of the view and showing doesn't add it, so the owner has to do so
  // first.
  screen_->addSubview(button);
  button->showOrHideAlarmViewAnimation();
  EXPECT_FALSE(button->isHidden());
  runTo(0.31);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(button->frame(), kShown);
}

// The owner may change its mind while the button slides: the last call decides where it ends.
TEST_F(AlarmViewTest, LastCallWinsWhileSliding) {
  auto button = buttonOnScreen(false);
  button->showOrHideAlarmViewAnimation();
  runTo(0.31);

  // Shown again while sliding out: it comes back, stays on screen and takes taps.
  button->hideAlarmView();
  // The hide began at 0.31, so this is 0.1 s into its slide.
  runTo(0.41);
  button->showOrHideAlarmViewAnimation();
  // Past the end of both slides. The hide was move 2 and the show is move 3, so the hide's
  // completion finds a newer move and leaves the button in place.
  runTo(1.0);
  EXPECT_EQ(button->superview(), screen_);
  EXPECT_EQ(button->frame(), kShown);
  EXPECT_TRUE(button->isEnabled());

  // Hidden while sliding in: it leaves and stays disabled.
  button->hideAlarmView();
  runTo(1.31);
  screen_->addSubview(button);
  button->showOrHideAlarmViewAnimation();
  runTo(1.41);
  // The frame is already the shown one in mid-slide, so this hide slides too. It is move 6, which
  // stops the completion of the show, move 5, from enabling the button.
  button->hideAlarmView();
  runTo(2.0);
  EXPECT_EQ(button->superview(), nullptr);
  EXPECT_FALSE(button->isEnabled());
}

TEST_F(AlarmViewTest, IconIsPressedFromTouchDownToTouchUp) {
  auto button = buttonOnScreen(false);
  // Sent straight to the control, which is still disabled because it never slid in. Touch down and
  // touch up run the same toggle, so they have to come in pairs for the icon to return.
  button->sendActionsForControlEvents(platform::ui::kControlEventTouchDown);
  EXPECT_TRUE(button->isSelected());
  EXPECT_TRUE(testing::isImage(button->alarmIcon()->image(), "alarm_iconPressed.png"));
  button->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_FALSE(button->isSelected());
  EXPECT_TRUE(testing::isImage(button->alarmIcon()->image(), "alarm_icon.png"));
}

}  // namespace
}  // namespace tidora
