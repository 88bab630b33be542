/*
 * Lays a caption and a counting number side by side and keeps the number's label wide enough for
 * its text. The constructor measures the caption to place both labels. Later, setNumber passes the
 * number to the counting label first and then fits the label's frame, so the order of those steps
 * decides which text is measured.
 */
#include "src/clean/MemoryView.h"

#include <fmt/format.h>

#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/TextMetrics.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Rect;

namespace {

constexpr double kWidth = 145;
constexpr double kHeight = 25;
constexpr double kLabelHeight = 30;
constexpr double kGap = 5;
constexpr double kNumberWidth = 126;
constexpr char kUnit[] = "MB";

Font figureFont() {
  return Font::fontWithName("Helvetica-Light", 16);
}

Color figureColor() {
  return Color::white().withAlpha(0.7);
}

double textWidth(const std::string& text, const Font& font) {
  return platform::ui::sizeWithFont(text, font).width;
}

}  // namespace

// Only the origin of the given frame is used. The labels are 30 high and so reach 5 points below
// the view's own 25.
MemoryView::MemoryView(const Rect& frame)
    : View(Rect::make(frame.origin.x, frame.origin.y, kWidth, kHeight)) {
  setBackgroundColor(Color::clear());
  const std::string caption = platform::Bundle::main().localizedString("clearFreeMemory");
  const Font font = figureFont();
  // Caption and figure are centred together, measured with a typical three-digit figure.
  const double together = textWidth(caption + "234MB", font);
  const double captionWidth = textWidth(caption, font);

  caption_ = std::make_shared<platform::ui::Label>(
      Rect::make((kWidth - together) / 2, 0, captionWidth, kLabelHeight));
  caption_->setTextColor(figureColor());
  caption_->setFont(font);
  caption_->setText(caption);
  caption_->setAdjustsFontSizeToFitWidth(true);
  caption_->setBackgroundColor(Color::clear());
  caption_->setTextAlignment(platform::ui::TextAlignment::Left);
  addSubview(caption_);

  const Rect captionFrame = caption_->frame();
  labelMemory_ = std::make_shared<TextScrollingLabel>(Rect::make(
      captionFrame.origin.x + captionFrame.size.width + kGap, 0, kNumberWidth, kLabelHeight));
  labelMemory_->setTextColor(figureColor());
  labelMemory_->setFont(font);
  // The counting label appends this to the numbers it shows, while setText below takes the whole
  // text, unit included.
  labelMemory_->setAfterText(std::string(kUnit));
  labelMemory_->setBackgroundColor(Color::clear());
  labelMemory_->setMinAnimationDuration(0.1);
  labelMemory_->setText("0MB");
  addSubview(labelMemory_);
}

void MemoryView::setNumber(int number, bool animated, const Font& /*font*/) {
  // setLabelMemory can leave the label null.
  if (!labelMemory_) return;
  labelMemory_->setNumber(number, animated);
  // A minus sign counts as a character: -5 has size 2. The stored size starts at 1, so a first
  // one-digit number keeps the initial width of 126.
  const int size = static_cast<int>(fmt::format("{}", number).size());
  if (size != numberSize_) {
    // Measures the text the label holds now: the new number if it was set at once, but still the
    // old one if a count has just begun.
    updateFrame();
    numberSize_ = size;
  }
  // A count that gains digits on its way would outgrow a label sized for the text it starts
  // from: the label takes the target's width at once when that is the wider.
  const Font& font = labelMemory_->font();
  const Rect frame = labelMemory_->frame();
  const double target = textWidth(fmt::format("{}{}", number, kUnit), font);
  // This step only widens. Counting from 0 to 15000, the label takes the width of "15000MB" before
  // the longer figures appear.
  if (animated && target > frame.size.width) {
    labelMemory_->setFrame(Rect::make(frame.origin.x, frame.origin.y, target, frame.size.height));
  }
}

void MemoryView::updateFrame() {
  if (!labelMemory_) return;
  const Font& font = labelMemory_->font();
  const Rect frame = labelMemory_->frame();
  // The label's text already ends in the unit, so "10MB" gets its own width plus that of one more
  // "MB".
  const double width = textWidth(labelMemory_->text(), font) + textWidth(kUnit, font);
  labelMemory_->setFrame(Rect::make(frame.origin.x, frame.origin.y, width, frame.size.height));
}

void MemoryView::cancelAnimationing() {
  if (labelMemory_) labelMemory_->cancelAnimationing();
}

}  // namespace tidora
