/*
 * Keeps a touch's current and previous location in window coordinates and converts them only when
 * asked, so the answer follows a view that has moved since.
 */
#include "platform/ui/Touch.h"

#include <utility>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {

Touch::Touch(const std::shared_ptr<Window>& window, const std::shared_ptr<View>& view,
             Point location, double timestamp, int tapCount)
    : window_(window),
      view_(view),
      location_(location),
      previous_(location),
      timestamp_(timestamp),
      tapCount_(tapCount) {}

Point Touch::locationInView(const View* view) const {
  auto window = window_.lock();
  // The window is held weakly; once it is gone there is nothing to convert from and the stored
  // location is returned unchanged.
  if (!view || !window) return location_;
  return view->convertPointFromView(location_, window.get());
}

Point Touch::previousLocationInView(const View* view) const {
  auto window = window_.lock();
  if (!view || !window) return previous_;
  return view->convertPointFromView(previous_, window.get());
}

void Touch::update(Point location, TouchPhase phase, double timestamp) {
  // Must come before the next line: after (10, 10) then (14, 10), previous_ is (10, 10).
  previous_ = location_;
  location_ = location;
  phase_ = phase;
  timestamp_ = timestamp;
}

void Touch::setGestureRecognizers(std::vector<std::shared_ptr<GestureRecognizer>> recognizers) {
  recognizers_ = std::move(recognizers);
}

TouchSet Event::touchesForView(const View* view) const {
  TouchSet out;
  for (const auto& t : allTouches_) {
    // A touch whose view is gone compares equal to a null `view`.
    if (t->view().get() == view) out.push_back(t);
  }
  return out;
}

}  // namespace platform::ui
