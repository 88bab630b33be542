// The controller of one screen (or one part of a screen): it makes its view lazily, hears the view
// appear and disappear, presents other controllers modally, and knows its place among containers
// (a navigation controller's stack, or any parent that adds children).
//
// The view: view() loads it on first use through loadView() (by default a plain View of the
// screen's application frame, or of the whole screen when wantsFullScreenLayout()), then calls
// viewDidLoad(). The view is never unloaded.
//
// Appearance: a controller is told viewWillAppear / viewDidAppear / viewWillDisappear /
// viewDidDisappear (with `animated`) when its view goes on or off the screen: as a window's root
// (WindowRoot.h), as the top of a navigation stack that is on screen, as a presented controller,
// or as the child of a parent that is on screen. Each transition calls the will methods when it
// begins (the controller going away first, then the one coming in) and the did methods when it
// ends: at once without animation, and kTransitionDuration later on the main run loop with it. A
// container hears each callback before the controllers it forwards it to. Controllers that are
// not on screen hear nothing; they catch up when they get there.
//
// Identities held by std::shared_ptr: make them with std::make_shared. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/Responder.h"

namespace platform::ui {

class NavigationController;
class NavigationItem;
class View;
class Window;

// How long an animated push, pop, presentation or dismissal takes.
inline constexpr double kTransitionDuration = 0.35;

// Which edges of a controller's view may extend under the bars of its container.
using RectEdge = unsigned;
inline constexpr RectEdge kRectEdgeNone = 0;
inline constexpr RectEdge kRectEdgeTop = 1 << 0;
inline constexpr RectEdge kRectEdgeLeft = 1 << 1;
inline constexpr RectEdge kRectEdgeBottom = 1 << 2;
inline constexpr RectEdge kRectEdgeRight = 1 << 3;
inline constexpr RectEdge kRectEdgeAll = 15;

// Where a controller stands in its appearance life cycle.
enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

// How a presented controller covers the screen. The phone only covers it whole: the other
// styles are kept as set (code reads them back) and present full screen as well.
enum class ModalPresentationStyle {
  FullScreen = 0,
  PageSheet = 1,
  FormSheet = 2,
  CurrentContext = 3,
};

// How a presented controller comes on and goes off. Every style takes kTransitionDuration and
// ends in the same place, so the style is kept as set and changes nothing else.
enum class ModalTransitionStyle {
  CoverVertical = 0,
  FlipHorizontal = 1,
  CrossDissolve = 2,
  PartialCurl = 3,
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // ---- The view ----

  // The controller's view, loaded on first use (loadView, then viewDidLoad). A loadView that sets
  // no view leaves a default one, so the answer is not null, except when loadView itself asks for
  // the view before setting one.
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  // Replaces the view (null is ignored). The new view's owning responder is this controller.
  void setView(std::shared_ptr<View> view);

  // Makes the view: the default sets a View covering the screen's application frame, or the
  // whole screen when wantsFullScreenLayout(). Overrides call setView and do not call the base.
  virtual void loadView();
  virtual void viewDidLoad() {}
  // Never called: views are not unloaded (as from system version 6). Kept so that screens that
  // release their outlets here still say where they did.
  virtual void viewDidUnload() {}

  // ---- Appearance ----

  virtual void viewWillAppear(bool animated) {}
  virtual void viewDidAppear(bool animated) {}
  virtual void viewWillDisappear(bool animated) {}
  virtual void viewDidDisappear(bool animated) {}

  AppearanceState appearanceState() const { return appearance_; }
  // True while the view is on screen or about to be (Appearing or Appeared).
  bool isOnScreen() const;

  // Drives this controller's callbacks (and those of the children it forwards them to). Begin
  // appearing from Disappeared or Disappearing loads the view and calls viewWillAppear; begin
  // disappearing from Appeared or Appearing calls viewWillDisappear; any other begin does
  // nothing. End completes a begun transition with the did callback, and does nothing
  // otherwise. Containers call these; screens rarely need to.
  void beginAppearanceTransition(bool isAppearing, bool animated);
  void endAppearanceTransition();

