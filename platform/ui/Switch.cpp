/*
 * Turns touches into an on/off value and paints that value. The start of a touch is remembered,
 * and its end is read as a drag or a tap; the value then goes through setOn(), which requests a
 * redraw, before listeners are told. Drawing depends on the stored value and the optional colours,
 * with defaults for unset ones.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/RenderContext.h"

namespace platform::ui {
namespace {

// The phone's switch colours.
Color defaultOnTint() {
  return Color::rgb(76, 217, 100);
}
Color defaultTrackEdge() {
  return Color::rgb(229, 229, 229);
}

}  // namespace

Switch::Switch(const Rect& frame) : Control(Rect{frame.origin, Size{kWidth, kHeight}}) {
  // The rounded track leaves the corners of the frame unpainted.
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
  // Half the width is 25.5, so moving 26 points right means on and 26 left means off, while 25
  // counts as a tap.
  const double dx = touch.locationInView(this).x - startX_;
  const bool dragged = dx > kWidth / 2 || dx < -kWidth / 2;
  // A tap anywhere flips the switch, even one that slid off it a little; a drag decides by its
  // direction, wherever it ends.
  if (!dragged && !isInsideWithTolerance(touch.locationInView(this))) return;
  const bool next = dragged ? dx > 0 : !on_;
  // Dragging right on a switch that is already on changes nothing and sends nothing.
  if (next == on_) return;
  setOn(next, true);
  sendActionsForControlEvents(kControlEventValueChanged);
}

void Switch::draw(RenderContext& context) {
  // The inset is half the 1.5-point outline, so the stroke ends at the view's edge instead of
  // being cut off.
  const Rect track = Rect::make(0, 0, kWidth, kHeight).insetBy(0.75, 0.75);
  const double radius = track.height() / 2;
  context.beginPath();
  context.addRoundedRect(track, radius);
  if (on_) {
    context.setFillColor(onTintColor_.value_or(defaultOnTint()));
    context.fillPath();
  } else {
    context.setFillColor(Color::white());
    context.fillPath();
    context.beginPath();
    context.addRoundedRect(track, radius);
    context.setStrokeColor(tintColor_.value_or(defaultTrackEdge()));
    context.setLineWidth(1.5);
    context.strokePath();
  }
  const double diameter = kHeight - 2;
  // The diameter is 29, so the thumb starts at x = 21 when on and 1 when off, leaving one point at
  // the edge either way.
  const Rect thumb = Rect::make(on_ ? kWidth - 1 - diameter : 1, 1, diameter, diameter);
  context.setFillColor(thumbTintColor_.value_or(Color::white()));
  context.fillEllipse(thumb);
  context.setStrokeColor(Color::black().withAlpha(0.15));
  context.setLineWidth(0.5);
  context.strokeEllipse(thumb.insetBy(0.25, 0.25));
}

}  // namespace platform::ui
