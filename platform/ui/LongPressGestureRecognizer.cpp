/*
 * The press is timed by one delayed call, scheduled once the required fingers are down, which
 * takes the recognizer from Possible to Began. Lifting, straying or an extra finger before then
 * goes through fail(), which withdraws the call, as reset() does. After Began, moves report
 * Changed and a lift reports Ended.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"

namespace platform::ui {

using State = GestureRecognizerState;

LongPressGestureRecognizer::~LongPressGestureRecognizer() {
  cancelPerformRequests(this);
}

void LongPressGestureRecognizer::setMinimumPressDuration(double seconds) {
  // NaN or infinity gives the default 0.5, and a negative value gives 0.
  minimumPressDuration_ = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.5;
}

void LongPressGestureRecognizer::setAllowableMovement(double points) {
  allowableMovement_ = std::isfinite(points) ? std::max(points, 0.0) : 10;
}

void LongPressGestureRecognizer::setNumberOfTouchesRequired(int touches) {
  touchesRequired_ = std::max(touches, 1);
}

void LongPressGestureRecognizer::fail() {
  cancelPerformRequests(this);
  setState(State::Failed);
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
  if (state() != State::Possible) return;
  const size_t down = touches().size();
  if (down > static_cast<size_t>(touchesRequired_)) {
    fail();
    return;
  }
  // Taken again as fingers land: with two required, the second finger's arrival sets the point
  // that movement is measured from.
  start_ = locationInView(nullptr);
  if (down < static_cast<size_t>(touchesRequired_)) return;
  // The pending call holds a weak pointer, so it does not keep the recognizer alive.
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  performAfterDelay(this, minimumPressDuration_, [weak] {
    auto self = weak.lock();
    if (self && self->state() == State::Possible) {
      static_cast<LongPressGestureRecognizer&>(*self).setState(State::Began);
    }
  });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
  if (state() == State::Possible) {
    const Point p = locationInView(nullptr);
    if (std::hypot(p.x - start_.x, p.y - start_.y) > allowableMovement_) fail();
    return;
  }
  setState(State::Changed);
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
  if (state() == State::Possible) {
    fail();
  } else {
    setState(State::Ended);
  }
}

void LongPressGestureRecognizer::reset() {
  cancelPerformRequests(this);
  GestureRecognizer::reset();
}

}  // namespace platform::ui
