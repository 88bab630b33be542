/*
 * Runs view animations on a test clock and checks what is shown, when they end and how they report
 * it. Setting a property inside a block changes the view's model value at once and puts an
 * animation on its layer, while the presentation helpers read what the screen shows meanwhile.
 * Tests move time with runTo, which takes times on the scale of elapsed(), and use runDue to let
 * waiting callbacks run, since completions do not run inside the call that causes them. Where a
 * loop shares the fixture's view, each pass notes its start time and measures from there.
 */
#include "platform/ui/Animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AnimationTestSupport.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Control.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

constexpr double kPi = std::numbers::pi;

class ViewAnimationTest : public testing::AnimationClockTest {
 protected:
  void SetUp() override {
    AnimationClockTest::SetUp();
    view_ = std::make_shared<View>(Rect::make(0, 0, 100, 100));
  }

  // The switch is static and outlives the fixture, so a test that stops while animations are off
  // would otherwise change the tests after it.
  void TearDown() override {
    ViewAnimation::setAnimationsEnabled(true);
    AnimationClockTest::TearDown();
  }

  // A completion that writes down when it ran and how.
  struct Ending {
    // Empty means the completion has not run yet, which is different from having run with false.
    std::optional<bool> finished;
    double at = -1;
    int calls = 0;
  };
  // The returned function keeps a reference to the ending, so the ending must live until the
  // animation has reported.
  std::function<void(bool)> recordInto(Ending& ending) {
    return [this, &ending](bool finished) {
      ending.finished = finished;
      ending.at = elapsed();
      ++ending.calls;
    };
  }

  // Centered on (50, 50) and fully opaque at the start of each test; several expected numbers
  // build on that.
  std::shared_ptr<View> view_;
};

TEST_F(ViewAnimationTest, ModelChangesAtOnceAndCompletionComesAfterDelayAndDuration) {
  struct Case {
    double duration;
    double delay;
  };
  const Case cases[] = {{1, 0}, {0.5, 0.25}, {2, 1.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration + c.delay);
    const double start = elapsed();
    Ending ending;
    ViewAnimation::animateWithDuration(
        c.duration, c.delay, kAnimationOptionCurveLinear, [&] { view_->setAlpha(0.25); },
        recordInto(ending));
    EXPECT_DOUBLE_EQ(view_->alpha(), 0.25);
    EXPECT_NE(view_->layer().animationForKey("opacity"), nullptr);
    // Time adds up over the passes: they start at 0, 1 and 1.75, so the last one ends at 1.75 +
    // 1.5 + 2 = 5.25. Stopping a millisecond early shows that the delay counts in full.
    runTo(start + c.delay + c.duration - 0.001);
    EXPECT_FALSE(ending.finished.has_value());
    runTo(start + c.delay + c.duration);
    EXPECT_EQ(ending.finished, true);
    EXPECT_EQ(ending.calls, 1);
    EXPECT_TRUE(view_->layer().animationKeys().empty());
    // Set outside a block, so the value is restored without starting an animation.
    view_->setAlpha(1);
  }
}

