// The keyboard as a person sees it on the screen: where it stands for the interface's
// orientation, and a plain drawing of its keys for the screenshots taken while it is up (the
// phone drew it in a window of its own, above the app's).
//
// Main thread only (drawing).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Orientation.h"

namespace platform::ui {

class RenderContext;

// The keyboard's height with the interface upright and on its side.
inline constexpr double kKeyboardHeight = 216;
inline constexpr double kLandscapeKeyboardHeight = 162;

// The keyboard's frame in the screen's upright coordinates for a screen of `screen` points with
// the interface in `orientation`: along the interface's bottom edge when `shown`, just beyond
// that edge when not (where it slides in from).
Rect keyboardFrame(InterfaceOrientation orientation, Size screen, bool shown);

// One key of the drawing: its label and its frame in the keyboard's own coordinates (from the
// top left as the user reads it, the width along the interface's bottom edge).
struct KeyboardKey {
  std::string label;
  Rect frame;
};

// The keys of a keyboard of `size` (in its own coordinates): four rows of letters, shift and
// delete, the number switch, space and return. Each key lies inside the size, none overlaps
// another.
std::vector<KeyboardKey> keyboardKeys(Size size);

// Draws the keyboard in `frame` (screen coordinates, as keyboardFrame gives it) into `context`,
// which is in the screen's coordinates, with its keys upright for `orientation`.
void drawOnScreenKeyboard(RenderContext& context, const Rect& frame,
                          InterfaceOrientation orientation);

}  // namespace platform::ui
