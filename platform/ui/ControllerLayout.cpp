/*
 * Reads the main screen, the device profile and a view's place in its window to answer the layout
 * questions controllers ask.
 */
#include "platform/ui/ControllerLayout.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/system/DeviceProfile.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform::ui {

bool systemLaysOutUnderStatusBar() {
  const std::string version = DeviceProfile::current().systemVersion;
  int major = 0;
  // Parsing stops at the first non-digit, so "7.1.2" gives 7; text with no leading number leaves
  // major at 0.
  std::from_chars(version.data(), version.data() + version.size(), major);
  return major >= 7;
}

Rect layoutScreenBounds() {
  return Screen::main().bounds();
}

Rect layoutApplicationFrame() {
  return Screen::main().applicationFrame();
}

double statusBarOverlap(const View& view) {
  const double barHeight = layoutApplicationFrame().minY();
  const Rect inWindow = view.convertRect(view.bounds(), nullptr);
  const double top = view.superview() ? inWindow.minY() : view.frame().minY();
  // With a 20-point bar, a top of 5 gives 15.
  return std::clamp(barHeight - top, 0.0, barHeight);
}

}  // namespace platform::ui