TEST_F(ViewAnimationTest, BlocksThatAnimateNothingCompleteOnTheNextTurn) {
  struct Case {
    const char* name;
    double duration;
    double delay;
    bool changes;
    bool enabled;
  };
  // None of these leaves anything to wait for, so the delay is dropped as well: a duration of 0
  // with a delay of 2 still completes at the start time. An infinite duration counts as no
  // animation, not as one that never reports.
  const Case cases[] = {
      {"zero duration", 0, 0, true, true},
      {"zero duration with a delay", 0, 2, true, true},
      {"nothing changed", 3, 2, false, true},
      {"animations off", 3, 0, true, false},
      {"endless duration", INFINITY, 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->setCenter(Point{50, 50});
    ViewAnimation::setAnimationsEnabled(c.enabled);
    Ending ending;
    const double start = elapsed();
    ViewAnimation::animateWithDuration(
        c.duration, c.delay, 0,
        [&] {
          if (c.changes) view_->setCenter(Point{80, 80});
        },
        recordInto(ending));
    EXPECT_FALSE(ending.finished.has_value()) << "never from inside the call";
    runDue();
    EXPECT_EQ(ending.finished, true);
    // The clock has not moved: the completion came from the next turn of the run loop, not from a
    // timer.
    EXPECT_EQ(ending.at, start);
    EXPECT_TRUE(view_->layer().animationKeys().empty());
    EXPECT_EQ(presentationCenter(*view_), view_->center());
    ViewAnimation::setAnimationsEnabled(true);
  }
}

// Animations are replaced per property. The second alpha animation takes the place of the first,
// whose block then reports false, while the center animation on the same view runs on to its own
// end.
TEST_F(ViewAnimationTest, ANewAnimationOfTheSamePropertyCutsTheOldOneShort) {
  Ending first, second, other;
  ViewAnimation::animateWithDuration(
      1, [&] { view_->setAlpha(0); }, recordInto(first));
  ViewAnimation::animateWithDuration(
      4,
      [&] {
        view_->setCenter(Point{0, 0});
      },
      recordInto(other));
  runTo(0.5);
  ViewAnimation::animateWithDuration(
      1, [&] { view_->setAlpha(1); },
      [&](bool finished) {
        second.finished = finished;
        second.at = elapsed();
        EXPECT_EQ(first.calls, 1) << "the cut animation ends first";
      });
  EXPECT_FALSE(first.finished.has_value()) << "never from inside the new block";
  runDue();
  EXPECT_EQ(first.finished, false);
  // The cut block reports at the moment of the cut, not at its planned end of 1.
  EXPECT_EQ(first.at, 0.5);
  runTo(1.5);
  EXPECT_EQ(second.finished, true);
  // The new animation runs its full second from 0.5, with nothing taken off for the time the old
  // one had used.
  EXPECT_EQ(second.at, 1.5);
  // Another property of the same view was not touched.
  EXPECT_FALSE(other.finished.has_value());
  runTo(4);
  EXPECT_EQ(other.finished, true);
}

// A block reports once for all the properties it animates, so it has to wait for the last of them.
TEST_F(ViewAnimationTest, ABlockCutInOnePropertyEndsWithTheRestUnfinished) {
  Ending ending;
  ViewAnimation::animateWithDuration(
      1,
      [&] {
        view_->setAlpha(0.5);
        view_->setCenter(Point{10, 10});
      },
      recordInto(ending));
  runTo(0.5);
  // This one runs from 0.5 to 0.75, so both alpha animations are over well before the center stops
  // at 1.
  ViewAnimation::animateWithDuration(0.25, [&] { view_->setAlpha(0); });
  runTo(0.99);
  EXPECT_FALSE(ending.finished.has_value()) << "the center still moves";
  runTo(1);
  // The center did reach its end, but one cut property is enough to make the whole block
  // unfinished.
  EXPECT_EQ(ending.finished, false);
  EXPECT_EQ(ending.at, 1);
}

TEST_F(ViewAnimationTest, RemovingTheLayersAnimationsCutsTheBlockShort) {
  Ending ending;
  ViewAnimation::animateWithDuration(
      2,
      [&] {
        view_->setFrame(Rect::make(10, 20, 50, 50));
        view_->setTransform(AffineTransform::rotation(kPi / 2));
        view_->setBackgroundColor(Color::redColor());
      },
      recordInto(ending));
  auto keys = view_->layer().animationKeys();
  // Sorted so that the check does not depend on the order in which the layer lists its keys. The
  // frame accounts for two of them, bounds and position, as both size and center change.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"backgroundColor", "bounds", "position", "transform"}));
  runTo(1);
  view_->layer().removeAllAnimations();
  runDue();
  EXPECT_EQ(ending.finished, false);
  EXPECT_EQ(ending.at, 1);
  // With no animation left the presentation falls back to the model values, which were set when
  // the block ran.
  EXPECT_EQ(presentationFrame(*view_), view_->frame());
}

TEST_F(ViewAnimationTest, EnteringTheBackgroundEndsEveryAnimationAtOnce) {
  auto other = std::make_shared<View>(Rect::make(0, 0, 10, 10));
  Ending a, b, endless;
  ViewAnimation::animateWithDuration(
      5, [&] { view_->setAlpha(0); }, recordInto(a));
  ViewAnimation::animateWithDuration(
      5, 1, 0,
      [&] {
        other->setCenter(Point{3, 3});
      },
      recordInto(b));
  // Repeats without a count, so only a cut can end it. With the other two this covers a running, a
  // waiting and an endless animation: at 0.5 the second one is still in its delay of 1.
  ViewAnimation::animateWithDuration(
      0.2, 0, kAnimationOptionRepeat | kAnimationOptionAutoreverse, [&] { other->setAlpha(0.5); },
      recordInto(endless));
  runTo(0.5);

  NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification);
  // The layers are cleared before post returns; the completions still wait for the next turn.
  EXPECT_TRUE(view_->layer().animationKeys().empty());
  EXPECT_TRUE(other->layer().animationKeys().empty());
  runDue();
  for (const Ending* e : {&a, &b, &endless}) {
    EXPECT_EQ(e->finished, false);
    EXPECT_EQ(e->at, 0.5);
  }
  // The view jumps to its model value of 0 instead of staying a tenth of the way along.
  EXPECT_DOUBLE_EQ(presentationAlpha(*view_), 0);
}

