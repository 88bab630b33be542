/*
 * Checks the gauge on a virtual clock, moving the main run loop to chosen times so that sweeps and
 * timers play out without real waiting. Three views of the ring are compared: the share it stores,
 * the "progress" animation on its layer, and the value that layer shows at the current media time.
 * One test also renders the control and samples pixels along the band. Tests with several cases
 * share one control and one clock, so each case first puts the ring back to a known share.
 */
#include "src/device/DeviceProgressControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Renderer.h"
#include "publish/ZNCommon/DACircularProgressView.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Image;
using platform::ui::Rect;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// clock_ is declared before control_, so the virtual clock is in place before the gauge is built
// and outlasts it at the end.
class DeviceProgressControlTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The control goes first, because a repeating timer still running would keep the pending count
    // from reaching zero. The loop is then drained, for at most 3600 virtual seconds.
    control_.reset();
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 3600);
  }

  // Runs the main loop until `seconds` after the test's start.
  void runTo(double seconds) { RunLoop::main().runFor(seconds - clock_.elapsed()); }
  DACircularProgressView& ring() const { return *control_->progressView(); }
  std::shared_ptr<platform::ui::LayerAnimation> sweep() const {
    return ring().layer().animationForKey("progress");
  }
  // The share the ring shows on screen now.
  double shown() const {
    // The fallback of -1 lies outside the range 0 to 1, so a value that can't be read is not
    // mistaken for a real share.
    return platform::ui::valueAs<double>(
               platform::ui::valueAt(ring().layer(), "progress", platform::ui::currentMediaTime()))
        .value_or(-1);
  }
  // Puts the ring at `share` with nothing running, as a finished earlier sweep leaves it.
  void ringAt(float share) {
    ring().setProgress(share, false);
    // A fatal failure here leaves just this helper; the calling test goes on.
    ASSERT_FALSE(sweep());
  }

  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  std::shared_ptr<DeviceProgressControl> control_ = std::make_shared<DeviceProgressControl>(
      Rect::make(36, 14, 102, 102), "device_info_green_round.png");
};

TEST_F(DeviceProgressControlTest, PictureRingAndMaskAreStackedInTheirImagesSizes) {
  const auto picture = Image::named("device_info_green_round.png");
  const auto mask = Image::named("device_info_progress_mask.png");
  // Fatal, since the sizes of both images are read through these pointers below.
  ASSERT_TRUE(picture && mask) << "the gauge images are in the bundle";
  ASSERT_EQ(control_->subviews().size(), 3u);
  const auto pictureView =
      std::dynamic_pointer_cast<platform::ui::ImageView>(control_->subviews()[0]);
  const auto maskView = std::dynamic_pointer_cast<platform::ui::ImageView>(control_->subviews()[2]);
  ASSERT_TRUE(pictureView && maskView);
  EXPECT_EQ(pictureView->image(), picture);
  EXPECT_EQ(pictureView->frame(),
            Rect::make(2, 2, picture->size().width - 4, picture->size().height - 4));
  EXPECT_EQ(control_->subviews()[1], control_->progressView());
  EXPECT_EQ(ring().frame(), Rect::make(0, 0, mask->size().width, mask->size().height));
  EXPECT_EQ(maskView->image(), mask);
  EXPECT_EQ(maskView->frame(), ring().frame());

  EXPECT_EQ(ring().thicknessRatio(), 1.0f);
  EXPECT_TRUE(ring().clockwise());
  EXPECT_TRUE(ring().progressTintColor()->isClear());
  EXPECT_TRUE(ring().trackTintColor()->isClear());
  EXPECT_EQ(ring().progressTintImage(), Image::named("device_info_progress_bk.png"));
  EXPECT_EQ(ring().progress(), 0);

  // The spinner parts exist but stay out of the tree.
  ASSERT_TRUE(control_->subProgressView());
  EXPECT_FALSE(control_->subProgressView()->superview());
  ASSERT_TRUE(control_->shapeLayer());
  EXPECT_EQ(control_->shapeLayer()->contents(), Image::named("device_info_blue_round.png"));
}

// The ring covers the share that remains with the pale track, so the coloured picture shows
// through for the share itself, growing clockwise on screen from the bottom.
TEST_F(DeviceProgressControlTest, TheShareShowsAsThePictureUncoveredClockwiseFromTheBottom) {
  // Whether the band at `fraction` of a turn from the bottom shows the green picture.
  const auto greenAt = [](const Image& image, double fraction) {
    // Screen y grows downwards, so pi/2 points to the bottom and a growing angle turns clockwise.
    // A fraction of 0.25 gives the angle pi and the pixel (8, 51), at the left: 43 from the centre
    // (51, 51) of the 102-wide gauge.
    const double angle = std::numbers::pi / 2 + fraction * 2 * std::numbers::pi;
    const auto pixel = image.pixelAt(static_cast<int>(std::lround(51 + 43 * std::cos(angle))),
                                     static_cast<int>(std::lround(51 + 43 * std::sin(angle))));
    // Green has to lead both other channels by more than 40, so a pale pixel with nearly equal
    // channels does not count.
    return pixel.g > pixel.r + 40 && pixel.g > pixel.b + 40;
  };
  for (float share : {0.0f, 0.25f, 0.6f, 1.0f}) {
    SCOPED_TRACE(share);
    control_->setProgress(share, false);
    const auto image = platform::ui::Renderer::snapshot(*control_, 1);
    ASSERT_TRUE(image);
    // The samples keep clear of the inner edges at 0.25 and 0.6, where blending could blur the
    // answer. For a share of 0.6 the first three must be green and the last two not.
    for (double fraction : {0.05, 0.2, 0.45, 0.7, 0.95}) {
      EXPECT_EQ(greenAt(*image, fraction), fraction < share) << "at " << fraction << " of a turn";
    }
  }
}

