/*
 * Keeps one Touch per finger in touches_ and drives it from touchDown to touchUp or touchCancel.
 * touchDown picks the view and the recognizers once; the later calls find the touch by its finger,
 * update it and pass it to deliver, so they return false without an accepted touchDown. deliver
 * runs recognizers before the view, which lets a recognizer take the touch away through
 * cancelTouchInView. The key window and the ignoring of touches are Application's state, read
 * afresh on each call.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/WindowRoot.h"

namespace platform::ui {
namespace {

double distance(Point a, Point b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

Window::Window(const Rect& frame) : View(frame) {
  // A window stays off screen until it is made visible, as on the phone.
  setHidden(true);
}

Window::~Window() = default;

bool Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  return setWindowRootViewController(*this, std::move(controller));
}

void Window::makeKeyAndVisible() {
  setHidden(false);
  makeKeyWindow();
}

void Window::makeKeyWindow() {
  // Empty while no shared_ptr owns the window, as in its constructor; the key window then stays as
  // it was.
  auto self = std::static_pointer_cast<Window>(weak_from_this().lock());
  if (self) Application::shared().setKeyWindow(self);
}

bool Window::isKeyWindow() const {
  return Application::shared().keyWindow().get() == this;
}

std::shared_ptr<Window> Window::keyWindow() {
  return Application::shared().keyWindow();
}

bool Window::ignoringTouches() const {
  return Application::shared().isIgnoringInteractionEvents();
}

void Window::scheduleLayout() {
  if (layoutScheduled_) return;
  layoutScheduled_ = true;
  // Weak, so a posted layout does not keep a discarded window alive.
  std::weak_ptr<View> weak = weak_from_this();
  RunLoop::main().post([weak] {
    auto view = weak.lock();
    if (!view) return;
    // Cleared before the layout runs, so a request made during it posts another turn instead of
    // being swallowed.
    static_cast<Window&>(*view).layoutScheduled_ = false;
    view->layoutIfNeeded();
  });
}

// ---- Touch input ----

bool Window::touchDown(Point location, int finger) {
  if (ignoringTouches() || touches_.count(finger)) return false;
  auto self = std::static_pointer_cast<Window>(weak_from_this().lock());
  if (!self) return false;
  // Touches land on the tree as it will be drawn.
  layoutIfNeeded();
  const double now = Clock::current().seconds();
  // The hit test is told it looks for a touch's view, as the toolkit's touch events said, so
  // that a view may note that a real finger came.
  const Event touchEvent(now, {});
  auto hit = hitTest(location, &touchEvent);
  if (!hit) return false;

  // The pause runs from the last lift to this touch, and both limits are inclusive. After a lift
  // at 10.0 s on (100, 100), a touch at 10.2 s on (110, 110) is 0.2 s and about 14 points away, so
  // the count goes up by one. A lastTapTime_ of -1 means no tap has ended yet.
  const bool repeats = lastTapTime_ >= 0 && now - lastTapTime_ <= kMultiTapInterval &&
                       distance(location, lastTapLocation_) <= kMultiTapDistance;
  auto touch = std::make_shared<Touch>(self, hit, location, now, repeats ? lastTapCount_ + 1 : 1);

  std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
  // Walks from the hit view outwards, so inner recognizers come before those of ancestors.
  for (auto v = hit; v; v = v->superview()) {
    for (const auto& r : v->gestureRecognizers()) {
      if (!r->isEnabled()) continue;
      if (auto d = r->delegate(); d && !d->shouldReceiveTouch(*r, *touch)) continue;
      recognizers.push_back(r);
    }
  }
  touch->setGestureRecognizers(std::move(recognizers));
  // Stored before delivery, because deliver builds the event's full touch set from touches_.
  touches_[finger] = touch;
  deliver(touch);
  return true;
}

bool Window::touchMove(Point location, int finger) {
  auto it = touches_.find(finger);
  if (it == touches_.end() || ignoringTouches()) return false;
  // A copy, not a reference into the map: a handler may remove the entry during deliver.
  const auto touch = it->second;
  touch->update(location, TouchPhase::Moved, Clock::current().seconds());
  deliver(touch);
  return true;
}

bool Window::touchUp(Point location, int finger) {
  auto it = touches_.find(finger);
  if (it == touches_.end()) return false;
  if (ignoringTouches()) {
    // The finger lifts while touches are being ignored: what it started must not hang.
    touchCancel(finger);
    return false;
  }
  const auto touch = it->second;
  const double now = Clock::current().seconds();
  touch->update(location, TouchPhase::Ended, now);
  // Recorded at the lift for the next touchDown to compare with; a cancelled touch leaves these
  // three fields alone.
  lastTapTime_ = now;
  lastTapLocation_ = location;
  lastTapCount_ = touch->tapCount();
  deliver(touch);
  // Erased after delivery, so the event still lists the lifting touch, and by finger, since
  // handlers may have changed the map and left the iterator stale.
  touches_.erase(finger);
  return true;
}

bool Window::touchCancel(int finger) {
  auto it = touches_.find(finger);
  if (it == touches_.end()) return false;
  const auto touch = it->second;
  // A cancel brings no position, so the touch keeps its last one.
  touch->update(touch->locationInView(nullptr), TouchPhase::Cancelled, Clock::current().seconds());
  deliver(touch);
  touches_.erase(finger);
  return true;
}

bool Window::tap(Point location) {
  return touchDown(location) && touchUp(location);
}

void Window::deliver(const std::shared_ptr<Touch>& touch) {
  // Holds the window until deliver returns, as a handler may release its last other owner.
  const auto self = weak_from_this().lock();
  // Read once, so recognizers and view hear the same phase even if a handler updates the touch.
  const TouchPhase phase = touch->phase();
  TouchSet all;
  for (const auto& [finger, t] : touches_) all.push_back(t);
  const Event event(touch->timestamp(), std::move(all));
  const TouchSet changed{touch};

  const auto recognizers = touch->gestureRecognizers();
  for (const auto& r : recognizers) {
    if (r->view()) r->receive(phase, changed, event);
  }

  // Looked up only after the recognizers ran: one that cancels during a move makes the view hear
  // touchesCancelled, and neither that move nor the later end.
  const bool cancelled = std::find(cancelledInView_.begin(), cancelledInView_.end(), touch.get()) !=
                         cancelledInView_.end();
  if (auto view = touch->view(); view && !cancelled) {
    switch (phase) {
      case TouchPhase::Began:
        view->touchesBegan(changed, event);
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        view->touchesMoved(changed, event);
        break;
      case TouchPhase::Ended:
        view->touchesEnded(changed, event);
        break;
      case TouchPhase::Cancelled:
        view->touchesCancelled(changed, event);
        break;
    }
  }

  for (const auto& r : recognizers) r->resetIfFinished();
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    // The list holds bare addresses; a stale one could match a later Touch allocated in the same
    // place.
    std::erase(cancelledInView_, touch.get());
  }
}

void Window::cancelTouchInView(const std::shared_ptr<Touch>& touch) {
  if (std::find(cancelledInView_.begin(), cancelledInView_.end(), touch.get()) !=
      cancelledInView_.end()) {
    return;
  }
  // Added before the view is told, so a nested call from its touchesCancelled returns at once.
  cancelledInView_.push_back(touch.get());
  auto view = touch->view();
  if (!view) return;
  TouchSet all;
  for (const auto& [finger, t] : touches_) all.push_back(t);
  view->touchesCancelled(TouchSet{touch}, Event(touch->timestamp(), std::move(all)));
}

}  // namespace platform::ui