TEST_F(ViewAnimationTest, CompletionsChainTheNextStep) {
  // Like a roll of icons: each step's completion starts the next one from where it ended.
  std::vector<double> ends;
  // A std::function, so that the lambda can call itself by name. The completions refer to it, so
  // it has to live until the last step has ended.
  std::function<void(int)> step = [&](int i) {
    ViewAnimation::animateWithDuration(
        0.5,
        [&, i] {
          // Step 0 goes to x = 150, step 1 to 250 and step 2 to 350.
          view_->setCenter(Point{50.0 + 100 * (i + 1), 50});
        },
        [&, i](bool finished) {
          // The index is captured by value because the call that received it has long returned
          // when the completion runs.
          EXPECT_TRUE(finished);
          ends.push_back(elapsed());
          if (i < 2) step(i + 1);
        });
  };
  step(0);
  // The second step starts at 0.5 from x = 150, so a quarter of a second later it is midway to
  // 250, at 200.
  runTo(0.75);
  // Half-way through the second step (ease in and out is symmetric).
  EXPECT_NEAR(presentationCenter(*view_).x, 200, 1e-6);
  runTo(5);
  EXPECT_EQ(ends, (std::vector<double>{0.5, 1, 1.5}));
  EXPECT_EQ(view_->center(), (Point{350, 50}));
  EXPECT_EQ(presentationCenter(*view_), view_->center());
}

// Writes what it hears into a log that outlives it.
class RecordingDelegate : public AnimationDelegate {
 public:
  explicit RecordingDelegate(std::vector<std::string>& log) : log_(log) {}
  void animationWillStart(const std::string& name, void*) override {
    log_.push_back("start " + name);
  }
  void animationDidStop(const std::string& name, bool finished, void*) override {
    log_.push_back(std::string(finished ? "stop " : "cut ") + name);
  }

 private:
  // A reference to the test's own vector, so the entries can still be read once the block has let
  // go of the delegate.
  std::vector<std::string>& log_;
};

