// Recognizes a press held still: numberOfTouchesRequired fingers down for minimumPressDuration
// seconds (on the run-loop clock) without moving more than allowableMovement points. Continuous:
// it begins when the time is up, changes as the fingers move, and ends when they lift. Lifting or
// moving too far before the time is up fails it.
#pragma once

#include "platform/ui/GestureRecognizer.h"

namespace platform::ui {

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  ~LongPressGestureRecognizer() override;

  // 0.5 s by default.
  double minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(double seconds);
  // 10 points by default.
  double allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(double points);
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int touches);

 protected:
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void reset() override;

 private:
  void fail();

  double minimumPressDuration_ = 0.5;
  double allowableMovement_ = 10;
  int touchesRequired_ = 1;
  Point start_;  // window coordinates, once all required fingers are down
};

}  // namespace platform::ui