TEST_F(DeviceProgressControlTest, AMissingPictureLeavesAnEmptyPlaceholder) {
  const auto control =
      std::make_shared<DeviceProgressControl>(Rect::make(0, 0, 102, 102), "no_such_picture.png");
  ASSERT_EQ(control->subviews().size(), 3u);
  // The exact empty rectangle is expected, not one moved by the picture's inset of 2.
  EXPECT_EQ(control->subviews()[0]->frame(), Rect{});
}

TEST_F(DeviceProgressControlTest, StoringATargetLeavesTheRingAlone) {
  ringAt(0.3f);
  control_->setProgress(0.8f);
  EXPECT_EQ(control_->currentProgress(), 0.8f);
  EXPECT_EQ(control_->progress(), 0.3f);
  EXPECT_FALSE(sweep());
  // Five seconds is longer than the 2 s repeat interval, so a timer started by mistake would have
  // shown itself.
  runTo(5);
  EXPECT_EQ(shown(), 0.3f);
}

TEST_F(DeviceProgressControlTest, OnceShowsTheEndsAtOnceAndSweepsFromZeroBetween) {
  struct Case {
    float target;
    float ring;   // the ring's share once done
    bool sweeps;  // a sweep from zero runs
  };
  // 1.2 and -0.4 are drawn as 1 and 0, and NaN is stored as 0, so none of them sweeps. 0.05 does
  // sweep, but the ring raises it to its minimum of 0.1.
  for (const Case& c :
       {Case{1.2f, 1, false}, Case{1, 1, false}, Case{0, 0, false}, Case{-0.4f, 0, false},
        Case{kNaN, 0, false}, Case{0.05f, 0.1f, true}, Case{0.6f, 0.6f, true}}) {
    SCOPED_TRACE(c.target);
    ringAt(0.4f);
    control_->setProgress(c.target);
    control_->beginAnimationOnce();
    EXPECT_FLOAT_EQ(control_->progress(), c.ring);
    EXPECT_EQ(static_cast<bool>(sweep()), c.sweeps);
    if (c.sweeps) {
      EXPECT_NEAR(shown(), 0, 1e-6) << "the sweep starts empty, not at 0.4";
    }
    // runTo counts from the start of the test, so the time used by earlier cases is added: the
    // first case ends at 3 s, the second at 6 s.
    runTo(clock_.elapsed() + 3);
    EXPECT_NEAR(shown(), c.ring, 1e-6);
    EXPECT_FALSE(control_->isAnimating());
  }
}

TEST_F(DeviceProgressControlTest, NotFromZeroMovesFromTheShareShownNow) {
  ringAt(0.3f);
  control_->setProgress(0.7f);
  control_->beginAnimationNotFromZeroOnce();
  ASSERT_TRUE(sweep());
  EXPECT_NEAR(shown(), 0.3, 1e-6);
  // Stops part of the way through, where the value must lie strictly between both ends; a jump
  // straight to 0.7 would fail.
  runTo(0.3);
  EXPECT_GT(shown(), 0.3);
  EXPECT_LT(shown(), 0.7);
  runTo(3);
  EXPECT_NEAR(shown(), 0.7, 1e-6);
}

TEST_F(DeviceProgressControlTest, AnimatedSetTakesTwiceTheDistanceInSeconds) {
  struct Case {
    float from;
    float to;
    bool animated;
    double duration;  // the ring's animation duration afterwards
  };
  // Falling from 0.9 to 0.4 takes as long as rising by 0.5, since the distance is absolute. No
  // distance gives 0 s, and the unanimated case must keep the 1 s set beforehand.
  for (const Case& c : {Case{0.2f, 0.7f, true, 1.0}, Case{0.9f, 0.4f, true, 1.0},
                        Case{0.5f, 0.5f, true, 0.0}, Case{0.2f, 0.7f, false, 1.0}}) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " animated " << c.animated);
    ringAt(c.from);
    ring().setAnimationDuration(1.0f);
    control_->setProgress(c.to, c.animated);
    EXPECT_NEAR(ring().animationDuration(), c.duration, 1e-6);
    if (!c.animated) {
      EXPECT_FLOAT_EQ(control_->progress(), c.to);
    }
    runTo(clock_.elapsed() + 3);
    EXPECT_NEAR(shown(), c.to, 1e-6);
  }
}

