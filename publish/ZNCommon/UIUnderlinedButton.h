// A text button with a line under its title in the title's own colour, so the underline follows
// the colour of every state (the user-agreement link).
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/RenderContext.h"

namespace tidora {

class UIUnderlinedButton : public platform::ui::Button {
 public:
  explicit UIUnderlinedButton(const platform::ui::Rect& frame = platform::ui::Rect{});

  // A new custom-type underlined button with an empty frame.
  static std::shared_ptr<UIUnderlinedButton> underlinedButton();

  // The usual highlight, then a redraw so that the underline takes the new title colour.
  void setHighlighted(bool highlighted) override;

  // Draws the underline (updateUnderlineColor).
  void draw(platform::ui::RenderContext& context) override;

  // Strokes, in the title label's text colour and the default line width, a line as wide as the
  // title label, 2 points below the bottom of its font's descender:
  // y = label bottom - descender + 2 (the toolkit measures the descender as a positive depth).
  void updateUnderlineColor(platform::ui::RenderContext& context);
};

}  // namespace tidora
