/*
 * Follows one finger through four alternating horizontal legs with a small state machine. Each
 * move is reduced to a direction and a length; touchesMoved() lengthens the current leg or calls
 * turn() to begin the next, and fails on a step that breaks the pattern. A failed gesture ignores
 * further moves, and touchesEnded() recognizes only a finger lifted during leg 4. reset() clears
 * the leg and its length for the next attempt.
 */
#include "sdk/ads/VZAImpressionTicketGestureRecognizer.h"

#include <cmath>
#include <utility>

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace tidora {

using platform::ui::GestureRecognizerState;

VZAImpressionTicketGestureRecognizer::VZAImpressionTicketGestureRecognizer(Action action)
    : GestureRecognizer(std::move(action)) {}

void VZAImpressionTicketGestureRecognizer::touchesBegan(const platform::ui::TouchSet& touches,
                                                        const platform::ui::Event& event) {
  // The event's own touches are counted as well, so a second finger put down later also fails the
  // gesture.
  if (event.allTouches().size() > 1 || touches.size() > 1) fail();
}

void VZAImpressionTicketGestureRecognizer::fail() {
  setState(GestureRecognizerState::Failed);
}

void VZAImpressionTicketGestureRecognizer::turn(uint32_t step) {
  // A leg of 14 points fails, 15 is enough. The reversing step already belongs to the new leg: 16
  // points right and then 4 left give leg 2 a length of 4.
  if (distanceMoved_ <= kMinimumLegPoints) {
    fail();
    return;
  }
  distanceMoved_ = step;
  ++gestureState_;
}

void VZAImpressionTicketGestureRecognizer::touchesMoved(const platform::ui::TouchSet& touches,
                                                        const platform::ui::Event& event) {
  if (state() == GestureRecognizerState::Failed || touches.empty()) return;
  const auto viewHeld = view();
  const platform::ui::Point now = touches.front()->locationInView(viewHeld.get());
  const platform::ui::Point before = touches.front()->previousLocationInView(viewHeld.get());
  if (std::fabs(now.y - before.y) > kMaximumVerticalStep) {
    fail();
    return;
  }
  const double dx = now.x - before.x;
  const double s = std::fabs(dx);
  const auto step = static_cast<uint32_t>(s);
  // A step that goes nowhere continues the leg under way: right on the right-going legs, left
  // on the left-going ones.
  const bool right = dx > 0 || (dx == 0 && gestureState_ != 2 && gestureState_ != 4);
  // Only whole points are kept after each step: 10 plus 4.7 is stored as 14, still too short to
  // turn.
  const auto grown = static_cast<uint32_t>(static_cast<double>(distanceMoved_) + s);
  switch (gestureState_) {
    case 0:
      if (!right) {
        fail();
        return;
      }
      distanceMoved_ = grown;
      gestureState_ = 1;
      return;
    case 1:
    case 3:
      if (right) {
        distanceMoved_ = grown;
      } else {
        turn(step);
      }
      return;
    case 2:
      if (right) {
        turn(step);
      } else {
        distanceMoved_ = grown;
      }
      return;
    default:
      // There is no fifth leg, so turning right again fails whatever the length.
      if (right) {
        fail();
      } else {
        distanceMoved_ = grown;
      }
      return;
  }
}

void VZAImpressionTicketGestureRecognizer::touchesEnded(const platform::ui::TouchSet&,
                                                        const platform::ui::Event&) {
  // The last leg has no length of its own to reach: turning back for it is enough.
  if (state() == GestureRecognizerState::Possible && gestureState_ == 4) {
    setState(GestureRecognizerState::Recognized);
    return;
  }
  fail();
  gestureState_ = 0;
}

void VZAImpressionTicketGestureRecognizer::touchesCancelled(const platform::ui::TouchSet&,
                                                            const platform::ui::Event&) {
  fail();
  reset();
}

void VZAImpressionTicketGestureRecognizer::reset() {
  gestureState_ = 0;
  distanceMoved_ = 0;
  GestureRecognizer::reset();
}

}  // namespace tidora
