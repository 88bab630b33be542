// The root of a screen's view tree, and where touches enter it. A window is a view with no
// superview; the key window is the one the application shows and sends touches to. Tests and the
// app driver touch the screen through touchDown/touchMove/touchUp or tap: the window hit-tests,
// hands the touch to the gesture recognizers of the hit view and its ancestors and to the view,
// and drops touches while the application ignores interaction events. Main thread only.
#pragma once

#include <map>
#include <memory>

#include "platform/ui/View.h"

namespace platform::ui {

class ViewController;

// Hidden until makeKeyAndVisible (or setHidden(false)), as on the phone: a hidden window takes
// no touches.
class Window : public View {
 public:
  explicit Window(const Rect& frame = Rect{});
  ~Window() override;

  // Shows the window and makes it the key window (the application's keyWindow()).
  void makeKeyAndVisible();
  // Makes it the key window without changing whether it is hidden.
  void makeKeyWindow();
  bool isKeyWindow() const;
  // The current key window of the process; null when there is none.
  static std::shared_ptr<Window> keyWindow();

  // Windows stack by level (normal 0, alerts above); only stored here.
  double windowLevel() const { return windowLevel_; }
  void setWindowLevel(double level) { windowLevel_ = level; }

  // The controller whose view fills the window; retained.
  const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }
  // Installs `controller` as the root: its view fills the window and the appearance callbacks
  // run, as setWindowRootViewController (WindowRoot.h) describes. False, and nothing changes,
  // when the controller cannot be a root.
  bool setRootViewController(std::shared_ptr<ViewController> controller);

  // ---- Touch input, in window coordinates ----
  //
  // `finger` tells simultaneous touches apart. A touch goes to the view hit at touchDown and
  // stays with it while it moves. Each call answers whether the window took the input: false
  // while the application ignores interaction events, when no view was hit (touchDown), or when
  // that finger is not down (touchMove, touchUp, touchCancel), or is already down (touchDown).

  bool touchDown(Point location, int finger = 0);
  bool touchMove(Point location, int finger = 0);
  bool touchUp(Point location, int finger = 0);
  // The system took the touch away (an alert, a call): views and recognizers hear a cancel.
  bool touchCancel(int finger = 0);
  // touchDown then touchUp at the same point; true when the window took both.
  bool tap(Point location);

  // The touches now down, by finger.
  const std::map<int, std::shared_ptr<Touch>>& activeTouches() const { return touches_; }

  // Two taps closer than this in time and distance count as a double tap.
  static constexpr double kMultiTapInterval = 0.35;
  static constexpr double kMultiTapDistance = 45;

 private:
  friend class View;
  friend class GestureRecognizer;
  friend bool setWindowRootViewController(Window& window,
                                          std::shared_ptr<ViewController> controller);

  void storeRootViewController(std::shared_ptr<ViewController> controller) {
    rootViewController_ = std::move(controller);
  }

  // Hands a touch that just changed to its recognizers and its view, then ends the recognizers'
  // finished gestures.
  void deliver(const std::shared_ptr<Touch>& touch);
  // The view stops hearing about `touch`: it gets touchesCancelled once, if it has not yet.
  void cancelTouchInView(const std::shared_ptr<Touch>& touch);
  // Lays out the window's tree on the next turn of the main run loop (once per turn).
  void scheduleLayout();
  bool ignoringTouches() const;

  double windowLevel_ = 0;
  std::shared_ptr<ViewController> rootViewController_;
  std::map<int, std::shared_ptr<Touch>> touches_;
  // Touches whose view has been told they were cancelled.
  std::vector<const Touch*> cancelledInView_;
  bool layoutScheduled_ = false;
  // The last tap that ended, for counting multiple taps.
  double lastTapTime_ = -1;
  Point lastTapLocation_;
  int lastTapCount_ = 0;
};

}  // namespace platform::ui
