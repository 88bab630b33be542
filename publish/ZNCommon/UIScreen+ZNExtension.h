// The main screen's figures as layout code asks for them: the bounds and the application frame,
// read once per process on first use and kept (never refreshed), in points as floating-point
// numbers. `common` keeps its own copy and truncates its single numbers to int.
//
// Main thread for the first call (the frame depends on the status bar); any thread after that.
#pragma once

#include "platform/ui/Geometry.h"

namespace tidora::UIScreenZN {

platform::ui::Rect screenRect();
double screenWidth();
double screenHeight();

platform::ui::Rect frameRect();
double frameLeft();
double frameTop();
double frameWidth();
double frameHeight();

// Forgets the kept figures so that the next call reads the screen again (tests).
void resetForTesting();

}  // namespace tidora::UIScreenZN
