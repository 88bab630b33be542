/*
 * Checks the gauge's widths, colours and captions against a virtual clock, so that bounces lasting
 * seconds are stepped through at chosen instants. The fixture builds a 200-point-wide gauge and
 * reads the bar in two ways: the model frame, which jumps to a move's target as soon as the move
 * starts, and the presentation frame, which shows where the bar is on screen. Comparing the two
 * tells which step is running and how far it has come. A derived fixture adds a temporary bundle
 * for the localized caption.
 */
#include "src/device/DeviceHDiskBarView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Color;
using platform::ui::Rect;

constexpr double kWidth = 200;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

const Color kBlue = DeviceHDiskBarView::getColorFromR(33, 174, 255);
const Color kOrange = DeviceHDiskBarView::getColorFromR(244, 146, 68);
const Color kRed = DeviceHDiskBarView::getColorFromR(249, 83, 83);

class DeviceHDiskBarViewTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The gauge goes first, so steps still queued find no owner and start no further moves. The
    // loop is then drained, so that no task is left for the next test.
    bar_.reset();
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 3600);
  }

  // Runs the main loop until `seconds` after the test's start.
  void runTo(double seconds) { RunLoop::main().runFor(seconds - clock_.elapsed()); }
  // The share of the track the bar's model frame covers.
  double modelShare() const { return bar_->barView()->frame().size.width / kWidth; }
  // The share of the track the bar shows on screen now.
  double shownShare() const {
    return platform::ui::presentationFrame(*bar_->barView()).size.width / kWidth;
  }
  // Runs to `seconds` and answers the share the bar is heading for then.
  double modelShareAt(double seconds) {
    runTo(seconds);
    return modelShare();
  }

  // Declared before bar_, so the virtual clock is in force before the gauge is built and outlives
  // it.
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  std::shared_ptr<DeviceHDiskBarView> bar_ =
      std::make_shared<DeviceHDiskBarView>(Rect::make(15, 205, kWidth, 12));
};

TEST_F(DeviceHDiskBarViewTest, StartsAsAnEmptyBarOverTheTrack) {
  ASSERT_EQ(bar_->subviews().size(), 2u);
  const auto track = std::dynamic_pointer_cast<platform::ui::ImageView>(bar_->subviews()[0]);
  ASSERT_TRUE(track);
  EXPECT_EQ(track->frame(), Rect::make(0, 0, kWidth, 12));
  ASSERT_TRUE(track->image());
  EXPECT_GT(track->image()->size().width, 0) << "electricitybar_bg.png is in the bundle";
  EXPECT_EQ(bar_->subviews()[1], bar_->barView());
  EXPECT_EQ(bar_->barView()->frame(), Rect::make(0, 0, 0, 12));
  EXPECT_FALSE(bar_->descriptionLabel());
}

TEST_F(DeviceHDiskBarViewTest, ColourWarnsAsTheDiskFills) {
  struct Case {
    float share;
    Color colour;
  };
  // The pairs 0.79 and 0.8, and 0.89 and 0.9, sit on either side of the two limits and show that a
  // limit belongs to the warmer colour. The last three cases lie outside 0 to 1 and must take the
  // colour of the clamped share.
  for (const Case& c :
       {Case{0, kBlue}, Case{0.79f, kBlue}, Case{0.8f, kOrange}, Case{0.89f, kOrange},
        Case{0.9f, kRed}, Case{1, kRed}, Case{-0.5f, kBlue}, Case{1.5f, kRed}, Case{kNaN, kBlue}}) {
    SCOPED_TRACE(c.share);
    EXPECT_EQ(DeviceHDiskBarView::getBarViewColor(c.share), c.colour);
  }
  EXPECT_EQ(kOrange, Color(244 / 255.0, 146 / 255.0, 68 / 255.0, 1));
}

