/*
 * Turns an amount's text into a placed figure. The length of the text alone picks a shape, the
 * shape picks a row of one table, and layoutFigure fills the view from that row, drawing the
 * digits through the row's DigitHelper function. A text of any other length has no shape, so the
 * caller has to check for that before it draws.
 */
#include "src/clean/FigureLayout.h"

#include <fmt/printf.h>

#include "platform/ui/Font.h"
#include "src/clean/DigitHelper.h"

namespace tidora {

using platform::ui::Rect;

namespace {

struct ShapeLook {
  Rect unit;
  Rect freeCaption;
  Rect countDownCaption;
  void (*layout)(platform::ui::View&, const std::string&);
};

const ShapeLook& lookOf(FigureShape shape) {
  // The rows stand in the order of FigureShape, since the enum value is the index; a shape added
  // or moved there needs the same change here. The last row, kGBZero, uses the one-digit MB layout
  // because its text is a lone "0" without a point.
  static const ShapeLook looks[] = {
      {Rect::make(156, 0, 84, 88), Rect::make(181, 70, 125, 23), Rect::make(181, 70, 120, 23),
       &DigitHelper::layoutMBOneDigitView},
      {Rect::make(176, 0, 84, 88), Rect::make(202, 70, 110, 23), Rect::make(202, 70, 100, 23),
       &DigitHelper::layoutMBTwoDigitsView},
      {Rect::make(205, 0, 84, 88), Rect::make(231, 70, 80, 23), Rect::make(231, 70, 70, 23),
       &DigitHelper::layoutMBThreeDigitsView},
      {Rect::make(192, 0, 84, 87.5), Rect::make(217, 70, 100, 23), Rect::make(217, 70, 80, 23),
       &DigitHelper::layoutGBTwoDigitsView},
      {Rect::make(223, 0, 84, 88), Rect::make(248, 70, 70, 23), Rect::make(248, 70, 50, 23),
       &DigitHelper::layoutGBThreeDigitsView},
      {Rect::make(237.5, 0, 84, 88), Rect::make(263, 70, 55, 23), Rect::make(263, 70, 50, 23),
       &DigitHelper::layoutGBFourDigitsView},
      {Rect::make(156, 0, 84, 88), Rect::make(181, 70, 120, 23), Rect::make(181, 70, 120, 23),
       &DigitHelper::layoutMBOneDigitView},
  };
  return looks[static_cast<int>(shape)];
}

}  // namespace

std::optional<FigureShape> mbFigureShape(const std::string& text) {
  switch (text.size()) {
    case 1:
      return FigureShape::kMBOne;
    case 2:
      return FigureShape::kMBTwo;
    case 3:
      return FigureShape::kMBThree;
    default:
      return std::nullopt;
  }
}

std::optional<FigureShape> gbFigureShape(const std::string& text) {
  switch (text.size()) {
    case 3:
      return FigureShape::kGBOne;
    case 4:
      return FigureShape::kGBTwo;
    case 5:
      return FigureShape::kGBThree;
    default:
      return std::nullopt;
  }
}

GBFigureText gbFigureText(float gb) {
  std::string text = fmt::sprintf("%.1f", gb);
  // The printed length decides, not the number, so rounding counts: 999.9 stays "999.9", while
  // 999.97 prints as "1000.0", six characters, and becomes 999.97 / 1024, "1.0" with the TB unit.
  if (text.size() <= 5) return {text, "gb.png"};
  return {fmt::sprintf("%.1f", gb / 1024.0f), "tb.png"};
}

void layoutFigure(platform::ui::View& view, FigureShape shape, const std::string& text,
                  const std::string& unit, const std::shared_ptr<platform::ui::Label>& label,
                  bool countDown) {
  const ShapeLook& look = lookOf(shape);
  view.addSubview(DigitHelper::getUnitImageView(look.unit, unit));
  // Whatever frame the label came with is replaced here, so a caller may create it with an empty
  // one.
  label->setFrame(countDown ? look.countDownCaption : look.freeCaption);
  view.addSubview(label);
  look.layout(view, text);
}

std::shared_ptr<platform::ui::Label> figureCaption(const Rect& frame, const std::string& text) {
  auto label = std::make_shared<platform::ui::Label>(frame);
  label->setBackgroundColor(platform::ui::Color::clear());
  label->setTextColor(platform::ui::Color::white());
  label->setFont(platform::ui::Font::systemFontOfSize(21));
  label->setAdjustsFontSizeToFitWidth(true);
  label->setText(text);
  return label;
}

}  // namespace tidora
