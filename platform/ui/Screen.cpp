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

Rect Screen::applicationFrame(InterfaceOrientation orientation) const {
  const Rect screen = bounds();
  if (Application::shared().isStatusBarHidden()) return screen;
  const double w = screen.size.width;
  const double h = screen.size.height;
  const double bar = kStatusBarHeight;
  // The bar runs along the edge that is the interface's top: with the home button on the left
  // that is the screen's left edge, with it on the right the right edge.
  switch (orientation) {
    case InterfaceOrientation::PortraitUpsideDown:
      return Rect::make(0, 0, w, h - bar);
    case InterfaceOrientation::LandscapeLeft:
      return Rect::make(bar, 0, w - bar, h);
    case InterfaceOrientation::LandscapeRight:
      return Rect::make(0, 0, w - bar, h);
    case InterfaceOrientation::Portrait:
      break;
  }
  return Rect::make(0, bar, w, h - bar);
}

}  // namespace platform::ui
