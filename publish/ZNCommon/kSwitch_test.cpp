/*
 * Checks the switch's layout, its state changes and its handling of touches. The fixture puts a
 * switch in a window and counts its value-changed events; some tests call setOn directly, others
 * send touches through the window. They then compare the state, the event count and the x
 * positions of knob and strip. Positions are read from the views' frames, which hold the target
 * values at once, except in the animation test, which reads what is on screen midway.
 */
#include "publish/ZNCommon/kSwitch.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "platform/ui/Animation.h"
#include "platform/ui/ViewTestSupport.h"

namespace tidora {
namespace {

using platform::ui::Point;
using platform::ui::Rect;

// A switch at (100, 100) in the test window that counts its value-changed events.
class kSwitchTest : public platform::ui::testing::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    switch_ = std::make_shared<kSwitch>();
    // Only the origin differs from the constructor's frame. The size has to stay, because the rest
    // positions are computed from the width of the bounds.
    switch_->setFrame(Rect::make(100, 100, kSwitch::kWidth, kSwitch::kHeight));
    switch_->addTarget(
        this, [this](platform::ui::Control&) { ++changes_; },
        platform::ui::kControlEventValueChanged);
    window_->addSubview(switch_);
  }
  void TearDown() override {
    switch_.reset();
    ViewTest::TearDown();
  }

  double knobX() const { return switch_->buttonView()->frame().origin.x; }
  double backgroundX() const { return switch_->backgroundView()->frame().origin.x; }
  // A point over the switch, `x` points from its left edge, in window coordinates.
  static Point at(double x) { return {100 + x, 115}; }

  std::shared_ptr<kSwitch> switch_;
  // Also counts events caused by a test's own preparation, so a test that first calls setOn and
  // later checks the count sets this back to 0 in between.
  int changes_ = 0;
};

TEST_F(kSwitchTest, StartsOnWithItsPartsInPlaceWhateverFrameItIsGiven) {
  // Every component of this frame differs from the expected one, so using any part of it would
  // show.
  kSwitch sized(Rect::make(10, 20, 200, 80));
  EXPECT_EQ(sized.frame(), Rect::make(0, 0, 51, 31));
  EXPECT_TRUE(sized.isOn());
  EXPECT_TRUE(sized.clipsToBounds());
  ASSERT_EQ(sized.subviews().size(), 3u);
  // Knob on top of the rim, rim on top of the strip.
  EXPECT_EQ(sized.subviews()[0], sized.backgroundView());
  EXPECT_EQ(sized.subviews()[1], sized.maskView());
  EXPECT_EQ(sized.subviews()[2], sized.buttonView());
  EXPECT_EQ(sized.backgroundView()->frame(), Rect::make(0, 0, 102, 30.5));
  EXPECT_EQ(sized.maskView()->frame(), Rect::make(0, 0, 51, 31));
  EXPECT_EQ(sized.buttonView()->frame(), Rect::make(20, 0.5, 31, 33));
}

