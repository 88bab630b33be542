/*
 * Checks what animations show and when they begin and end, in two stages. The first tests sample
 * an animation object directly at chosen seconds after its begin, with no layer or clock, so each
 * result follows from the animation's settings and the model value passed in. The later tests
 * attach animations to a view's layer, move a test clock with runTo or runDue, and compare the
 * recorded delegate events and valueAt with the expected times and values. Active time is
 * half-open throughout: the begin shows a value, the exact end shows nothing unless a fill mode
 * holds it.
 */
#include "platform/ui/LayerAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AnimationTestSupport.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/View.h"

namespace platform::ui {
namespace {

using testing::AnimationClockTest;
using testing::RecordingLayerDelegate;

constexpr double kPi = std::numbers::pi;

// Unwraps a sampled number for the comparisons below. An empty or non-numeric value records a
// failure and comes back as NAN, which also fails any EXPECT_NEAR or EXPECT_DOUBLE_EQ it reaches,
// so the test carries on without reading an empty optional. The checks are EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
double number(const std::optional<AnimationValue>& value) {
  EXPECT_TRUE(value.has_value());
  auto n = valueAs<double>(value);
  EXPECT_TRUE(n.has_value()) << "not a number";
  return n.value_or(NAN);
}

// Settings not passed here keep their defaults: one run, linear pacing, no fill, begin when added,
// dropped on completion. Tests change just the setting they are about.
std::shared_ptr<BasicAnimation> basic(const std::string& keyPath, AnimationValue from,
                                      AnimationValue to, double duration) {
  auto animation = BasicAnimation::animationWithKeyPath(keyPath);
  animation->setFromValue(std::move(from));
  animation->setToValue(std::move(to));
  animation->setDuration(duration);
  return animation;
}

// ---- Sampling one animation ----

TEST(LayerAnimationSampleTest, RotationAtATime) {
  auto spin = basic("transform.rotation", 0.0, 2 * kPi, 4);
  spin->setRepeatCount(2);
  struct Case {
    double at;
    std::optional<double> angle;
  };
  // One run is 4 s and there are two. At 3.5 s the angle is 3.5 / 4 of a turn, 1.75 pi; at 5 s the
  // second run is 1 s old, so pi / 2 again. 7.9996 s is 0.0001 of a turn short of the end, about
  // 0.0006 rad, which the 1e-3 tolerance below absorbs. 8 s is already past the end and shows
  // nothing.
  const Case cases[] = {
      {-0.5, std::nullopt}, {0, 0.0},     {1, kPi / 2},      {2, kPi},
      {3.5, 1.75 * kPi},    {5, kPi / 2}, {7.9996, 2 * kPi}, {8, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    const auto value = spin->sample(c.at);
    if (!c.angle) {
      EXPECT_FALSE(value.has_value());
      continue;
    }
    EXPECT_NEAR(number(value), *c.angle, 1e-3);
  }
  // The path was given as "transform.rotation"; it is stored normalized, so lookups by key path
  // must use the longer form.
  EXPECT_EQ(spin->keyPath(), "transform.rotation.z");
  EXPECT_DOUBLE_EQ(spin->activeDuration(), 8);
}

TEST(LayerAnimationSampleTest, CumulativeRepeatsContinueFromTheLastEnd) {
  // The light of the share panel: a third of a full turn... three full turns in 15 s, forever.
  auto light = basic("transform.rotation.z", 0.0, 6 * kPi, 15);
  light->setCumulative(true);
  light->setRepeatCount(HUGE_VALF);
  EXPECT_TRUE(light->isEndless());
  EXPECT_NEAR(number(light->sample(7.5)), 3 * kPi, 1e-9);
  // One whole run (6 pi) plus half of the next (3 pi). Without the cumulative setting this would
  // be 3 pi, as at 7.5 s.
  EXPECT_NEAR(number(light->sample(22.5)), 9 * kPi, 1e-9);
  // 3600 s is exactly 240 runs of 15 s, so run 241 is at its start and shows the sum of the 240
  // before it. The looser tolerance allows for rounding on a value in the thousands.
  EXPECT_NEAR(number(light->sample(3600)), 6 * kPi * 240, 1e-6);

  // The scan image: each 0.2 s adds an eighth of a half turn to the whole transform.
  auto step = BasicAnimation::animationWithKeyPath("transform");
  // With no from value, each run starts at the model value, so every sample has to be given the
  // identity transform; without it there would be nothing to start from.
  step->setToValue(AffineTransform::rotation(kPi / 8));
  step->setDuration(0.2);
  step->setCumulative(true);
  step->setRepeatCount(HUGE_VALF);
  const AffineTransform identity;
  const auto at = [&](double t) {
    auto v = valueAs<AffineTransform>(step->sample(t, AnimationValue{identity}));
    EXPECT_TRUE(v.has_value());
    return v.value_or(identity);
  };
  // At 0.3 s one run is complete (pi / 8) and the next is half done (pi / 16). The halfway
  // transform must be a true rotation: averaging the matrix entries of the two ends would also
  // shrink it by cos(pi / 16), about 0.98, and miss the 1e-9 tolerance.
  const AffineTransform expected = AffineTransform::rotation(kPi / 8 + kPi / 16);
  const AffineTransform got = at(0.3);
  EXPECT_NEAR(got.a, expected.a, 1e-9);
  EXPECT_NEAR(got.b, expected.b, 1e-9);
  // Sixteen steps make a full turn.
  const AffineTransform full = at(3.2 - 1e-9);
  // 16 steps of pi / 8 add up to 2 pi. The sample is taken a hair before 3.2 s, so it is the end
  // of the sixteenth run, and cosine and sine are back at 1 and 0.
  EXPECT_NEAR(full.a, 1, 1e-6);
  EXPECT_NEAR(full.b, 0, 1e-6);
}

TEST(LayerAnimationSampleTest, AutoreverseGoesThereAndBack) {
  auto pulse = basic("opacity", 0.0, 10.0, 1);
  pulse->setAutoreverses(true);
  pulse->setRepeatCount(2);
  struct Case {
    double at;
    double value;
  };
  // Each repetition takes 2 s, one up and one down. 2.25 s is a quarter of the way up the second
  // time (2.5); 3.75 s is three quarters of the way back down, leaving 10 * 0.25 = 2.5.
  const Case cases[] = {{0, 0}, {0.5, 5}, {1, 10}, {1.5, 5}, {2.25, 2.5}, {3, 10}, {3.75, 2.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_NEAR(number(pulse->sample(c.at)), c.value, 1e-9);
  }
  // Reversal doubles the time: 1 s * 2 repeats * 2 directions.
  EXPECT_DOUBLE_EQ(pulse->activeDuration(), 4);
  EXPECT_FALSE(pulse->sample(4).has_value());
}

TEST(LayerAnimationSampleTest, EndOfTheLastRunWithForwardFill) {
  struct Case {
    double repeatCount;
    bool autoreverses;
    double value;  // shown after the end
  };
  // The held value is where the last run stopped, not always the to value. A count of 0 is one run
  // and ends at 10. After 3 whole runs it is still 10: the end must not wrap round to the start of
  // a fourth run. 2.5 stops half-way through the third run, at 5, and a reversed run finishes back
  // at 0.
  const Case cases[] = {{0, false, 10}, {3, false, 10}, {2.5, false, 5}, {1, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repeatCount);
    auto a = basic("opacity", 0.0, 10.0, 1);
    a->setRepeatCount(c.repeatCount);
    a->setAutoreverses(c.autoreverses);
    a->setFillMode(FillMode::Forwards);
    EXPECT_NEAR(number(a->sample(100)), c.value, 1e-9);
  }
}

TEST(LayerAnimationSampleTest, FillModesOutsideTheActiveTime) {
  struct Case {
    FillMode mode;
    bool before;
    bool after;
  };
  const Case cases[] = {{FillMode::Removed, false, false},
                        {FillMode::Forwards, false, true},
                        {FillMode::Backwards, true, false},
                        {FillMode::Both, true, true}};
  for (const auto& c : cases) {
    // The cast is needed because a scoped enum has no stream output for the trace message.
    SCOPED_TRACE(static_cast<int>(c.mode));
    auto a = basic("opacity", 0.25, 0.75, 1);
    a->setFillMode(c.mode);
    // The run covers 0 to 1 s, so these two samples lie one second before the begin and one second
    // after the end.
    const auto before = a->sample(-1);
    const auto after = a->sample(2);
    ASSERT_EQ(before.has_value(), c.before);
    ASSERT_EQ(after.has_value(), c.after);
    if (c.before) {
      EXPECT_DOUBLE_EQ(number(before), 0.25);
    }
    if (c.after) {
      EXPECT_DOUBLE_EQ(number(after), 0.75);
    }
  }
}

TEST(LayerAnimationSampleTest, FromToByAndTheModelValue) {
  const std::optional<AnimationValue> model = AnimationValue{100.0};
  struct Case {
    const char* name;
    std::optional<double> from, to, by;
    std::optional<double> atStart, atEnd;
  };
  // The model value is 100 in every case. "by+to" works backwards from the end: 20 - 5 = 15 is the
  // start. "by only" runs from the model to model + by, 100 to 105.
  const Case cases[] = {
      {"from+to", 10, 20, std::nullopt, 10, 20},
      {"from+by", 10, std::nullopt, 5, 10, 15},
      {"by+to", std::nullopt, 20, 5, 15, 20},
      {"from only", 10, std::nullopt, std::nullopt, 10, 100},
      {"to only", std::nullopt, 20, std::nullopt, 100, 20},
      {"by only", std::nullopt, std::nullopt, 5, 100, 105},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BasicAnimation a("opacity");
    a.setDuration(1);
    // The end value is read at 5 s, four seconds after the run is over; without this fill mode
    // that sample would be empty.
    a.setFillMode(FillMode::Forwards);
    if (c.from) a.setFromValue(*c.from);
    if (c.to) a.setToValue(*c.to);
    if (c.by) a.setByValue(*c.by);
    EXPECT_DOUBLE_EQ(number(a.sample(0, model)), *c.atStart);
    EXPECT_DOUBLE_EQ(number(a.sample(5, model)), *c.atEnd);
  }
  // Without a model value, the forms that need one show nothing.
  BasicAnimation toOnly("progress");
  toOnly.setToValue(1.0);
  // No duration is set, so the run lasts the default 0.25 s and 0.1 s is inside it. The empty
  // result therefore comes from the missing model value and not from the time.
  EXPECT_FALSE(toOnly.sample(0.1).has_value());
}

TEST(LayerAnimationSampleTest, ValuesOfDifferentKindsShowNothing) {
  auto mixed = basic("position", Point{0, 0}, 3.0, 1);
  // The time is half-way through the run, so it is the pairing of a point with a number that
  // leaves nothing to show.
  EXPECT_FALSE(mixed->sample(0.5).has_value());
  auto additiveMismatch = basic("opacity", 0.0, 1.0, 1);
  additiveMismatch->setAdditive(true);
  // From and to do match here; it is adding the number to a point as model value that cannot be
  // done.
  EXPECT_FALSE(additiveMismatch->sample(0.5, AnimationValue{Point{1, 1}}).has_value());
}

TEST(LayerAnimationSampleTest, TimingFunctionPacesEachRun) {
  auto a = basic("opacity", 0.0, 1.0, 2);
  a->setTimingFunction(MediaTimingFunction::easeIn());
  // Half-way through a 2 s run. Ease-in is still behind the linear 0.5, and ease-out is its mirror
  // image: 1 - 0.315357 = 0.684643.
  EXPECT_NEAR(number(a->sample(1)), 0.315357, 1e-5);
  a->setTimingFunction(MediaTimingFunction::easeOut());
  EXPECT_NEAR(number(a->sample(1)), 0.684643, 1e-5);
}

TEST(LayerAnimationSampleTest, ZeroAndBadDurationsUseTheDefault) {
  // NAN and INFINITY are float constants; the braces turn them into doubles so that all list
  // elements share one type, which the loop over a braced list requires.
  for (double d : {0.0, -1.0, double{NAN}, double{INFINITY}}) {
    SCOPED_TRACE(d);
    auto a = basic("opacity", 0.0, 1.0, d);
    EXPECT_DOUBLE_EQ(a->effectiveDuration(), 0.25);
    EXPECT_NEAR(number(a->sample(0.125)), 0.5, 1e-9);
  }
  auto a = basic("opacity", 0.0, 1.0, 1);
  EXPECT_FALSE(a->sample(NAN).has_value());
  a->setRepeatCount(NAN);
  // A NaN count is treated as 0, which means one run of 1 s.
  EXPECT_DOUBLE_EQ(a->activeDuration(), 1);
  // The count goes back to 0 first, since the repeat duration is used just in that case. The
  // result is 2.5 s as given, not rounded to whole 1 s runs.
  a->setRepeatCount(0);
  a->setRepeatDuration(2.5);
  EXPECT_DOUBLE_EQ(a->activeDuration(), 2.5);
}

TEST(KeyframeAnimationTest, ValuesAtTheirKeyTimes) {
  // The progress ring's rebound: past the target, under it, then on it.
  KeyframeAnimation ring("progress");
  ring.setValues({0.2, 0.74, 0.68, 0.7});
  ring.setDuration(1);
  struct Case {
    double at;
    double value;
  };
  // Four values make three equal gaps, so the key times are 0, 1/3, 2/3 and 1. At 1/6 the ring is
  // in the middle of the first gap: (0.2 + 0.74) / 2 = 0.47. The last value is sampled just before
  // 1 s because at 1 s the animation is over.
  const Case even[] = {
      {0, 0.2}, {1.0 / 6, 0.47}, {1.0 / 3, 0.74}, {2.0 / 3, 0.68}, {0.999999, 0.7}};
  for (const auto& c : even) {
    SCOPED_TRACE(c.at);
    EXPECT_NEAR(number(ring.sample(c.at)), c.value, 1e-5);
  }

  ring.setKeyTimes({0, 0.5, 0.75, 1});
  // The given times now apply: 0.74 is reached at 0.5 instead of 1/3, so the half-way value 0.47
  // moves from 1/6 to 0.25.
  EXPECT_NEAR(number(ring.sample(0.5)), 0.74, 1e-9);
  EXPECT_NEAR(number(ring.sample(0.25)), 0.47, 1e-9);

  // Key times that do not fit the values are ignored.
  ring.setKeyTimes({0, 0.9, 0.1, 1});
  // One time goes down from 0.9 to 0.1, so the whole list is set aside and 0.74 is back at 1/3.
  // Two times for four values, tried next, fall back in the same way.
  EXPECT_NEAR(number(ring.sample(1.0 / 3)), 0.74, 1e-9);
  ring.setKeyTimes({0, 1});
  EXPECT_NEAR(number(ring.sample(1.0 / 3)), 0.74, 1e-9);
}

TEST(KeyframeAnimationTest, DiscreteAndPacedModes) {
  KeyframeAnimation frames("contentsIndex");
  frames.setValues({1.0, 2.0, 3.0, 4.0});
  frames.setDuration(4);
  frames.setCalculationMode(CalculationMode::Discrete);
  // Discrete mode divides the run by the number of values, not the number of gaps: four values get
  // 1 s each of the 4 s. On the linear spread (0, 1/3, 2/3, 1) the second value would not be due
  // until 1.33 s.
  EXPECT_DOUBLE_EQ(number(frames.sample(0.9)), 1);
  EXPECT_DOUBLE_EQ(number(frames.sample(1)), 2);
  EXPECT_DOUBLE_EQ(number(frames.sample(3.99)), 4);

  // Paced: an even speed along the whole path, whatever the key times say.
  KeyframeAnimation path("position.x");
  path.setValues({0.0, 10.0, 40.0});
  path.setKeyTimes({0, 0.5, 1});
  path.setDuration(1);
  path.setCalculationMode(CalculationMode::Paced);
  // The gaps are 10 and 30 long, 40 in all, so 10 is reached after a quarter of the time and 20 at
  // half. The given key times would have put 10 at 0.5.
  EXPECT_NEAR(number(path.sample(0.25)), 10, 1e-9);
  EXPECT_NEAR(number(path.sample(0.5)), 20, 1e-9);
}

TEST(KeyframeAnimationTest, PerGapTimingAndEmptyValues) {
  KeyframeAnimation a("opacity");
  a.setDuration(1);
  EXPECT_FALSE(a.sample(0.5).has_value());
  a.setValues({0.0, 1.0, 0.0});
  a.setTimingFunctions({MediaTimingFunction::easeIn(), MediaTimingFunction::linear()});
  // The middle of the first gap, paced by that gap's own ease-in. The second gap is linear, so its
  // middle, at 0.75, is half-way from 1 down to 0.
  EXPECT_NEAR(number(a.sample(0.25)), 0.315357, 1e-5);
  EXPECT_NEAR(number(a.sample(0.75)), 0.5, 1e-9);
}

TEST(AnimationGroupTest, ChildrenRunOnTheGroupsClock) {
  auto fade = basic("opacity", 0.0, 1.0, 1);
  auto move = basic("position", Point{0, 0}, Point{100, 0}, 4);
  auto late = basic("opacity", 1.0, 0.5, 1);
  // Inside a group this is an offset from the group's begin, not a time on the clock. At 1.5 s
  // this child is therefore 0.5 s old and half-way from 1 to 0.5, at 0.75.
  late->setBeginTime(1);
  auto group = AnimationGroup::animation();
  group->setAnimations({fade, nullptr, move, late});
  group->setDuration(2);
  EXPECT_EQ(group->animations().size(), 3u);
  // Two of the children animate opacity, yet the path is listed once.
  EXPECT_EQ(group->keyPaths(), (std::vector<std::string>{"opacity", "position"}));
  // The last child has not begun at 0.5 s and has no backwards fill, so the first fade still shows
  // through.
  EXPECT_NEAR(number(group->valueForKeyPath("opacity", 0.5, std::nullopt)), 0.5, 1e-9);
  // The later child wins once it runs.
  EXPECT_NEAR(number(group->valueForKeyPath("opacity", 1.5, std::nullopt)), 0.75, 1e-9);
  // The group's 2 s duration does not squeeze its children: the move keeps its own 4 s, so after 1
  // s it is a quarter of the way.
  auto p = valueAs<Point>(group->valueForKeyPath("position", 1, std::nullopt));
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->x, 25, 1e-9);
  // The group ends at 2 s and cuts off the move half-way.
  EXPECT_FALSE(group->valueForKeyPath("position", 2, std::nullopt).has_value());
  EXPECT_FALSE(group->valueForKeyPath("bounds", 1, std::nullopt).has_value());
}

TEST(TransitionTest, ProgressBetweenItsBounds) {
  auto push = Transition::animation();
  push->setType(kTransitionPush);
  push->setSubtype(kTransitionFromLeft);
  push->setDuration(0.5);
  push->setStartProgress(0.2);
  // Out of range on purpose: it is clamped to 1 when set, so the part shown is 0.2 to 1.
  push->setEndProgress(7);
  EXPECT_DOUBLE_EQ(push->endProgress(), 1);
  // Half of the 0.5 s has passed, giving 0.2 + 0.5 * (1 - 0.2) = 0.6.
  EXPECT_NEAR(*push->transitionProgress(0.25), 0.6, 1e-9);
  EXPECT_FALSE(push->transitionProgress(0.5).has_value());
  EXPECT_TRUE(push->keyPaths().empty());
}

// ---- Animations on a layer ----

class LayerAnimationRunTest : public AnimationClockTest {
 protected:
  // The base set-up must come first, as the recorder is built on the base fixture's clock_.
  void SetUp() override {
    AnimationClockTest::SetUp();
    // This frame puts the view's center at (50, 25), the model "position" that
    // ValueAtCombinesPartsWithTheWhole counts on.
    view_ = std::make_shared<View>(Rect::make(0, 0, 100, 50));
    recorder_ = std::make_shared<RecordingLayerDelegate>(clock_);
  }

  Layer& layer() { return view_->layer(); }
  // The time scale for valueAt and for setBeginTime. The argument of runTo is a moment to reach,
  // not a length of time to add.
  double now() const { return currentMediaTime(); }

  // Keeps the layer alive: layer() must not be called once a test has reset this.
  std::shared_ptr<View> view_;
  std::shared_ptr<RecordingLayerDelegate> recorder_;
};

TEST_F(LayerAnimationRunTest, FiniteAnimationStartsEndsAndLeavesTheLayer) {
  auto spin = basic("transform.rotation.z", 0.0, kPi, 1);
  spin->setRepeatCount(3);
  spin->setDelegate(recorder_);
  layer().addAnimation(spin, "spin");
  // The -1 stands in when no animation is stored under the key, so a missing one fails the
  // comparison.
  EXPECT_EQ(animationBeginTime(layer(), "spin").value_or(-1), now());

  runTo(2.999);
  ASSERT_EQ(recorder_->events.size(), 1u);
  EXPECT_EQ(recorder_->events[0].what, "start");
  EXPECT_EQ(recorder_->events[0].at, 0);
  EXPECT_NE(layer().animationForKey("spin"), nullptr);

  runTo(3);
  ASSERT_EQ(recorder_->events.size(), 2u);
  EXPECT_EQ(recorder_->events[1].what, "stop finished");
  EXPECT_DOUBLE_EQ(recorder_->events[1].at, 3);
  EXPECT_TRUE(layer().animationKeys().empty());
  // Running well past the end shows that the finish is reported once and not again.
  runTo(10);
  EXPECT_EQ(recorder_->events.size(), 2u);
}

TEST_F(LayerAnimationRunTest, ReplacingUnderTheSameKeyStopsTheOldOneUnfinished) {
  auto first = basic("opacity", 0.0, 1.0, 2);
  first->setDelegate(recorder_);
  layer().addAnimation(first, "progress");
  runTo(0.5);

  auto second = basic("opacity", 1.0, 0.0, 1);
  auto secondRecorder = std::make_shared<RecordingLayerDelegate>(clock_);
  second->setDelegate(secondRecorder);
  layer().addAnimation(second, "progress");
  // Told on the next turn, not from inside addAnimation.
  ASSERT_EQ(recorder_->events.size(), 1u);
  // Delivers what is due without moving the clock, so the stop is recorded at 0.5, the moment of
  // the replacement.
  runDue();
  ASSERT_EQ(recorder_->events.size(), 2u);
  EXPECT_EQ(recorder_->events[1].what, "stop cut");
  EXPECT_DOUBLE_EQ(recorder_->events[1].at, 0.5);
  EXPECT_EQ(layer().animationForKey("progress"), second);
  // The second animation began at 0.5 and runs from 1 down to 0, so 0.25 s later it shows 0.75.
  // The replaced one plays no part any more.
  EXPECT_NEAR(number(valueAt(layer(), "opacity", now() + 0.25)), 0.75, 1e-9);

  runTo(1.5);
  ASSERT_EQ(secondRecorder->events.size(), 2u);
  EXPECT_EQ(secondRecorder->events[1].what, "stop finished");
  EXPECT_DOUBLE_EQ(secondRecorder->events[1].at, 1.5);
  // The first one's end time passes without another word.
  runTo(3);
  EXPECT_EQ(recorder_->events.size(), 2u);
}

TEST_F(LayerAnimationRunTest, RemovalStopsUnfinishedAndEndlessOnesOnlyStopThatWay) {
  auto forever = basic("transform.rotation.z", 0.0, 2 * kPi, 0.5);
  forever->setRepeatCount(HUGE_VALF);
  forever->setDelegate(recorder_);
  layer().addAnimation(forever, "CLEAR");
  runTo(1000);
  ASSERT_EQ(recorder_->events.size(), 1u);
  // 1000 s is 2000 whole runs of 0.5 s, so a run is just starting; 0.125 s later it is a quarter
  // through, a quarter turn.
  EXPECT_NEAR(number(valueAt(layer(), "transform.rotation.z", now() + 0.125)), kPi / 2, 1e-6);

  layer().removeAllAnimations();
  runDue();
  ASSERT_EQ(recorder_->events.size(), 2u);
  EXPECT_EQ(recorder_->events[1].what, "stop cut");
  // With the animation removed the model shows again, and the view's transform was never rotated.
  EXPECT_DOUBLE_EQ(number(valueAt(layer(), "transform.rotation.z", now())), 0);
}

TEST_F(LayerAnimationRunTest, LaterBeginTimeStartsLater) {
  auto fade = basic("opacity", 0.0, 1.0, 1);
  fade->setBeginTime(now() + 2);
  // Makes the fade show its from value while it waits, which is why opacity is 0 one second before
  // the begin.
  fade->setFillMode(FillMode::Backwards);
  fade->setDelegate(recorder_);
  layer().addAnimation(fade, "fade");
  EXPECT_TRUE(isAnimationRunning(layer(), "fade")) << "waiting for its begin counts";
  EXPECT_EQ(animationBeginTime(layer(), "fade").value_or(-1), now() + 2);
  EXPECT_DOUBLE_EQ(number(valueAt(layer(), "opacity", now() + 1)), 0);
  runTo(3);
  ASSERT_EQ(recorder_->events.size(), 2u);
  EXPECT_DOUBLE_EQ(recorder_->events[0].at, 2);
  EXPECT_DOUBLE_EQ(recorder_->events[1].at, 3);

  // A begin time that is no time at all means now.
  for (double bad : {double{NAN}, double{INFINITY}}) {
    // Both passes use the key "now", so the second animation replaces the first one.
    auto immediate = basic("opacity", 0.0, 1.0, 1);
    immediate->setBeginTime(bad);
    layer().addAnimation(immediate, "now");
    EXPECT_EQ(animationBeginTime(layer(), "now").value_or(-1), now());
  }
  // The last of these was added at 3 s and lasts 1 s, so by 5 s it has ended and been dropped, as
  // has the fade.
  runTo(5);
  EXPECT_TRUE(layer().animationKeys().empty());
}

TEST_F(LayerAnimationRunTest, KeptAfterCompletionShowsItsEndUntilRemoved) {
  // A plain layer has no "progress" of its own, so the value can come from nowhere but this
  // animation. That is why valueAt is empty after the removal at the end.
  auto grow = basic("progress", 0.0, 0.8, 1);
  grow->setRemovedOnCompletion(false);
  grow->setFillMode(FillMode::Forwards);
  grow->setDelegate(recorder_);
  layer().addAnimation(grow, "progress");
  runTo(5);
  ASSERT_EQ(recorder_->events.size(), 2u);
  EXPECT_EQ(recorder_->events[1].what, "stop finished");
  EXPECT_EQ(layer().animationForKey("progress"), grow);
  // Still attached and still showing 0.8, but no longer running: being stored under a key and
  // running are separate questions.
  EXPECT_FALSE(isAnimationRunning(layer(), "progress"));
  EXPECT_DOUBLE_EQ(number(valueAt(layer(), "progress", now())), 0.8);
  // Removing it later tells nothing more.
  layer().removeAnimationForKey("progress");
  runDue();
  EXPECT_EQ(recorder_->events.size(), 2u);
  EXPECT_FALSE(valueAt(layer(), "progress", now()).has_value());
}

TEST_F(LayerAnimationRunTest, EnteringTheBackgroundRemovesAllButTheKeptOnes) {
  auto spin = basic("transform.rotation.z", 0.0, 2 * kPi, 1);
  spin->setRepeatCount(HUGE_VALF);
  spin->setDelegate(recorder_);
  auto kept = basic("opacity", 1.0, 0.0, 10);
  kept->setRemovedOnCompletion(false);
  auto keptRecorder = std::make_shared<RecordingLayerDelegate>(clock_);
  kept->setDelegate(keptRecorder);
  layer().addAnimation(spin, "cycleImage");
  layer().addAnimation(kept, "fade");
  runTo(0.5);

  NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification);
  // The removal happens inside the post, before the run loop turns; just the delegate's message
  // waits for runDue.
  EXPECT_EQ(layer().animationKeys(), std::vector<std::string>{"fade"});
  runDue();
  ASSERT_EQ(recorder_->events.size(), 2u);
  EXPECT_EQ(recorder_->events[1].what, "stop cut");
  EXPECT_DOUBLE_EQ(recorder_->events[1].at, 0.5);
  // The kept animation has reported its start and nothing else, since it was neither removed nor
  // finished.
  EXPECT_EQ(keptRecorder->events.size(), 1u);
}

TEST_F(LayerAnimationRunTest, ValueAtCombinesPartsWithTheWhole) {
  view_->setAlpha(0.4);
  EXPECT_DOUBLE_EQ(number(valueAt(layer(), "opacity", now())), 0.4);
  EXPECT_FALSE(valueAt(layer(), "noSuchKey", now()).has_value());

  view_->setTransform(AffineTransform::scale(2, 2));
  auto turn = basic("transform.rotation", 0.0, kPi / 2, 1);
  layer().addAnimation(turn, "turn");
  auto whole = valueAs<AffineTransform>(valueAt(layer(), "transform", now() + 0.5));
  ASSERT_TRUE(whole);
  // Half-way the animated rotation is pi / 4. It replaces the rotation part of the model
  // transform, and the scale of 2 is kept.
  const AffineTransform expected =
      AffineTransform::rotation(kPi / 4).concat(AffineTransform::scale(2, 2));
  EXPECT_NEAR(whole->a, expected.a, 1e-9);
  EXPECT_NEAR(whole->b, expected.b, 1e-9);
  EXPECT_NEAR(whole->c, expected.c, 1e-9);
  EXPECT_NEAR(whole->d, expected.d, 1e-9);
  // A part no animation drives is read from the whole.
  EXPECT_NEAR(number(valueAt(layer(), "transform.scale.x", now() + 0.5)), 2, 1e-9);

  // Drives x alone: half-way from 50 to 150 is 100, while y stays at the model's 25.
  auto slide = basic("position.x", 50.0, 150.0, 1);
  layer().addAnimation(slide, "slide");
  auto position = valueAs<Point>(valueAt(layer(), "position", now() + 0.5));
  ASSERT_TRUE(position);
  EXPECT_DOUBLE_EQ(position->x, 100);
  EXPECT_DOUBLE_EQ(position->y, 25);
}

// A ring whose layer keeps its progress as a property of its own.
class ProgressLayer : public Layer, public AnimatableLayerProperties {
 public:
  using Layer::Layer;
  double progress = 0.3;
  std::optional<AnimationValue> modelValueForKeyPath(const std::string& keyPath) const override {
    // The double becomes the animation value for this one path; other paths must answer nullopt so
    // that valueAt can report them as unknown.
    if (keyPath == "progress") return progress;
    return std::nullopt;
  }
};

class RingView : public View {
 public:
  // A view gets its layer class from the function handed to the base constructor, so the custom
  // layer is in place from the start.
  explicit RingView(const Rect& frame)
      : View(frame, [](View* view) -> std::unique_ptr<Layer> {
          return std::make_unique<ProgressLayer>(view);
        }) {}
};

TEST_F(LayerAnimationRunTest, ALayersOwnPropertiesServeAsModelValues) {
  auto ring = std::make_shared<RingView>(Rect::make(0, 0, 40, 40));
  Layer& ringLayer = ring->layer();
  ASSERT_NE(dynamic_cast<ProgressLayer*>(&ringLayer), nullptr);
  EXPECT_DOUBLE_EQ(number(valueAt(ringLayer, "progress", now())), 0.3);

  // From the stored progress to the target; the stored value keeps the start meanwhile.
  auto to = BasicAnimation::animationWithKeyPath("progress");
  to->setToValue(0.8);
  to->setDuration(1);
  ringLayer.addAnimation(to, "progress");
  // With no from value the run starts at the stored 0.3; half-way to 0.8 is 0.55.
  EXPECT_DOUBLE_EQ(number(valueAt(ringLayer, "progress", now() + 0.5)), 0.55);
  runTo(1);
  // The animation is over and dropped, and nothing wrote its target into the layer, so the stored
  // 0.3 shows again. Code that wants the new value to last has to set it itself.
  EXPECT_DOUBLE_EQ(number(valueAt(ringLayer, "progress", now())), 0.3);
  EXPECT_FALSE(valueAt(ringLayer, "thickness", now()).has_value());
}

TEST_F(LayerAnimationRunTest, WeakDelegateThatIsGoneIsNotCalled) {
  auto fade = basic("opacity", 0.0, 1.0, 1);
  {
    auto gone = std::make_shared<RecordingLayerDelegate>(clock_);
    fade->setWeakDelegate(gone);
    // The shared pointer returned here lasts for this statement alone, so it does not keep the
    // delegate alive past the block.
    EXPECT_EQ(fade->delegate(), gone);
  }
  EXPECT_EQ(fade->delegate(), nullptr);
  layer().addAnimation(fade, "fade");
  // Having no delegate left does not hold up the life cycle: the fade still ends and is dropped.
  runTo(2);
  EXPECT_TRUE(layer().animationKeys().empty());
}

TEST_F(LayerAnimationRunTest, AViewThatGoesAwayTakesItsAnimationsWithIt) {
  auto fade = basic("opacity", 0.0, 1.0, 1);
  fade->setDelegate(recorder_);
  layer().addAnimation(fade, "fade");
  // Lets go of the view, and its layer with it, while the animation is still attached. The
  // recorder lives on, held by the fixture and the animation.
  view_.reset();
  runTo(2);
  // The layer is gone; the animation still comes to its end without touching it.
  ASSERT_EQ(recorder_->events.size(), 2u);
  // Reported as finished, not cut: losing the layer does not count as a removal, and the end still
  // comes by the clock.
  EXPECT_EQ(recorder_->events[1].what, "stop finished");
}

}  // namespace
}  // namespace platform::ui
