#include "platform/ui/Screen.h"

#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"

namespace platform::ui {

Screen& Screen::main() {
  static Screen* const screen = new Screen();
  return *screen;
}

Rect Screen::bounds() const {
  return Rect::make(0, 0, 320, DeviceProfile::current().screenHeight);
}

Size Screen::pixelSize() const {
  const Rect points = bounds();
  return Size{points.size.width * scale(), points.size.height * scale()};
}

Rect Screen::applicationFrame() const {
  const Rect screen = bounds();
  if (Application::shared().isStatusBarHidden()) return screen;
  return Rect::make(0, kStatusBarHeight, screen.size.width, screen.size.height - kStatusBarHeight);
}

}  // namespace platform::ui
