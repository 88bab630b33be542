// Recognizes taps: numberOfTapsRequired taps, each made with numberOfTouchesRequired fingers
// together. A tap fails when a finger moves more than kAllowableMovement points, when more fingers
// come down than required or fewer were down, or when the next tap of a multiple tap does not
// begin within kMaximumTapInterval seconds (on the run-loop clock). Discrete: Possible, then
// Recognized or Failed.
#pragma once

#include "platform/ui/GestureRecognizer.h"

namespace platform::ui {

class TapGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kAllowableMovement = 10;
  static constexpr double kMaximumTapInterval = 0.35;

  using GestureRecognizer::GestureRecognizer;
  ~TapGestureRecognizer() override;

  int numberOfTapsRequired() const { return tapsRequired_; }
  // Values below 1 become 1.
  void setNumberOfTapsRequired(int taps);
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int touches);

 protected:
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void reset() override;
  bool yieldsToControls() const override { return tapsRequired_ == 1 && touchesRequired_ == 1; }

 private:
  void fail();

  int tapsRequired_ = 1;
  int touchesRequired_ = 1;
  int tapsDone_ = 0;
  // The most fingers down at once during the current tap.
  size_t fingersThisTap_ = 0;
  Point tapStart_;  // window coordinates
};

}  // namespace platform::ui
