/*
 * Drives a progress ring through time and checks what it stores, what its layer shows and what it
 * paints. The fixture holds one 100 by 100 ring and a clock, and tests step the main loop to times
 * counted from the start of the test. Stored and shown progress are compared separately because
 * they differ while a sweep runs. Parameterised suites send tables of cases through the same
 * steps. The geometry suite checks the angle calculation without a view, and the drawing tests
 * take snapshots and sort pixels by colour to find the filled part of the circle.
 */
#include "publish/ZNCommon/DACircularProgressView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Rgba8;
using platform::ui::Size;

constexpr double kPi = std::numbers::pi;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class DACircularProgressViewTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The ring goes first, so whatever is still queued runs without it. The loop is then drained,
    // with 3600 seconds as the limit, because the main loop outlives this test and a leftover task
    // would run during a later one.
    ring_.reset();
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 3600);
  }

  // Runs the main loop until `seconds` after the test's start.
  void runTo(double seconds) { RunLoop::main().runFor(seconds - clock_.elapsed()); }
  // The progress the ring shows at this moment.
  double shown() const {
    // Reads the animated value at the current media time, not the stored one. A missing value
    // becomes -1, which lies outside the ring's range of 0 to 1 and so fails the comparison
    // instead of passing for an empty ring.
    return platform::ui::valueAs<double>(
               platform::ui::valueAt(ring_->layer(), "progress", platform::ui::currentMediaTime()))
        .value_or(-1);
  }
  // Moves the loop before reading, so calls within one test need rising times. A stored value read
  // straight afterwards belongs to the same moment.
  double shownAt(double seconds) {
    runTo(seconds);
    return shown();
  }
  // Tests check this for null with an ASSERT before they use it, since a change that starts no
  // sweep leaves nothing under the key.
  std::shared_ptr<platform::ui::LayerAnimation> progressAnimation() const {
    return ring_->layer().animationForKey("progress");
  }

  // Declared before ring_ because members are built in this order and destroyed in reverse: the
  // clock is in place before the ring exists and stays until the ring is gone.
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  std::shared_ptr<DACircularProgressView> ring_ =
      std::make_shared<DACircularProgressView>(Rect::make(0, 0, 100, 100));
};

TEST_F(DACircularProgressViewTest, StartsWithTheRingsDefaults) {
  const auto plain = std::make_shared<DACircularProgressView>();
  EXPECT_EQ(plain->frame(), Rect::make(0, 0, 40, 40));
  EXPECT_FLOAT_EQ(plain->bigRebound(), 0.04f);
  EXPECT_FLOAT_EQ(plain->smallRebound(), 0.02f);
  EXPECT_FLOAT_EQ(plain->animationDuration(), 1.0f);
  EXPECT_FALSE(plain->isReboundAnimate());
  // This is pi / 2 as a float. With y growing downwards on screen, that angle points to the bottom
  // of the ring, which is where the drawing tests start counting.
  EXPECT_EQ(plain->startAngle(), 1.5707964f);
  EXPECT_EQ(plain->progress(), 0);
  EXPECT_EQ(plain->thicknessRatio(), 0);
  EXPECT_FALSE(plain->clockwise());
  EXPECT_TRUE(plain->backgroundColor().isClear());
  // Comparing addresses shows that the progress layer is the view's own layer and not a sublayer,
  // so animations added to layer() act on the object that draws.
  EXPECT_EQ(&plain->circularProgressLayer(), &plain->layer());
  EXPECT_EQ(plain->circularProgressLayer().view(), plain.get());
  // A sweep animates "progress", so that key has to ask for a redraw or the frames in between
  // would never be painted.
  EXPECT_TRUE(DACircularProgressLayer::needsDisplayForKey("progress"));
  EXPECT_FALSE(DACircularProgressLayer::needsDisplayForKey("thicknessRatio"));
}

TEST_F(DACircularProgressViewTest, DrawsAtTheScreensScaleOnceInAWindow) {
  // Outside a window the scale is still 1; joining the window is the step that picks up the
  // screen's scale.
  EXPECT_EQ(ring_->layer().contentsScale(), 1);
  auto window = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 480));
  window->addSubview(ring_);
  EXPECT_EQ(ring_->layer().contentsScale(), platform::ui::Screen::main().scale());
}

