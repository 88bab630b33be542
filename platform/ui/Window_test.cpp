/*
 * Drives windows with touch calls and checks which responder hears them, through the log of a
 * RecordingView or a counter. The tests cover visibility and key status, a touch's tie to its
 * first view, the climb to other responders, and tap counting. Time matters only where clock_ is
 * advanced, since the window measures the pause between taps with the clock.
 */
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewTestSupport.h"

namespace platform::ui {
namespace {

using testing::RecordingView;
using testing::ViewTest;
using Strings = std::vector<std::string>;

TEST_F(ViewTest, WindowIsHiddenUntilMadeKeyAndVisible) {
  auto other = std::make_shared<Window>(Rect::make(0, 0, 320, 480));
  EXPECT_TRUE(other->isHidden());
  // A hidden window yields no hit view, so the touch is refused.
  EXPECT_FALSE(other->touchDown({10, 10}));
  EXPECT_TRUE(window_->isKeyWindow());
  other->makeKeyAndVisible();
  EXPECT_FALSE(other->isHidden());
  EXPECT_TRUE(other->isKeyWindow());
  EXPECT_FALSE(window_->isKeyWindow());
  EXPECT_EQ(Window::keyWindow(), other);
  EXPECT_EQ(other->window(), other);
}

TEST_F(ViewTest, ATouchStaysWithTheViewItBeganOn) {
  auto left = std::make_shared<RecordingView>(Rect::make(0, 0, 100, 100));
  auto right = std::make_shared<RecordingView>(Rect::make(100, 0, 100, 100));
  window_->addSubview(left);
  window_->addSubview(right);
  window_->layoutIfNeeded();
  // Emptied after setup, so the final comparisons see touch calls only.
  left->log.clear();
  right->log.clear();

  EXPECT_TRUE(window_->touchDown({50, 50}));
  EXPECT_FALSE(window_->touchDown({60, 60}));  // that finger is already down
  // This point lies over the right view, yet the left one must hear the move.
  EXPECT_TRUE(window_->touchMove({150, 50}));
  const auto touch = window_->activeTouches().at(0);
  EXPECT_EQ(touch->view(), left);
  // The right view starts at x = 100, so window x 150 is 50 inside it.
  EXPECT_EQ(touch->locationInView(right.get()), (Point{50, 50}));
  // Still the first touchDown's point: the refused one at (60, 60) left no trace.
  EXPECT_EQ(touch->previousLocationInView(nullptr), (Point{50, 50}));
  EXPECT_EQ(touch->phase(), TouchPhase::Moved);
  EXPECT_TRUE(window_->touchUp({150, 50}));
  EXPECT_FALSE(window_->touchUp({150, 50}));
  EXPECT_EQ(left->log, (Strings{"began", "moved", "ended"}));
  EXPECT_TRUE(right->log.empty());
  EXPECT_TRUE(window_->activeTouches().empty());
}

TEST_F(ViewTest, UnhandledTouchesClimbTheResponderChain) {
  // A plain view passes touches to its owning responder, else to its superview.
  auto parent = std::make_shared<RecordingView>(Rect::make(0, 0, 200, 200));
  auto child = std::make_shared<View>(Rect::make(0, 0, 100, 100));
  window_->addSubview(parent);
  parent->addSubview(child);
  window_->layoutIfNeeded();
  parent->log.clear();
  window_->tap({50, 50});
  EXPECT_EQ(parent->log, (Strings{"began", "ended"}));

  struct Owner : Responder {
    int touches = 0;
    void touchesBegan(const TouchSet&, const Event&) override { ++touches; }
    void touchesEnded(const TouchSet&, const Event&) override { ++touches; }
  };
  auto owner = std::make_shared<Owner>();
  child->setOwningResponder(owner);
  parent->log.clear();
  // One second is past kMultiTapInterval, so the next tap starts a new count.
  clock_->advance(1);
  window_->tap({50, 50});
  // One began and one ended; the owner comes before the superview and does not pass them on, so
  // the parent's log stays empty.
  EXPECT_EQ(owner->touches, 2);
  EXPECT_TRUE(parent->log.empty());
}

TEST_F(ViewTest, TapCountGrowsForQuickNearbyTaps) {
  auto view = std::make_shared<RecordingView>(Rect::make(0, 0, 320, 480));
  window_->addSubview(view);
  struct Case {
    const char* name;
    double wait;
    Point at;
    int tapCount;
  };
  // The rows form a chain, each judged against the lift of the row before. The fourth waits 0.5 s,
  // over the 0.35 limit, and the fifth is quick but 90 points away, over the 45 limit, so both
  // fall back to 1.
  const Case cases[] = {
      {"first", 10, {100, 100}, 1},    {"quick and near", 0.2, {110, 110}, 2},
      {"third", 0.2, {110, 110}, 3},   {"too late", 0.5, {110, 110}, 1},
      {"too far", 0.1, {200, 110}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock_->advance(c.wait);
    window_->touchDown(c.at);
    // Read while the finger is down, because touchUp removes the touch from activeTouches.
    EXPECT_EQ(window_->activeTouches().at(0)->tapCount(), c.tapCount);
    window_->touchUp(c.at);
  }
}

}  // namespace
}  // namespace platform::ui
