#include "platform/ui/WindowRoot.h"

#include <algorithm>
#include <optional>

#include "platform/ui/DialogOverlay.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

bool setWindowRootViewController(Window& window, std::shared_ptr<ViewController> controller) {
  const std::shared_ptr<ViewController> old = window.rootViewController();
  if (old == controller) return true;
  if (controller && (controller->parentViewController() || controller->presentingViewController() ||
                     controller->isOnScreen())) {
    return false;
  }
  if (old) old->finishPendingTransition();
  if (controller) controller->view()->setFrame(controller->frameInWindow(window));

  if (old) old->beginAppearanceTransition(false, false);
  if (controller) controller->beginAppearanceTransition(true, false);
  // The new root takes the old one's place, so views above it (a tip, an alert) stay above.
  std::optional<long> place;
  if (old && old->isViewLoaded() && old->view()->superview().get() == &window) {
    const auto& subviews = window.subviews();
    place = std::find(subviews.begin(), subviews.end(), old->view()) - subviews.begin();
    old->view()->removeFromSuperview();
  }
  window.setRootViewController(controller);
  if (controller && place) {
    window.insertSubview(controller->view(), *place);
  } else if (controller) {
    addSubviewBelowDialogs(window, controller->view());
  }
  if (old) old->endAppearanceTransition();
  if (controller) controller->endAppearanceTransition();
  return true;
}

}  // namespace platform::ui
