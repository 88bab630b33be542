/*
 * Turns touch callbacks into a drag's state, translation and velocity. touchesBegan fixes the
 * starting point, touchesMoved updates the velocity and then the state, and touchesEnded ends or
 * fails the gesture. Measurements stay in window coordinates and are converted when a view asks
 * for them.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {

using State = GestureRecognizerState;

void PanGestureRecognizer::setMinimumNumberOfTouches(size_t touches) {
  minimumTouches_ = std::max<size_t>(touches, 1);
}

void PanGestureRecognizer::setMaximumNumberOfTouches(size_t touches) {
  maximumTouches_ = std::max<size_t>(touches, 1);
}

// Converts both the origin and the vector's tip, then subtracts, so the view's offset cancels out:
// if x maps to (x - 100) / 2, a vector of 10 gives -45 - (-50) = 5.
Point PanGestureRecognizer::convertVector(Point vector, const View* view) const {
  if (!view) return vector;
  auto window = view->window();
  const View* from = window.get();
  const Point a = view->convertPointFromView(Point{}, from);
  const Point b = view->convertPointFromView(vector, from);
  return Point{b.x - a.x, b.y - a.y};
}

Point PanGestureRecognizer::translationInView(const View* view) const {
  const Point now = locationInView(nullptr);
  return convertVector(
      Point{now.x - start_.x + translationBase_.x, now.y - start_.y + translationBase_.y}, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
  start_ = locationInView(nullptr);
  // Back from the view's coordinates to the window's.
  const Point unit = convertVector(Point{1, 1}, view);
  // With start_ moved to the fingers, the base alone gives the translation. At a scale of 0.5, 20
  // is stored as 40 and reads back as 20.
  translationBase_ = Point{unit.x != 0 ? translation.x / unit.x : translation.x,
                           unit.y != 0 ? translation.y / unit.y : translation.y};
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
  return convertVector(velocity_, view);
}

void PanGestureRecognizer::touchesBegan(const TouchSet&, const Event& event) {
  if (state() == State::Possible) {
    // Measured from where the fingers are once this one is down too.
    start_ = locationInView(nullptr);
    translationBase_ = Point{};
  }
  last_ = locationInView(nullptr);
  lastTime_ = event.timestamp();
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event& event) {
  const Point now = locationInView(nullptr);
  const double dt = event.timestamp() - lastTime_;
  // Two events with the same timestamp keep the previous velocity instead of dividing by zero.
  if (dt > 0) velocity_ = Point{(now.x - last_.x) / dt, (now.y - last_.y) / dt};
  last_ = now;
  lastTime_ = event.timestamp();

  const size_t down = touches().size();
  if (state() == State::Possible) {
    if (down < minimumTouches_ || down > maximumTouches_) return;
    // The comparison is strict: a move of (6, 8), exactly 10 points, stays Possible.
    if (std::hypot(now.x - start_.x, now.y - start_.y) > kHysteresis) setState(State::Began);
    return;
  }
  setState(State::Changed);
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) {
  // The lifted fingers still count in this->touches() here, hence the subtraction.
  const size_t left = this->touches().size() - touches.size();
  if (state() == State::Possible) {
    if (left == 0) setState(State::Failed);
    return;
  }
  if (left < minimumTouches_) setState(State::Ended);
}

// last_ and lastTime_ need no clearing, since touchesBegan sets them in every state.
void PanGestureRecognizer::reset() {
  start_ = Point{};
  translationBase_ = Point{};
  velocity_ = Point{};
  GestureRecognizer::reset();
}

}  // namespace platform::ui
