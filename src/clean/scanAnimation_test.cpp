/*
 * Checks the scan effect's slide, its cut, its round window, the spin of its beam and the pixels
 * it draws. Some tests call the refresh methods directly for an exact number of steps, others let
 * the main run loop fire the real timer. The slide's offset and direction belong to the whole
 * process, so the fixture resets them around each test, and the expected numbers count on a start
 * at offset 0, forwards.
 */
#include "src/clean/scanAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Renderer.h"
#include "src/clean/CleanTestSupport.h"

namespace tidora {
namespace {

using platform::ui::Image;
using platform::ui::Rect;

// As tall as the strip, so a cut of the default view takes the strip's full height.
constexpr double kSide = 162;
// Must equal the slide timer's period. runTicks adds half a period so that the last tick falls
// inside the run and the next one outside: 10 ticks run for 0.525 s.
constexpr double kTick = 0.05;

class ScanAnimationTest : public testing::CleanTest {
 protected:
  void SetUp() override {
    CleanTest::SetUp();
    // The offset outlives the effects that move it; without the reset a test would begin where the
    // last one stopped.
    scanAnimation::resetSharedSlideForTesting();
  }
  void TearDown() override {
    scanAnimation::resetSharedSlideForTesting();
    CleanTest::TearDown();
  }

  // The effect's timer is scheduled at once but fires only while the main loop runs, so a test
  // that never runs the loop sees just the steps it makes itself.
  static std::shared_ptr<scanAnimation> makeEffect(double width = kSide, double height = kSide) {
    return std::make_shared<scanAnimation>(Rect::make(0, 0, width, height));
  }

  // Runs the loop over `ticks` firings of the slide timer.
  static void runTicks(int ticks) { platform::RunLoop::main().runFor(ticks * kTick + kTick / 2); }
};

TEST_F(ScanAnimationTest, StripIsTheBundleImage) {
  auto effect = makeEffect();
  // The slide's turning point and the cuts below assume this width.
  EXPECT_EQ(effect->yidongImageSize(), (platform::ui::Size{480, 162}));
}

// The shared slide's expected state after `ticks` steps from offset 0, forwards.
struct SlideCase {
  int ticks;
  double offset;
  bool backwards;
};

class ScanSlideTest : public ScanAnimationTest, public ::testing::WithParamInterface<SlideCase> {};

// The strip is 480 wide, so the slide turns back once the offset passes 480 - 159 = 321, and
// again once it passes 0: each end is overshot by one step.
TEST_P(ScanSlideTest, OffsetSwingsBetweenTheEnds) {
  const SlideCase& c = GetParam();
  auto effect = makeEffect();
  // Called directly, without the loop, so the timer adds no steps of its own.
  for (int i = 0; i < c.ticks; ++i) effect->RefreshScanBgImage();
  EXPECT_DOUBLE_EQ(scanAnimation::sharedStripOffset(), c.offset);
  EXPECT_EQ(scanAnimation::sharedSlidesBackwards(), c.backwards);
}

// Step 107 reaches 321, which is not yet past the end. Step 108 goes on to 324, and only step 109
// turns, back to 321. Another 107 steps give 0 at 216, then -3 at 217, and 218 turns forwards.
INSTANTIATE_TEST_SUITE_P(Ticks, ScanSlideTest,
                         ::testing::Values(SlideCase{1, 3, false}, SlideCase{107, 321, false},
                                           SlideCase{108, 324, false}, SlideCase{109, 321, true},
                                           SlideCase{216, 0, true}, SlideCase{217, -3, true},
                                           SlideCase{218, 0, false}, SlideCase{219, 3, false}));

struct CutCase {
  double offset;
  double cutX;
  double contentsWidth;  // points of the strip left in the cut
};

class ScanCutTest : public ScanAnimationTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(ScanCutTest, CutFollowsTheOffset) {
  const CutCase& c = GetParam();
  auto effect = makeEffect();
  // The offset is an argument here, so a case needs no stepping of the shared slide.
  effect->RefreshBg(c.offset);

