// The base of the gesture recognizers: a state machine that watches the touches of the view it is
// attached to (and of that view's subviews), decides whether they make its gesture, and then
// calls its actions.
//
// A discrete gesture (a tap, a swipe) goes from Possible to Recognized or Failed; a continuous
// one (a pan, a long press) goes from Possible to Began, then Changed any number of times, then
// Ended or Cancelled (or fails before it begins). Actions run on every change to Began, Changed,
// Recognized/Ended and Cancelled. Once the touches are over, a recognizer in a final state goes
// back to Possible and reset() runs.
//
// While a recognizer is Possible its view gets the touches as well. When it recognizes (Began or
// Recognized) with cancelsTouchesInView, the view hears touchesCancelled for the touches in play
// and no more of them; other recognizers of those touches that are not allowed to recognize at
// the same time (see the delegate) fail. A recognizer that must wait for another to fail
// (requireGestureRecognizerToFail) holds its recognition until the other fails, and fails if the
// other recognizes.
//
// A tap on an enabled Control does not make a single-finger single tap of a recognizer on one of
// the control's ancestors: the control's own action wins, as on the phone.
//
// Recognizers are identities held by std::shared_ptr; the view they are attached to retains
// them (a view may attach them in its own constructor). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

namespace platform::ui {

class GestureRecognizer;
class View;
class Window;

enum class GestureRecognizerState {
  Possible = 0,
  Began = 1,
  Changed = 2,
  Ended = 3,
  Cancelled = 4,
  Failed = 5,
  Recognized = Ended,
};

// The app's say over a recognizer. Held weakly. All methods are optional.
class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  // Asked when the recognizer is about to leave Possible for Began or Recognized; false makes it
  // fail instead.
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }
  // Asked when a touch begins on the recognizer's view or below it; false keeps the touch from the
  // recognizer.
  virtual bool shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) {
    return true;
  }
  // True lets both recognize at the same time. Asked of either recognizer's delegate.
  virtual bool shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& recognizer,
                                                                  GestureRecognizer& other) {
    return false;
  }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  // A recognizer with one action (none when `action` is empty).
  explicit GestureRecognizer(Action action = nullptr);
  virtual ~GestureRecognizer();
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  // Adds an action, known by `target` for removeTarget. Actions run in the order added.
  void addTarget(const void* target, Action action);
  // Removes the actions of `target`; a null target removes every action.
  void removeTarget(const void* target);

  GestureRecognizerState state() const { return state_; }
  // The view it is attached to; null when detached or the view is gone.
  std::shared_ptr<View> view() const;

  // A disabled recognizer gets no touches; disabling one in the middle of its gesture cancels
  // (began) or fails (possible) it.
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Default true.
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
  // Stored for the screens that set them; touches always reach the view at once here.
  bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
  void setDelaysTouchesBegan(bool delays) { delaysTouchesBegan_ = delays; }
  bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
  void setDelaysTouchesEnded(bool delays) { delaysTouchesEnded_ = delays; }

  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // This recognizer recognizes only after `other` has failed. Not retained.
  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

  // Where the gesture is, in `view`'s coordinates (null: the window's): the middle of the touches
  // it holds, or of the last ones it held once they have ended.
  virtual Point locationInView(const View* view) const;
  // How many touches it holds now.
  size_t numberOfTouches() const { return touches_.size(); }
  // The location of one held touch; the gesture's location when `index` is out of range.
  Point locationOfTouch(size_t index, const View* view) const;

 protected:
  // What subclasses override to follow the touches; they call setState. The defaults do nothing.
  virtual void touchesBegan(const TouchSet& touches, const Event& event) {}
  virtual void touchesMoved(const TouchSet& touches, const Event& event) {}
  virtual void touchesEnded(const TouchSet& touches, const Event& event) {}
  virtual void touchesCancelled(const TouchSet& touches, const Event& event) {}
  // Back to the start of a gesture; subclasses clear their own state and call this base.
  virtual void reset() {}
  // True for a gesture that an enabled control's own tap handling takes precedence over (a
  // single tap with one finger).
  virtual bool yieldsToControls() const { return false; }

  // Moves the state machine. From Possible, Began and Recognized ask the delegate and the
  // attached view's own rule, may wait for recognizers this one must outlast, and fail
  // recognizers it prevents; a change nobody would make (e.g. Changed from Possible) is ignored.
  void setState(GestureRecognizerState state);

  // The touches it holds now.
  const TouchSet& touches() const { return touches_; }

 private:
  friend class View;
  friend class Window;

  void setView(View* view);
  // The window's entry points, one per touch phase.
  void receive(TouchPhase phase, const TouchSet& touches, const Event& event);
  // After an event: a recognizer in a final state with no touches left goes back to Possible.
  void resetIfFinished();
  bool shouldBegin();
  bool allowsSimultaneous(GestureRecognizer& other);
  // Fails the other recognizers of its touches that this one prevents.
  void preventOthers();
  // True when a recognizer of its touches has already recognized and keeps this one out.
  bool preventedByOthers();
  void applyState(GestureRecognizerState state);
  void requiredRecognizerFinished(GestureRecognizer& other);
  bool waitingForRequired() const;
  std::vector<std::shared_ptr<GestureRecognizer>> peers() const;
  bool requiredRecognized() const;
  void cancelTouchesInView();
  void sendActions();

  struct Target {
    const void* target;
    Action action;
  };

  GestureRecognizerState state_ = GestureRecognizerState::Possible;
  View* view_ = nullptr;  // the view retains the recognizer and clears this when it goes
  std::vector<Target> targets_;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool delaysTouchesBegan_ = false;
  bool delaysTouchesEnded_ = true;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  TouchSet touches_;
  // Where the touches were last seen (window coordinates), for locationInView after they end.
  Point lastLocation_;
  std::weak_ptr<Window> lastWindow_;
  // The other recognizers of the touches of this gesture.
  std::vector<std::weak_ptr<GestureRecognizer>> peers_;
  // True between the first touch of a gesture and the reset that ends it.
  bool inGesture_ = false;
  std::vector<std::weak_ptr<GestureRecognizer>> required_;
  std::vector<std::weak_ptr<GestureRecognizer>> dependents_;
  // A recognition held back until the required recognizers fail.
  bool pendingRecognition_ = false;
  GestureRecognizerState pendingState_ = GestureRecognizerState::Possible;
};

}  // namespace platform::ui
