#include "platform/ui/WindowRoot.h"

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

bool setWindowRootViewController(Window& window, std::shared_ptr<ViewController> controller) {
  const std::shared_ptr<ViewController> old = window.rootViewController();
  if (old == controller) return true;
  if (controller && (controller->parentViewController() ||
                     controller->presentingViewController() || controller->isOnScreen())) {
    return false;
  }
  if (old) old->finishPendingTransition();
  if (controller) controller->view()->setFrame(controller->frameInWindow(window));

  if (old) old->beginAppearanceTransition(false, false);
  if (controller) controller->beginAppearanceTransition(true, false);
  if (old && old->isViewLoaded() && old->view()->superview().get() == &window) {
    old->view()->removeFromSuperview();
  }
  window.setRootViewController(controller);
  if (controller) window.addSubview(controller->view());
  if (old) old->endAppearanceTransition();
  if (controller) controller->endAppearanceTransition();
  return true;
}

}  // namespace platform::ui