// Pairs a requested progress with the value that must end up stored. The stored values are
// compared exactly, so 0.3 has to pass through the clamp unchanged.
struct ClampCase {
  const char* name;
  float asked;
  float stored;
};

class ProgressRingClampTest : public DACircularProgressViewTest,
                              public ::testing::WithParamInterface<ClampCase> {};

// Sends the same request down three paths: a plain set, an eased sweep and a rebound. Each has its
// own code to the stored value, so a clamp missing from one of them shows up here.
TEST_P(ProgressRingClampTest, StoresTheClampedTargetAnimatedOrNot) {
  const ClampCase& c = GetParam();
  ring_->setProgress(c.asked);
  EXPECT_EQ(ring_->progress(), c.stored);
  // Moves the stored value away from the result of the previous step. Without this the next check
  // could pass on the old value even if the animated call did nothing.
  ring_->setLayerProgress(0.5f);
  ring_->setProgress(c.asked, true);
  runTo(5);
  EXPECT_EQ(ring_->progress(), c.stored);
  ring_->setIsReboundAnimate(true);
  ring_->setLayerProgress(0.5f);
  ring_->setProgress(c.asked, true);
  // The rebound starts at 5 s and takes the full default duration of one second, so it has ended
  // well before 10 s.
  runTo(10);
  EXPECT_EQ(ring_->progress(), c.stored);
}

