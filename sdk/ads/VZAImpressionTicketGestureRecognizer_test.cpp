/*
 * Drives the zig-zag recogniser with simulated touches sent through a window to a recording view,
 * and counts how often its handler reports the recognised state. A table of finger paths probes
 * the limits on leg length, direction and vertical drift. Separate tests cover a second finger,
 * what the view hears of a recognised touch, and running beside other recognisers. The fixture
 * builds the view, recogniser and delegate afresh for each test, while the table's paths share one
 * recogniser, so state left by one path would show in the next.
 */
#include "sdk/ads/VZAImpressionTicketGestureRecognizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ViewTestSupport.h"
#include "sdk/ads/VZAUIWebViewGestureDelgate.h"

namespace tidora {
namespace {

using platform::ui::GestureRecognizer;
using platform::ui::GestureRecognizerState;
using platform::ui::Point;
using platform::ui::Rect;

// A finger's path across the ad: where it goes down, then each place it moves to.
struct ZigZagCase {
  const char* name;
  std::vector<Point> path;
  bool recognized;
};

// Legs drawn from x = 100 on the line y = 100.
std::vector<Point> legs(std::initializer_list<double> xs, double y = 100) {
  // The start point is always in the path, so each listed x is a move: legs({150}) goes from (100,
  // 100) to (150, 100).
  std::vector<Point> path{{100, y}};
  for (double x : xs) path.push_back({x, y});
  return path;
}

class ZigZagRecognizerTest : public platform::ui::testing::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // Large enough to hold every touch point used below, the second finger at (200, 150) included.
    view_ = std::make_shared<platform::ui::testing::RecordingView>(Rect::make(0, 0, 320, 200));
    window_->addSubview(view_);
    recognizer_ = std::make_shared<VZAImpressionTicketGestureRecognizer>(
        [this](GestureRecognizer& g) {
          if (g.state() == GestureRecognizerState::Recognized) ++recognized_;
        });
    recognizer_->setDelegate(gestureDelegate_);
    view_->addGestureRecognizer(recognizer_);
  }

  void draw(const std::vector<Point>& path) {
    window_->touchDown(path.front());
    // Starts at 1 because the first point was the touch down. The path must not be empty, and the
    // lift repeats the last point, so it adds no movement.
    for (size_t i = 1; i < path.size(); ++i) window_->touchMove(path[i]);
    window_->touchUp(path.back());
  }

  std::shared_ptr<platform::ui::testing::RecordingView> view_;
  std::shared_ptr<VZAUIWebViewGestureDelgate> gestureDelegate_ =
      std::make_shared<VZAUIWebViewGestureDelgate>();
  std::shared_ptr<VZAImpressionTicketGestureRecognizer> recognizer_;
  int recognized_ = 0;
};

// Cases come in pairs around a limit: 100 to 115 is a long enough leg, 100 to 114 is not. The
// fifth-leg case fails although its first four legs are good, so recognition must not come as soon
// as the fourth leg begins. Vertical drift counts per step: y running 100, 105, 100, 95, 99 spans
// 10 points but never moves more than 5 at once.
TEST_F(ZigZagRecognizerTest, OnlyRightLeftRightLeftWithLongEnoughLegsIsRecognized) {
  const std::vector<ZigZagCase> cases = {
      {"four legs", legs({110, 120, 110, 100, 110, 120, 115}), true},
      {"legs of 15 points, a last leg of one", legs({115, 100, 115, 114}), true},
      {"a first leg of 14 points", legs({114, 100, 115, 114}), false},
      {"a second leg of 14 points", legs({120, 106, 121, 120}), false},
      {"a third leg of 14 points", legs({120, 100, 114, 113}), false},
      {"no fourth leg", legs({120, 100, 120}), false},
      {"a fifth leg to the right", legs({120, 100, 120, 100, 110}), false},
      {"a first step to the left", legs({99, 120, 100, 120, 110}), false},
      {"a plain drag to the right", legs({150, 200, 250}), false},
      // Steps of 7.9 points add up to 7 and then 14 whole points: too short a first leg.
      {"fractions of points dropped at each step", legs({107.9, 115.8, 100, 115.8, 110}), false},
      {"five points up or down at a step", {{100, 100}, {120, 105}, {100, 100}, {120, 95}, {110, 99}},
       true},
      {"six points down at a step", {{100, 100}, {120, 106}, {100, 106}, {120, 106}, {110, 106}},
       false},
      // A step straight down continues the leg under way, whichever way it goes.
      {"steps without sideways movement",
       {{100, 100}, {100, 101}, {120, 101}, {120, 102}, {100, 102}, {100, 103}, {120, 103},
        {120, 104}, {110, 104}, {110, 105}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter outlives each path, so without this a recognised case would spoil the count of
    // the next.
    recognized_ = 0;
    draw(c.path);
    EXPECT_EQ(recognized_, c.recognized ? 1 : 0);
    // Whatever the last gesture did, the next one starts afresh.
    EXPECT_EQ(recognizer_->gestureState(), 0);
    EXPECT_EQ(recognizer_->distanceMoved(), 0u);
  }
}

TEST_F(ZigZagRecognizerTest, ASecondFingerFailsTheGesture) {
  window_->touchDown({100, 100}, 0);
  window_->touchDown({200, 150}, 1);
  // The first finger alone draws a path that is recognised below, so only the second finger can
  // make it fail.
  for (double x : {120.0, 100.0, 120.0, 110.0}) window_->touchMove({x, 100}, 0);
  window_->touchUp({110, 100}, 0);
  window_->touchUp({200, 150}, 1);
  EXPECT_EQ(recognized_, 0);

  draw(legs({120, 100, 120, 110}));
  EXPECT_EQ(recognized_, 1);
}

TEST_F(ZigZagRecognizerTest, ARecognisedZigZagTakesItsTouchFromTheView) {
  draw(legs({120, 100, 120, 110}));
  // Stops the test here on failure, since the log checks below mean something only after a
  // recognised gesture.
  ASSERT_EQ(recognized_, 1);
  EXPECT_EQ(view_->log.back(), "cancelled");
  EXPECT_EQ(std::count(view_->log.begin(), view_->log.end(), "ended"), 0);

  // Leaves only the plain drag's events in the log; that drag is not recognised, so the view sees
  // its touch end normally.
  view_->log.clear();
  draw(legs({150}));
  EXPECT_EQ(view_->log.back(), "ended");
}

// The zig-zag is seen beside the view's own recognisers, but two zig-zags never run together.
TEST_F(ZigZagRecognizerTest, RunsBesideOtherRecognisersButNotBesideAnotherZigZag) {
  auto pan = std::make_shared<platform::ui::PanGestureRecognizer>();
  view_->addGestureRecognizer(pan);
  draw(legs({120, 100, 120, 110}));
  EXPECT_EQ(recognized_, 1);

  // Attached to no view; it serves only as the other party in the direct question to the delegate.
  VZAImpressionTicketGestureRecognizer other;
  EXPECT_TRUE(gestureDelegate_->shouldRecognizeSimultaneouslyWithGestureRecognizer(*recognizer_,
                                                                                   *pan));
  EXPECT_FALSE(gestureDelegate_->shouldRecognizeSimultaneouslyWithGestureRecognizer(*recognizer_,
                                                                                    other));
}

}  // namespace
}  // namespace tidora
