/*
 * Keeps a stack of child controllers and shows the top one's view under a navigation bar. Pushing,
 * popping and replacing share one path: the pending transition is finished, the request is
 * checked, and a complete new stack goes to transition(), which compares it with stack_, moves
 * children in and out, and sends the appearance and delegate calls. The second half of that work
 * waits in a closure until the animation ends. Layout goes from the bar's frame to the content
 * frame, so the bar has to be placed first.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/ui/Color.h"
#include "platform/ui/ControllerLayout.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace platform::ui {
namespace {

bool holds(const std::vector<std::shared_ptr<ViewController>>& stack, const ViewController* c) {
  return std::any_of(stack.begin(), stack.end(), [c](const auto& s) { return s.get() == c; });
}

}  // namespace

NavigationController::NavigationController()
    : bar_(std::make_shared<NavigationBar>(Rect::make(0, 0, 320, NavigationBar::kHeight))),
      transitionView_(std::make_shared<View>(Rect::make(0, 0, 320, 0))) {
  transitionView_->setBackgroundColor(Color::clear());
  transitionView_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  // The bar dies with this controller or is told before: the raw pointer never dangles.
  bar_->setBackAction([this] { popViewControllerAnimated(true); });
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : NavigationController() {
  if (!canHold(root)) return;
  // The stack is filled directly: during construction there is no old top to replace and nothing
  // on screen to notify.
  adoptChild(root);
  stack_.push_back(std::move(root));
  syncBarItems();
}

NavigationController::~NavigationController() {
  // navigationBar() hands out shared ownership, so the bar can outlive this controller; its back
  // action captures a raw `this` and has to be cleared here.
  bar_->setBackAction(nullptr);
}

// Refuses a controller that already has a place elsewhere: under a parent, presented, or on screen
// by another route. Members of stack_ are refused too, so setViewControllers has to look for those
// before asking.
bool NavigationController::canHold(const std::shared_ptr<ViewController>& controller) const {
  if (!controller || controller.get() == this) return false;
  if (dynamic_cast<const NavigationController*>(controller.get())) return false;
  if (controller->parentViewController() || controller->presentingViewController()) return false;
  return !controller->isOnScreen() && !holds(stack_, controller.get());
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  if (auto presented = presentedViewController()) return presented;
  return topViewController();
}

// ---- Changing the stack ----

bool NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller,
                                              bool animated) {
  finishPendingTransition();
  if (!canHold(controller)) return false;
  // transition() finds what was added and removed by comparing with stack_, so the change is made
  // on a copy.
  auto stack = stack_;
  stack.push_back(controller);
  transition(std::move(stack), animated);
  return true;
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  // Comes before the size check because finishing runs callbacks, and those may change stack_.
  finishPendingTransition();
  if (stack_.size() < 2) return nullptr;
  auto top = stack_.back();
  transition({stack_.begin(), stack_.end() - 1}, animated);
  return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(
    bool animated) {
  finishPendingTransition();
  if (stack_.empty()) return {};
  // The argument refers to an element of stack_, so popToViewController may read it only until
  // transition() replaces the stack.
  return popToViewController(stack_.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
  finishPendingTransition();
  auto it = std::find(stack_.begin(), stack_.end(), controller);
  if (!controller || it == stack_.end() || it + 1 == stack_.end()) return {};
  // Copied before transition() invalidates the iterators. With R, M, T and `controller` R, popped
  // is M, T and the new stack is R.
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  transition({stack_.begin(), it + 1}, animated);
  return popped;
}

bool NavigationController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
  finishPendingTransition();
  // All entries are checked before anything moves, so a refusal keeps the stack. The search covers
  // only entries before i: for {b, b} it finds the first b at i = 1. An empty list passes and
  // clears the stack.
  for (size_t i = 0; i < controllers.size(); ++i) {
    const auto& c = controllers[i];
    if (!c ||
        std::find(controllers.begin(), controllers.begin() + i, c) != controllers.begin() + i) {
      return false;
    }
    if (!holds(stack_, c.get()) && !canHold(c)) return false;
  }
  transition(std::move(controllers), animated);
  return true;
}

void NavigationController::transition(std::vector<std::shared_ptr<ViewController>> stack,
                                      bool animated) {
  auto self = std::static_pointer_cast<NavigationController>(weak_from_this().lock());
  const auto oldStack = stack_;
  const auto from = topViewController();
  const auto to = stack.empty() ? nullptr : stack.back();
  std::vector<std::shared_ptr<ViewController>> added;
  std::vector<std::shared_ptr<ViewController>> removed;
  for (const auto& c : stack) {
    if (!holds(oldStack, c.get())) added.push_back(c);
  }
  for (const auto& c : oldStack) {
    if (!holds(stack, c.get())) removed.push_back(c);
  }

  for (const auto& c : added) {
    c->willMoveToParentViewController(this);
    adoptChild(c);
  }
  // Removed controllers hear of the move now but keep their parent until the second half, when the
  // transition is over.
  for (const auto& c : removed) c->willMoveToParentViewController(nullptr);
  // Set before the appearance and delegate calls below, so code called from those sees the new
  // top.
  stack_ = std::move(stack);
  syncBarItems();

  const bool changed = from != to;
  // Captured once for both halves, so the second ends just what the first began, even if the
  // screen state changes in between.
  const bool onScreen = changed && isOnScreen();
  if (changed && to && isViewLoaded()) {
    placeTopView(*to);
  }
  if (onScreen) {
    if (auto delegate = this->delegate(); delegate && to) {
      delegate->navigationControllerWillShowViewController(*this, *to, animated);
    }
    if (from) from->beginAppearanceTransition(false, animated);
    if (to) to->beginAppearanceTransition(true, animated);
  }

  // Weak, so a waiting animation does not keep this controller alive; the controllers captured
  // beside it are held strongly until the closure goes.
  std::weak_ptr<NavigationController> weak = self;
  auto finish = [weak, from, to, added, removed, changed, onScreen, animated] {
    auto self = weak.lock();
    if (!self) return;
    // The old top's view leaves once the new one covers it (a pushed-over screen keeps its view
    // for when it comes back).
    if (changed && from && from->isViewLoaded() && from != self->topViewController() &&
        from->view()->superview() == self->transitionView_) {
      from->view()->removeFromSuperview();
    }
    for (const auto& c : removed) c->removeFromParentViewController();
    for (const auto& c : added) c->didMoveToParentViewController(self.get());
    if (onScreen) {
      if (from) from->endAppearanceTransition();
      if (to) to->endAppearanceTransition();
      if (to) self->announcedTop_ = to;
      if (auto delegate = self->delegate(); delegate && to) {
        delegate->navigationControllerDidShowViewController(*self, *to, animated);
      }
    }
  };
  if (self) {
    runTransition(animated && changed, std::move(finish));
  } else {
    // Not owned by a std::shared_ptr (yet): nothing can be on screen, so finish at once.
    for (const auto& c : removed) c->removeFromParentViewController();
    for (const auto& c : added) c->didMoveToParentViewController(this);
  }
}

// ---- The view and the bar ----

void NavigationController::loadView() {
  ViewController::loadView();
  auto container = view();
  container->addSubview(transitionView_);
  container->addSubview(bar_);
  bar_->setHidden(barHidden_);
  // Uses the bar's frame from before layoutContent, so layoutContent has to follow and correct the
  // result.
  if (auto top = topViewController()) placeTopView(*top);
  layoutContent();
}

void NavigationController::placeTopView(ViewController& top) {
  top.view()->setFrame(placeTransitionView(top));
  transitionView_->addSubview(top.view());
}

Rect NavigationController::placeTransitionView(const ViewController& top) {
  const Rect area = view()->bounds();
  const Rect content = contentFrame(top);
  // With the bar ending at 64 in a 568 high view, the newer layout keeps the holder at 0 and
  // returns y 64, height 504. In the older one, a 548 high view with the bar ending at 44 puts the
  // holder at 44 and returns y 0, height 504.
  const Rect holder = systemLaysOutUnderStatusBar() ? area : content;
  transitionView_->setFrame(holder);
  return Rect::make(content.minX() - holder.minX(), content.minY() - holder.minY(),
                    content.width(), content.height());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool /*animated*/) {
  barHidden_ = hidden;
  bar_->setHidden(hidden);
  layoutContent();
}