// The lambda turns the case name into the test's name. GoogleTest needs such names to be unique
// within the suite and made of letters, digits or underscores, so a new case must keep to that.
INSTANTIATE_TEST_SUITE_P(Values, ProgressRingClampTest,
                         ::testing::Values(ClampCase{"AboveOne", 1.4f, 1.0f},
                                           ClampCase{"BelowZero", -0.2f, 0.0f},
                                           ClampCase{"Inside", 0.3f, 0.3f},
                                           ClampCase{"NaN", kNaN, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DACircularProgressViewTest, AnEasedSweepLastsTheDistanceTimesTheDuration) {
  ring_->setProgress(0.2f);
  ring_->setProgress(0.7f, true);
  auto animation = progressAnimation();
  ASSERT_NE(animation, nullptr);
  // The distance is 0.7 - 0.2 = 0.5 and the default duration 1 s, which gives 0.5 s. A full
  // duration here would mean the distance was ignored.
  EXPECT_NEAR(animation->duration(), 0.5, 1e-6);
  EXPECT_EQ(animation->timingFunction(), platform::ui::MediaTimingFunction::easeInEaseOut());
  // Half way in time is half way in value for the symmetric curve; the stored value keeps the
  // start meanwhile.
  EXPECT_NEAR(shownAt(0.25), 0.45, 1e-6);
  EXPECT_FLOAT_EQ(ring_->progress(), 0.2f);
  // Just before the end the stored value must still be the start. Together with the check at 0.5 s
  // this pins the write to the end of the sweep.
  runTo(0.49);
  EXPECT_FLOAT_EQ(ring_->progress(), 0.2f);
  runTo(0.5);
  EXPECT_FLOAT_EQ(ring_->progress(), 0.7f);
}

// With the default rebounds the ring runs from 0.2 up to 0.7 + 0.04 = 0.74, back to 0.7 - 0.02 =
// 0.68 and then to 0.7, one third of the time for each leg.
TEST_F(DACircularProgressViewTest, AReboundOvershootsThenSettlesInTheFullDuration) {
  ring_->setProgress(0.2f);
  ring_->setIsReboundAnimate(true);
  ring_->setProgress(0.7f, true);
  auto animation = progressAnimation();
  ASSERT_NE(animation, nullptr);
  // Unlike the eased sweep, the time is not scaled by the distance: moving by 0.5 still takes the
  // whole second.
  EXPECT_DOUBLE_EQ(animation->duration(), 1.0);
  EXPECT_NEAR(shownAt(1.0 / 3), 0.74, 1e-5);
  // The stored value holds the start even while the ring shows more than the target; it changes
  // only when the last leg ends.
  EXPECT_FLOAT_EQ(ring_->progress(), 0.2f);
  EXPECT_NEAR(shownAt(2.0 / 3), 0.68, 1e-5);
  runTo(1);
  EXPECT_FLOAT_EQ(ring_->progress(), 0.7f);
}

struct ReboundCase {
  const char* name;
  float target;
  double high;  // shown a third of the way
  double low;   // shown two thirds of the way
};

class ProgressRingReboundTest : public DACircularProgressViewTest,
                                public ::testing::WithParamInterface<ReboundCase> {};

// The overshoot and the dip are clamped to 0 and 1 separately from the target, so a target close
// to either end loses only the part of the swing that would leave the ring.
TEST_P(ProgressRingReboundTest, StaysInsideTheRing) {
  const ReboundCase& c = GetParam();
  ring_->setIsReboundAnimate(true);
  // Three seconds put the ends of the three legs on whole seconds: the high point at 1, the low
  // point at 2 and the target at 3.
  ring_->setAnimationDuration(3);
  ring_->setProgress(c.target, true);
  EXPECT_NEAR(shownAt(1), c.high, 1e-5);
  EXPECT_NEAR(shownAt(2), c.low, 1e-5);
  runTo(3);
  EXPECT_FLOAT_EQ(ring_->progress(), c.target);
}

INSTANTIATE_TEST_SUITE_P(Targets, ProgressRingReboundTest,
                         ::testing::Values(ReboundCase{"NearTheTop", 0.99f, 1.0, 0.97},
                                           ReboundCase{"NearTheBottom", 0.01f, 0.05, 0.0},
                                           ReboundCase{"Full", 1.0f, 1.0, 0.98}),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected time is twice the target at the default duration of 1 s: 0.5 takes 1 s and a full
// ring takes 2 s.
struct SweepCase {
  const char* name;
  bool fromZero;  // setProgressFromZero, else setProgressTo
  float start;    // stored before
  float asked;
  float target;
  double seconds;
};

class ProgressRingSweepTest : public DACircularProgressViewTest,
                              public ::testing::WithParamInterface<SweepCase> {};

// These two setters write the target first and let the layer catch up, the reverse of setProgress
// with animation, which writes it at the end. The stored value is therefore checked before the
// clock moves.
TEST_P(ProgressRingSweepTest, TimeFollowsTheTargetAndTheTargetIsStoredAtOnce) {
  const SweepCase& c = GetParam();
  ring_->setProgress(c.start);
  if (c.fromZero) {
    ring_->setProgressFromZero(c.asked);
  } else {
    ring_->setProgressTo(c.asked);
  }
  EXPECT_FLOAT_EQ(ring_->progress(), c.target);
  auto animation = progressAnimation();
  ASSERT_NE(animation, nullptr);
  EXPECT_NEAR(animation->duration(), c.seconds, 1e-6);
  EXPECT_EQ(animation->timingFunction(), platform::ui::MediaTimingFunction::easeOut());
  // The stored value is already the target here, so only the animation can supply the starting
  // point: 0 for the sweep from zero, the earlier stored value for the other.
  EXPECT_NEAR(shown(), c.fromZero ? 0.0 : c.start, 1e-6);
  // The curve is still running at 99.9% of its time and must be within 0.01 of the target, so the
  // sweep closes in on it without a jump at the end.
  EXPECT_NEAR(shownAt(c.seconds * 0.999), c.target, 1e-2);
  runTo(c.seconds + 0.01);
  // With the animation over, the shown value comes from the stored one; the two must agree or the
  // ring would snap back.
  EXPECT_FALSE(platform::ui::isAnimationRunning(ring_->layer(), "progress"));
  EXPECT_NEAR(shown(), c.target, 1e-6);
}

// A sweep from zero raises 0.05 to 0.1 and cuts 3.0 to 1. The two ToHalf cases start at 0.9 and at
// 0 and both take 1 s, which shows that the distance plays no part.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, ProgressRingSweepTest,
    ::testing::Values(SweepCase{"FromZeroAtLeastATenth", true, 0.6f, 0.05f, 0.1f, 0.2},
                      SweepCase{"FromZeroHalf", true, 0.6f, 0.5f, 0.5f, 1.0},
                      SweepCase{"FromZeroAtMostOne", true, 0.0f, 3.0f, 1.0f, 2.0},
                      SweepCase{"ToHalfFromAbove", false, 0.9f, 0.5f, 0.5f, 1.0},
                      SweepCase{"ToHalfFromZero", false, 0.0f, 0.5f, 0.5f, 1.0},
                      SweepCase{"ToFullClamped", false, 0.2f, 1.5f, 1.0f, 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DACircularProgressViewTest, TheLastChangeAskedForIsTheOneThatStays) {
  // A slow sweep to 0.9 whose setter would fire at 0.9 s...
  ring_->setProgress(0.9f, true);
  // The second sweep starts at 0.3 s and ends at 0.6 s, before the first one's setter is due at
  // 0.9 s. If that setter survived, it would put 0.9 over the newer 0.3.
  runTo(0.3);
  // ...is overtaken by a quick one to 0.3 (0.3 s from the stored 0).
  ring_->setProgress(0.3f, true);
  runTo(5);
  EXPECT_FLOAT_EQ(ring_->progress(), 0.3f);

  // Now a plain set does the overtaking. The sweep from 0.3 to 0.9 would end at about 5.6 s, so by
  // 10 s a surviving setter would have replaced 0.1.
  ring_->setProgress(0.9f, true);
  runTo(5.1);
  ring_->setProgress(0.1f);
  runTo(10);
  EXPECT_FLOAT_EQ(ring_->progress(), 0.1f);

  // The last round overtakes with setProgressTo, which stores 0.4 at once and so is open to being
  // overwritten by the older sweep's setter at about 10.8 s.
  ring_->setProgress(0.9f, true);
  runTo(10.1);
  ring_->setProgressTo(0.4f);
  runTo(15);
  EXPECT_FLOAT_EQ(ring_->progress(), 0.4f);
}

struct SkipCase {
  const char* name;
  bool rebound;
  float duration;
};

class ProgressRingUnusableDurationTest : public DACircularProgressViewTest,
                                         public ::testing::WithParamInterface<SkipCase> {};

// A duration that is infinite, not a number or negative cannot time a sweep, so an animated
// request has to behave like a plain set, in both the eased and the rebound mode.
TEST_P(ProgressRingUnusableDurationTest, StoresTheTargetAtOnceWithoutASweep) {
  const SkipCase& c = GetParam();
  ring_->setIsReboundAnimate(c.rebound);
  // Starts a sweep with the default duration first, so the next request also has an animation and
  // a pending setter to get rid of.
  ring_->setProgress(0.8f, true);
  ring_->setAnimationDuration(c.duration);
  ring_->setProgress(0.6f, true);
  EXPECT_FLOAT_EQ(ring_->progress(), 0.6f);
  EXPECT_EQ(progressAnimation(), nullptr);
  EXPECT_NEAR(shown(), 0.6, 1e-6);
  // Runs past the time at which the first sweep would have stored 0.8, to show that its setter was
  // dropped along with the animation.
  runTo(5);
  EXPECT_FLOAT_EQ(ring_->progress(), 0.6f);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, ProgressRingUnusableDurationTest,
    ::testing::Values(SkipCase{"Endless", false, kInf}, SkipCase{"EndlessRebound", true, kInf},
                      SkipCase{"NaN", false, kNaN}, SkipCase{"NaNRebound", true, kNaN},
                      SkipCase{"Negative", false, -1.0f}, SkipCase{"NegativeRebound", true, -1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DACircularProgressViewTest, ARingThatGoesAwayDropsItsPendingSetter) {
  ring_->setProgress(0.9f, true);
  // Gives up the fixture's reference while a setter is still due at 0.9 s. The pending work must
  // not keep using the view after this point. TearDown resets the pointer again, which does
  // nothing on an empty one.
  ring_.reset();
  runTo(5);  // the sanitizer would catch a setter reaching the freed view
}

// Keeps each call in order. The view is stored as a bare pointer and used only to compare
// identity, so it must not be followed once the ring is gone.
class RecordingDelegate : public DACircularProgressViewDelegate {
 public:
  void daCircularProgressView_onProgressChanged(DACircularProgressView& view,
                                                float progress) override {
    calls.push_back({&view, progress});
  }
  std::vector<std::pair<DACircularProgressView*, float>> calls;
};

TEST_F(DACircularProgressViewTest, TellsTheDelegateWhileItLives) {
  auto delegate = std::make_shared<RecordingDelegate>();
  ring_->setDelegate(delegate);
  ring_->onProgressUpdate(0.25f);
  ASSERT_EQ(delegate->calls.size(), 1u);
  EXPECT_EQ(delegate->calls[0].first, ring_.get());
  EXPECT_FLOAT_EQ(delegate->calls[0].second, 0.25f);
  // The test holds the only lasting reference, so the delegate dies here. The ring must not have
  // kept it alive, and the next update has to pass without a receiver.
  delegate.reset();
  ring_->onProgressUpdate(0.5f);
  EXPECT_EQ(ring_->delegate(), nullptr);
}

// The ratio is a share of the radius, so it is held between 0 and 1. NaN ends as 0, the same
// result the progress clamp gives.
TEST_F(DACircularProgressViewTest, ThicknessIsClampedToTheRadius) {
  for (const auto& [asked, stored] : std::vector<std::pair<float, float>>{
           {1.5f, 1.0f}, {-0.3f, 0.0f}, {0.2f, 0.2f}, {kNaN, 0.0f}}) {
    ring_->setThicknessRatio(asked);
    EXPECT_EQ(ring_->thicknessRatio(), stored) << asked;
  }
}

// The sweep is an angle in radians measured from the start. It is listed apart from the fraction
// because the two do not match at zero.
struct GeometryCase {
  const char* name;
  float progress;
  bool remaining;  // displayWithClockwise
  float fraction;
  double sweep;  // end angle minus start angle
};

class ProgressRingGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(ProgressRingGeometryTest, EndAngleFollowsTheShownFraction) {
  const GeometryCase& c = GetParam();
  const float start = 1.5707964f;
  const auto ring = DACircularProgressGeometry::make(Size{60, 40}, c.progress, start, c.remaining);
  EXPECT_FLOAT_EQ(ring.fraction, c.fraction);
  // A fraction of 0 still gets a sweep of 0.0001, so start and end differ. A full ring stops at
  // 0.9999999 of a turn, since an end exactly one turn on would point the same way as the start.
  EXPECT_NEAR(ring.endAngle - start, c.sweep, 1e-5);
  EXPECT_DOUBLE_EQ(ring.radius, 20);
  EXPECT_DOUBLE_EQ(ring.center.x, 20);
  EXPECT_DOUBLE_EQ(ring.center.y, 30);
}

INSTANTIATE_TEST_SUITE_P(
    Fractions, ProgressRingGeometryTest,
    ::testing::Values(GeometryCase{"Quarter", 0.25f, false, 0.25f, kPi / 2},
                      GeometryCase{"FullKeepsAHairline", 1.0f, false, 0.9999999f,
                                   2 * kPi * 0.9999999},
                      GeometryCase{"ZeroStillHasADirection", 0.0f, false, 0.0f, 0.0001},
                      GeometryCase{"RemainingPart", 0.3f, true, 0.7f, 2 * kPi * 0.7},
                      GeometryCase{"NothingRemaining", 1.0f, true, 0.0f, 0.0001},
                      GeometryCase{"AllRemaining", 0.0f, true, 0.9999999f, 2 * kPi * 0.9999999}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Drawing ----

const Color kTrack = Color::redColor();
// Pure blue against pure red: the two share no channel, so one pixel is enough to tell fill from
// track.
const Color kFill = Color::blueColor();

enum class Seen { Track, Progress, Clear };

// The thresholds leave room for slight blending at edges. An even mix of red and blue, about 128
// each, passes neither colour test and reads as Clear, so sample points should stay away from
// borders.
Seen classify(const Rgba8& pixel) {
  if (pixel.a < 40) return Seen::Clear;
  if (pixel.r > 200 && pixel.b < 60) return Seen::Track;
  if (pixel.b > 200 && pixel.r < 60) return Seen::Progress;
  return Seen::Clear;
}

// Gives failures a readable word. EXPECT_EQ compares these pointers and not the text, so both
// sides of a comparison have to come from this function and not from a literal written in the
// test.
const char* name(Seen seen) {
  switch (seen) {
    case Seen::Track:
      return "track";
    case Seen::Progress:
      return "progress";
    case Seen::Clear:
      return "clear";
  }
  return "?";
}

class ProgressRingDrawingTest : public DACircularProgressViewTest {
 protected:
  void SetUp() override {
    ring_->setTrackTintColor(kTrack);
    ring_->setProgressTintColor(kFill);
    ring_->setThicknessRatio(0.2f);  // the ring lies between radius 40 and 50
  }

  // At scale 1 a pixel is a point, so tests can use view coordinates directly as pixel positions.
  std::shared_ptr<Image> draw() { return platform::ui::Renderer::snapshot(*ring_, 1); }

  // What the ring shows in the middle of its width at `position` of the way round, clockwise on
  // screen from the start angle (pi/2, the bottom).
  static Seen seenAt(const Image& image, double position) {
    // 45 is the middle of the band from 40 to 50. As y grows downwards, a growing angle runs
    // clockwise on screen: position 0.25 gives angle pi and the pixel (5, 50) at the far left.
    const double angle = kPi / 2 + 2 * kPi * position;
    return classify(image.pixelAt(static_cast<int>(std::lround(50 + 45 * std::cos(angle))),
                                  static_cast<int>(std::lround(50 + 45 * std::sin(angle)))));
  }
};

struct DrawCase {
  const char* name;
  float progress;
  bool remaining;
  bool clockwise;
  // Positions of the way round, clockwise on screen from the start, shown in the progress
  // colour: those below `covered` (or above it for a clockwise arc, which runs the other way).
  double covered;
};

class ProgressRingPixelsTest : public ProgressRingDrawingTest,
                               public ::testing::WithParamInterface<DrawCase> {};

// Walks once round the ring and expects a single change of colour, at the covered position, then
// checks that nothing is painted off the band.
TEST_P(ProgressRingPixelsTest, TheSectorCoversTheShownFraction) {
  const DrawCase& c = GetParam();
  ring_->setProgress(c.progress);
  ring_->setDisplayWithClockwise(c.remaining);
  ring_->setClockwise(c.clockwise);
  auto image = draw();
  ASSERT_NE(image, nullptr);
  for (int k = 0; k < 16; ++k) {
    // Samples the middle of sixteen equal steps, which avoids the borders at 0, 0.5 and 1. For a
    // tenth, 0.09375 must be filled and 0.15625 must not; the nearer one is about 1.8 points from
    // the end of the arc.
    const double position = (k + 0.5) / 16;
    // A clockwise arc leaves the same start in the other direction and meets the same end, so 0.3
    // fills the positions above 0.3, which is 70% of the ring.
    const bool progress = c.clockwise ? position > c.covered : position < c.covered;
    EXPECT_EQ(name(seenAt(*image, position)), name(progress ? Seen::Progress : Seen::Track))
        << "at " << position;
  }
  // The hole and the corners outside the disc stay clear.
  EXPECT_EQ(image->pixelAt(50, 50).a, 0);
  // This point is 13 from the centre, well inside the hole's radius of 40; (2, 2) is about 68
  // away, beyond the disc's 50.
  EXPECT_EQ(image->pixelAt(62, 45).a, 0);
  EXPECT_EQ(image->pixelAt(2, 2).a, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Progress, ProgressRingPixelsTest,
    ::testing::Values(
        DrawCase{"Empty", 0.0f, false, false, 0.0}, DrawCase{"Tenth", 0.1f, false, false, 0.1},
        DrawCase{"Third", 0.33f, false, false, 0.33}, DrawCase{"Half", 0.5f, false, false, 0.5},
        DrawCase{"MostOfIt", 0.8f, false, false, 0.8}, DrawCase{"Full", 1.0f, false, false, 1.0},
        DrawCase{"RemainingPart", 0.3f, true, false, 0.7},
        DrawCase{"ClockwiseRunsTheLongWay", 0.3f, false, true, 0.3},
        DrawCase{"ClockwiseEmptyFillsNearlyAll", 0.0f, false, true, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressRingDrawingTest, TheHoleShowsWhatLiesUnderTheRing) {
  auto backdrop = std::make_shared<platform::ui::View>(Rect::make(0, 0, 100, 100));
  backdrop->setBackgroundColor(Color::greenColor());
  backdrop->addSubview(ring_);
  ring_->setProgress(0.5f);
  auto image = platform::ui::Renderer::snapshot(*backdrop, 1);
  ASSERT_NE(image, nullptr);
  // Pure green in the centre means the ring left the hole transparent. Painting it with any colour
  // of its own would hide the backdrop.
  const Rgba8 hole = image->pixelAt(50, 50);
  EXPECT_EQ(hole.g, 255);
  EXPECT_EQ(hole.r, 0);
  EXPECT_EQ(name(classify(image->pixelAt(5, 50))), name(Seen::Progress));  // left: done
  EXPECT_EQ(name(classify(image->pixelAt(95, 50))), name(Seen::Track));    // right: to go
}

TEST_F(ProgressRingDrawingTest, RoundEndsReachPastTheSector) {
  ring_->setProgress(0.25f);  // from the bottom to the left
  // Just past the end, at the left, 3.6 points along the ring: inside the round end's 5 points.
  const double angle = kPi + 0.08;
  // This works out to the pixel (5, 46), just above the leftmost point of the ring. The same pixel
  // is read with square and with round ends, so only that setting can change its colour.
  const int x = static_cast<int>(std::lround(50 + 45 * std::cos(angle)));
  const int y = static_cast<int>(std::lround(50 + 45 * std::sin(angle)));
  EXPECT_EQ(name(classify(draw()->pixelAt(x, y))), name(Seen::Track));
  ring_->setRoundedCorners(1);
  EXPECT_EQ(name(classify(draw()->pixelAt(x, y))), name(Seen::Progress));
}

TEST_F(ProgressRingDrawingTest, ARunningSweepDrawsItsCurrentFrame) {
  ring_->setProgress(0.5f, true);  // 0.5 s, symmetric easing: a quarter at 0.25 s
  runTo(0.25);
  auto image = draw();
  // The stored progress is still 0 at this moment. Only a drawing made from the animated value, a
  // quarter, shows fill at 0.2 and track at 0.3.
  EXPECT_EQ(name(seenAt(*image, 0.2)), name(Seen::Progress));
  EXPECT_EQ(name(seenAt(*image, 0.3)), name(Seen::Track));
  runTo(1);
  image = draw();
  EXPECT_EQ(name(seenAt(*image, 0.45)), name(Seen::Progress));
  EXPECT_EQ(name(seenAt(*image, 0.55)), name(Seen::Track));
}

TEST_F(ProgressRingDrawingTest, ATintImageFillsTheSectorAndTheHoleIsCutToIt) {
  // A plain green tint image, as wide as the ring.
  auto green = Image::withPixels(100, 100, std::vector<uint32_t>(100 * 100, 0xFF00FF00u));
  ASSERT_NE(green, nullptr);
  ring_->setProgressTintImage(green);
  ring_->setProgress(0.5f);  // the left half
  auto image = draw();
  // Green without blue shows that the image has taken the place of the blue progress tint.
  const Rgba8 sector = image->pixelAt(5, 50);
  EXPECT_EQ(sector.g, 255);
  EXPECT_EQ(sector.b, 0);
  EXPECT_EQ(name(classify(image->pixelAt(95, 50))), name(Seen::Track));
  // The hole is cleared inside the sector only: the drawing stays clipped to it.
  EXPECT_EQ(image->pixelAt(30, 50).a, 0);
  // This point is 20 to the right of the centre, within the hole's radius but outside the sector,
  // so the track's paint remains there.
  EXPECT_EQ(name(classify(image->pixelAt(70, 50))), name(Seen::Track));
}

// The memory screen's set-up: clear tints, round ends, the sector cut out of an image. The hole
// is cleared through the sector's soft-edged clip; nothing of the sector may stay in it, the
// straight edges from the centre to the ends of the arc included.
struct HoleCase {
  const char* name;
  float progress;
  std::optional<Color> progressTint;
  double scale;
};

// GoogleTest finds this overload through the type's namespace and prints the case name in messages
// instead of the raw bytes of the struct.
void PrintTo(const HoleCase& c, std::ostream* out) {
  *out << c.name;
}

class ProgressRingTintHoleTest : public ProgressRingDrawingTest,
                                 public ::testing::WithParamInterface<HoleCase> {};

TEST_P(ProgressRingTintHoleTest, NothingOfTheSectorStaysInTheHole) {
  const HoleCase& c = GetParam();
  auto green = Image::withPixels(100, 100, std::vector<uint32_t>(100 * 100, 0xFF00FF00u));
  ASSERT_NE(green, nullptr);
  // With the track clear as well, any paint found in the hole must have come from the sector.
  ring_->setTrackTintColor(Color::clear());
  ring_->setProgressTintColor(c.progressTint);
  ring_->setRoundedCorners(1);
  ring_->setProgressTintImage(green);
  ring_->setProgress(c.progress);
  auto image = platform::ui::Renderer::snapshot(*ring_, c.scale);
  ASSERT_NE(image, nullptr);
  // The hole lies within radius 40; a pixel clear of its soft rim by one pixel is wholly inside.
  const double inside = 40 * c.scale - 1.5;
  const double middle = 50 * c.scale;
  int painted = 0;
  for (int y = 0; y < image->pixelHeight(); ++y) {
    for (int x = 0; x < image->pixelWidth(); ++x) {
      // Adding 0.5 measures from the centre of the pixel. Any alpha at all counts, so even a faint
      // line left along a sector edge fails the test.
      if (std::hypot(x + 0.5 - middle, y + 0.5 - middle) < inside && image->pixelAt(x, y).a != 0) {
        ++painted;
      }
    }
  }
  // Counting first gives one failure with the number of pixels instead of one failure for each of
  // them.
  EXPECT_EQ(painted, 0);
  // The ring itself still shows the image along the arc.
  const double angle = kPi / 2 + 2 * kPi * c.progress / 2;
  const Rgba8 arc = image->pixelAt(static_cast<int>(c.scale * (50 + 45 * std::cos(angle))),
                                   static_cast<int>(c.scale * (50 + 45 * std::sin(angle))));
  EXPECT_EQ(arc.g, 255);
  EXPECT_EQ(arc.a, 255);
}

INSTANTIATE_TEST_SUITE_P(Rings, ProgressRingTintHoleTest,
                         ::testing::Values(HoleCase{"MemoryScreen", 0.62f, Color::clear(), 2},
                                           HoleCase{"AThird", 0.33f, Color::clear(), 2},
                                           HoleCase{"NearlyFull", 0.93f, Color::clear(), 1},
                                           HoleCase{"UnderAProgressColour", 0.62f,
                                                    Color::blueColor(), 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// At ratio 0 the hole is as large as the disc, so even points on the usual band are clear. At
// ratio 1 there is no hole, and points about 11 from the centre show fill on the left and track on
// the right.
TEST_F(ProgressRingDrawingTest, NoThicknessClearsTheWholeDisc) {
  ring_->setThicknessRatio(0);
  ring_->setProgress(0.5f);
  auto image = draw();
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 50}, {95, 50}, {50, 50}}) {
    EXPECT_EQ(image->pixelAt(x, y).a, 0) << x << "," << y;
  }
  ring_->setThicknessRatio(1);
  image = draw();
  EXPECT_EQ(name(classify(image->pixelAt(40, 55))), name(Seen::Progress));
  EXPECT_EQ(name(classify(image->pixelAt(60, 45))), name(Seen::Track));
}

}  // namespace
}  // namespace tidora