TEST_F(ViewAnimationTest, NamedBlockTellsItsDelegateAndCallbacks) {
  int context = 0;
  std::vector<std::string> heard;
  auto delegate = std::make_shared<RecordingDelegate>(heard);
  // Watches the delegate without keeping it alive. After the move below, the block holds the
  // strong reference.
  std::weak_ptr<RecordingDelegate> watch = delegate;
  std::vector<std::string> selectors;
  double stoppedAt = -1;

  ViewAnimation::beginAnimations("datePicker_show", &context);
  ViewAnimation::setAnimationDelegate(std::move(delegate));
  ViewAnimation::setAnimationDuration(0.5);
  ViewAnimation::setAnimationDelay(0.25);
  ViewAnimation::setAnimationWillStartSelector(
      [&](const std::string& name, void*) { selectors.push_back("will " + name); });
  ViewAnimation::setAnimationDidStopSelector([&](const std::string& name, bool finished, void* c) {
    selectors.push_back(std::string(finished ? "did " : "cut ") + name);
    // The context pointer comes back exactly as it was given to beginAnimations.
    EXPECT_EQ(c, &context);
    stoppedAt = elapsed();
  });
  view_->setFrame(Rect::make(0, 248, 320, 240));
  EXPECT_TRUE(ViewAnimation::commitAnimations());

  // The delegate is kept alive by the block until it has been told.
  EXPECT_FALSE(watch.expired());
  // The start is reported when the delay is over, at 0.25, and not at the commit; the stop follows
  // at 0.25 + 0.5 = 0.75.
  runTo(0.2);
  EXPECT_TRUE(heard.empty());
  runTo(0.25);
  EXPECT_EQ(heard, std::vector<std::string>{"start datePicker_show"});
  runTo(0.75);
  EXPECT_EQ(stoppedAt, 0.75);
  EXPECT_EQ(heard, (std::vector<std::string>{"start datePicker_show", "stop datePicker_show"}));
  EXPECT_EQ(selectors, (std::vector<std::string>{"will datePicker_show", "did datePicker_show"}));
  // Once the stop has been reported the block drops the delegate, so a finished animation does not
  // hold on to its owner.
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(ViewAnimation::commitAnimations()) << "nothing is open";
}

TEST_F(ViewAnimationTest, NamedBlockDefaultsAndInterruption) {
  std::vector<std::string> stops;
  auto record = [&](const std::string& name, bool finished, void*) {
    stops.push_back(name + (finished ? " done" : " cut"));
  };
  ViewAnimation::beginAnimations("hideShareView");
  ViewAnimation::setAnimationDidStopSelector(record);
  view_->setAlpha(0);
  ViewAnimation::commitAnimations();
  // Before the default end at 0.2, so the next block still finds an alpha animation to cut.
  runTo(0.125);
  ViewAnimation::beginAnimations("showShareView");
  ViewAnimation::setAnimationDidStopSelector(record);
  view_->setAlpha(1);
  ViewAnimation::commitAnimations();
  // The second one runs the default 0.2 s from its own start.
  runTo(0.32);
  EXPECT_EQ(stops, std::vector<std::string>{"hideShareView cut"});
  // The end is due at 0.125 + 0.2 = 0.325, between this check and the one before it.
  runTo(0.33);
  EXPECT_EQ(stops, (std::vector<std::string>{"hideShareView cut", "showShareView done"}));

  // Settings outside a block are ignored.
  ViewAnimation::setAnimationDuration(5);
  ViewAnimation::setAnimationDidStopSelector(record);
  // The setters above did not open a block, so there is nothing to commit.
  EXPECT_FALSE(ViewAnimation::commitAnimations());
}

TEST_F(ViewAnimationTest, NestedBlocksAnimateWhatTheyChange) {
  Ending inner, outer;
  ViewAnimation::beginAnimations("outer");
  ViewAnimation::setAnimationDuration(1);
  // The selector takes a name and a context as well, so this wrapper passes on just the flag.
  ViewAnimation::setAnimationDidStopSelector(
      [&](const std::string&, bool finished, void*) { recordInto(outer)(finished); });
  view_->setAlpha(0.5);  // first changed outside, then again inside: the inner block owns it
  ViewAnimation::beginAnimations("inner");
  ViewAnimation::setAnimationDuration(0.5);
  ViewAnimation::setAnimationDidStopSelector(
      [&](const std::string&, bool finished, void*) { recordInto(inner)(finished); });
  view_->setAlpha(0);
  ViewAnimation::commitAnimations();
  // The inner block is closed, so this change belongs to the outer one again and runs over its
  // full second.
  view_->setCenter(Point{0, 0});
  ViewAnimation::commitAnimations();

  // The alpha runs from its value before the outer change, over the inner block's time.
  EXPECT_NEAR(valueAs<double>(valueAt(view_->layer(), "opacity", currentMediaTime())).value(), 1,
              1e-9);
  runTo(0.5);
  EXPECT_EQ(inner.finished, true);
  EXPECT_FALSE(outer.finished.has_value());
  runTo(1);
  // Giving the alpha to the nested block does not count as a cut: the outer block still ends as
  // finished, unlike one interrupted by a later block.
  EXPECT_EQ(outer.finished, true);
}

