// A finger on the screen, and the event that carries the touches of one moment. The window makes
// them when touches are sent to it (Window::touchDown/Move/Up, tap) and hands them to the hit
// view and to the gesture recognizers that watch it. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class GestureRecognizer;
class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
 public:
  // A touch that began at `location` (window coordinates) on `view`, in `window`. Neither is
  // retained beyond the touch's own life; the window keeps the touch until it ends.
  Touch(const std::shared_ptr<Window>& window, const std::shared_ptr<View>& view, Point location,
        double timestamp, int tapCount);
  Touch(const Touch&) = delete;
  Touch& operator=(const Touch&) = delete;

  // Where the touch is now / was at the previous event, in `view`'s bounds coordinates; a null
  // view (or one outside the touch's window) gives window coordinates.
  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;

  TouchPhase phase() const { return phase_; }
  // On the installed Clock, in seconds since 1970, of the last change.
  double timestamp() const { return timestamp_; }
  // 1 for a single tap, 2 for the second tap of a double tap within a short time and distance...
  int tapCount() const { return tapCount_; }
  // The view the touch began on (it stays the touch's view when the finger moves away); null once
  // that view is gone.
  std::shared_ptr<View> view() const { return view_.lock(); }
  std::shared_ptr<Window> window() const { return window_.lock(); }
  // The recognizers that receive this touch (those of its view and of the view's ancestors).
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
    return recognizers_;
  }

  // Used by the window as the finger moves: sets the new location (window coordinates), phase and
  // time, and keeps the old location as the previous one.
  void update(Point location, TouchPhase phase, double timestamp);
  void setPhase(TouchPhase phase) { phase_ = phase; }
  void setGestureRecognizers(std::vector<std::shared_ptr<GestureRecognizer>> recognizers);

 private:
  std::weak_ptr<Window> window_;
  std::weak_ptr<View> view_;
  Point location_;
  Point previous_;
  double timestamp_;
  int tapCount_;
  TouchPhase phase_ = TouchPhase::Began;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// What an event carries. Only touches reach views here; the others are kept for code that tells
// them apart.
enum class EventType { Touches = 0, Motion = 1, RemoteControl = 2 };

// The touches of one moment: those that changed, and all that are down.
class Event {
 public:
  Event(double timestamp, TouchSet allTouches)
      : timestamp_(timestamp), allTouches_(std::move(allTouches)) {}

  EventType type() const { return EventType::Touches; }
  double timestamp() const { return timestamp_; }
  const TouchSet& allTouches() const { return allTouches_; }
  // The touches whose view is `view`.
  TouchSet touchesForView(const View* view) const;

 private:
  double timestamp_;
  TouchSet allTouches_;
};

}  // namespace platform::ui