TEST_F(DeviceHDiskBarViewTest, BounceGrowsPastTheShareDipsBelowAndSettles) {
  struct Case {
    float share;
    double over;
    double under;
    Color colour;
  };
  // The expected turning points are the share plus and minus 0.05, cut to the track: 0.97 would
  // reach 1.02 and stops at 1.0, while 0.03 would dip to -0.02 and stops at 0.
  for (const Case& c : {Case{0.97f, 1.0, 0.92, kRed}, Case{0.03f, 0.08, 0.0, kBlue},
                        Case{0.5f, 0.55, 0.45, kBlue}, Case{0.85f, 0.90, 0.80, kOrange},
                        Case{0.95f, 1.0, 0.90, kRed}, Case{0.05f, 0.10, 0.0, kBlue}}) {
    SCOPED_TRACE(c.share);
    // Puts the bar back to no width, so that the growing phase starts from 0; the half-way checks
    // below rely on it.
    bar_->configStaticBarView(0);
    const double start = clock_.elapsed();
    bar_->showAnimated(true, c.share, 1.0f, 0.5f, 0.5f);
    EXPECT_EQ(bar_->barView()->backgroundColor(), c.colour) << "the colour changes at once";
    EXPECT_NEAR(modelShare(), c.over, 1e-5);
    EXPECT_NEAR(modelShareAt(start + 0.5), c.over, 1e-5);
    EXPECT_GT(shownShare(), 0.0) << "half-way through growing";
    EXPECT_LT(shownShare(), c.over);
    // The steps start at 0, 1.0 and 1.5 s and the last ends at 2.0 s. Reading 0.01 s after a
    // change gives the completion block time to set the next target.
    EXPECT_NEAR(modelShareAt(start + 1.01), c.under, 1e-5);
    EXPECT_NEAR(modelShareAt(start + 1.51), c.share, 1e-5);
    runTo(start + 3);
    EXPECT_NEAR(shownShare(), c.share, 1e-5);
    EXPECT_EQ(bar_->barView()->frame().origin.y, 0);
    EXPECT_EQ(bar_->barView()->frame().size.height, 12);
  }
}

TEST_F(DeviceHDiskBarViewTest, QuickDisplayMovesOnceAndIgnoresTheBounceIntervals) {
  // The intervals 7 and 9 are far longer than the growing time, so a bounce that used them would
  // still be running at 1.01 s. The target is 0.3 from the start, where a bounce would first head
  // for 0.35.
  bar_->showAnimated1(true, 0.3f, 1.0f, 7.0f, 9.0f);
  EXPECT_NEAR(modelShare(), 0.3, 1e-6);
  runTo(0.5);
  EXPECT_GT(shownShare(), 0.0);
  EXPECT_LT(shownShare(), 0.3);
  runTo(1.01);
  EXPECT_NEAR(shownShare(), 0.3, 1e-6);
  EXPECT_FALSE(bar_->barView()->layer().animationForKey("bounds"))
      << "nothing left running after the growing interval";
}

TEST_F(DeviceHDiskBarViewTest, QuickDisplayOfTheSettledShareKeepsTheBarStill) {
  bar_->showAnimated(true, 0.5f, 1.0f, 0.5f, 0.5f);
  runTo(3);
  bar_->showAnimated1(true, 0.5f, 1.0f, 0.5f, 0.5f);
  // Samples the start, the middle and the time after the one-second move, since a restart from 0
  // or an overshoot would show in between even if the end were right.
  for (double t : {3.0, 3.25, 3.5, 4.1}) {
    runTo(t);
    EXPECT_NEAR(shownShare(), 0.5, 1e-6) << "at " << t;
  }
}

TEST_F(DeviceHDiskBarViewTest, WithoutAnimationTheBarIsSetAtOnceKeepingItsPlace) {
  using Show = void (DeviceHDiskBarView::*)(bool, float, float, float, float);
  for (Show show : {&DeviceHDiskBarView::showAnimated, &DeviceHDiskBarView::showAnimated1}) {
    // A place and height unlike those the constructor gives, so the check fails if the bar is
    // rebuilt instead of only widened. It also clears the width left by the previous round.
    bar_->barView()->setFrame(Rect::make(3, 1, 0, 10));
    (bar_.get()->*show)(false, 0.85f, 1.0f, 0.5f, 0.5f);
    EXPECT_EQ(bar_->barView()->frame(), Rect::make(3, 1, 0.85f * kWidth, 10));
    // Equal frames show that no move is under way: the screen already has the final width.
    EXPECT_EQ(platform::ui::presentationFrame(*bar_->barView()), bar_->barView()->frame());
    EXPECT_EQ(bar_->barView()->backgroundColor(), kOrange);
  }
}

TEST_F(DeviceHDiskBarViewTest, SharesOutsideTheTrackAreClamped) {
  struct Case {
    float share;
    double width;
  };
  for (const Case& c : {Case{1.7f, 1.0}, Case{-0.3f, 0.0}, Case{kNaN, 0.0},
                        Case{std::numeric_limits<float>::infinity(), 1.0}}) {
    SCOPED_TRACE(c.share);
    bar_->configStaticBarView(c.share);
    // Compared exactly, since the clamped shares 0 and 1 give widths of exactly 0 and 200.
    EXPECT_EQ(modelShare(), c.width);
    bar_->showAnimated(true, c.share, 1.0f, 0.5f, 0.5f);
    runTo(clock_.elapsed() + 3);
    EXPECT_EQ(modelShare(), c.width);
    EXPECT_FALSE(std::isnan(shownShare()));
  }
}

