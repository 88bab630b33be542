/*
 * Keeps one screen's view, appearance state, parent links and modal links in step. An appearance
 * change is a begin and a later end, each passed down through appearanceChildren(). Presenting and
 * dismissing run the begin half at once and give the end half to runTransition(), which calls it
 * immediately or parks it in pendingFinish_ for a delayed call. Ownership runs downward through
 * children_ and presented_; the way up is a raw parent_ or a weak presenting_, so several lookups
 * climb parent_ and turn the result back into a shared pointer.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/ControllerLayout.h"
#include "platform/ui/DialogOverlay.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {

// The system version is read here, once per controller: changing it later does not alter the
// layout flags. weak_from_this() is still empty in a constructor, so the observer captures a bare
// this.
ViewController::ViewController()
    : wantsFullScreenLayout_(systemLaysOutUnderStatusBar()),
      edgesForExtendedLayout_(systemLaysOutUnderStatusBar() ? kRectEdgeAll : kRectEdgeNone) {
  // The token is a member: the observer goes before the rest of the controller does.
  memoryWarning_ = NotificationCenter::defaultCenter().addObserver(
      kApplicationDidReceiveMemoryWarningNotification, nullptr,
      [this](const Notification&) { didReceiveMemoryWarning(); });
}

ViewController::~ViewController() {
  // The token's address is the key of the delayed call, so the request goes before that address is
  // freed.
  cancelPerformRequests(&transitionToken_);
  // Children may have other owners and outlive this object; their raw parent_ would then dangle.
  for (const auto& child : children_) child->parent_ = nullptr;
}

// ---- The view ----

std::shared_ptr<View> ViewController::view() {
  // Reached when the view was set before a shared_ptr owned this controller: setting the same view
  // again makes the missing link.
  if (view_ && !responderLinked_) setView(view_);
  // While loadView() runs, a nested call gets view_ as it stands, possibly null, instead of
  // recursing.
  if (view_ || loadingView_) return view_;
  loadingView_ = true;
  loadView();
  loadingView_ = false;
  // The qualified call skips the override that set nothing, so viewDidLoad() finds a view.
  if (!view_) ViewController::loadView();
  viewDidLoad();
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  // Ignoring null means that a view, once set, is only ever replaced and isViewLoaded() never
  // turns false again.
  if (!view) return;
  view_ = std::move(view);
  // A screen that loads its view in its own constructor is not owned yet; the link is made on
  // a later call.
  std::weak_ptr<ViewController> self = weak_from_this();
  // An expired pointer leaves the flag false, which makes the next view() try again.
  responderLinked_ = !self.expired();
  view_->setOwningResponder(std::move(self));
}

void ViewController::loadView() {
  // The flag is read at load time, so setting it after the first view() does not change this
  // frame. With a 320x568 screen and a 20 point status bar the choice is (0, 0, 320, 568) or (0,
  // 20, 320, 548).
  const Rect frame = wantsFullScreenLayout() ? layoutScreenBounds() : layoutApplicationFrame();
  auto view = std::make_shared<View>(frame);
  view->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  setView(std::move(view));
}

Responder* ViewController::nextResponder() const {
  if (view_) {
    if (auto superview = view_->superview()) return superview.get();
  }
  return nullptr;
}

// ---- Appearance ----

bool ViewController::isOnScreen() const {
  return appearance_ == AppearanceState::Appearing || appearance_ == AppearanceState::Appeared;
}

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
  // A begin in the direction already under way is dropped, but a reversal passes: from
  // Disappearing, begin(true) goes to Appearing and the did of the abandoned direction is not
  // sent.
  if (isAppearing == isOnScreen()) return;
  auto self = weak_from_this().lock();  // a callback may drop the last outside reference
  transitionAnimated_ = animated;
  if (isAppearing) {
    // The state changes before the callbacks, so isOnScreen() already gives the new answer inside
    // them.
    appearance_ = AppearanceState::Appearing;
    view();
    willBeginAppearing(animated);
    viewWillAppear(animated);
  } else {
    appearance_ = AppearanceState::Disappearing;
    viewWillDisappear(animated);
  }
  // The list is a copy made after this controller's own callback: children added there are
  // included, and changes made by a child's callback do not disturb the loop.
  for (const auto& child : appearanceChildren()) {
    child->beginAppearanceTransition(isAppearing, animated);
  }
}

void ViewController::endAppearanceTransition() {
  if (appearance_ != AppearanceState::Appearing && appearance_ != AppearanceState::Disappearing) {
    return;
  }
  auto self = weak_from_this().lock();
  const bool appeared = appearance_ == AppearanceState::Appearing;
  // Both values are copied first, because a did callback may begin another transition and
  // overwrite the members.
  const bool animated = transitionAnimated_;
  appearance_ = appeared ? AppearanceState::Appeared : AppearanceState::Disappeared;
  if (appeared) {
    viewDidAppear(animated);
  } else {
    viewDidDisappear(animated);
  }
  for (const auto& child : appearanceChildren()) {
    // A child that came in (or went away) in the middle of this transition catches up first.
    child->beginAppearanceTransition(appeared, animated);
    child->endAppearanceTransition();
  }
  if (appeared) didEndAppearing(animated);
}

std::vector<std::shared_ptr<ViewController>> ViewController::appearanceChildren() const {
  std::vector<std::shared_ptr<ViewController>> shown;
  if (!view_) return shown;
  for (const auto& child : children_) {
    // The loaded check comes first so that asking about a child does not load its view.
    if (child->isViewLoaded() && child->view_->isDescendantOfView(view_.get())) {
      shown.push_back(child);
    }
  }
  return shown;
}

// ---- Title ----

void ViewController::setTitle(std::string title) {
  title_ = std::move(title);
  if (navigationItem_) navigationItem_->setTitle(title_);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
  if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
  return navigationItem_;
}

// ---- Containment ----

std::shared_ptr<ViewController> ViewController::parentViewController() const {
  // Null also while the parent is not owned by a shared_ptr, as when it adopts children in its
  // constructor.
  return parent_ ? parent_->weak_from_this().lock() : nullptr;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  for (ViewController* p = parent_; p; p = p->parent_) {
    if (auto* navigation = dynamic_cast<NavigationController*>(p)) {
      return std::static_pointer_cast<NavigationController>(navigation->weak_from_this().lock());
    }
  }
  return nullptr;
}

bool ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
  if (!child || child.get() == this) return false;
  // If P holds C, C walks up, meets P and refuses it. A cycle would make the parent_ walks endless
  // and leave both owning each other.
  for (ViewController* p = parent_; p; p = p->parent_) {
    if (p == child.get()) return false;
  }
  if (child->parent_ == this) return true;
  if (child->parent_) return false;
  // Called before the link is made, so parentViewController() is still null inside this callback.
  child->willMoveToParentViewController(this);
  adoptChild(child);
  return true;
}

void ViewController::removeFromParentViewController() {
  if (!parent_) return;
  // The parent may hold the last reference; without this one the object could be destroyed before
  // its did callback.
  auto self = weak_from_this().lock();
  parent_->releaseChild(this);
  didMoveToParentViewController(nullptr);
}

void ViewController::adoptChild(const std::shared_ptr<ViewController>& child) {
  child->parent_ = this;
  children_.push_back(child);
}

void ViewController::releaseChild(const ViewController* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return;
  (*it)->parent_ = nullptr;
  // Last, because erasing may destroy the child.
  children_.erase(it);
}

// ---- Presentation ----

std::shared_ptr<ViewController> ViewController::outermostController() {
  ViewController* top = this;
  while (top->parent_) top = top->parent_;
  return top->weak_from_this().lock();
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
  for (const ViewController* p = this; p; p = p->parent_) {
    if (p->presented_) return p->presented_;
  }
  return nullptr;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
  for (const ViewController* p = this; p; p = p->parent_) {
    if (auto presenting = p->presenting_.lock()) return presenting;
  }
  return nullptr;
}

bool ViewController::isBeingDismissed() const {
  for (const ViewController* p = this; p; p = p->parent_) {
    // The nearest controller with a live presenter decides, so a child inside a presented
    // container reports the container's dismissal.
    if (!p->presenting_.expired()) return p->beingDismissed_;
  }
  return false;
}

Rect ViewController::frameInWindow(const Window& window) const {
  if (wantsFullScreenLayout()) return window.bounds();
  // Clipping keeps the view within a window smaller than the application frame.
  return window.convertRectFromView(layoutApplicationFrame(), nullptr)
      .intersection(window.bounds());
}

bool ViewController::presentViewController(const std::shared_ptr<ViewController>& controller,
                                           bool animated, std::function<void()> completion) {
  if (!controller || controller->parent_ || controller->presenting_.lock()) return false;
  // Catches a controller shown by other means, such as a window's root, which has neither parent
  // nor presenter.
  if (controller->isOnScreen()) return false;
  for (ViewController* p = this; p; p = p->parent_) {
    if (p == controller.get()) return false;
  }
  auto host = outermostController();
  if (!host) return false;
  // An animating dismissal keeps presented_ set until it ends, so it must finish before the next
  // test or the new presentation would be refused.
  host->finishPendingTransition();
  if (host->presented_) return false;

  // Both links are in place before any callback runs, so callbacks can already query them.
  host->presented_ = controller;
  controller->presenting_ = host;
  auto window = host->view_ ? host->view_->window() : nullptr;
  // Kept for the closure, so that the end calls run exactly when the begin calls did.
  const bool onScreen = host->isOnScreen();
  if (window) controller->view()->setFrame(controller->frameInWindow(*window));
  if (onScreen) {
    host->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
  }
  if (window) addSubviewBelowDialogs(*window, controller->view());

  std::weak_ptr<ViewController> weakHost = host;
  // The closure may be stored in the host itself, so it holds the host weakly; a strong reference
  // would keep the host alive through its own member.
  host->runTransition(animated, [weakHost, controller, onScreen, completion] {
    auto host = weakHost.lock();
    if (!host) return;
    // The presented view now covers the screen: the presenter's view leaves it, remembering its
    // place for the dismissal.
    if (host->view_ && controller->view_ && controller->view_->window()) {
      if (auto superview = host->view_->superview()) {
        const auto& siblings = superview->subviews();
        host->coveredSuperview_ = superview;
        // The index has to be read before the view is removed.
        host->coveredIndex_ =
            std::find(siblings.begin(), siblings.end(), host->view_) - siblings.begin();
        host->view_->removeFromSuperview();
      }
    }
    if (onScreen) {
      host->endAppearanceTransition();
      controller->endAppearanceTransition();
    }
    if (completion) completion();
  });
  return true;
}

bool ViewController::dismissViewControllerAnimated(bool animated,
                                                   std::function<void()> completion) {
  std::shared_ptr<ViewController> host;
  // A presentation made from here or above wins over the one that brought this controller up: if
  // M1 presents M2, calling this on M1 removes only M2.
  for (ViewController* p = this; p && !host; p = p->parent_) {
    if (p->presented_) host = p->weak_from_this().lock();
  }
  for (ViewController* p = this; p && !host; p = p->parent_) {
    host = p->presenting_.lock();
  }
  if (!host || !host->presented_) return false;

  // Everything presented from here up is dismissed; only the top one is on screen.
  std::vector<std::shared_ptr<ViewController>> chain;
  // Ordered from bottom to top: if R presents M and M presents O, the chain is {M, O}.
  for (auto p = host->presented_; p; p = p->presented_) chain.push_back(p);
  host->finishPendingTransition();
  for (const auto& p : chain) p->finishPendingTransition();
  if (!host->presented_) return false;  // a finished transition may have changed the chain
  const auto top = chain.back();
  const bool onScreen = top->isOnScreen();

  // The presenter's view goes back where it was, under the presented one; unless the presented
  // one left the window meanwhile (another root took the window): the presenter left with it.
  const bool topShown = top->view_ && top->view_->window();
  if (host->view_ && !host->view_->superview() && topShown) {
    if (auto superview = host->coveredSuperview_.lock()) {
      superview->insertSubview(host->view_, host->coveredIndex_);
    }
  }
  host->coveredSuperview_.reset();
  // Set before the callbacks, so viewWillDisappear can tell a dismissal from being covered.
  for (const auto& p : chain) p->beingDismissed_ = true;
  if (onScreen) {
    top->beginAppearanceTransition(false, animated);
    host->beginAppearanceTransition(true, animated);
  }

  std::weak_ptr<ViewController> weakHost = host;
  // The chain is held strongly because the loop below cuts the presented_ links that owned its
  // members, and the top one still has its did callback to hear.
  host->runTransition(animated, [weakHost, chain, onScreen, completion] {
    for (const auto& p : chain) {
      if (p->view_) p->view_->removeFromSuperview();
      p->presenting_.reset();
      p->presented_.reset();
      p->coveredSuperview_.reset();
      p->beingDismissed_ = false;
    }
    auto host = weakHost.lock();
    // Cleared only if it is still the controller this dismissal began with.
    if (host && host->presented_ == chain.front()) host->presented_.reset();
    if (onScreen) {
      chain.back()->endAppearanceTransition();
      if (host) host->endAppearanceTransition();
    }
    // The links are cut by now, so the completion may present again.
    if (completion) completion();
  });
  return true;
}

// ---- Transitions ----

void ViewController::runTransition(bool animated, std::function<void()> finish) {
  // pendingFinish_ has room for one ending, so the old one runs before it is replaced.
  finishPendingTransition();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Without a shared_ptr owner the delayed call could not check that the controller is alive, so
  // the transition ends at once.
  if (!animated || weak.expired()) {
    finish();
    return;
  }
  pendingFinish_ = std::move(finish);
  performAfterDelay(&transitionToken_, kTransitionDuration, [weak] {
    if (auto self = weak.lock()) self->finishPendingTransition();
  });
}

void ViewController::finishPendingTransition() {
  // A leftover call would cut the next transition short: finish early at 0.10 s, start another,
  // and the old call at 0.35 s would end it after 0.25 s.
  cancelPerformRequests(&transitionToken_);
  auto finish = std::move(pendingFinish_);
  // Emptied before the call, since finish() may start a new transition here or call this method
  // again; each ending thus runs once.
  pendingFinish_ = nullptr;
  if (finish) finish();
}

}  // namespace platform::ui