// One row: the state to start from, the call to make, then the events and positions expected after
// it. For off, the knob is at 0 and the strip at 51 - 102 = -51.
struct SetOnCase {
  const char* name;
  bool start;
  bool request;
  bool animated;
  int events;
  double knobX, backgroundX;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SetOnCase. Failures then print the row's name instead of its raw bytes.
void PrintTo(const SetOnCase& c, std::ostream* out) {
  *out << c.name;
}

// Takes WithParamInterface rather than TestWithParam because kSwitchTest already brings the Test
// base, and a second one would be ambiguous.
class kSwitchSetOnTest : public kSwitchTest, public ::testing::WithParamInterface<SetOnCase> {};

TEST_P(kSwitchSetOnTest, SendsOneEventPerRealChange) {
  const SetOnCase& c = GetParam();
  // A new switch is on, so this does nothing for rows starting on and sends one event for rows
  // starting off; the reset below discards that event.
  switch_->setOn(c.start);
  changes_ = 0;
  switch_->setOn(c.request, c.animated);
  EXPECT_EQ(switch_->isOn(), c.request);
  EXPECT_EQ(changes_, c.events);
  // The model positions are the rest positions at once, animated or not.
  EXPECT_EQ(knobX(), c.knobX);
  EXPECT_EQ(backgroundX(), c.backgroundX);
}

// The generator turns each row's name into part of the test's name, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    States, kSwitchSetOnTest,
    ::testing::Values(SetOnCase{"OnAgain", true, true, false, 0, 20, 0},
                      SetOnCase{"OffAgain", false, false, true, 0, 0, -51},
                      SetOnCase{"OnToOff", true, false, false, 1, 0, -51},
                      SetOnCase{"OffToOn", false, true, false, 1, 20, 0},
                      SetOnCase{"OnToOffAnimated", true, false, true, 1, 0, -51},
                      SetOnCase{"OffToOnAnimated", false, true, true, 1, 20, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(kSwitchTest, AnimatedChangeSlidesTheKnobOverAThirdOfASecond) {
  switch_->setOn(false, true);
  // Half of the 0.3 s animation. The later wait brings the total to 0.35 s, past its end. Midway
  // only a range is checked, so the test doesn't depend on the exact curve.
  runFor(0.15);
  const double midway = platform::ui::presentationFrame(*switch_->buttonView()).origin.x;
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, 20);
  runFor(0.2);
  EXPECT_EQ(platform::ui::presentationFrame(*switch_->buttonView()).origin.x, 0);
  EXPECT_EQ(platform::ui::presentationFrame(*switch_->backgroundView()).origin.x, -51);
}

TEST_F(kSwitchTest, ATapFlipsTheSwitchEachTime) {
  ASSERT_TRUE(window_->tap(at(25)));
  EXPECT_FALSE(switch_->isOn());
  // Outlasts the 0.3 s slide, so the second tap meets a switch at rest.
  runFor(0.5);
  ASSERT_TRUE(window_->tap(at(25)));
  EXPECT_TRUE(switch_->isOn());
  EXPECT_EQ(changes_, 2);
}

TEST_F(kSwitchTest, DraggingStopsTheKnobAtTheEndsAndTheReleaseFlips) {
  switch_->setOn(false);
  changes_ = 0;
  ASSERT_TRUE(window_->touchDown(at(10)));
  // The finger moves 100 points: 0 + 100 + 31 is beyond the width of 51, so both views go to the
  // on position while the state stays off until the release.
  ASSERT_TRUE(window_->touchMove(at(110)));
  // Held at the on position, not 100 points away.
  EXPECT_EQ(knobX(), 20);
  EXPECT_EQ(backgroundX(), 0);
  EXPECT_FALSE(switch_->isOn());
  EXPECT_EQ(changes_, 0);
  ASSERT_TRUE(window_->touchUp(at(110)));
  EXPECT_TRUE(switch_->isOn());
  EXPECT_EQ(changes_, 1);
}

TEST_F(kSwitchTest, KnobAndBackgroundMoveTogetherInBetween) {
  switch_->setOn(false);
  ASSERT_TRUE(window_->touchDown(at(10)));
  // A move of 7 points keeps the knob inside (7 + 31 = 38), so both views shift by 7: the knob
  // from 0 to 7, the strip from -51 to -44.
  ASSERT_TRUE(window_->touchMove(at(17)));
  EXPECT_EQ(knobX(), 7);
  EXPECT_EQ(backgroundX(), -44);
  // Past the left end: back at the off position.
  ASSERT_TRUE(window_->touchMove(at(-40)));
  EXPECT_EQ(knobX(), 0);
  EXPECT_EQ(backgroundX(), -51);
  ASSERT_TRUE(window_->touchUp(at(-40)));
}

TEST_F(kSwitchTest, AKnobDraggedAwayAndBackStillFlipsOnRelease) {
  ASSERT_TRUE(window_->touchDown(at(35)));
  ASSERT_TRUE(window_->touchMove(at(20)));
  // The first move took the knob from 20 to 5; this one brings it back to 20. Its right edge is
  // then exactly 51, which does not count as past the end.
  ASSERT_TRUE(window_->touchMove(at(35)));
  EXPECT_EQ(knobX(), 20);
  ASSERT_TRUE(window_->touchUp(at(35)));
  EXPECT_FALSE(switch_->isOn());
  EXPECT_EQ(knobX(), 0);
  EXPECT_EQ(changes_, 1);
}

TEST_F(kSwitchTest, AHandlerSettingTheNewStateAgainCausesNoSecondEvent) {
  // A switch row answers the event by setting the switch to the value it reports: the switch
  // must already hold that state, or the two would ping-pong.
  bool seen = true;
  switch_->addTarget(
      &seen,
      [&](platform::ui::Control&) {
        // Starts out true, so the false expected below proves that the handler ran and saw the new
        // state. The nested setOn then finds nothing to change, which keeps the count at 1.
        seen = switch_->isOn();
        switch_->setOn(seen, true);
      },
      platform::ui::kControlEventValueChanged);
  ASSERT_TRUE(window_->tap(at(25)));
  EXPECT_FALSE(seen);
  EXPECT_EQ(changes_, 1);
}

TEST_F(kSwitchTest, ATouchGoingDownSendsNoEvent) {
  int touchDowns = 0;
  switch_->addTarget(
      &touchDowns, [&](platform::ui::Control&) { ++touchDowns; },
      platform::ui::kControlEventTouchDown);
  ASSERT_TRUE(window_->touchDown(at(25)));
  EXPECT_EQ(touchDowns, 0);
  EXPECT_EQ(changes_, 0);
  EXPECT_TRUE(switch_->isOn());
  // Completes the touch. The flip it causes comes after the checks, which concern only the press.
  ASSERT_TRUE(window_->touchUp(at(25)));
}

}  // namespace
}  // namespace tidora
