// One text laid out by pango with the toolkit's rules (TextOptions): the code behind both the
// measurements in TextMetrics.h and the text the renderer draws, so the two always agree.
// Internal to platform/ui. Main thread.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/TextMetrics.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoLayoutLine PangoLayoutLine;

namespace platform::ui {

class TextLayout {
 public:
  // Lays `text` out at once; box() tells the result. Shrinks the font first when the options
  // ask for it.
  TextLayout(std::string_view text, const TextOptions& options);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  const TextBox& box() const { return box_; }

  // Draws the kept lines with the current source of `cr`. `origin` is the top left of the area
  // the options' width describes (of the box when the width is unlimited); lines are aligned in
  // that width. Clipping a line that is too wide is the caller's (the renderer clips to the
  // view).
  void draw(cairo_t* cr, Point origin);

 private:
  // A run of whole paragraphs laid out on its own, and how far below the top its first line
  // stands, in pango units.
  struct Piece {
    PangoLayout* layout = nullptr;
    int top = 0;
    int bytes = 0;  // of its text
  };

  void build(double fontSize);
  PangoLayout* layOutPiece(std::string_view text, const PangoFontDescription* font) const;
  template <typename Fn>
  void forEachKeptLine(Fn&& fn) const;

  std::string text_;
  TextOptions options_;
  PangoContext* context_ = nullptr;
  // The text's paragraphs, in order, one piece under the other.
  std::vector<Piece> pieces_;
  // Whether text after the last piece was left out, as no line of it could be kept.
  bool leftOut_ = false;
  // True when pango wraps or ellipsizes at the width; false when lines are laid out unlimited
  // and aligned here.
  bool pangoWidth_ = false;
  TextBox box_;
};

// Single-line width of `text` at `fontSize` in `font`'s face, unrounded.
double naturalTextWidth(std::string_view text, const Font& font, double fontSize);

}  // namespace platform::ui
