// What the free-space and count-down figures share: the shapes a value can take, where each
// shape puts its unit picture and its caption, and the text of a GB amount, which turns to TB
// where the GB layouts run out of digits. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace tidora {

enum class FigureShape {
  kMBOne,    // "7"
  kMBTwo,    // "42"
  kMBThree,  // "999"
  kGBOne,    // "5.2" (and "1.5" TB)
  kGBTwo,    // "12.3"
  kGBThree,  // "512.3"
  kGBZero,   // the count-down's last step: a single "0" with the GB unit
};

// The shape of a whole number of MB by its text's length; none past three digits.
std::optional<FigureShape> mbFigureShape(const std::string& text);
// The shape of a "%.1f" GB (or TB) text by its length; none for other lengths.
std::optional<FigureShape> gbFigureShape(const std::string& text);

struct GBFigureText {
  std::string text;  // "%.1f"
  std::string unit;  // "gb.png", or "tb.png" from 1000 GB on
};
// "%.1f" of `gb`; from 1000 GB on, which no GB layout holds, "%.1f" of the TB with "tb.png".
GBFigureText gbFigureText(float gb);

// Adds the figure's unit picture (`unit`, or the shape's own MB unit), then `label` moved to the
// shape's caption place (`countDown` picks the count-down's narrower caption), then the digit
// pictures of `text`.
void layoutFigure(platform::ui::View& view, FigureShape shape, const std::string& text,
                  const std::string& unit, const std::shared_ptr<platform::ui::Label>& label,
                  bool countDown);

// A caption of the figures: white system font 21 on clear, shrunk to fit its width.
std::shared_ptr<platform::ui::Label> figureCaption(const platform::ui::Rect& frame,
                                                   const std::string& text);

}  // namespace tidora