// The screen starts a bounce and its periodic refresh sends quick displays while the bounce
// runs: the bar must end at the newest share, not at the share of the bounce's later steps.
TEST_F(DeviceHDiskBarViewTest, ALaterShowSupersedesARunningBounce) {
  struct Case {
    const char* name;
    void (*later)(DeviceHDiskBarView&);
  };
  for (const Case& c : {
           Case{"quick",
                [](DeviceHDiskBarView& bar) { bar.showAnimated1(true, 0.2f, 1, 0.5f, 0.5f); }},
           Case{"static", [](DeviceHDiskBarView& bar) { bar.configStaticBarView(0.2f); }},
           Case{"bounce",
                [](DeviceHDiskBarView& bar) { bar.showAnimated(true, 0.2f, 1, 0.5f, 0.5f); }},
       }) {
    SCOPED_TRACE(c.name);
    const double start = clock_.elapsed();
    bar_->showAnimated(true, 0.6f, 1.0f, 0.5f, 0.5f);
    // Half-way through the first growing move, while the steps towards 0.55 and 0.6 are still to
    // come.
    runTo(start + 0.5);
    c.later(*bar_);
    runTo(start + 1.2);  // the first bounce's grow step was cut short at 0.5 s
    // Long enough for the slowest follower: a bounce begun at 0.5 s settles at 2.5 s. A surviving
    // step of the first bounce would have moved the bar off 0.2 by then.
    runTo(start + 6);
    EXPECT_NEAR(modelShare(), 0.2, 1e-6);
    EXPECT_NEAR(shownShare(), 0.2, 1e-6);
    EXPECT_EQ(bar_->barView()->backgroundColor(), kBlue);
  }
}

TEST_F(DeviceHDiskBarViewTest, AGaugeLetGoMidBounceIsFreed) {
  bar_->showAnimated(true, 0.7f, 1.0f, 0.5f, 0.5f);
  // Inside the shrinking step, which runs from 1.0 to 1.5 s, so one follow-up is still waiting.
  runTo(1.2);
  std::weak_ptr<DeviceHDiskBarView> weak = bar_;
  bar_.reset();
  // Expiry right after the reset proves that the running animation and its completion block hold
  // no owning reference.
  EXPECT_TRUE(weak.expired());
  runTo(5);  // the pending steps find no gauge
}

TEST(DeviceHDiskBarViewLabelTest, FontLabelIsBlackOnClearInTheSystemFont) {
  const auto label = DeviceHDiskBarView::getFontLabel(Rect::make(1, 2, 80, 19), 13);
  EXPECT_EQ(label->frame(), Rect::make(1, 2, 80, 19));
  EXPECT_EQ(label->textColor(), Color::black());
  EXPECT_TRUE(label->backgroundColor().isClear());
  EXPECT_EQ(label->font().pointSize(), 13);
}

class DeviceHDiskBarViewCaptionTest : public DeviceHDiskBarViewTest {
 protected:
  void SetUp() override {
    platform::Bundle::setMainPath(bundle_.path());
    platform::Bundle::setLanguage("en");
  }
  void TearDown() override {
    // The base part comes first, so the gauge is gone and the loop empty before the language and
    // bundle are switched.
    DeviceHDiskBarViewTest::TearDown();
    platform::Bundle::setLanguage("");
    platform::Bundle::setMainPath({});
    // Images are cached by name, so this keeps one looked up under the temporary bundle from
    // reaching later tests.
    platform::ui::Image::clearNamedCache();
  }

  platform::testing::ScopedTempDir bundle_;
};

TEST_F(DeviceHDiskBarViewCaptionTest, CaptionShowsTheWholePercentAndSurvivesABadFormat) {
  struct Case {
    const char* format;
    float share;
    const char* caption;
  };
  // In the format, %% prints one percent sign. 0.999 is cut to 99, 1.4 is clamped to 100, and "%d
  // of %d" asks for two integers where one is given, so the bare number is expected.
  for (const Case& c : {Case{"%d%% used", 0.42f, "42% used"}, Case{"%d%%", 0.999f, "99%"},
                        Case{"%d%%", 1.4f, "100%"}, Case{"%d of %d", 0.42f, "42"}}) {
    SCOPED_TRACE(c.format);
    bundle_.write("en.lproj/Localizable.strings",
                  std::string("\"state_estimated_time\" = \"") + c.format + "\";\n");
    platform::Bundle::setMainPath(bundle_.path());  // reads the strings afresh
    auto label = std::make_shared<platform::ui::Label>(Rect::make(0, 0, 100, 20));
    bar_->setDescriptionLabel(label);
    // The animated form is needed here: the caption is filled in beginShow, which the static path
    // does not call.
    bar_->showAnimated1(true, c.share, 1.0f, 0.5f, 0.5f);
    EXPECT_EQ(label->text(), c.caption);
  }
}

}  // namespace
}  // namespace tidora