void NavigationController::syncBarItems() {
  std::vector<std::shared_ptr<NavigationItem>> items;
  items.reserve(stack_.size());
  for (const auto& c : stack_) items.push_back(c->navigationItem());
  bar_->setItems(std::move(items));
}

Rect NavigationController::contentFrame(const ViewController& top) const {
  auto* self = const_cast<NavigationController*>(this);
  const Rect area = self->view()->bounds();
  if (barHidden_) return area;
  if (bar_->isTranslucent() && (top.edgesForExtendedLayout() & kRectEdgeTop)) return area;
  const double below = bar_->frame().maxY();
  return Rect::make(area.minX(), below, area.width(), area.maxY() - below);
}

void NavigationController::layoutContent() {
  // Returning here lets the bar be hidden before the view exists without loading it.
  if (!isViewLoaded()) return;
  auto container = view();
  const Rect area = container->bounds();
  const double overlap = statusBarOverlap(*container);
  bar_->setFrame(
      Rect::make(area.minX(), area.minY() + overlap, area.width(), NavigationBar::kHeight));
  bar_->layoutSubviews();
  if (auto top = topViewController(); top && top->isViewLoaded()) {
    top->view()->setFrame(placeTransitionView(*top));
  } else {
    transitionView_->setFrame(area);
  }
}

void NavigationController::willBeginAppearing(bool animated) {
  layoutContent();
  auto top = topViewController();
  // An expired announcedTop_ locks to null and so counts as a different top. The result is kept so
  // that didEndAppearing sends didShow only when this appearance shows a new top.
  announcing_ = top && top != announcedTop_.lock();
  if (auto delegate = this->delegate(); delegate && announcing_) {
    delegate->navigationControllerWillShowViewController(*this, *top, animated);
  }
}

void NavigationController::didEndAppearing(bool animated) {
  if (!announcing_) return;
  announcing_ = false;
  auto top = topViewController();
  if (!top) return;
  announcedTop_ = top;
  if (auto delegate = this->delegate()) {
    delegate->navigationControllerDidShowViewController(*this, *top, animated);
  }
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
  auto top = topViewController();
  if (!top) return {};
  return {top};
}

}  // namespace platform::ui
