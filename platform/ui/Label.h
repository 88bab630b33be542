// A view that shows a read-only text: font, colour, alignment, line count and breaking, shrinking
// to fit a width, a shadow, and a highlighted colour. The renderer draws the text with
// TextMetrics, and sizeThatFits measures with the same code. Takes no touches by default.
// Identities held by std::shared_ptr. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/View.h"

namespace platform::ui {

using TextAlignment = TextAlign;
using LineBreakMode = TextBreak;

class Label : public View {
 public:
  explicit Label(const Rect& frame = Rect{});

  const std::string& text() const { return text_; }
  void setText(std::string text);
  // The system font of 17 points by default.
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  // Black by default.
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color);
  // Used instead of textColor while highlighted, when set.
  const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(std::optional<Color> color);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  // A disabled label draws its text greyed.
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);

  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  // 1 by default; 0 means as many lines as the height holds.
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);
  // Tail truncation by default.
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode mode);
  // With one line, shrinks the font down to minimumFontSize() so the text fits the width.
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts);
  double minimumFontSize() const { return minimumFontSize_; }
  void setMinimumFontSize(double size);

  // No shadow unless a colour is set; the offset is (0, -1) by default.
  const std::optional<Color>& shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> color);
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset);

  // The colour the text is drawn in now (highlighted or not).
  Color currentTextColor() const;
  // How the text lays out in the label's bounds: font (shrunk if it must), breaking, alignment,
  // line limit, width and height. The renderer and sizeThatFits use it.
  TextOptions textOptions() const;

  // The text's size in whole points: on one line without a width limit when numberOfLines is 1,
  // else wrapped to size.width (no limit when it is 0 or less) over at most numberOfLines lines.
  // An empty text needs no room.
  Size sizeThatFits(Size size) const override;

 private:
  // A change of the text's size: redraw, and let the superview place the label again (a button
  // sizes its title label to the text).
  void textSizeChanged();

  std::string text_;
  Font font_ = Font::systemFontOfSize(17);
  Color textColor_ = Color::black();
  std::optional<Color> highlightedTextColor_;
  bool highlighted_ = false;
  bool enabled_ = true;
  TextAlignment alignment_ = TextAlignment::Left;
  int numberOfLines_ = 1;
  LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
  bool adjustsFontSizeToFitWidth_ = false;
  double minimumFontSize_ = 0;
  std::optional<Color> shadowColor_;
  Size shadowOffset_{0, -1};
};

}  // namespace platform::ui
