// The hidden gesture of an ad web view: one finger drawn right, left, right, left across the ad.
// It opens the creative-information dialog, from which whoever tests an ad copies or reports
// the creative. A stray drag, two fingers or a hand drifting up or down never makes it, so a
// reader scrolling or tapping the ad does not meet the dialog. Main thread.
#pragma once

#include <cstdint>

#include "platform/ui/GestureRecognizer.h"

namespace tidora {

class VZAImpressionTicketGestureRecognizer : public platform::ui::GestureRecognizer {
 public:
  // Each leg but the last must be longer than this many points.
  static constexpr uint32_t kMinimumLegPoints = 14;
  // A step that moves more than this many points up or down fails the gesture.
  static constexpr double kMaximumVerticalStep = 5;

  explicit VZAImpressionTicketGestureRecognizer(Action action = nullptr);

  // The leg reached: 0 before the first step, 1 to 4 along the legs right, left, right, left.
  int gestureState() const { return gestureState_; }
  // The whole points moved along the current leg.
  uint32_t distanceMoved() const { return distanceMoved_; }

 protected:
  void touchesBegan(const platform::ui::TouchSet& touches,
                    const platform::ui::Event& event) override;
  void touchesMoved(const platform::ui::TouchSet& touches,
                    const platform::ui::Event& event) override;
  void touchesEnded(const platform::ui::TouchSet& touches,
                    const platform::ui::Event& event) override;
  void touchesCancelled(const platform::ui::TouchSet& touches,
                        const platform::ui::Event& event) override;
  void reset() override;

 private:
  // Ends the current leg, which must have been long enough, and starts the next one with `step`.
  void turn(uint32_t step);
  void fail();

  int gestureState_ = 0;
  uint32_t distanceMoved_ = 0;
};

}  // namespace tidora
