// The phone's main screen: 320 points wide and 480 or 568 points high as the device profile
// says (platform/system/DeviceProfile.h), at two pixels per point. The application frame is what
// the status bar leaves of it. Read again on every call, so a test that changes the profile or
// hides the status bar sees the new figures at once.
//
// Main thread (it reads the application object's status bar flag).
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Orientation.h"

namespace platform::ui {

class Screen {
 public:
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // The one screen; it lives until exit.
  static Screen& main();

  // The height of the status bar, in points.
  static constexpr double kStatusBarHeight = 20;

  // (0, 0, 320, 480 or 568).
  Rect bounds() const;
  // Pixels per point: 2.
  double scale() const { return 2; }
  // The screen in pixels (640 x 960 or 640 x 1136), as its preferred mode gave it.
  Size pixelSize() const;
  // The bounds below the status bar (y 20, 20 points shorter); the whole bounds when the bar is
  // hidden.
  Rect applicationFrame() const;
  // What the status bar leaves of the screen when the interface is laid out `orientation`, in
  // the screen's upright coordinates: the bar lies along the interface's top edge, wherever that
  // edge is on the screen. The whole bounds when the bar is hidden.
  Rect applicationFrame(InterfaceOrientation orientation) const;

 private:
  Screen() = default;
};

}  // namespace platform::ui