TEST_F(ViewAnimationTest, NestedClosuresInheritDurationUnlessTheyOverride) {
  struct Case {
    AnimationOptions options;
    double innerEnd;
  };
  // Without the option the inner block takes on the 2 seconds around it and its own 0.5 is
  // ignored; with the option it keeps the 0.5.
  const Case cases[] = {{0, 2}, {kAnimationOptionOverrideInheritedDuration, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const double start = elapsed();
    Ending inner;
    ViewAnimation::animateWithDuration(2, [&] {
      // A step relative to the present center, so that the second pass also has a real move to
      // make.
      view_->setCenter(Point{view_->center().x + 10, 0});
      // The alpha flips from 1 to 0 in the first pass and back in the second, so both have a
      // change to animate.
      ViewAnimation::animateWithDuration(
          0.5, 0, c.options, [&] { view_->setAlpha(view_->alpha() > 0 ? 0 : 1); },
          recordInto(inner));
    });
    // Past the longer of the two ends, so nothing runs on into the next pass.
    runTo(start + 3);
    EXPECT_EQ(inner.at, start + c.innerEnd);
  }
}

TEST_F(ViewAnimationTest, BeginFromCurrentStateStartsWhereTheViewIsShown) {
  struct Case {
    bool fromCurrent;
    double xHalfWay;  // of the second animation
  };
  // The first move is half done (x = 50) when the second one starts for x = 200: from the shown
  // place it passes 125 half-way; from the model value (100) it jumps and passes 150.
  const Case cases[] = {{true, 125}, {false, 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fromCurrent);
    // A plain set, so each pass begins at x = 0 without an animation of its own.
    view_->setCenter(Point{0, 0});
    const double start = elapsed();
    ViewAnimation::animateWithDuration(1, 0, kAnimationOptionCurveLinear, [&] {
      view_->setCenter(Point{100, 0});
    });
    runTo(start + 0.5);
    EXPECT_DOUBLE_EQ(presentationCenter(*view_).x, 50);
    if (c.fromCurrent) {
      ViewAnimation::animateWithDuration(
          1, 0, kAnimationOptionCurveLinear | kAnimationOptionBeginFromCurrentState, [&] {
            view_->setCenter(Point{200, 0});
          });
    } else {
      // The named block does not ask to begin from the current state, so it starts at the model
      // value of 100.
      ViewAnimation::beginAnimations("move");
      ViewAnimation::setAnimationCurve(AnimationCurve::Linear);
      ViewAnimation::setAnimationDuration(1);
      view_->setCenter(Point{200, 0});
      ViewAnimation::commitAnimations();
    }
    // The second move started at 0.5, so this is its midpoint: (50 + 200) / 2 = 125 or (100 + 200)
    // / 2 = 150.
    runTo(start + 1);
    EXPECT_DOUBLE_EQ(presentationCenter(*view_).x, c.xHalfWay);
    // Lets the second move end, at 1.5, before the next pass places the view anew.
    runTo(start + 2);
  }
}

TEST_F(ViewAnimationTest, PresentationValuesFollowTheCurve) {
  struct Case {
    AnimationOptions curve;
    double at;
    double alpha;
  };
  // The time is in seconds out of a duration of 2, so linear at 0.5 gives 0.5 / 2 = 0.25. Ease in
  // and ease out mirror each other: their midpoints, 0.315357 and 0.684643, add up to 1.
  const Case cases[] = {
      {kAnimationOptionCurveLinear, 0.5, 0.25},   {kAnimationOptionCurveLinear, 1.5, 0.75},
      {kAnimationOptionCurveEaseInOut, 1, 0.5},   {kAnimationOptionCurveEaseInOut, 0.5, 0.129162},
      {kAnimationOptionCurveEaseIn, 1, 0.315357}, {kAnimationOptionCurveEaseOut, 1, 0.684643},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.curve >> 16) << " at " << c.at);
    view_->setAlpha(0);
    const double start = elapsed();
    ViewAnimation::animateWithDuration(2, 0, c.curve, [&] { view_->setAlpha(1); });
    // No time has passed, so the old value is still shown although the model already holds 1.
    EXPECT_DOUBLE_EQ(presentationAlpha(*view_), 0);
    runTo(start + c.at);
    EXPECT_NEAR(presentationAlpha(*view_), c.alpha, 1e-5);
    EXPECT_DOUBLE_EQ(view_->alpha(), 1);
    runTo(start + 2);
    EXPECT_DOUBLE_EQ(presentationAlpha(*view_), 1);
  }
}

