// Recognizes a quick straight stroke in one of the allowed directions: the fingers travel at
// least kMinimumDistance points along an allowed axis direction, within kMaximumDuration seconds
// of touching down (on the run-loop clock), while drifting sideways by no more than half the
// distance travelled. Discrete: it is recognized the moment the stroke qualifies, and fails when
// the fingers lift first, take too long, drift too far or go the wrong way.
#pragma once

#include <cstdint>

#include "platform/ui/GestureRecognizer.h"

namespace platform::ui {

// Bit flags, with the phone's values.
using SwipeGestureRecognizerDirection = uint32_t;
inline constexpr SwipeGestureRecognizerDirection kSwipeDirectionRight = 1u << 0;
inline constexpr SwipeGestureRecognizerDirection kSwipeDirectionLeft = 1u << 1;
inline constexpr SwipeGestureRecognizerDirection kSwipeDirectionUp = 1u << 2;
inline constexpr SwipeGestureRecognizerDirection kSwipeDirectionDown = 1u << 3;

class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kMinimumDistance = 50;
  static constexpr double kMaximumDuration = 0.5;

  using GestureRecognizer::GestureRecognizer;

  // Right by default.
  SwipeGestureRecognizerDirection direction() const { return direction_; }
  void setDirection(SwipeGestureRecognizerDirection direction) { direction_ = direction; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int touches);

 protected:
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;

 private:
  SwipeGestureRecognizerDirection direction_ = kSwipeDirectionRight;
  int touchesRequired_ = 1;
  Point start_;  // window coordinates
  double startTime_ = 0;
};

}  // namespace platform::ui
