/*
 * Plays finger sequences through a test window and checks the outcome from both sides: the states
 * that the recognizers' actions saw, and the touches that still reached the view. The fixture
 * supplies one logging view and one shared action log, and each test attaches the recognizers it
 * needs. Time is virtual, so durations and timeouts are set exactly by advancing the clock or
 * running the run loop. Tests that play several cases clear the log and detach the recognizer
 * between them, as a leftover one would compete for the next touches.
 */
#include "platform/ui/GestureRecognizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewTestSupport.h"

namespace platform::ui {
namespace {

using State = GestureRecognizerState;
using testing::RecordingView;
using testing::ViewTest;

// Recognized has the same value as Ended, so a recognized tap is logged as "ended"; a separate
// case for it would not compile.
const char* stateName(State s) {
  switch (s) {
    case State::Possible:
      return "possible";
    case State::Began:
      return "began";
    case State::Changed:
      return "changed";
    case State::Ended:
      return "ended";
    case State::Cancelled:
      return "cancelled";
    case State::Failed:
      return "failed";
  }
  return "?";
}

// A view in the window at (0, 0, 200, 200) that logs its touches, and a log of the states each
// recognizer's action saw.
class GestureTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    view_ = std::make_shared<RecordingView>(Rect::make(0, 0, 200, 200));
    window_->addSubview(view_);
    window_->layoutIfNeeded();
    // Drops whatever was logged while the view was being added and laid out, so the tests see just
    // their own touches.
    view_->log.clear();
  }

  template <typename R>
  std::shared_ptr<R> attach(const std::string& name, View& to) {
    // The label is copied into the action, and the state is read when the action runs. That
    // matters because a discrete recognizer is back in Possible by the time the test looks at it.
    auto r = std::make_shared<R>([this, name](GestureRecognizer& g) {
      actions_.push_back(name + ":" + stateName(g.state()));
    });
    to.addGestureRecognizer(r);
    return r;
  }

  std::shared_ptr<RecordingView> view_;
  std::vector<std::string> actions_;
};

using Strings = std::vector<std::string>;

// ---- Tap ----

TEST_F(GestureTest, TapIsRecognizedOnLiftAndCancelsTheViewsTouches) {
  auto tap = attach<TapGestureRecognizer>("tap", *view_);
  window_->tap({50, 50});
  EXPECT_EQ(actions_, Strings{"tap:ended"});
  EXPECT_EQ(view_->log, (Strings{"began", "cancelled"}));
  EXPECT_EQ(tap->state(), State::Possible);  // ready for the next gesture
  // No touch is held any more, so this comes from the stored last location, converted from the
  // window to the view.
  EXPECT_EQ(tap->locationInView(view_.get()), (Point{50, 50}));

  // Without cancelsTouchesInView the view sees the whole touch.
  view_->log.clear();
  tap->setCancelsTouchesInView(false);
  clock_->advance(1);
  window_->tap({50, 50});
  EXPECT_EQ(view_->log, (Strings{"began", "ended"}));
  EXPECT_EQ(actions_.size(), 2u);
}