  ASSERT_TRUE(effect->stripCut().has_value());
  EXPECT_EQ(*effect->stripCut(), Rect::make(c.cutX, 0, kSide, kSide));
  auto contents = effect->stripContents();
  ASSERT_NE(contents, nullptr);
  EXPECT_DOUBLE_EQ(contents->size().width, c.contentsWidth);
  // The cut is measured in the strip's points, whatever its scale.
  auto strip = Image::named(scanAnimation::kStripImage);
  // pixelAt counts pixels, so the cut's x is scaled before the strip is sampled. Row 20 is the
  // same in both images because the cut starts at y 0.
  const double scale = strip->scale();
  EXPECT_EQ(contents->pixelAt(0, 20), strip->pixelAt(static_cast<int>(c.cutX * scale), 20));
}

// Offset 0 gives 480 - 162 = 318, and 156 gives exactly the limit of 162. Offset 200 would give
// 118, so it is held at 162. At -3 the cut spans 321 to 483, of which 159 points lie on the strip.
INSTANTIATE_TEST_SUITE_P(Offsets, ScanCutTest,
                         ::testing::Values(CutCase{0, 318, 162}, CutCase{100, 218, 162},
                                           CutCase{156, 162, 162},
                                           // Never left of one view width.
                                           CutCase{200, 162, 162}, CutCase{324, 162, 162},
                                           // The overshoot below 0 cuts past the strip's end.
                                           CutCase{-3, 321, 159}));

// The strip is already cut for offset 0 before the first tick, but the window's arc has equal
// angles and encloses nothing until a refresh.
TEST_F(ScanAnimationTest, WindowOpensAtTheFirstRefresh) {
  auto effect = makeEffect();
  ASSERT_TRUE(effect->stripWindow().has_value());
  EXPECT_EQ(effect->stripWindow()->startAngle, effect->stripWindow()->endAngle);
  EXPECT_EQ(*effect->stripCut(), Rect::make(480 - kSide, 0, kSide, kSide));

  runTicks(1);
  const ScanWindow window = *effect->stripWindow();
  EXPECT_EQ(window.center, (platform::ui::Point{81, 81}));
  // Half the width less the 10 point inset: 81 - 10.
  EXPECT_DOUBLE_EQ(window.radius, 71);
  EXPECT_DOUBLE_EQ(window.endAngle - window.startAngle, 2 * std::numbers::pi);
}

// Both centre coordinates are half the width, 100, while the radius fits the height: 50 - 10 = 40.
// A square view could not tell the two apart.
TEST_F(ScanAnimationTest, WindowOfAWideEffectCentresOnItsWidth) {
  auto effect = makeEffect(200, 100);
  effect->RefreshBg(0);
  const ScanWindow window = *effect->stripWindow();
  EXPECT_EQ(window.center, (platform::ui::Point{100, 100}));
  EXPECT_DOUBLE_EQ(window.radius, 40);
}

// `name` becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct VisibilityCase {
  std::string name;
  bool hidden;
  double alpha;
  double offsetAfterTenTicks;
};

class ScanVisibilityTest : public ScanAnimationTest,
                           public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(ScanVisibilityTest, OnlyAHiddenEffectStandsStill) {
  const VisibilityCase& c = GetParam();
  auto effect = makeEffect();
  // Set before the loop runs, so no tick meets the view in its first state.
  effect->setHidden(c.hidden);
  effect->setAlpha(c.alpha);
  runTicks(10);
  EXPECT_DOUBLE_EQ(scanAnimation::sharedStripOffset(), c.offsetAfterTenTicks);
}

INSTANTIATE_TEST_SUITE_P(Looks, ScanVisibilityTest,
                         ::testing::Values(VisibilityCase{"Shown", false, 1, 30},
                                           VisibilityCase{"Transparent", false, 0, 30},
                                           VisibilityCase{"Hidden", true, 1, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ScanAnimationTest, TwoEffectsSlideTheOneStripTwiceAsFast) {
  auto first = makeEffect();
  auto second = makeEffect();
  runTicks(10);
  EXPECT_DOUBLE_EQ(scanAnimation::sharedStripOffset(), 60);
  // Each shows the strip where its own step left it: the later one a step further along.
  EXPECT_DOUBLE_EQ(first->stripCut()->origin.x, 318 - 57);
  // Of the 20 steps, the first effect's timer makes the 19th (57) and the second's the 20th (60),
  // so this relies on timers firing in the order they were made.
  EXPECT_DOUBLE_EQ(second->stripCut()->origin.x, 318 - 60);
}

TEST_F(ScanAnimationTest, DestroyedEffectStopsSliding) {
  auto effect = makeEffect();
  runTicks(2);
  // Destroying the effect stops its timer, so the offset stays at 2 x 3 = 6.
  effect.reset();
  runTicks(5);
  EXPECT_DOUBLE_EQ(scanAnimation::sharedStripOffset(), 6);
}

TEST_F(ScanAnimationTest, StartSpinsTheBeamAndStopHidesIt) {
  auto effect = makeEffect();
  // Hidden first, to show that starting makes the view visible.
  effect->setHidden(true);
  effect->startAnimation();
  EXPECT_TRUE(effect->isWorking());
  EXPECT_FALSE(effect->isHidden());
  platform::ui::Layer& beam = effect->beamLayer()->layer();
  auto spin = std::dynamic_pointer_cast<platform::ui::BasicAnimation>(
      beam.animationForKey(scanAnimation::kSpinKey));
  ASSERT_NE(spin, nullptr);
  EXPECT_TRUE(spin->isEndless());
  EXPECT_TRUE(spin->isCumulative());
  // A restarted spin would have a later begin time, so an equal one proves the second start did
  // nothing.
  const double begin = *platform::ui::animationBeginTime(beam, scanAnimation::kSpinKey);

  // A second start while working leaves the running spin alone.
  platform::RunLoop::main().runFor(0.5);
  effect->startAnimation();
  EXPECT_EQ(*platform::ui::animationBeginTime(beam, scanAnimation::kSpinKey), begin);
  // The turns add up: pi/8 per 0.2 s run.
  auto turned = platform::ui::valueAs<double>(
      platform::ui::valueAt(beam, "transform.rotation.z", begin + 0.5));
  ASSERT_TRUE(turned.has_value());
  // 0.5 s is two and a half runs, about 0.98 radians.
  EXPECT_NEAR(*turned, 2.5 * std::numbers::pi / 8, 1e-4);

  effect->stopAnimation();
  EXPECT_FALSE(effect->isWorking());
  EXPECT_TRUE(effect->isHidden());
  EXPECT_TRUE(beam.animationKeys().empty());
  // The earlier half second moved the slide, so the offset is read only now; from here the hidden
  // view ignores its ticks.
  const double offset = scanAnimation::sharedStripOffset();
  runTicks(4);
  EXPECT_DOUBLE_EQ(scanAnimation::sharedStripOffset(), offset);
}

TEST_F(ScanAnimationTest, InertEffectHasNothingToMove) {
  scanAnimation effect;
  EXPECT_EQ(effect.frame(), Rect::make(0, 0, 40, 40));
  EXPECT_FALSE(effect.isSliding());
  EXPECT_EQ(effect.stripLayer(), nullptr);
  EXPECT_FALSE(effect.stripWindow().has_value());
  effect.RefreshBg(10);
  EXPECT_FALSE(effect.stripCut().has_value());
  effect.setHidden(true);
  // There is no beam to spin, yet the effect must still be marked working and shown.
  effect.startAnimation();
  EXPECT_TRUE(effect.isWorking());
  EXPECT_FALSE(effect.isHidden());
}

TEST_F(ScanAnimationTest, StripShowsOnlyInsideTheWindow) {
  auto effect = makeEffect();
  // A point of the window's lower left quarter, clear of the beam and of the shadow's rim.
  const int x = 60 * 2, y = 100 * 2;
  // Coordinates are doubled for two pixels per point. Point (60, 100) is about 28 points from the
  // centre (81, 81), well inside the radius of 71.
  auto before = platform::ui::Renderer::snapshot(*effect);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->pixelAt(x, y).a, 0);

  runTicks(1);
  auto after = platform::ui::Renderer::snapshot(*effect);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->pixelAt(x, y).a, 255);
  // The corners lie outside the window.
  EXPECT_EQ(after->pixelAt(4, 4).a, 0);
  // This is point (160, 160), about 112 points from the centre.
  EXPECT_EQ(after->pixelAt(2 * kSide - 4, 2 * kSide - 4).a, 0);
}

}  // namespace
}  // namespace tidora