TEST_F(DeviceProgressControlTest, RepeatingSweepsEveryTwoSecondsUntilStopped) {
  ringAt(0.8f);
  control_->setProgress(0.5f);
  control_->beginAnimation();
  EXPECT_TRUE(control_->isAnimating());
  EXPECT_FALSE(sweep()) << "the first sweep comes one interval later";
  // Just past the firing at 2 s, so the sweep has begun but has hardly moved.
  runTo(2.01);
  const auto first = sweep();
  ASSERT_TRUE(first);
  EXPECT_LT(shown(), 0.1) << "each sweep starts from zero";
  control_->beginAnimation();  // already running: no second timer
  runTo(4.01);
  const auto second = sweep();
  ASSERT_TRUE(second);
  // `first` still holds the earlier animation, so its address can't be reused and a different
  // pointer does mean a new sweep.
  EXPECT_NE(second, first);
  // Half a second after the firing at 4 s. The target 0.5 is not an end, so the stop leaves the
  // ring to settle there, and the wait until 10 s covers the firings that would have come at 6 s
  // and 8 s.
  runTo(4.5);
  control_->stopAnimation();
  EXPECT_FALSE(control_->isAnimating());
  runTo(10);
  EXPECT_NEAR(shown(), 0.5, 1e-6) << "no sweep after the stop";
  EXPECT_FALSE(sweep());
}

TEST_F(DeviceProgressControlTest, RepeatingAtTheEndsShowsThemWithoutATimer) {
  for (float target : {1.5f, 0.0f}) {
    SCOPED_TRACE(target);
    ringAt(0.5f);
    control_->setProgress(target);
    control_->beginAnimation();
    EXPECT_FALSE(control_->isAnimating());
    // The ring must hold exactly 1 for a target of 1.5, not the stored value.
    EXPECT_EQ(control_->progress(), target > 1 ? 1.0f : 0.0f);
  }
}

TEST_F(DeviceProgressControlTest, StoppingSetsOnlyTheEndsAtOnce) {
  struct Case {
    float target;
    float ring;
  };
  // The middle target leaves the ring at 0.3, not at 0.5: stopping does not move it to the target.
  // No timer was started, so stopping without one is covered as well.
  for (const Case& c : {Case{1.5f, 1}, Case{-1, 0}, Case{0.5f, 0.3f}}) {
    SCOPED_TRACE(c.target);
    ringAt(0.3f);
    control_->setProgress(c.target);
    control_->stopAnimationOnce();
    EXPECT_FLOAT_EQ(control_->progress(), c.ring);
  }
}

// The screen lets go of its gauges when it is popped; a repeating timer that held its control
// kept the gauge alive and sweeping for the rest of the process.
TEST_F(DeviceProgressControlTest, AControlLetGoWhileRepeatingIsFreed) {
  control_->setProgress(0.5f);
  control_->beginAnimation();
  control_->beginSubProgressAnimation();
  // By now the sweep timer has fired once and the spinner waits for its re-run at 5 s, so both are
  // live when the control is dropped.
  runTo(2.5);
  std::weak_ptr<DeviceProgressControl> weak = control_;
  control_.reset();
  // control_ held the last strong reference, so the gauge must be gone at once, before the loop
  // runs again.
  EXPECT_TRUE(weak.expired());
  // Carries the loop past the times at which both timers would have fired again.
  runTo(20);
}

TEST_F(DeviceProgressControlTest, SpinnerRunsOnceAtATimeUntilStopped) {
  // Other tests of the process may have left work of their own on the main loop, due at their
  // own clocks' times; running the loop here may run some of it, never add to it.
  const size_t waiting = RunLoop::main().pendingCount();
  // Stopping before any start must work too, and it hides the view, so the alpha of 1 seen next
  // can come from the begin call alone.
  control_->stopSubProgressAnimation();
  EXPECT_EQ(control_->subProgressView()->alpha(), 0);
  control_->beginSubProgressAnimation();
  EXPECT_TRUE(control_->isSubProgressAnimation());
  EXPECT_EQ(control_->subProgressView()->alpha(), 1);
  // 0.5 serves as a marker: a second start that was not ignored would set the alpha back to 1.
  control_->subProgressView()->setAlpha(0.5);
  control_->beginSubProgressAnimation();  // running: nothing changes
  EXPECT_EQ(control_->subProgressView()->alpha(), 0.5);
  // Long enough for the re-runs at 5 s and 10 s, so the loop must have re-armed itself more than
  // once.
  runTo(12);
  EXPECT_TRUE(control_->isSubProgressAnimation()) << "it keeps re-running while flagged";
  control_->stopSubProgressAnimation();
  EXPECT_FALSE(control_->isSubProgressAnimation());
  EXPECT_EQ(control_->subProgressView()->alpha(), 0);
  EXPECT_LE(RunLoop::main().pendingCount(), waiting) << "no re-run left waiting";
}

}  // namespace
}  // namespace tidora
