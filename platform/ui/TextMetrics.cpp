/*
 * Measures text by filling a TextOptions for each request, laying the text out with TextLayout and
 * reading the box that comes back. layoutText answers the fractional box, while the sizeWithFont
 * overloads round it up to whole points and cap it at a given width. The line metrics and the
 * fitted font size are read from the same kind of layout. Nothing is kept between calls, so each
 * one pays for a new layout.
 */
#include "platform/ui/TextMetrics.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/FontRegistry.h"
#include "platform/ui/TextLayout.h"

namespace platform::ui {
namespace {

// The 1e-9 absorbs floating-point noise: 20.0000000001 stays 20 rather than becoming 21, while
// 20.2 still becomes 21.
Size roundedUp(Size s) {
  return Size{std::ceil(s.width - 1e-9), std::ceil(s.height - 1e-9)};
}

struct FaceMetrics {
  double ascent = 0;
  double descent = 0;
  double height = 0;
};

FaceMetrics faceMetrics(const Font& font) {
  // The first line of a layout of a Latin sample: the same numbers the renderer's lines use.
  TextOptions options;
  options.font = font;
  options.maxLines = 1;
  TextLayout layout("Ag", options);
  FaceMetrics m;
  m.ascent = layout.box().baseline;
  m.height = layout.box().size.height;
  // Taken by subtraction, so ascent and descent add up to the line height.
  m.descent = m.height - m.ascent;
  return m;
}

}  // namespace

TextBox layoutText(std::string_view text, const TextOptions& options) {
  return TextLayout(text, options).box();
}

Size sizeWithFont(std::string_view text, const Font& font) {
  TextOptions options;
  options.font = font;
  options.maxLines = 1;
  return roundedUp(layoutText(text, options).size);
}

Size sizeWithFont(std::string_view text, const Font& font, double width, TextBreak lineBreak) {
  TextOptions options;
  options.font = font;
  options.maxLines = 1;
  options.width = width;
  options.lineBreak = lineBreak;
  Size s = roundedUp(layoutText(text, options).size);
  // Rounding up can pass the limit: 100.3 under a width of 100.5 becomes 101 and is cut back to
  // 100.5. A width of 0 or less means unlimited and must not cap.
  if (width > 0) s.width = std::min(s.width, width);
  return s;
}

Size sizeWithFont(std::string_view text, const Font& font, Size constrainedSize,
                  TextBreak lineBreak) {
  TextOptions options;
  options.font = font;
  options.width = constrainedSize.width;
  options.height = constrainedSize.height;
  options.lineBreak = lineBreak;
  Size s = roundedUp(layoutText(text, options).size);
  if (constrainedSize.width > 0) s.width = std::min(s.width, constrainedSize.width);
  return s;
}

Size sizeWithFont(std::string_view text, const Font& font, double minFontSize,
                  double* actualFontSize, double width, TextBreak lineBreak) {
  TextOptions options;
  options.font = font;
  options.maxLines = 1;
  options.width = width;
  options.lineBreak = lineBreak;
  options.minimumFontSize = minFontSize;
  const TextBox box = layoutText(text, options);
  if (actualFontSize) *actualFontSize = box.fontSize;
  Size s = roundedUp(box.size);
  if (width > 0) s.width = std::min(s.width, width);
  return s;
}

double fittingFontSize(std::string_view text, const Font& font, double minimumSize, double width) {
  // Keeps the minimum usable for a 17 point font: 0 becomes 1, since 0 would turn shrinking off,
  // and 20 becomes 17, which leaves the font at its own size.
  if (!(minimumSize > 0) || minimumSize >= font.pointSize()) {
    minimumSize = std::min(font.pointSize(), std::max(minimumSize, 1.0));
  }
  TextOptions options;
  options.font = font;
  options.maxLines = 1;
  options.width = width;
  options.minimumFontSize = minimumSize;
  return layoutText(text, options).fontSize;
}

double lineHeight(const Font& font) {
  return faceMetrics(font).height;
}

double ascender(const Font& font) {
  return faceMetrics(font).ascent;
}

double descender(const Font& font) {
  return faceMetrics(font).descent;
}

}  // namespace platform::ui
