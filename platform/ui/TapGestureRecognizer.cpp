/*
 * Follows one tap sequence through the touch callbacks: began notes where a tap starts and its
 * peak finger count, moved checks drift, and ended judges the tap once the last finger lifts.
 * Between taps a delayed call to fail() is pending, and the next touch cancels it. reset() clears
 * the counts for a new sequence.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"

namespace platform::ui {

TapGestureRecognizer::~TapGestureRecognizer() {
  cancelPerformRequests(this);
}

void TapGestureRecognizer::setNumberOfTapsRequired(int taps) {
  tapsRequired_ = std::max(taps, 1);
}

void TapGestureRecognizer::setNumberOfTouchesRequired(int touches) {
  touchesRequired_ = std::max(touches, 1);
}

void TapGestureRecognizer::fail() {
  cancelPerformRequests(this);
  setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
  // The next tap came in time.
  cancelPerformRequests(this);
  // The count is 0 only before a tap's first finger, so fingers that join later do not move the
  // start point.
  if (fingersThisTap_ == 0) tapStart_ = locationInView(nullptr);
  fingersThisTap_ = std::max(fingersThisTap_, this->touches().size());
  if (fingersThisTap_ > static_cast<size_t>(touchesRequired_)) fail();
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
  for (const auto& t : touches) {
    const Point p = t->locationInView(nullptr);
    // A drift of 6 across and 8 down is exactly 10 and still passes.
    if (std::hypot(p.x - tapStart_.x, p.y - tapStart_.y) > kAllowableMovement) {
      fail();
      return;
    }
  }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) {
  // The ended touches are still counted in touches() during this call.
  if (this->touches().size() > touches.size()) return;  // fingers still down
  if (fingersThisTap_ != static_cast<size_t>(touchesRequired_)) {
    fail();
    return;
  }
  // Zero marks the next touch as the start of a new tap, with its own start point and peak.
  fingersThisTap_ = 0;
  if (++tapsDone_ >= tapsRequired_) {
    setState(GestureRecognizerState::Recognized);
    return;
  }
  // The weak pointer keeps the pending call from extending the recognizer's life.
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  performAfterDelay(this, kMaximumTapInterval, [weak] {
    if (auto self = weak.lock()) static_cast<TapGestureRecognizer&>(*self).fail();
  });
}

void TapGestureRecognizer::reset() {
  cancelPerformRequests(this);
  tapsDone_ = 0;
  fingersThisTap_ = 0;
  GestureRecognizer::reset();
}

}  // namespace platform::ui