TEST_F(ViewAnimationTest, PresentationFrameDuringDelayMoveAndTurn) {
  ViewAnimation::animateWithDuration(1, 1, kAnimationOptionCurveLinear, [&] {
    view_->setFrame(Rect::make(100, 0, 200, 100));
    view_->setBackgroundColor(Color(1, 0, 0, 1));
  });
  // The model frame changes at once even though the block has a delay.
  EXPECT_EQ(view_->frame(), Rect::make(100, 0, 200, 100));
  runTo(0.5);
  EXPECT_EQ(presentationFrame(*view_), Rect::make(0, 0, 100, 100)) << "still waiting";
  runTo(1.5);
  // Half a second after the delay of 1, so halfway: x from 0 to 100 gives 50, and the width from
  // 100 to 200 gives 150.
  EXPECT_EQ(presentationFrame(*view_), Rect::make(50, 0, 150, 100));
  // The colour starts from fully transparent, so all its components, alpha included, are at half
  // of their targets.
  EXPECT_EQ(presentationBackgroundColor(*view_), Color(0.5, 0, 0, 0.5));
  runTo(2);

  // A quarter turn of a 200 x 100 view, seen half-way: turned by an eighth.
  ViewAnimation::animateWithDuration(1, 0, kAnimationOptionCurveLinear, [&] {
    view_->setTransform(AffineTransform::rotation(kPi / 2));
  });
  runTo(2.5);
  const AffineTransform shown = presentationTransform(*view_);
  EXPECT_NEAR(shown.a, std::cos(kPi / 4), 1e-9);
  EXPECT_NEAR(shown.b, std::sin(kPi / 4), 1e-9);
  // The upright box around a turned w x h view is w * cos + h * sin wide. At an eighth of a turn
  // sine and cosine are equal, so both sides come to 300 * 0.7071, about 212.1.
  const double side = (200 + 100) * std::cos(kPi / 4);
  const Rect frame = presentationFrame(*view_);
  EXPECT_NEAR(frame.width(), side, 1e-9);
  EXPECT_NEAR(frame.height(), side, 1e-9);
  // The view turns about its center, so the middle stays at x = 200 while the frame grows around
  // it.
  EXPECT_NEAR(frame.midX(), 200, 1e-9);
}

TEST_F(ViewAnimationTest, FrameMovesAnimateOnlyWhatChanged) {
  // The size stays the same, so setting the frame animates the position and leaves the bounds
  // alone.
  ViewAnimation::animateWithDuration(1, [&] { view_->setFrame(Rect::make(30, 30, 100, 100)); });
  EXPECT_EQ(view_->layer().animationKeys(), std::vector<std::string>{"position"});
  runTo(1);
  ViewAnimation::animateWithDuration(1, [&] { view_->setBounds(view_->bounds()); });
  EXPECT_EQ(view_->layer().animationKeys(), std::vector<std::string>{"bounds"})
      << "a property set directly animates even to the same value";
}

