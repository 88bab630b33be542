// How much room a text takes in a font: one line, wrapped to a width (by words or characters),
// truncated at the head, middle or tail, limited to a number of lines, or shrunk to the largest
// font size that fits a width. Labels, buttons and the screens' own layout measure through these
// functions, and the renderer lays text out with the same code, so what is measured is what is
// drawn. Fonts come from FontRegistry's fixed set, so results are the same on every machine that
// ran scripts/bootstrap.
//
// Main thread (pango's font map is not shared across threads).
#pragma once

#include <string_view>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

// How lines break and what happens to text that does not fit. Wrapping text breaks lines at
// words (WordWrap, and the truncating modes on every line but the last shown one; a word longer
// than the width is broken between characters) or anywhere (CharWrap).
enum class TextBreak { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

enum class TextAlign { Left, Center, Right, Justified };

struct TextOptions {
  Font font;
  TextBreak lineBreak = TextBreak::WordWrap;
  TextAlign alignment = TextAlign::Left;
  // The most lines shown; 0 means as many as the height allows (all of them without a height).
  // 1 lays the text out on one line, truncated or clipped at the width.
  int maxLines = 0;
  // The width lines wrap or truncate at; 0 or less means unlimited (a line per paragraph).
  double width = 0;
  // The height the lines must fit in (whole lines; at least the first is always kept); 0 or less
  // means unlimited.
  double height = 0;
  // When above 0 and below the font's size, and the text is wider than `width` on one line, the
  // font shrinks to the largest size not below this one at which the one line fits.
  double minimumFontSize = 0;
};

// What a layout came to.
struct TextBox {
  // The space the kept lines take: the widest line and the lines' height. Fractional points.
  Size size;
  // The font size used (smaller than the font's when it shrank to fit).
  double fontSize = 0;
  // The lines kept.
  int lineCount = 0;
  // True when some text is not shown: an ellipsis, lines dropped, or a line clipped.
  bool truncated = false;
  // From the top of the box to the first line's baseline.
  double baseline = 0;
};

// Lays `text` (UTF-8; "\n" starts a paragraph) out with `options`. An empty text answers a box
// of zero width and one line's height.
TextBox layoutText(std::string_view text, const TextOptions& options);

// The measurements the screens made on the phone, rounded up to whole points as it did:
// one line, no width limit.
Size sizeWithFont(std::string_view text, const Font& font);
// One line at most `width` wide, cut by `lineBreak` (the width answered never exceeds it).
Size sizeWithFont(std::string_view text, const Font& font, double width, TextBreak lineBreak);
// As many lines as fit `constrainedSize` (a height of 0 or less: no limit), wrapped at its width.
Size sizeWithFont(std::string_view text, const Font& font, Size constrainedSize,
                  TextBreak lineBreak = TextBreak::WordWrap);
// One line at most `width` wide, shrinking the font down to `minFontSize` to fit; the size used
// goes to `actualFontSize` when it is not null.
Size sizeWithFont(std::string_view text, const Font& font, double minFontSize,
                  double* actualFontSize, double width, TextBreak lineBreak);

// The largest size in [minimumSize, font's size] at which `text` fits `width` on one line; the
// font's own size when it fits already, `minimumSize` when even that is too wide.
double fittingFontSize(std::string_view text, const Font& font, double minimumSize, double width);

// Line metrics of the face `font` maps to: the distance between baselines of wrapped lines, and
// the parts above and below the baseline.
double lineHeight(const Font& font);
double ascender(const Font& font);
double descender(const Font& font);

}  // namespace platform::ui
