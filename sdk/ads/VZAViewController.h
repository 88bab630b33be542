// The ads library's full-screen controllers: the in-app browser and the web app build on this
// one, which owns the protocol every full-screen ad follows when it takes the screen and gives
// it back:
// - the process-wide notifications kWillPresentFullScreenNotification and
//   kDidDismissFullScreenNotification on the process's default centre (the slots pause and
//   resume their reload timers on them), posted by every controller, nested ones included;
// - the delegate manager's willPresentScreen, willDismissScreen and didDismissScreen, the
//   status bar and the idle timer: only from the first controller over the app, so that a
//   browser opened from a full-screen web app neither tells the publisher twice nor touches the
//   status bar;
// - the orientations the ad allows, and giving the screen back when the user returns to the
//   app after leaving it.
//
// Lifetime: presenting keeps the controller alive (a hold on itself) until it relinquishes the
// screen; the presenter keeps it until the dismissal has ended. didDismissScreen is told once,
// when the dismissal of the first controller has ended, rather than when the last reference
// goes: a shared_ptr kept by a caller (a test, the opener's answer) must not keep the publisher
// from hearing it, and a nested controller, which has no parent once dismissed either, must not
// tell it at all. For the same reason the controller stops listening for the app's return when
// its dismissal has ended.
//
// Identities held by std::shared_ptr: make them with std::make_shared. Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"
#include "sdk/ads/VZAViewControllerPrivate.h"

namespace tidora {

class VZADelegateManager;
class VZAObjectPrivate;

// Posted (object: the controller, no user info) when a full-screen ad controller is about to
// take the screen, and when it has given it back.
inline constexpr char kWillPresentFullScreenNotification[] =
    "kAdModalViewControllerWillPresentFullScreen";
inline constexpr char kDidDismissFullScreenNotification[] =
    "kAdModalViewControllerDidDismissFullScreen";

// What presenting without a controller to present from writes to the publisher log.
inline constexpr char kNoViewControllerMessage[] =
    "No UIViewController supplied to the ad.  Cannot continue.";

class VZAViewController : public platform::ui::ViewController {
 public:
  // Supported orientations 1 (any); the transition covers vertically.
  VZAViewController();
  ~VZAViewController() override;

  // The orientation the ad server names: "any" 1, "portrait" 2, "landscape" 3, written exactly
  // so; 0 (no wish) for any other text, the empty one included. Pure; any thread.
  static int orientationFromString(std::string_view text);

  // ---- Taking the screen and giving it back ----

  // Presents this controller, animated, over `from`. Null `from`: the publisher log gets
  // kNoViewControllerMessage and nothing else happens. Over a VZAViewController it is a nested
  // presentation; over anything else the first one, which tells the delegate manager
  // willPresentScreen, hides the status bar, holds the idle timer and calls viewDidAppear
  // itself 0.6 s later in case the platform's call comes late. A presentation the platform
  // refuses (`from` already presents another) gives the screen straight back, so every
  // willPresentScreen has its willDismissScreen and didDismissScreen. A second call while
  // presented does nothing.
  void presentFromViewController(const std::shared_ptr<platform::ui::ViewController>& from);
  // Gives the screen back: interaction off, the first controller tells willDismissScreen and
  // restores the status bar and the idle timer, the parent dismisses this controller (animated)
  // and kDidDismissFullScreenNotification is posted. Once per presentation; later calls and
  // calls on a controller that was never presented do nothing. Subclasses that override it call
  // the base last.
  virtual void relinquishScreen();

  // The controller that presented this one, or else its container; null when neither.
  std::shared_ptr<platform::ui::ViewController> parent() const;
  // True when the parent is not a VZAViewController: this controller sits over the app.
  bool isFirstVZAViewController() const;

  // ---- State (kept in the companion) ----

