// The base of the views that turn touches into actions: buttons, switches, page controls and
// the editing views. A control has states (enabled, selected, highlighted), runs target-actions
// registered per control event, and tracks one touch at a time into those events:
//   touch down                          TouchDown (and TouchDownRepeat for the later taps of a
//                                       multiple tap)
//   moving while inside / outside       TouchDragInside / TouchDragOutside, with TouchDragExit or
//                                       TouchDragEnter first when it crosses the edge
//   lifting inside / outside            TouchUpInside / TouchUpOutside
//   the touch is taken away             TouchCancel
// "Inside" is the bounds grown by kTouchTolerance points on every side, as on the phone, so a
// finger that slips a little off a button still presses it. The control is highlighted while the
// tracked touch is inside.
//
// A disabled control takes no touches: hit testing passes through it to the views below.
// Identities held by std::shared_ptr. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

// Bit flags, with the values the phone's toolkit gave them.
using ControlEvents = uint32_t;
inline constexpr ControlEvents kControlEventTouchDown = 1u << 0;
inline constexpr ControlEvents kControlEventTouchDownRepeat = 1u << 1;
inline constexpr ControlEvents kControlEventTouchDragInside = 1u << 2;
inline constexpr ControlEvents kControlEventTouchDragOutside = 1u << 3;
inline constexpr ControlEvents kControlEventTouchDragEnter = 1u << 4;
inline constexpr ControlEvents kControlEventTouchDragExit = 1u << 5;
inline constexpr ControlEvents kControlEventTouchUpInside = 1u << 6;
inline constexpr ControlEvents kControlEventTouchUpOutside = 1u << 7;
inline constexpr ControlEvents kControlEventTouchCancel = 1u << 8;
inline constexpr ControlEvents kControlEventValueChanged = 1u << 12;
inline constexpr ControlEvents kControlEventEditingDidBegin = 1u << 16;
inline constexpr ControlEvents kControlEventEditingChanged = 1u << 17;
inline constexpr ControlEvents kControlEventEditingDidEnd = 1u << 18;
inline constexpr ControlEvents kControlEventEditingDidEndOnExit = 1u << 19;
inline constexpr ControlEvents kControlEventAllTouchEvents = 0x00000FFFu;
inline constexpr ControlEvents kControlEventAllEditingEvents = 0x000F0000u;
inline constexpr ControlEvents kControlEventAllEvents = 0xFFFFFFFFu;

// Bit flags; a control's state() combines them (0 is normal).
using ControlState = uint32_t;
inline constexpr ControlState kControlStateNormal = 0;
inline constexpr ControlState kControlStateHighlighted = 1u << 0;
inline constexpr ControlState kControlStateDisabled = 1u << 1;
inline constexpr ControlState kControlStateSelected = 1u << 2;

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;

  // How far outside its bounds a tracked touch still counts as inside.
  static constexpr double kTouchTolerance = 70;

  explicit Control(const Rect& frame = Rect{});

  // ---- States ----

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  // The combination of the flags above.
  ControlState state() const;

  ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
  void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
  ContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
  void setContentVerticalAlignment(ContentVerticalAlignment alignment);

  // ---- Target-actions ----

  // Runs `action` for each of `events`; `target` names the registration for removeTarget (it is
  // not retained and may be null). Registering the same target for more events adds another
  // entry; actions run in the order they were added.
  void addTarget(const void* target, Action action, ControlEvents events);
  // Stops `target`'s actions for `events` (a null target: every target's). An entry left with no
  // events is dropped.
  void removeTarget(const void* target, ControlEvents events = kControlEventAllEvents);
  // The events some action is registered for.
  ControlEvents allControlEvents() const;
  // Runs, in order, every action registered for any of `events`. An action may add or remove
  // actions; the ones of this call were fixed when it began.
  void sendActionsForControlEvents(ControlEvents events);

  // ---- Tracking ----

  bool isTracking() const { return tracking_; }
  // Whether the tracked touch is inside (with the tolerance) now.
  bool isTouchInside() const { return touchInside_; }

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;

  std::shared_ptr<View> hitTest(Point point, const Event* event = nullptr) override;
  bool handlesOwnTaps() const override { return enabled_; }

 protected:
  // Tracking hooks for subclasses, called before the control sends the matching events. Answer
  // false from begin/continue to stop tracking the touch (no more events for it, not even the
  // touch-up ones).
  virtual bool beginTracking(const Touch& touch, const Event& event) { return true; }
  virtual bool continueTracking(const Touch& touch, const Event& event) { return true; }
  virtual void endTracking(const Touch& touch, const Event& event) {}
  virtual void cancelTracking(const Event& event) {}

  // True when `point` (bounds coordinates) counts as inside for tracking.
  bool isInsideWithTolerance(Point point) const;

 private:
  struct Entry {
    const void* target;
    Action action;
    ControlEvents events;
  };
  // The touch being tracked among `touches`, or null.
  const Touch* trackedIn(const TouchSet& touches) const;
  void stopTracking();

  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  ContentHorizontalAlignment horizontalAlignment_ = ContentHorizontalAlignment::Center;
  ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::Center;
  std::vector<Entry> entries_;
  bool tracking_ = false;
  bool touchInside_ = false;
  const Touch* trackedTouch_ = nullptr;  // identity only; the window owns the touch
};

}  // namespace platform::ui
