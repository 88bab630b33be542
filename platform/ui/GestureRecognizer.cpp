/*
 * Runs the state machine shared by the gesture recognizers and settles which of several wins the
 * same touches. Touches come in through receive, which passes them to the subclass hooks; these
 * call setState, which checks whether the change is allowed, and applyState carries it out and
 * tells the other recognizers and the actions. Recognizers act on each other directly through weak
 * lists: peers share touches, and required and dependent ones wait for each other. A finished
 * recognizer returns to Possible only when its state is final and it holds no touches, so the
 * order of clearing touches and resetting matters.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <utility>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

using State = GestureRecognizerState;

bool isActive(State s) {
  return s == State::Began || s == State::Changed;
}
bool isFinal(State s) {
  return s == State::Ended || s == State::Cancelled || s == State::Failed;
}

// Needs at least one touch, since an empty set would divide by zero; the callers check first.
// Touches at (50, 50) and (80, 50) give (65, 50).
Point centroid(const TouchSet& touches, const View* view) {
  Point sum;
  for (const auto& t : touches) {
    const Point p = t->locationInView(view);
    sum.x += p.x;
    sum.y += p.y;
  }
  const double n = static_cast<double>(touches.size());
  return Point{sum.x / n, sum.y / n};
}

}  // namespace

GestureRecognizer::GestureRecognizer(Action action) {
  // Empty actions are never stored, so sendActions can call each one without a test.
  if (action) targets_.push_back(Target{nullptr, std::move(action)});
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(const void* target, Action action) {
  if (action) targets_.push_back(Target{target, std::move(action)});
}

void GestureRecognizer::removeTarget(const void* target) {
  if (!target) {
    targets_.clear();
    return;
  }
  std::erase_if(targets_, [&](const Target& t) { return t.target == target; });
}

void GestureRecognizer::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (enabled) return;
  // An action run below may drop the last outside reference to this recognizer; the local one
  // keeps it alive until the method returns.
  const auto self = weak_from_this().lock();
  if (isActive(state_)) {
    applyState(State::Cancelled);
  } else if (state_ == State::Possible && inGesture_) {
    applyState(State::Failed);
  }
  // While touches are held, the reset inside applyState does nothing. Dropping them first lets the
  // recognizer return to Possible at once, even with the finger still down.
  touches_.clear();
  resetIfFinished();
}

std::shared_ptr<View> GestureRecognizer::view() const {
  return view_ ? view_->weak_from_this().lock() : nullptr;
}

void GestureRecognizer::setView(View* view) {
  view_ = view;
  // A recognizer taken off its view in the middle of a gesture starts afresh.
  touches_.clear();
  // The state is set directly rather than through applyState, so no action runs for a detachment.
  // An idle recognizer stays Possible and needs no reset.
  if (inGesture_ && !isFinal(state_)) state_ = State::Failed;
  resetIfFinished();
}

void GestureRecognizer::requireGestureRecognizerToFail(
    const std::shared_ptr<GestureRecognizer>& other) {
  if (!other || other.get() == this) return;
  required_.push_back(other);
  // The back link lets a waiting recognizer be told when the other finishes. It needs this object
  // to be owned by a shared_ptr already; otherwise the stored link is empty.
  other->dependents_.push_back(weak_from_this());
}

Point GestureRecognizer::locationInView(const View* view) const {
  if (!touches_.empty()) return centroid(touches_, view);
  const auto window = lastWindow_.lock();
  // The stored point is in window coordinates, so it is returned as it is when the window is asked
  // for or is gone.
  if (!view || !window) return lastLocation_;
  return view->convertPointFromView(lastLocation_, window.get());
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
  if (index >= touches_.size()) return locationInView(view);
  return touches_[index]->locationInView(view);
}

// ---- Touches from the window ----

void GestureRecognizer::receive(TouchPhase phase, const TouchSet& touches, const Event& event) {
  if (!enabled_ || touches.empty()) return;
  const auto self = weak_from_this().lock();
  inGesture_ = true;
  if (phase == TouchPhase::Began) {
    for (const auto& t : touches) {
      if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
      // Peers are gathered as each touch begins, because they are the ones to compete with when
      // this recognizer or another recognizes. A second finger brings the same peers again, hence
      // the search.
      for (const auto& peer : t->gestureRecognizers()) {
        if (peer.get() == this) continue;
        const bool known = std::any_of(peers_.begin(), peers_.end(),
                                       [&](const auto& w) { return w.lock() == peer; });
        if (!known) peers_.push_back(peer);
      }
    }
  }
  // Taken before lifted touches are dropped below, so the last position still includes them. A
  // recognizer that holds none, for example one enabled in the middle of a touch, uses the touches
  // of the event.
  lastLocation_ = centroid(touches_.empty() ? touches : touches_, nullptr);
  lastWindow_ = touches.front()->window();

  // After a final state the subclass hears nothing more, but the touches are still tracked until
  // they lift, because the reset waits for that.
  if (state_ == State::Possible || isActive(state_)) {
    switch (phase) {
      case TouchPhase::Began:
        touchesBegan(touches, event);
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        touchesMoved(touches, event);
        break;
      case TouchPhase::Ended:
        touchesEnded(touches, event);
        break;
      case TouchPhase::Cancelled:
        touchesCancelled(touches, event);
        // A gesture whose touches the system took away cannot go on, whatever the subclass did.
        if (isActive(state_)) {
          setState(State::Cancelled);
        } else if (state_ == State::Possible) {
          setState(State::Failed);
        }
        break;
    }
  }
  // Removed only after the hooks have run, so touchesEnded can still count and locate the lifted
  // touches.
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    for (const auto& t : touches) std::erase(touches_, t);
  }
}

void GestureRecognizer::resetIfFinished() {
  if (!touches_.empty() || !isFinal(state_)) return;
  state_ = State::Possible;
  inGesture_ = false;
  pendingRecognition_ = false;
  peers_.clear();
  reset();
}

// ---- The state machine ----

void GestureRecognizer::setState(State next) {
  const auto self = weak_from_this().lock();
  if (pendingRecognition_) {
    // Held back already: only a failure still counts.
    if (next == State::Failed) {
      pendingRecognition_ = false;
      applyState(State::Failed);
    }
    return;
  }
  switch (state_) {
    case State::Possible:
      if (next == State::Failed) {
        applyState(State::Failed);
        return;
      }
      if (next != State::Began && next != State::Ended) return;
      // Ended is also Recognized, so discrete and continuous gestures pass the same checks.
      if (!shouldBegin() || preventedByOthers() || requiredRecognized()) {
        applyState(State::Failed);
        return;
      }
      // The state stays Possible while held back, so no action runs and the view keeps its
      // touches.
      if (waitingForRequired()) {
        pendingRecognition_ = true;
        pendingState_ = next;
        return;
      }
      applyState(next);
      return;
    case State::Began:
    case State::Changed:
      if (next == State::Changed || next == State::Ended || next == State::Cancelled) {
        applyState(next);
      } else if (next == State::Failed) {
        // A gesture that has begun cannot fail any more; it is called off instead.
        applyState(State::Cancelled);
      }
      return;
    default:
      return;  // final states wait for the reset
  }
}

void GestureRecognizer::applyState(State next) {
  const State previous = state_;
  // Set before anything else is told: failing a peer can wake a recognizer that waited for it, and
  // that one must already see this recognizer as the winner in preventedByOthers.
  state_ = next;
  const bool recognized =
      previous == State::Possible && (next == State::Began || next == State::Ended);
  if (recognized) {
    preventOthers();
    if (cancelsTouchesInView_) cancelTouchesInView();
  }
  // Actions run after the rivals have failed and the view's touches are cancelled, so they see the
  // outcome settled.
  if (next != State::Failed) sendActions();
  if (recognized || next == State::Failed) {
    // Dependents hear once, when the gesture is recognized or fails; later changes no longer
    // matter to them. The loop uses a copy because their actions may add to the list.
    for (const auto& weak : std::vector(dependents_)) {
      if (auto dependent = weak.lock()) dependent->requiredRecognizerFinished(*this);
    }
  }
  // A change that came from a timer, after the touches ended, finishes the gesture here; during an
  // event the window does it once every recognizer has seen the touches.
  resetIfFinished();
}

bool GestureRecognizer::shouldBegin() {
  if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) return false;
  const auto view = this->view();
  if (view && !view->gestureRecognizerShouldBegin(*this)) return false;
  if (yieldsToControls()) {
    for (const auto& t : touches_) {
      const auto hit = t->view();
      // Applies only when the touch hit another view than the recognizer's own, so a recognizer
      // attached to a control itself still works.
      if (hit && hit != view && hit->handlesOwnTaps()) return false;
    }
  }
  return true;
}

bool GestureRecognizer::allowsSimultaneous(GestureRecognizer& other) {
  if (auto d = delegate(); d && d->shouldRecognizeSimultaneouslyWithGestureRecognizer(*this, other))
    return true;
  auto d = other.delegate();
  // The arguments are swapped so that each delegate gets its own recognizer first; one yes from
  // either side is enough.
  return d && d->shouldRecognizeSimultaneouslyWithGestureRecognizer(other, *this);
}

std::vector<std::shared_ptr<GestureRecognizer>> GestureRecognizer::peers() const {
  std::vector<std::shared_ptr<GestureRecognizer>> live;
  for (const auto& weak : peers_) {
    if (auto p = weak.lock()) live.push_back(std::move(p));
  }
  return live;
}

void GestureRecognizer::preventOthers() {
  for (const auto& peer : peers()) {
    if (peer->state_ != State::Possible || allowsSimultaneous(*peer)) continue;
    // Without this, a held recognition could still be applied to the failed peer when its required
    // recognizer fails later.
    peer->pendingRecognition_ = false;
    peer->applyState(State::Failed);
  }
}

bool GestureRecognizer::preventedByOthers() {
  for (const auto& peer : peers()) {
    const bool recognized = isActive(peer->state_) || peer->state_ == State::Ended;
    if (recognized && !allowsSimultaneous(*peer)) return true;
  }
  return false;
}

bool GestureRecognizer::waitingForRequired() const {
  return std::any_of(required_.begin(), required_.end(), [](const auto& weak) {
    const auto r = weak.lock();
    // A required recognizer that has seen no touch of this gesture holds nothing up. One between
    // the two taps of a double tap does, since inGesture_ stays true until the reset.
    return r && r->state_ == State::Possible && r->inGesture_;
  });
}

bool GestureRecognizer::requiredRecognized() const {
  return std::any_of(required_.begin(), required_.end(), [](const auto& weak) {
    const auto r = weak.lock();
    return r && (isActive(r->state_) || r->state_ == State::Ended);
  });
}

void GestureRecognizer::requiredRecognizerFinished(GestureRecognizer& other) {
  if (!pendingRecognition_) return;
  if (other.state_ != State::Failed) {
    pendingRecognition_ = false;
    applyState(State::Failed);
    return;
  }
  if (waitingForRequired()) return;
  pendingRecognition_ = false;
  // Another recognizer may have won during the wait, so the peers are checked again; the delegate
  // is not asked twice.
  applyState(preventedByOthers() ? State::Failed : pendingState_);
}

void GestureRecognizer::cancelTouchesInView() {
  // The copy keeps the loop valid if a view reacts to the cancellation by disabling this
  // recognizer, which clears touches_.
  for (const auto& t : TouchSet(touches_)) {
    if (auto window = t->window()) window->cancelTouchInView(t);
  }
}

void GestureRecognizer::sendActions() {
  // Works on a copy, so an action may add or remove targets; one removed during the loop still
  // runs this time.
  for (const Target& t : std::vector(targets_)) t.action(*this);
}

}  // namespace platform::ui