TEST_F(ViewAnimationTest, PlainSetsAndZeroDurationBlocksDuringAnAnimation) {
  Ending ending;
  ViewAnimation::animateWithDuration(
      1, 0, kAnimationOptionCurveLinear, [&] { view_->setAlpha(0); }, recordInto(ending));
  runTo(0.25);
  // A plain set leaves the animation running: the screen keeps showing it.
  view_->setAlpha(0.9);
  runTo(0.5);
  // Halfway from 1 to 0 on a linear curve; the model value of 0.9 has no part in it.
  EXPECT_DOUBLE_EQ(presentationAlpha(*view_), 0.5);
  EXPECT_FALSE(ending.finished.has_value());
  // A zero-duration block shows its value at once and cuts the animation short.
  ViewAnimation::animateWithDuration(0, [&] { view_->setAlpha(0.3); });
  EXPECT_DOUBLE_EQ(presentationAlpha(*view_), 0.3);
  runDue();
  EXPECT_EQ(ending.finished, false);
}

// Going there and back takes 1 second, so 100.25 is a quarter second into a new round. The alpha
// is then halfway from 1 to 0.
TEST_F(ViewAnimationTest, RepeatingAnimationRunsUntilRemoved) {
  Ending ending;
  ViewAnimation::animateWithDuration(
      0.5, 0, kAnimationOptionRepeat | kAnimationOptionAutoreverse | kAnimationOptionCurveLinear,
      [&] { view_->setAlpha(0); }, recordInto(ending));
  runTo(100.25);
  EXPECT_FALSE(ending.finished.has_value());
  EXPECT_NEAR(presentationAlpha(*view_), 0.5, 1e-6);
  runTo(100.75);
  EXPECT_NEAR(presentationAlpha(*view_), 0.5, 1e-6) << "on its way back";
  runTo(100.875);
  // The way back began at 100.5, so 0.375 of its 0.5 seconds have passed: three quarters of the
  // way up to 1.
  EXPECT_NEAR(presentationAlpha(*view_), 0.75, 1e-6);
  // Removing the animation from the layer is what ends it, and the block reports false because it
  // had no end of its own to reach.
  view_->layer().removeAnimationForKey("opacity");
  runDue();
  EXPECT_EQ(ending.finished, false);
}

TEST_F(ViewAnimationTest, RepeatCountOfANamedBlockEnds) {
  Ending ending;
  ViewAnimation::beginAnimations("pulse");
  ViewAnimation::setAnimationDuration(0.25);
  ViewAnimation::setAnimationRepeatCount(3);
  ViewAnimation::setAnimationRepeatAutoreverses(true);
  ViewAnimation::setAnimationDidStopSelector(
      [&](const std::string&, bool finished, void*) { recordInto(ending)(finished); });
  view_->setAlpha(0);
  ViewAnimation::commitAnimations();
  runTo(10);
  EXPECT_EQ(ending.finished, true);
  // One repetition is the way there and back, 0.25 + 0.25 seconds, and three of them take 1.5.
  // Running out of repetitions counts as finished.
  EXPECT_EQ(ending.at, 1.5);
}

