#include "platform/ui/WindowRoot.h"

#include <algorithm>
#include <optional>

#include "platform/ui/DialogOverlay.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// What a root shows: the top of the chain of controllers it presents, else the root itself.
std::shared_ptr<ViewController> shownController(const std::shared_ptr<ViewController>& root) {
  auto shown = root;
  while (auto next = shown->presentedViewController()) shown = next;
  return shown;
}

}  // namespace

bool setWindowRootViewController(Window& window, std::shared_ptr<ViewController> controller) {
  const std::shared_ptr<ViewController> old = window.rootViewController();
  if (old == controller) return true;
  if (controller && (controller->parentViewController() || controller->presentingViewController() ||
                     controller->isOnScreen())) {
    return false;
  }
  if (old) old->finishPendingTransition();
  // A root that presents a screen leaves (or comes back) as the presented screen it shows.
  const auto leaving = old ? shownController(old) : nullptr;
  const auto coming = controller ? shownController(controller) : nullptr;
  if (leaving) leaving->finishPendingTransition();
  if (coming) {
    coming->finishPendingTransition();
    coming->view()->setFrame(coming->frameInWindow(window));
  }

  if (leaving) leaving->beginAppearanceTransition(false, false);
  if (coming) coming->beginAppearanceTransition(true, false);
  // The new root takes the old one's place, so views above it (a tip, an alert) stay above.
  std::optional<long> place;
  if (leaving && leaving->isViewLoaded() && leaving->view()->superview().get() == &window) {
    const auto& subviews = window.subviews();
    place = std::find(subviews.begin(), subviews.end(), leaving->view()) - subviews.begin();
    leaving->view()->removeFromSuperview();
  }
  window.storeRootViewController(controller);
  if (coming && place) {
    window.insertSubview(coming->view(), *place);
  } else if (coming) {
    addSubviewBelowDialogs(window, coming->view());
  }
  if (leaving) leaving->endAppearanceTransition();
  if (coming) coming->endAppearanceTransition();
  return true;
}

}  // namespace platform::ui