  // The phone warns that memory is low: every live controller hears it when the application
  // posts kApplicationDidReceiveMemoryWarningNotification. The default does nothing (views are
  // kept).
  virtual void didReceiveMemoryWarning() {}

  // ---- Title and bars ----

  const std::string& title() const { return title_; }
  // Also the title of navigationItem().
  void setTitle(std::string title);
  // The item that stands for this controller in a navigation bar; made on first use with the
  // controller's title.
  std::shared_ptr<NavigationItem> navigationItem();

  bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
  void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }
  // Whether the view covers the status bar's area too. Defaults to true on systems from version
  // 7 (where every view is laid out under the status bar), false before.
  bool wantsFullScreenLayout() const { return wantsFullScreenLayout_; }
  void setWantsFullScreenLayout(bool wants) { wantsFullScreenLayout_ = wants; }
  // Which edges may go under a container's translucent bars. kRectEdgeAll from version 7,
  // kRectEdgeNone before.
  RectEdge edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
  void setEdgesForExtendedLayout(RectEdge edges) { edgesForExtendedLayout_ = edges; }

  // ---- Orientation: the app runs in portrait only ----

  virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const {
    return orientation == InterfaceOrientation::Portrait;
  }
  virtual bool shouldAutorotate() const { return false; }
  virtual InterfaceOrientationMask supportedInterfaceOrientations() const {
    return kInterfaceOrientationMaskPortrait;
  }
  virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
    return InterfaceOrientation::Portrait;
  }
  InterfaceOrientation interfaceOrientation() const { return InterfaceOrientation::Portrait; }
  // Told before and after the interface turns. The toolkit itself never turns (it runs in
  // portrait), so only drivers and tests call them; the defaults do nothing.
  virtual void willRotateToInterfaceOrientation(InterfaceOrientation to, double duration) {}
  virtual void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) {}

  // ---- Containment ----

  // The container that holds this controller, or null.
  std::shared_ptr<ViewController> parentViewController() const;
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const {
    return children_;
  }
  // The nearest navigation controller among the ancestors (not this controller itself), or null.
  std::shared_ptr<NavigationController> navigationController() const;

  // Adds `child` and calls its willMoveToParentViewController with this controller; the caller
  // places the child's view and then calls child->didMoveToParentViewController(this). Adding a
  // child again answers true and does nothing. False, and nothing changes, for null, this
  // controller itself, one of its ancestors, or a controller that has another parent (it leaves
  // that one first).
  bool addChildViewController(const std::shared_ptr<ViewController>& child);
  // Leaves the parent (the caller has called willMoveToParentViewController(nullptr) first);
  // calls didMoveToParentViewController(nullptr). Nothing when there is no parent.
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* parent) {}
  virtual void didMoveToParentViewController(ViewController* parent) {}

  // ---- Modal presentation ----

  // Presents `controller` over the screen: the presentation is made by this controller's
  // outermost container (the presenter), whose view leaves the window when the transition ends
  // while the presented view covers the window (screen bounds or application frame, by the
  // presented controller's wantsFullScreenLayout). Appearance callbacks run only when the
  // presenter is on screen: the presenter (and what it forwards to) will-disappear, the presented
  // will-appear, then the dids, then `completion`. False, and nothing happens (the completion is
  // not called), for null, a controller that is already presented or has a parent, this
  // controller or one of its ancestors, or when the presenter already presents another one.
  bool presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion = {});
  bool presentModalViewController(const std::shared_ptr<ViewController>& controller,
                                  bool animated) {
    return presentViewController(controller, animated);
  }
  // Dismisses the controller presented by this one or by its ancestors, together with anything it
  // presents in turn; called on a presented controller (or its children), dismisses that one.
  // The callbacks mirror the presentation, then `completion`. False (completion not called) when
  // there is nothing to dismiss.
  bool dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
  bool dismissModalViewControllerAnimated(bool animated) {
    return dismissViewControllerAnimated(animated);
  }
  // The controller presented by this one or its nearest ancestor that presents one; null if none.
  std::shared_ptr<ViewController> presentedViewController() const;
  std::shared_ptr<ViewController> modalViewController() const { return presentedViewController(); }
  // The controller that presented this one or its nearest presented ancestor; null if none.
  std::shared_ptr<ViewController> presentingViewController() const;
  // True from the start of a dismissal that takes this controller (or its nearest presented
  // ancestor) off the screen until that dismissal has ended.
  bool isBeingDismissed() const;

  // FullScreen unless set; see ModalPresentationStyle.
  ModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle style) { modalPresentationStyle_ = style; }
  // CoverVertical unless set; see ModalTransitionStyle.
  ModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle style) { modalTransitionStyle_ = style; }

  // Finishes at once the push, pop, presentation or dismissal this controller is animating, as if
  // its duration had passed. A new transition on the same controller does this first.
  void finishPendingTransition();

  // The frame a root or presented controller's view gets in `window`: the window's bounds when
  // wantsFullScreenLayout(), else the screen's application frame (in the window's coordinates).
  Rect frameInWindow(const Window& window) const;

  Responder* nextResponder() const override;

 protected:
  // The controllers this one passes its appearance callbacks to. The default: the children whose
  // views are loaded and inside this controller's view.
  virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const;
  // Called when an appearing transition begins, after the view is loaded and before
  // viewWillAppear (containers lay out their content for where the view now stands), and when it
  // has ended, after the children have heard viewDidAppear.
  virtual void willBeginAppearing(bool animated) {}
  virtual void didEndAppearing(bool animated) {}

  // Adopts `child` without the move callbacks (containers that set up their children in their
  // constructor, before they are owned by a std::shared_ptr). The child must have no parent.
  void adoptChild(const std::shared_ptr<ViewController>& child);
  // Forgets `child` without the move callbacks.
  void releaseChild(const ViewController* child);

  // Runs `finish` when the transition ends: at once when not animated, else kTransitionDuration
  // later on the main run loop (or earlier, through finishPendingTransition). Only one transition
  // is pending per controller; a new one finishes the old first.
  void runTransition(bool animated, std::function<void()> finish);

  // The presenter: the outermost container of this controller.
  std::shared_ptr<ViewController> outermostController();

 private:
  std::shared_ptr<View> view_;
  bool loadingView_ = false;
  bool responderLinked_ = false;  // the view's owning responder is this controller
  AppearanceState appearance_ = AppearanceState::Disappeared;
  bool transitionAnimated_ = false;
  std::string title_;
  std::shared_ptr<NavigationItem> navigationItem_;
  bool hidesBottomBarWhenPushed_ = false;
  bool wantsFullScreenLayout_;
  RectEdge edgesForExtendedLayout_;
  // The parent retains its children and clears this pointer when it lets one go or dies.
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;  // retained, as the toolkit did
  std::weak_ptr<ViewController> presenting_;
  bool beingDismissed_ = false;  // a dismissal that takes this presented controller is under way
  ModalPresentationStyle modalPresentationStyle_ = ModalPresentationStyle::FullScreen;
  ModalTransitionStyle modalTransitionStyle_ = ModalTransitionStyle::CoverVertical;
  // Where this controller's view stood before a presentation covering it took it off the screen.
  std::weak_ptr<View> coveredSuperview_;
  long coveredIndex_ = 0;
  std::function<void()> pendingFinish_;
  // The owner of this controller's delayed transition ends, apart from the controller itself so
  // that a screen cancelling its own delayed calls does not cancel them.
  char transitionToken_ = 0;
  ObserverToken memoryWarning_;
};

}  // namespace platform::ui