  // 1 any, 2 portrait, 3 landscape; setting 0 is ignored.
  int supportedOrientations() const;
  void setSupportedOrientations(int value);
  // Where the screen events go; made on first use when none was given.
  std::shared_ptr<VZADelegateManager> delegateManager();
  void setDelegateManager(std::shared_ptr<VZADelegateManager> manager);
  // The slot of the ad shown, retained; null for none.
  std::shared_ptr<VZAObjectPrivate> adController() const;
  void setAdController(std::shared_ptr<VZAObjectPrivate> controller);
  // Whether the status bar was hidden before this controller hid it.
  bool statusBarWasHidden() const;
  void setStatusBarWasHidden(bool hidden);
  // The view has finished appearing and has not disappeared since.
  bool viewDidAppear() const;
  // A presentation or dismissal by the first controller is under way.
  bool interactingWithParent() const;
  // The companion; subclasses reach their own through privateData<T>().
  std::shared_ptr<VZAViewControllerPrivate> vars() const { return vars_; }

  // ---- Status bar ----

  // Remembers whether the status bar is hidden and hides it (no animation). Only for the full
  // screen presentation style, like restoreStatusBar and ensureStatusBarHidden.
  void hideStatusBar();
  // Shows the status bar again unless it was hidden before hideStatusBar.
  void restoreStatusBar();
  // Hides the status bar and keeps what was remembered about it before.
  void ensureStatusBarHidden();

  // ---- Return to the app ----

  // Whether the controller gives the screen back when the user returns to the app: yes here.
  virtual bool shouldDismissOnAppClose();
  // The app comes back to the foreground (the platform's will-enter-foreground notification,
  // heard from the presentation until the dismissal ends). When shouldDismissOnAppClose: a
  // controller over another full-screen controller that dismisses itself only lets go of its
  // hold; any other relinquishes the screen on the next pass of the main run loop. Otherwise the
  // status bar is hidden again.
  void appDidEnterForeground();

  // ---- ViewController ----

  // The first of the platform's call and the 0.6-s call passes the event on and enables
  // interaction; every call sets the viewDidAppear flag. Overrides call the base first.
  void viewDidAppear(bool animated) override;
  // Ends the slot's timings "plpd" and "pcl"; clears the viewDidAppear flag. Overrides call the
  // base first.
  void viewDidDisappear(bool animated) override;
  bool shouldAutorotate() const override { return true; }
  // 3 (landscape): the two landscapes only; 2 (portrait): upright portrait only; else all.
  bool shouldAutorotateToInterfaceOrientation(
      platform::ui::InterfaceOrientation orientation) const override;
  // 2 (upright portrait) for 2, 24 (both landscapes) for 3, 30 (all four) otherwise.
  platform::ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
  // The view resizes with its parent, is opaque and black and clips to its bounds.
  void loadView() override;

 protected:
  // For subclasses whose companion is a subclass of VZAViewControllerPrivate.
  explicit VZAViewController(std::shared_ptr<VZAViewControllerPrivate> vars);

  template <typename T>
  T& privateData() const {
    return static_cast<T&>(*vars_);
  }

 private:
  // Where the presentation stands: a controller takes the screen and gives it back once.
  enum class Presentation { None, Presented, Relinquished, Dismissed };

  // Presents modally, animated, and calls viewDidAppear 0.6 s later.
  void presentSelfFrom(const std::shared_ptr<platform::ui::ViewController>& from);
  // The parent's dismissal has ended (or there was nothing to dismiss).
  void dismissalEnded();
  void releaseHold();

  std::shared_ptr<VZAViewControllerPrivate> vars_;
  Presentation presentation_ = Presentation::None;
  // Decided when presenting: this controller sits over the app.
  bool first_ = false;
  // Keeps the controller alive while it holds the screen.
  std::shared_ptr<VZAViewController> hold_;
  platform::ObserverToken foreground_;
  // Owner of the controller's delayed calls (the 0.6-s appearance, the deferred relinquishing).
  char delayedToken_ = 0;
};

}  // namespace tidora