TEST_F(ViewAnimationTest, UserInteractionIsBlockedWhileAnimatingWithoutTheOption) {
  struct Case {
    AnimationOptions options;
    bool blocked;
  };
  // Blocking is the default, and the option lifts it for the animated view.
  const Case cases[] = {{0, true}, {kAnimationOptionAllowUserInteraction, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const double start = elapsed();
    EXPECT_FALSE(ViewAnimation::blocksUserInteraction(*view_));
    // Flips the alpha, so that the second pass also changes something.
    ViewAnimation::animateWithDuration(1, 0, c.options,
                                       [&] { view_->setAlpha(view_->alpha() > 0 ? 0 : 1); });
    EXPECT_EQ(ViewAnimation::blocksUserInteraction(*view_), c.blocked);
    runTo(start + 1);
    // The block on touches ends with the animation and needs no separate reset.
    EXPECT_FALSE(ViewAnimation::blocksUserInteraction(*view_));
  }
}

TEST_F(ViewAnimationTest, TapsPassThroughAViewWhileItsAnimationBlocksThem) {
  auto window = std::make_shared<Window>(Rect::make(0, 0, 320, 480));
  window->makeKeyAndVisible();
  auto control = std::make_shared<Control>(Rect::make(0, 0, 100, 100));
  window->addSubview(control);
  int taps = 0;
  control->addTarget(&taps, [&](Control&) { ++taps; }, kControlEventTouchUpInside);

  ViewAnimation::animateWithDuration(1, [&] { control->setFrame(Rect::make(10, 10, 100, 100)); });
  // The model frame already spans (10, 10) to (110, 110), so this point lies inside the control.
  // The tap is lost because of the animation and not because it misses.
  window->tap(Point{50, 50});
  EXPECT_EQ(taps, 0);
  runTo(1);
  window->tap(Point{50, 50});
  EXPECT_EQ(taps, 1);
}

TEST_F(ViewAnimationTest, AViewReleasedMidAnimationStillCompletes) {
  Ending ending;
  {
    // The test's only handle to this view goes away at the closing brace, with the whole second
    // still to run.
    auto temporary = std::make_shared<View>(Rect::make(0, 0, 10, 10));
    ViewAnimation::animateWithDuration(
        1, [&] { temporary->setAlpha(0); }, recordInto(ending));
  }
  runTo(1);
  EXPECT_EQ(ending.finished, true);
  // Nothing is left that reaches the released view.
  ViewAnimation::animateWithDuration(1, [&] { view_->setAlpha(0); });
  runTo(2);
}

TEST_F(ViewAnimationTest, AViewNotHeldBySharedPtrStillAnimatesAndEnds) {
  // No shared_ptr owns this view, so the animation cannot get one from it and has to work without.
  // The view outlives the animation, which ends at 1.
  View plain(Rect::make(0, 0, 10, 10));
  Ending ending;
  ViewAnimation::animateWithDuration(
      1, 0, kAnimationOptionCurveLinear, [&] { plain.setAlpha(0); }, recordInto(ending));
  runTo(0.5);
  EXPECT_DOUBLE_EQ(presentationAlpha(plain), 0.5);
  EXPECT_TRUE(ViewAnimation::blocksUserInteraction(plain));
  runTo(1);
  EXPECT_EQ(ending.finished, true);
  EXPECT_DOUBLE_EQ(presentationAlpha(plain), 0);
  EXPECT_FALSE(ViewAnimation::blocksUserInteraction(plain));
}

TEST_F(ViewAnimationTest, HooksClearedByOthersComeBack) {
  // Tests of the view and layer stores install their own hooks and clear them afterwards.
  setPropertyChangeHook(nullptr);
  setLayerAnimationHook(nullptr);
  Ending ending;
  ViewAnimation::animateWithDuration(
      1, [&] { view_->setAlpha(0); }, recordInto(ending));
  EXPECT_TRUE(isAnimationRunning(view_->layer(), "opacity"));
  runTo(1);
  EXPECT_EQ(ending.finished, true);

  // No block is opened this time: an animation added straight to the layer has to run as well.
  setLayerAnimationHook(nullptr);
  auto spin = BasicAnimation::animationWithKeyPath("transform.rotation.z");
  spin->setToValue(kPi);
  view_->layer().addAnimation(spin, "spin");
  EXPECT_TRUE(isAnimationRunning(view_->layer(), "spin"));
}

TEST_F(ViewAnimationTest, PerformWithoutAnimationRestoresTheSetting) {
  ViewAnimation::animateWithDuration(1, [&] {
    ViewAnimation::performWithoutAnimation([&] { view_->setAlpha(0.5); });
    view_->setCenter(Point{1, 1});
  });
  // The alpha got no animation while the center, set afterwards in the same block, did. So the
  // setting is back as soon as the inner call returns.
  EXPECT_EQ(view_->layer().animationKeys(), std::vector<std::string>{"position"});
  EXPECT_TRUE(ViewAnimation::areAnimationsEnabled());
}

}  // namespace
}  // namespace platform::ui
