/*
 * Turns the touches a view receives into control events and runs the actions registered for them.
 * A touch is adopted in touchesBegan, matched by pointer in the later handlers and let go by
 * stopTracking, so one touch is followed at a time. The handlers update the flags and call the
 * subclass hook before they send events, so actions see the new state. The state setters ask for a
 * redraw or a layout and send no events.
 */
#include "platform/ui/Control.h"

#include <algorithm>
#include <utility>

namespace platform::ui {

Control::Control(const Rect& frame) : View(frame) {}

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  setNeedsDisplay();
}

void Control::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted) {
  // touchesMoved sets the highlight on every move and relies on this check to avoid a redraw each
  // time.
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  setNeedsDisplay();
}

ControlState Control::state() const {
  ControlState s = kControlStateNormal;
  if (highlighted_) s |= kControlStateHighlighted;
  if (!enabled_) s |= kControlStateDisabled;
  if (selected_) s |= kControlStateSelected;
  return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment) {
  horizontalAlignment_ = alignment;
  setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment alignment) {
  verticalAlignment_ = alignment;
  setNeedsLayout();
}

// ---- Target-actions ----

void Control::addTarget(const void* target, Action action, ControlEvents events) {
  if (!action || events == 0) return;
  entries_.push_back(Entry{target, std::move(action), events});
}

void Control::removeTarget(const void* target, ControlEvents events) {
  for (Entry& e : entries_) {
    // An entry for TouchUpInside | ValueChanged that loses TouchUpInside keeps its place and still
    // runs for ValueChanged.
    if (!target || e.target == target) e.events &= ~events;
  }
  std::erase_if(entries_, [](const Entry& e) { return e.events == 0; });
}

ControlEvents Control::allControlEvents() const {
  ControlEvents all = 0;
  for (const Entry& e : entries_) all |= e.events;
  return all;
}

void Control::sendActionsForControlEvents(ControlEvents events) {
  // Keeps the control alive through actions that remove it from its screen.
  const auto self = weak_from_this().lock();
  // The copy lets an action change entries_ during the loop, and keeps the running closure alive
  // when it removes itself.
  const auto entries = entries_;
  for (const Entry& e : entries) {
    if (e.events & events) e.action(*this);
  }
}

// ---- Tracking ----

bool Control::isInsideWithTolerance(Point point) const {
  // A negative inset grows the rectangle: a 100-point width accepts x from -70 up to 170.
  return bounds().insetBy(-kTouchTolerance, -kTouchTolerance).contains(point);
}

std::shared_ptr<View> Control::hitTest(Point point, const Event* event) {
  if (!enabled_) return nullptr;
  return View::hitTest(point, event);
}

const Touch* Control::trackedIn(const TouchSet& touches) const {
  for (const auto& t : touches) {
    if (t.get() == trackedTouch_) return t.get();
  }
  return nullptr;
}

void Control::stopTracking() {
  tracking_ = false;
  trackedTouch_ = nullptr;
  setHighlighted(false);
}

void Control::touchesBegan(const TouchSet& touches, const Event& event) {
  // A second finger is ignored while one is tracked; of several new touches the first is taken.
  if (trackedTouch_ || touches.empty() || !enabled_) return;
  // Hooks and actions may drop the last other owner; this reference holds until the method
  // returns.
  const auto self = weak_from_this().lock();
  const Touch& touch = *touches.front();
  trackedTouch_ = &touch;
  tracking_ = true;
  touchInside_ = true;
  setHighlighted(true);
  // The control is already highlighted here, so a refusal has to undo that; with trackedTouch_
  // cleared, the later handlers ignore this finger.
  if (!beginTracking(touch, event)) {
    stopTracking();
    return;
  }
  ControlEvents events = kControlEventTouchDown;
  if (touch.tapCount() > 1) events |= kControlEventTouchDownRepeat;
  sendActionsForControlEvents(events);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event) {
  const Touch* touch = trackedIn(touches);
  if (!touch || !tracking_) return;
  const auto self = weak_from_this().lock();
  // Kept to tell a crossing, which adds Enter or Exit, from a move that stays on one side.
  const bool wasInside = touchInside_;
  touchInside_ = isInsideWithTolerance(touch->locationInView(this));
  setHighlighted(touchInside_);
  if (!continueTracking(*touch, event)) {
    stopTracking();
    return;
  }
  ControlEvents events =
      touchInside_ ? kControlEventTouchDragInside : kControlEventTouchDragOutside;
  if (wasInside != touchInside_) {
    events |= touchInside_ ? kControlEventTouchDragEnter : kControlEventTouchDragExit;
  }
  sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event) {
  const Touch* touch = trackedIn(touches);
  if (!touch) return;
  const auto self = weak_from_this().lock();
  if (!tracking_) {
    trackedTouch_ = nullptr;
    return;
  }
  touchInside_ = isInsideWithTolerance(touch->locationInView(this));
  endTracking(*touch, event);
  // Runs before the send so that actions find the control no longer tracking or highlighted;
  // touchInside_ survives it and picks the event.
  stopTracking();
  sendActionsForControlEvents(touchInside_ ? kControlEventTouchUpInside
                                           : kControlEventTouchUpOutside);
}

void Control::touchesCancelled(const TouchSet& touches, const Event& event) {
  if (!trackedIn(touches)) return;
  const auto self = weak_from_this().lock();
  const bool wasTracking = tracking_;
  stopTracking();
  if (!wasTracking) return;
  cancelTracking(event);
  sendActionsForControlEvents(kControlEventTouchCancel);
}

}  // namespace platform::ui
