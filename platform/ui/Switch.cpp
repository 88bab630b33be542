#include "platform/ui/Switch.h"

namespace platform::ui {

Switch::Switch(const Rect& frame)
    : Control(Rect{frame.origin, Size{kWidth, kHeight}}) {
  setOpaque(false);
}

void Switch::setOn(bool on, bool animated) {
  if (on_ == on) return;
  on_ = on;
  setNeedsDisplay();
}

bool Switch::beginTracking(const Touch& touch, const Event&) {
  startX_ = touch.locationInView(this).x;
  return true;
}

void Switch::endTracking(const Touch& touch, const Event&) {
  const double dx = touch.locationInView(this).x - startX_;
  const bool dragged = dx > kWidth / 2 || dx < -kWidth / 2;
  // A tap anywhere flips the switch, even one that slid off it a little; a drag decides by its
  // direction, wherever it ends.
  if (!dragged && !isInsideWithTolerance(touch.locationInView(this))) return;
  const bool next = dragged ? dx > 0 : !on_;
  if (next == on_) return;
  setOn(next, true);
  sendActionsForControlEvents(kControlEventValueChanged);
}

}  // namespace platform::ui
