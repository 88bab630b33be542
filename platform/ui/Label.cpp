/*
 * Holds the text and style of a label and turns them into layout options, for drawing in the
 * bounds or for measuring. Setters that can change the measured size go through textSizeChanged(),
 * which also asks the superview for a new layout, while those that change only the look just ask
 * for a redraw. A new setter has to pick the right one of the two, or the label keeps a stale
 * frame.
 */
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::ui {

Label::Label(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

void Label::textSizeChanged() {
  setNeedsDisplay();
  // Not while the superview lays itself out: it is placing this label right now.
  if (auto super = superview(); super && !super->isLayingOut()) super->setNeedsLayout();
}

void Label::setText(std::string text) {
  text_ = std::move(text);
  textSizeChanged();
}

void Label::setFont(const Font& font) {
  font_ = font;
  textSizeChanged();
}

void Label::setTextColor(const Color& color) {
  textColor_ = color;
  setNeedsDisplay();
}

void Label::setHighlightedTextColor(std::optional<Color> color) {
  highlightedTextColor_ = std::move(color);
  setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  setNeedsDisplay();
}

void Label::setEnabled(bool enabled) {
  enabled_ = enabled;
  setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
  // Negative counts become 0, which means no fixed limit.
  numberOfLines_ = std::max(lines, 0);
  textSizeChanged();
}

void Label::setLineBreakMode(LineBreakMode mode) {
  lineBreakMode_ = mode;
  textSizeChanged();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
  adjustsFontSizeToFitWidth_ = adjusts;
  setNeedsDisplay();
}

void Label::setMinimumFontSize(double size) {
  // NaN and infinity become 0, so layout gets a finite size.
  minimumFontSize_ = std::isfinite(size) ? std::max(size, 0.0) : 0;
  setNeedsDisplay();
}

void Label::setShadowColor(std::optional<Color> color) {
  shadowColor_ = std::move(color);
  setNeedsDisplay();
}

void Label::setShadowOffset(Size offset) {
  shadowOffset_ = offset;
  setNeedsDisplay();
}

Color Label::currentTextColor() const {
  // The highlighted colour wins even on a disabled label and is not greyed. Without one, disabling
  // halves the alpha: 0.8 becomes 0.4.
  if (highlighted_ && highlightedTextColor_) return *highlightedTextColor_;
  if (!enabled_) return textColor_.withAlpha(textColor_.alpha() * 0.5);
  return textColor_;
}

TextOptions Label::textOptions() const {
  TextOptions options;
  options.font = font_;
  options.lineBreak = lineBreakMode_;
  options.alignment = alignment_;
  options.maxLines = numberOfLines_;
  options.width = bounds().width();
  options.height = bounds().height();
  // Shrinking applies to one-line labels only, as on the phone.
  if (adjustsFontSizeToFitWidth_ && numberOfLines_ == 1) {
    options.minimumFontSize = minimumFontSize_;
  }
  return options;
}

Size Label::sizeThatFits(Size size) const {
  if (text_.empty()) return Size{};
  TextOptions options;
  options.font = font_;
  options.maxLines = numberOfLines_;
  // A one-line label is measured without a width, giving its natural length; others wrap at words,
  // whatever break mode is set.
  if (numberOfLines_ != 1) {
    options.lineBreak = TextBreak::WordWrap;
    options.width = size.width;
  }
  const Size box = layoutText(text_, options).size;
  // Rounded up, since a box of 40.2 cut to 40 would be too narrow for its own text.
  return Size{std::ceil(box.width), std::ceil(box.height)};
}

}  // namespace platform::ui
