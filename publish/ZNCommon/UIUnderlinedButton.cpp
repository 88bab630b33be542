/*
 * Strokes a line beneath a button's title from the label's frame, font and colour as they are at
 * drawing time, and asks for a redraw when the highlight changes.
 */
#include "publish/ZNCommon/UIUnderlinedButton.h"

#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"

namespace tidora {

UIUnderlinedButton::UIUnderlinedButton(const platform::ui::Rect& frame)
    : Button(frame, platform::ui::ButtonType::Custom) {}

std::shared_ptr<UIUnderlinedButton> UIUnderlinedButton::underlinedButton() {
  return std::make_shared<UIUnderlinedButton>();
}

void UIUnderlinedButton::setHighlighted(bool highlighted) {
  Button::setHighlighted(highlighted);
  setNeedsDisplay();
}

void UIUnderlinedButton::draw(platform::ui::RenderContext& context) {
  updateUnderlineColor(context);
}

void UIUnderlinedButton::updateUnderlineColor(platform::ui::RenderContext& context) {
  const auto& label = titleLabel();
  if (!label) return;
  const platform::ui::Rect frame = label->frame();
  // For a label at y = 10, 20 high, with a descender of 4, the line lies at 10 + 20 - 4 + 2 = 28.
  const double y = frame.origin.y + frame.size.height - platform::ui::descender(label->font()) + 2;
  // Saving and restoring keeps the stroke colour from leaking into later drawing.
  context.saveState();
  context.setStrokeColor(label->textColor());
  context.beginPath();
  context.moveTo({frame.origin.x, y});
  context.lineTo({frame.origin.x + frame.size.width, y});
  context.strokePath();
  context.restoreState();
}

}  // namespace tidora
