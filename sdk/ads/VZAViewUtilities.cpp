/*
 * Converts a view's frame to window coordinates and tests it against the size of the screen's
 * application frame, keeping no state between calls.
 */
#include "sdk/ads/VZAViewUtilities.h"

#include <memory>

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tidora {

std::optional<platform::Value::Dictionary> VZAViewUtilities::positionOf(
    const platform::ui::View& view, const platform::ui::Screen& screen) {
  const std::shared_ptr<platform::ui::View> superview = view.superview();
  if (!superview || !view.window()) return std::nullopt;
  const platform::ui::Rect frame = view.frame();
  // The frame is in the superview's coordinates, so the superview converts it; a null target
  // stands for the window.
  const platform::ui::Rect inWindow = superview->convertRect(frame, nullptr);
  const platform::ui::Rect applicationFrame = screen.applicationFrame();
  const double x = inWindow.origin.x;
  const double y = inWindow.origin.y;
  // On a 320-wide frame a 20-wide view is out at x -20, in at -19, still in at 320 and out at 321.
  const bool visible = !view.isHidden() && x + frame.size.width > 0 &&
                       y + frame.size.height > 0 && x <= applicationFrame.size.width &&
                       y <= applicationFrame.size.height;
  return platform::Value::Dictionary{
      {"x", platform::Value(x)},
      {"y", platform::Value(y)},
      {"width", platform::Value(inWindow.size.width)},
      {"height", platform::Value(inWindow.size.height)},
      {"visible", platform::Value(visible)},
  };
}

}  // namespace tidora
