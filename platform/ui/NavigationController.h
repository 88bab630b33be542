// A container that shows a stack of controllers one at a time under a navigation bar: screens
// push the next screen and pop back. The bar shows the top controller's navigation item, with a
// back button to the one below.
//
// Appearance: while the navigation controller is on screen, every change of the top controller is
// a transition. The controller going away hears viewWillDisappear before the one coming in hears
// viewWillAppear; then, at once without animation or kTransitionDuration later on the main run
// loop with it, viewDidDisappear and viewDidAppear in the same order. The delegate hears willShow
// before those callbacks and didShow after them. A change made while another is still animating
// first finishes that one. While the navigation controller is off screen the stack only changes;
// its top controller hears viewWillAppear when the navigation controller next appears, and the
// delegate hears willShow (before the navigation controller's viewWillAppear) and didShow (after
// the top's viewDidAppear) when that top is not the one it was last shown.
//
// Layout: the bar sits at the top of the view, below the status bar when the view lies under it;
// the top controller's view fills the rest, or the whole view when the bar is hidden or is
// translucent and the controller extends its top edge under bars. The controllers' views lie in
// a transition view under the bar: on systems that lay screens out under the status bar it fills
// the whole view, so a view below the bars has its frame's origin there (64 points down under a
// status bar); on older systems it begins below the bar, so a view's frame begins at 0, as the
// screens written for those systems measure from it.
//
// Identities held by std::shared_ptr (std::make_shared). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class NavigationBar;
class NavigationController;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void navigationControllerWillShowViewController(NavigationController& navigation,
                                                          ViewController& controller,
                                                          bool animated) {}
  virtual void navigationControllerDidShowViewController(NavigationController& navigation,
                                                         ViewController& controller,
                                                         bool animated) {}
};

class NavigationController : public ViewController {
 public:
  // An empty stack.
  NavigationController();
  // A stack holding `root` (null or unusable roots give an empty stack; see pushViewController).
  explicit NavigationController(std::shared_ptr<ViewController> root);
  ~NavigationController() override;

  // ---- The stack ----

  // Bottom (root) to top.
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  // Replaces the stack. The old top and the new top make one transition when they differ.
  // False, and nothing changes, when an entry is null, repeated, a navigation controller, or
  // belongs to another parent.
  bool setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                          bool animated = false);
  std::shared_ptr<ViewController> topViewController() const;
  // What the user sees: the controller presented over this one (or over the top), else the top.
  std::shared_ptr<ViewController> visibleViewController() const;

  // Puts `controller` on top. False, and nothing happens, for null, a controller already in the
  // stack or owned by another parent, a presented one, or a navigation controller.
  bool pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
  // Takes the top controller off and answers it; null (nothing happens) when only the root is
  // left.
  std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  // Pops every controller above the root and answers them, bottom to top (empty when there is
  // nothing above the root).
  std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
  // Pops every controller above `controller` and answers them, bottom to top; empty, and
  // nothing happens, when `controller` is not in the stack or is the top.
  std::vector<std::shared_ptr<ViewController>> popToViewController(
      const std::shared_ptr<ViewController>& controller, bool animated);

  // ---- The bar ----

  // Made with the controller; the same bar for its whole life.
  const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);

  // Not retained.
  std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Makes the container view holding the bar (and the top controller's view).
  void loadView() override;

 protected:
  std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;
  void willBeginAppearing(bool animated) override;
  void didEndAppearing(bool animated) override;

 private:
  bool canHold(const std::shared_ptr<ViewController>& controller) const;
  // Makes `stack` the stack: one transition from the old top to the new one.
  void transition(std::vector<std::shared_ptr<ViewController>> stack, bool animated);
  // The frame of the top controller's view, and the bar's, for the current view size.
  Rect contentFrame(const ViewController& top) const;
  // Sizes the transition view for `top` and answers the frame of `top`'s view inside it.
  Rect placeTransitionView(const ViewController& top);
  // Puts the top controller's view in the container, under the bar, at its content frame.
  void placeTopView(ViewController& top);
  void layoutContent();
  void syncBarItems();

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<View> transitionView_;
  bool barHidden_ = false;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
  // The top controller the delegate last heard didShow for, and whether the appearance under way
  // shows it a new one.
  std::weak_ptr<ViewController> announcedTop_;
  bool announcing_ = false;
};

}  // namespace platform::ui