TEST_F(GestureTest, TapFailsWhenTheFingerWandersOrTheCountIsWrong) {
  // One scripted gesture: the recognizer's settings, the touches to play, and the log expected at
  // the end. An empty list means that the tap must not be recognized.
  struct Case {
    const char* name;
    int taps;
    int fingers;
    void (*play)(Window& w, VirtualClock& clock);
    Strings actions;
  };
  const Case cases[] = {
      {"moved 11 points",
       1,
       1,
       [](Window& w, VirtualClock&) {
         w.touchDown({50, 50});
         w.touchMove({61, 50});
         w.touchUp({61, 50});
       },
       {}},
      {"moved 10 points",
       1,
       1,
       [](Window& w, VirtualClock&) {
         w.touchDown({50, 50});
         // Moves 6 across and 8 down, a distance of sqrt(36 + 64) = 10. With the case above this
         // pins the limit: 10 points still make a tap, 11 do not.
         w.touchMove({56, 58});
         w.touchUp({56, 58});
       },
       {"tap:ended"}},
      {"double tap in time",
       2,
       1,
       [](Window& w, VirtualClock& clock) {
         w.tap({50, 50});
         // Together with the next case this places the time limit between the taps above 0.3 and
         // below 0.4 seconds.
         clock.advance(0.3);
         w.tap({52, 50});
       },
       {"tap:ended"}},
      {"double tap too slow",
       2,
       1,
       [](Window& w, VirtualClock& clock) {
         w.tap({50, 50});
         // Runs the loop instead of only moving the clock, so that the wait for a second tap can
         // time out before it comes.
         RunLoop::main().runFor(0.4);
         w.tap({52, 50});
       },
       {}},
      {"two fingers together",
       1,
       2,
       [](Window& w, VirtualClock&) {
         w.touchDown({50, 50}, 0);
         w.touchDown({80, 50}, 1);
         // The fingers lift one after the other, and the tap must still count as one with two
         // fingers.
         w.touchUp({50, 50}, 0);
         w.touchUp({80, 50}, 1);
       },
       {"tap:ended"}},
      {"one finger for two",
       1,
       2,
       [](Window& w, VirtualClock&) {
         w.tap({50, 50});
       },
       {}},
      {"two fingers for one",
       1,
       1,
       [](Window& w, VirtualClock&) {
         w.touchDown({50, 50}, 0);
         w.touchDown({80, 50}, 1);
         w.touchUp({50, 50}, 0);
         w.touchUp({80, 50}, 1);
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    actions_.clear();
    auto tap = attach<TapGestureRecognizer>("tap", *view_);
    tap->setNumberOfTapsRequired(c.taps);
    tap->setNumberOfTouchesRequired(c.fingers);
    c.play(*window_, clock());
    runFor(1);  // lets a pending multiple tap time out
    EXPECT_EQ(actions_, c.actions);
    // Whether it was recognized or failed, the recognizer must have gone through its reset.
    EXPECT_EQ(tap->state(), State::Possible);
    view_->removeGestureRecognizer(tap);
  }
}

TEST_F(GestureTest, SingleTapWaitsForTheDoubleTapToFail) {
  auto single = attach<TapGestureRecognizer>("single", *view_);
  auto twice = attach<TapGestureRecognizer>("double", *view_);
  twice->setNumberOfTapsRequired(2);
  // From here the single tap's recognition is held for as long as the double tap is Possible with
  // a gesture under way.
  single->requireGestureRecognizerToFail(twice);

  window_->tap({50, 50});
  // The finger has lifted, but the double tap may still come, so the single tap is pending and has
  // run no action.
  EXPECT_TRUE(actions_.empty());
  runFor(0.2);
  EXPECT_TRUE(actions_.empty());
  runFor(0.2);  // the double tap gave up: the single tap is recognized late
  EXPECT_EQ(actions_, Strings{"single:ended"});

  actions_.clear();
  clock_->advance(1);
  window_->tap({50, 50});
  clock_->advance(0.1);
  window_->tap({50, 50});
  runFor(1);
  // The double tap's recognition makes the held single tap fail, so its pending state is dropped
  // and never reaches the log.
  EXPECT_EQ(actions_, Strings{"double:ended"});
  EXPECT_EQ(single->state(), State::Possible);
}

TEST_F(GestureTest, RecognizersOfViewAndAncestorCompeteUnlessTheDelegateAllowsBoth) {
  auto inner = std::make_shared<RecordingView>(Rect::make(10, 10, 50, 50));
  view_->addSubview(inner);
  attach<TapGestureRecognizer>("inner", *inner);
  auto outer = attach<TapGestureRecognizer>("outer", *view_);

  window_->tap({20, 20});
  // Both recognizers get the touch. The inner one recognizes first and fails the outer, which is
  // still Possible and has no delegate to allow both.
  EXPECT_EQ(actions_, Strings{"inner:ended"});

  struct Both : GestureRecognizerDelegate {
    bool shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&,
                                                            GestureRecognizer&) override {
      return true;
    }
  };
  // The recognizer holds its delegate weakly, so this local reference must last as long as the
  // taps below.
  auto both = std::make_shared<Both>();
  // Only the outer recognizer gets the delegate. That is enough, since the delegates of both are
  // asked and one yes decides.
  outer->setDelegate(both);
  actions_.clear();
  clock_->advance(1);
  window_->tap({20, 20});
  EXPECT_EQ(actions_, (Strings{"inner:ended", "outer:ended"}));
}

TEST_F(GestureTest, ButtonsKeepTheirTapsFromAncestorsSingleTapRecognizers) {
  auto button = std::make_shared<Button>(Rect::make(100, 100, 60, 40));
  view_->addSubview(button);
  int pressed = 0;
  button->addTarget(
      nullptr, [&](Control&) { ++pressed; }, kControlEventTouchUpInside);
  attach<TapGestureRecognizer>("tap", *view_);

  // The touch hits the button, not the view that has the recognizer, so shouldBegin refuses the
  // tap and the button's action runs alone.
  window_->tap({120, 120});
  EXPECT_EQ(pressed, 1);
  EXPECT_TRUE(actions_.empty());

  clock_->advance(1);
  window_->tap({20, 20});  // beside the button
  EXPECT_EQ(actions_, Strings{"tap:ended"});

  // A disabled button is not hit, so the tap goes to the view's recognizer.
  actions_.clear();
  button->setEnabled(false);
  clock_->advance(1);
  window_->tap({120, 120});
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(actions_, Strings{"tap:ended"});
}

TEST_F(GestureTest, DelegateCanRefuseTheStartOrTheTouches) {
  // Two switches for two separate moments: receive keeps a touch from the recognizer altogether,
  // while begin lets it follow the touch and refuses only the recognition.
  struct Refusing : GestureRecognizerDelegate {
    bool begin = true;
    bool receive = true;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
    bool shouldReceiveTouch(GestureRecognizer&, const Touch&) override { return receive; }
  };
  auto delegate = std::make_shared<Refusing>();
  auto tap = attach<TapGestureRecognizer>("tap", *view_);
  tap->setDelegate(delegate);

  delegate->begin = false;
  window_->tap({50, 50});
  EXPECT_TRUE(actions_.empty());
  // A refused recognition fails without cancelling anything, so the view sees its touch through to
  // the end.
  EXPECT_EQ(view_->log, (Strings{"began", "ended"}));

  delegate->begin = true;
  delegate->receive = false;
  clock_->advance(1);
  window_->tap({50, 50});
  EXPECT_TRUE(actions_.empty());

  // With the delegate agreeing to everything again, the disabled recognizer alone explains the
  // silence.
  delegate->receive = true;
  tap->setEnabled(false);
  clock_->advance(1);
  window_->tap({50, 50});
  EXPECT_TRUE(actions_.empty());

  tap->setEnabled(true);
  clock_->advance(1);
  window_->tap({50, 50});
  EXPECT_EQ(actions_, Strings{"tap:ended"});
}

// ---- Long press ----

TEST_F(GestureTest, LongPressBeginsAfterTheMinimumDurationOnTheRunLoopClock) {
  auto press = attach<LongPressGestureRecognizer>("press", *view_);
  window_->touchDown({50, 50});
  // Checked at 0.49 and then at 0.51 seconds, so the press must begin between the two, with the
  // finger still and no event to trigger it.
  runFor(0.49);
  EXPECT_TRUE(actions_.empty());
  EXPECT_EQ(press->state(), State::Possible);
  runFor(0.02);
  EXPECT_EQ(actions_, Strings{"press:began"});
  // Beginning took the touch from the view.
  EXPECT_EQ(view_->log, (Strings{"began", "cancelled"}));

  // A move of 40 points would fail a press that has not begun; after Began it is reported as
  // Changed.
  window_->touchMove({90, 50});
  window_->touchUp({90, 50});
  EXPECT_EQ(actions_, (Strings{"press:began", "press:changed", "press:ended"}));
  EXPECT_EQ(view_->log, (Strings{"began", "cancelled"}));
  EXPECT_EQ(press->state(), State::Possible);
}

TEST_F(GestureTest, LongPressFailsWhenLiftedOrMovedEarly) {
  // The two ways to spoil a press before its time: lifting at the starting point, or moving too
  // far with the finger still down.
  struct Case {
    const char* name;
    Point moveTo;
    bool lift;
  };
  const Case cases[] = {
      {"lifted early", {50, 50}, true},
      {"moved 11 points", {61, 50}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    actions_.clear();
    auto press = attach<LongPressGestureRecognizer>("press", *view_);
    window_->touchDown({50, 50});
    runFor(0.3);
    window_->touchMove(c.moveTo);
    if (c.lift) window_->touchUp(c.moveTo);
    // Long enough for a timer that was left running to show itself as an unwanted "began".
    runFor(1);
    EXPECT_TRUE(actions_.empty());
    // The failed press goes back to Possible only once it holds no touch, so the finger has to
    // lift before the state is checked.
    if (!c.lift) window_->touchUp(c.moveTo);
    EXPECT_EQ(press->state(), State::Possible);
    view_->removeGestureRecognizer(press);
  }
}

// ---- Swipe ----

TEST_F(GestureTest, SwipeNeedsDistanceDirectionSpeedAndAStraightLine) {
  struct Case {
    const char* name;
    SwipeGestureRecognizerDirection direction;
    Point to;        // from (100, 100)
    double seconds;  // between touching down and moving
    bool recognized;
  };
  // The rows differ from the accepted swipes in one respect at a time. A travel of 60 points
  // passes and 40 is too short; over 60 points a sideways drift of 20 passes and 35 does not; 0.1
  // seconds is fast enough and 0.6 is not.
  const Case cases[] = {
      {"right", kSwipeDirectionRight, {160, 100}, 0.1, true},
      {"right, allowed left or right",
       kSwipeDirectionRight | kSwipeDirectionLeft,
       {160, 100},
       0.1,
       true},
      {"left when only right", kSwipeDirectionRight, {40, 100}, 0.1, false},
      {"up", kSwipeDirectionUp, {100, 40}, 0.1, true},
      {"down with some drift", kSwipeDirectionDown, {120, 160}, 0.1, true},
      {"too much drift", kSwipeDirectionRight, {160, 135}, 0.1, false},
      {"too short", kSwipeDirectionRight, {140, 100}, 0.1, false},
      {"too slow", kSwipeDirectionRight, {160, 100}, 0.6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    actions_.clear();
    auto swipe = attach<SwipeGestureRecognizer>("swipe", *view_);
    swipe->setDirection(c.direction);
    clock_->advance(1);
    window_->touchDown({100, 100});
    // The time passes between touching down and the single move, so it is the whole duration of
    // the swipe.
    clock_->advance(c.seconds);
    window_->touchMove(c.to);
    window_->touchUp(c.to);
    EXPECT_EQ(actions_, c.recognized ? Strings{"swipe:ended"} : Strings{});
    EXPECT_EQ(swipe->state(), State::Possible);
    view_->removeGestureRecognizer(swipe);
  }
}

// ---- Pan ----

TEST_F(GestureTest, PanBeginsPastTheHysteresisAndReportsTranslationAndVelocity) {
  auto pan = attach<PanGestureRecognizer>("pan", *view_);
  std::vector<Point> translations;
  // A second action beside the logging one; each notification therefore adds one entry to both
  // lists, and they can be matched by position.
  pan->addTarget(this, [&](GestureRecognizer& g) {
    translations.push_back(static_cast<PanGestureRecognizer&>(g).translationInView(view_.get()));
  });

  window_->touchDown({50, 50});
  clock_->advance(0.1);
  // Five points are not enough to begin, so the view still gets this move.
  window_->touchMove({55, 50});
  EXPECT_TRUE(actions_.empty());
  clock_->advance(0.1);
  window_->touchMove({70, 50});
  clock_->advance(0.1);
  window_->touchMove({80, 60});
  // The last step covers 10 points in 0.1 seconds on each axis, hence 100 points per second.
  // Doubles near 1.7e9 are about 2.4e-7 apart, which can shift the result by a few
  // ten-thousandths, so the tolerance is wider than usual.
  EXPECT_NEAR(pan->velocityInView(view_.get()).x, 100, 1e-3);  // clock seconds near 1.7e9
  EXPECT_NEAR(pan->velocityInView(view_.get()).y, 100, 1e-3);
  // Restarts the count at the current position, so the move from 80 to 85 is reported as 5 and not
  // as 35.
  pan->setTranslation({0, 0}, view_.get());
  clock_->advance(0.1);
  window_->touchMove({85, 60});
  window_->touchUp({85, 60});

  EXPECT_EQ(actions_, (Strings{"pan:began", "pan:changed", "pan:changed", "pan:ended"}));
  // The first entry is the full 20 points from the touch down: the distance spent before the pan
  // began is not taken off. The lift repeats the last translation.
  const std::vector<Point> expected = {{20, 0}, {30, 10}, {5, 0}, {5, 0}};
  EXPECT_EQ(translations, expected);
  // The move to 55 reached the view; the one to 70 began the pan, and the view got the
  // cancellation in its place.
  EXPECT_EQ(view_->log, (Strings{"began", "moved", "cancelled"}));

  // Lifting before the hysteresis fails it.
  actions_.clear();
  window_->touchDown({50, 50});
  window_->touchMove({55, 55});
  window_->touchUp({55, 55});
  EXPECT_TRUE(actions_.empty());
  EXPECT_EQ(pan->state(), State::Possible);
}

TEST_F(GestureTest, TakenAwayOrDisabledGesturesAreCancelledOrFail) {
  auto pan = attach<PanGestureRecognizer>("pan", *view_);
  auto press = attach<LongPressGestureRecognizer>("press", *view_);
  // The system takes a began pan away: cancelled. The long press had not begun: it just fails.
  window_->touchDown({50, 50});
  window_->touchMove({80, 50});
  window_->touchCancel();
  // Gives the long press time to begin, which would show if its timer had outlived the cancelled
  // touch.
  runFor(1);
  EXPECT_EQ(actions_, (Strings{"pan:began", "pan:cancelled"}));
  EXPECT_EQ(pan->state(), State::Possible);
  EXPECT_EQ(press->state(), State::Possible);

  // Disabling a began gesture cancels it at once; the rest of its touches go nowhere.
  actions_.clear();
  window_->touchDown({50, 50});
  window_->touchMove({80, 50});
  // Disabling drops the held touch, so the recognizer resets at once although the finger is still
  // down.
  pan->setEnabled(false);
  window_->touchMove({90, 50});
  window_->touchUp({90, 50});
  EXPECT_EQ(actions_, (Strings{"pan:began", "pan:cancelled"}));
  EXPECT_EQ(pan->state(), State::Possible);

  // Moving a recognizer to another view: only the new view's touches reach it.
  pan->setEnabled(true);
  auto other = std::make_shared<View>(Rect::make(0, 250, 100, 100));
  window_->addSubview(other);
  // Attaching to the second view also takes the recognizer off the first, where only the long
  // press remains.
  other->addGestureRecognizer(pan);
  EXPECT_EQ(pan->view(), other);
  EXPECT_TRUE(view_->gestureRecognizers().size() == 1);
  actions_.clear();
  // Played on the old view first: had the pan stayed attached there, the log would hold a second
  // pair of entries.
  window_->touchDown({50, 50});
  window_->touchMove({80, 50});
  window_->touchUp({80, 50});
  window_->touchDown({50, 300});
  window_->touchMove({80, 300});
  window_->touchUp({80, 300});
  // The one move takes the pan from Possible to Began and the lift ends it, so there is no
  // "changed" between.
  EXPECT_EQ(actions_, (Strings{"pan:began", "pan:ended"}));
}

TEST_F(GestureTest, PanInATransformedViewMeasuresInThatViewsCoordinates) {
  view_->setTransform(AffineTransform::scale(2, 2));  // covers -100..300 on screen
  auto pan = attach<PanGestureRecognizer>("pan", *view_);
  window_->touchDown({100, 100});
  window_->touchMove({140, 100});
  // The finger moves 40 points in the window, which is 20 in a view drawn at twice its size. A
  // null view asks for window coordinates and gets the 40.
  EXPECT_EQ(pan->translationInView(view_.get()), (Point{20, 0}));
  EXPECT_EQ(pan->translationInView(nullptr), (Point{40, 0}));
  window_->touchUp({140, 100});
}

}  // namespace
}  // namespace platform::ui
