/*
 * Keeps a list of child controllers and shows the view of the selected one inside its own.
 * Changing the list or the selection takes the old view out before the state changes, then places
 * the new one if the container is loaded; otherwise loadView() does so later. Selection by the
 * user also consults the delegate, which selection from code skips.
 */
#include "platform/ui/TabBarController.h"

#include <set>

#include "platform/ui/View.h"

namespace platform::ui {

bool TabBarController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers) {
  // Everything is checked before anything changes, so a refused list leaves the current one
  // intact. Nulls, duplicates, this controller itself and children of another parent are refused;
  // its own present children are accepted.
  std::set<const ViewController*> seen;
  for (const auto& c : controllers) {
    if (!c || c.get() == this || !seen.insert(c.get()).second) return false;
    const auto parent = c->parentViewController();
    if (parent && parent.get() != this) return false;
  }
  // Must come before the list is replaced, while selected_ still refers to the old one.
  if (auto old = selectedViewController(); old && old->isViewLoaded()) {
    old->view()->removeFromSuperview();
  }
  // Release comes before adoption so that a controller in both lists ends up adopted.
  for (const auto& c : controllers_) releaseChild(c.get());
  controllers_ = std::move(controllers);
  for (const auto& c : controllers_) adoptChild(c);
  selected_ = 0;
  if (isViewLoaded()) placeSelectedView();
  return true;
}

std::optional<size_t> TabBarController::selectedIndex() const {
  if (controllers_.empty()) return std::nullopt;
  return selected_;
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
  if (controllers_.empty()) return nullptr;
  return controllers_[selected_];
}

bool TabBarController::setSelectedIndex(size_t index) {
  // An empty list refuses every index, which is why `old` below cannot be null.
  if (index >= controllers_.size()) return false;
  if (index == selected_) return true;
  if (auto old = selectedViewController(); old->isViewLoaded()) old->view()->removeFromSuperview();
  selected_ = index;
  if (isViewLoaded()) placeSelectedView();
  return true;
}

bool TabBarController::userSelect(size_t index) {
  if (index >= controllers_.size()) return false;
  // A shared copy keeps the controller alive through both delegate calls.
  const std::shared_ptr<ViewController> target = controllers_[index];
  const auto listener = delegate();
  if (listener && !listener->tabBarControllerShouldSelectViewController(*this, *target)) {
    return false;
  }
  // Choosing the current tab again moves no views, yet the delegate is still told.
  setSelectedIndex(index);
  if (listener) listener->tabBarControllerDidSelectViewController(*this, *target);
  return true;
}

void TabBarController::beginCustomizing() {
  if (const auto listener = delegate()) {
    listener->tabBarControllerWillBeginCustomizingViewControllers(*this, controllers_);
  }
}

void TabBarController::endCustomizing(bool changed) {
  const auto listener = delegate();
  if (!listener) return;
  listener->tabBarControllerWillEndCustomizingViewControllers(*this, controllers_, changed);
  listener->tabBarControllerDidEndCustomizingViewControllers(*this, controllers_, changed);
}

void TabBarController::loadView() {
  // The base call comes first because placeSelectedView() needs this controller's own view.
  ViewController::loadView();
  placeSelectedView();
}

void TabBarController::placeSelectedView() {
  const auto selected = selectedViewController();
  if (!selected) return;
  const auto container = view();
  selected->view()->setFrame(container->bounds());
  container->addSubview(selected->view());
}

std::vector<std::shared_ptr<ViewController>> TabBarController::appearanceChildren() const {
  // Just the selected child is reported, as the others are not showing.
  if (auto selected = selectedViewController()) return {selected};
  return {};
}

}  // namespace platform::ui
