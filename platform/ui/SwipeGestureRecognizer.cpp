/*
 * Judges a stroke by comparing the current finger position and time with those saved at
 * touch-down. Each move with the required number of fingers is checked for time, then length, then
 * straightness, then direction, and the first check that settles the matter sets the state.
 * Lifting the fingers while still undecided is a failure.
 */
#include "platform/ui/SwipeGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

using State = GestureRecognizerState;

void SwipeGestureRecognizer::setNumberOfTouchesRequired(int touches) {
  // Zero or a negative count becomes 1.
  touchesRequired_ = std::max(touches, 1);
}

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event& event) {
  if (touches().size() > static_cast<size_t>(touchesRequired_)) {
    setState(State::Failed);
    return;
  }
  // Taken again as each finger lands, so a two-finger swipe is measured and timed from the second
  // touch.
  start_ = locationInView(nullptr);
  startTime_ = event.timestamp();
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event& event) {
  if (touches().size() != static_cast<size_t>(touchesRequired_)) return;
  const Point p = locationInView(nullptr);
  const double dx = p.x - start_.x;
  const double dy = p.y - start_.y;
  const bool horizontal = std::fabs(dx) >= std::fabs(dy);
  const double along = horizontal ? std::fabs(dx) : std::fabs(dy);
  const double across = horizontal ? std::fabs(dy) : std::fabs(dx);
  // Exactly 0.5 seconds still passes. Time is looked at when fingers move, so a resting finger
  // does not fail by itself.
  if (event.timestamp() - startTime_ > kMaximumDuration) {
    setState(State::Failed);
    return;
  }
  if (along < kMinimumDistance) {
    // Sideways drift counts only once the stroke is long enough to have a direction.
    if (across > kMinimumDistance / 2 && across > along) setState(State::Failed);
    return;
  }
  // With dx = 60 and dy = 20 the drift is within 30 and passes; dy = 40 would fail.
  if (across > along / 2) {
    setState(State::Failed);
    return;
  }
  SwipeGestureRecognizerDirection went;
  if (horizontal) {
    went = dx > 0 ? kSwipeDirectionRight : kSwipeDirectionLeft;
  } else {
    went = dy > 0 ? kSwipeDirectionDown : kSwipeDirectionUp;
  }
  // direction_ may hold several flags: right and left together are 3, and a left stroke (2)
  // matches.
  setState((direction_ & went) ? State::Recognized : State::Failed);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
  // The stroke was not recognized while the fingers moved.
  if (state() == State::Possible) setState(State::Failed);
}

}  // namespace platform::ui
