/*
 * Finds the receiver of the switch requests by a checked cast of the application's delegate.
 */
#include "src/common/ScreenSwitching.h"

#include "platform/ui/Application.h"

namespace tidora {

std::shared_ptr<ScreenSwitching> ScreenSwitching::ofSharedApplication() {
  return std::dynamic_pointer_cast<ScreenSwitching>(platform::ui::Application::shared().delegate());
}

}  // namespace tidora
