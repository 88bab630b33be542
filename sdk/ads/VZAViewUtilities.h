// Where an ad view stands on the screen, for the slot's request parameters: its frame in its
// window's coordinates and whether any of it lies on the screen. Main thread.
#pragma once

#include <optional>

#include "platform/foundation/Value.h"

namespace platform::ui {
class Screen;
class View;
}  // namespace platform::ui

namespace tidora {

class VZAViewUtilities {
 public:
  VZAViewUtilities() = delete;

  // {"x", "y", "width", "height": the view's frame in its window (reals), "visible": whether it
  // is not hidden and reaches into the screen's application frame (its right and bottom edges
  // past 0, its left and top edges not past the frame's width and height)}; nullopt for a view
  // without a superview or a window.
  static std::optional<platform::Value::Dictionary> positionOf(const platform::ui::View& view,
                                                               const platform::ui::Screen& screen);
};

}  // namespace tidora
