// The screen facts that controllers lay their views out by: the screen's bounds, the application
// frame (the screen less a visible status bar), and whether the system lays views out under the
// status bar (from version 7 on). Main thread only.
#pragma once

#include "platform/ui/Geometry.h"

namespace platform::ui {

class View;

// True when the device profile's system version is 7 or later.
bool systemLaysOutUnderStatusBar();

// The main screen's bounds, in points.
Rect layoutScreenBounds();
// The screen less the status bar when it is shown.
Rect layoutApplicationFrame();

// How much of the status bar's strip `view` lies under, measured from its top: the status bar's
// height minus the view's top in its window (or in its superview's coordinates when it has no
// window), between 0 and that height.
double statusBarOverlap(const View& view);

}  // namespace platform::ui
