#include "platform/ui/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ui/FontRegistry.h"

namespace platform::ui {
namespace {

constexpr double kScale = PANGO_SCALE;

// Unhinted, unrounded glyph positions: advances scale linearly with the font size and do not
// depend on the drawing scale, so a measurement at scale 1 matches the drawing at scale 2.
PangoContext* createContext() {
  PangoContext* context = pango_font_map_create_context(FontRegistry::shared().fontMap());
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, fo);
  cairo_font_options_destroy(fo);
  pango_cairo_context_set_resolution(context, 72);
  pango_context_set_round_glyph_positions(context, FALSE);
  pango_context_set_language(context, pango_language_from_string("en"));
  return context;
}

PangoFontDescription* describe(const Font& font, double size) {
  const FontFace face = FontRegistry::shared().faceForFont(font);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, face.families.c_str());
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(face.weight));
  pango_font_description_set_style(desc, face.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(desc, std::max(1.0, size) * kScale);
  return desc;
}

PangoEllipsizeMode ellipsizeFor(TextBreak mode) {
  switch (mode) {
    case TextBreak::TruncateHead:
      return PANGO_ELLIPSIZE_START;
    case TextBreak::TruncateMiddle:
      return PANGO_ELLIPSIZE_MIDDLE;
    case TextBreak::TruncateTail:
      return PANGO_ELLIPSIZE_END;
    default:
      return PANGO_ELLIPSIZE_NONE;
  }
}

double alignFactor(TextAlign align) {
  switch (align) {
    case TextAlign::Center:
      return 0.5;
    case TextAlign::Right:
      return 1;
    default:
      return 0;
  }
}

// pango counts the characters before each paragraph from the start of its text, so a layout of
// many short paragraphs costs the square of their count. Text is laid out in pieces of whole
// paragraphs of about this many bytes, stacked one under the other: the cost grows with the
// length, as it does for a text of one paragraph.
constexpr size_t kPieceBytes = 2048;

// `text` cut into pieces of whole paragraphs, each ending where a line feed ends a paragraph past
// kPieceBytes. The paragraph break between two pieces (a line feed, or a carriage return and a
// line feed) belongs to neither: stacking them is that break. A text ending in a break ends in
// an empty piece, the empty line pango gives such a text.
std::vector<std::string_view> paragraphPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (text.size() > kPieceBytes) {
    const size_t feed = text.find('\n', kPieceBytes);
    if (feed == std::string_view::npos) break;
    const size_t end = feed > 0 && text[feed - 1] == '\r' ? feed - 1 : feed;
    pieces.push_back(text.substr(0, end));
    text.remove_prefix(feed + 1);
  }
  pieces.push_back(text);
  return pieces;
}

// The width of the widest paragraph of `text`, each on one line, for shrink-to-fit measurements.
double measureOneLine(PangoContext* context, std::string_view text, const Font& font, double size) {
  PangoFontDescription* desc = describe(font, size);
  int widest = 0;
  for (const std::string_view piece : paragraphPieces(text)) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, piece.data(), static_cast<int>(piece.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    widest = std::max(widest, logical.width);
  }
  pango_font_description_free(desc);
  return widest / kScale;
}

double shrinkToFit(PangoContext* context, std::string_view text, const Font& font, double minimum,
                   double width) {
  const double size = font.pointSize();
  const double natural = measureOneLine(context, text, font, size);
  if (natural <= width || natural <= 0) return size;
  // Advances are linear in the size, so the proportional size nearly fits; step down in tenths
  // of a point from there for the rounding inside the shaper.
  double candidate = std::floor(size * width / natural * 10) / 10;
  for (int i = 0; i < 20 && candidate > minimum; ++i) {
    if (measureOneLine(context, text, font, candidate) <= width) return candidate;
    candidate = std::floor(candidate * 10 - 1) / 10;
  }
  return std::max(minimum, candidate);
}

// pango wants valid UTF-8; text from files or the network may not be. Broken bytes become
// U+FFFD, so the rest of the text still shows.
std::string validUtf8(std::string_view text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return std::string(text);
  }
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

// pango wraps a run of text without a break opportunity (a word far longer than a line) by
// shaping what is left of its item again for every line it breaks off, so such a run costs the
// square of its length. Words up to this many bytes are left as they are...
constexpr int kLongestWholeRun = 256;
// ...and a longer one is cut into items of about this many bytes, each shaped on its own.
constexpr int kRunPieceBytes = 128;

// Attributes that cut the runs of `text` that are longer than kLongestWholeRun bytes between two
// break opportunities into pieces of kRunPieceBytes, at grapheme boundaries. Every other piece
// carries an attribute with the value the text has anyway (font fallback on), so nothing but the
// items changes: such a word may lose a kerning pair or a ligature where it is cut, as it does
// where pango breaks it into lines.
void cutLongRuns(std::string_view text, PangoAttrList* attributes) {
  if (text.size() <= static_cast<size_t>(kLongestWholeRun)) return;
  const glong length = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
  std::vector<PangoLogAttr> attrs(static_cast<size_t>(length) + 1);
  pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1,
                      pango_language_from_string("en"), attrs.data(),
                      static_cast<int>(attrs.size()));
  int runStart = 0;    // byte where the run since the last break opportunity starts
  int pieceStart = 0;  // byte where the current piece of a long run starts
  bool marked = false;
  const char* at = text.data();
  for (glong i = 0; i <= length; ++i) {
    const int byte = static_cast<int>(at - text.data());
    if (attrs[static_cast<size_t>(i)].is_line_break) {
      runStart = byte;
      pieceStart = byte;
    } else if (byte - runStart > kLongestWholeRun && byte - pieceStart >= kRunPieceBytes &&
               attrs[static_cast<size_t>(i)].is_cursor_position) {
      if (marked) {
        PangoAttribute* piece = pango_attr_fallback_new(TRUE);
        piece->start_index = static_cast<guint>(pieceStart);
        piece->end_index = static_cast<guint>(byte);
        pango_attr_list_insert(attributes, piece);
      }
      marked = !marked;
      pieceStart = byte;
    }
    if (i < length) at = g_utf8_next_char(at);
  }
}

}  // namespace

TextLayout::TextLayout(std::string_view text, const TextOptions& options)
    : text_(validUtf8(text)), options_(options), context_(createContext()) {
  double size = options.font.pointSize();
  if (options.minimumFontSize > 0 && options.minimumFontSize < size && options.width > 0) {
    size = shrinkToFit(context_, text_, options.font, options.minimumFontSize, options.width);
  }
  build(size);
}

TextLayout::~TextLayout() {
  for (const Piece& piece : pieces_) g_object_unref(piece.layout);
  if (context_) g_object_unref(context_);
}

PangoLayout* TextLayout::layOutPiece(std::string_view text,
                                     const PangoFontDescription* font) const {
  PangoLayout* layout = pango_layout_new(context_);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  // The phone broke long words between characters without adding hyphens.
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));

  const PangoEllipsizeMode ellipsize = ellipsizeFor(options_.lineBreak);
  if (options_.width > 0) {
    if (options_.maxLines != 1) {
      cutLongRuns(text, attributes);
      pango_layout_set_width(layout, static_cast<int>(options_.width * kScale));
      pango_layout_set_wrap(layout, options_.lineBreak == TextBreak::CharWrap
                                        ? PANGO_WRAP_CHAR
                                        : PANGO_WRAP_WORD_CHAR);
      if (ellipsize != PANGO_ELLIPSIZE_NONE && (options_.maxLines > 0 || options_.height > 0)) {
        pango_layout_set_ellipsize(layout, ellipsize);
        pango_layout_set_height(layout, options_.maxLines > 0
                                            ? -options_.maxLines
                                            : static_cast<int>(options_.height * kScale));
      }
    } else if (ellipsize != PANGO_ELLIPSIZE_NONE) {
      // With the default height of -1 pango keeps each paragraph on one ellipsized line.
      pango_layout_set_width(layout, static_cast<int>(options_.width * kScale));
      pango_layout_set_ellipsize(layout, ellipsize);
    }
  }
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  if (pangoWidth_) {
    switch (options_.alignment) {
      case TextAlign::Center:
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        break;
      case TextAlign::Right:
        pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
        break;
      case TextAlign::Justified:
        pango_layout_set_justify(layout, TRUE);
        break;
      case TextAlign::Left:
        break;
    }
  }
  return layout;
}

void TextLayout::build(double fontSize) {
  const bool ellipsizes = ellipsizeFor(options_.lineBreak) != PANGO_ELLIPSIZE_NONE;
  pangoWidth_ = options_.width > 0 && (options_.maxLines != 1 || ellipsizes);
  // A height in points bounds the whole layout, its last kept line ellipsized: that layout stays
  // one piece. A number of lines bounds each paragraph, as pieces do.
  const bool wholeHeight =
      options_.width > 0 && options_.maxLines <= 0 && options_.height > 0 && ellipsizes;
  const std::vector<std::string_view> pieces =
      wholeHeight ? std::vector<std::string_view>{text_} : paragraphPieces(text_);
  PangoFontDescription* desc = describe(options_.font, fontSize);
  int top = 0;
  int lines = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // Past the kept lines the rest of the text only tells that there is more.
    const bool pastLines = options_.maxLines > 0 && lines >= options_.maxLines;
    const bool pastHeight = options_.height > 0 && lines > 0 && top / kScale > options_.height;
    if (pastLines || pastHeight) {
      leftOut_ = true;
      break;
    }
    PangoLayout* layout = layOutPiece(pieces[i], desc);
    pieces_.push_back(Piece{layout, top, static_cast<int>(pieces[i].size())});
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    top += logical.height;
    lines += pango_layout_get_line_count(layout);
  }
  pango_font_description_free(desc);

  box_ = TextBox{};
  box_.fontSize = fontSize;
  double widest = 0;
  double bottom = 0;
  const PangoLayoutLine* last = nullptr;
  forEachKeptLine([&](PangoLayoutLine* line, const PangoRectangle& logical, int baseline, int index) {
    last = line;
    widest = std::max(widest, logical.width / kScale);
    bottom = (logical.y + logical.height) / kScale;
    if (index == 0) box_.baseline = baseline / kScale;
    box_.lineCount = index + 1;
  });
  bool ellipsized = false;
  for (const Piece& piece : pieces_) {
    ellipsized = ellipsized || pango_layout_is_ellipsized(piece.layout);
  }
  // A height in points drops the paragraphs past it without a word: the kept lines not reaching
  // the end of the text tells it.
  const bool reachesEnd = last && last->layout == pieces_.back().layout &&
                          last->start_index + last->length >= pieces_.back().bytes;
  box_.truncated = box_.lineCount < lines || leftOut_ || ellipsized || !reachesEnd;
  if (options_.width > 0 && widest > options_.width + 1e-6) {
    box_.truncated = true;
    widest = options_.width;
  }
  box_.size = Size{widest, bottom};
}

template <typename Fn>
void TextLayout::forEachKeptLine(Fn&& fn) const {
  int index = 0;
  for (const Piece& piece : pieces_) {
    PangoLayoutIter* iter = pango_layout_get_iter(piece.layout);
    bool kept = true;
    do {
      if (options_.maxLines > 0 && index >= options_.maxLines) {
        kept = false;
        break;
      }
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      logical.y += piece.top;
      // Whole lines only, but never none.
      if (index > 0 && options_.height > 0 &&
          (logical.y + logical.height) / kScale > options_.height + 1e-6) {
        kept = false;
        break;
      }
      fn(pango_layout_iter_get_line_readonly(iter), logical,
         pango_layout_iter_get_baseline(iter) + piece.top, index);
      ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    if (!kept) return;
  }
}

void TextLayout::draw(cairo_t* cr, Point origin) {
  pango_cairo_update_context(cr, context_);
  for (const Piece& piece : pieces_) pango_layout_context_changed(piece.layout);
  const double areaWidth = options_.width > 0 ? options_.width : box_.size.width;
  forEachKeptLine([&](PangoLayoutLine* line, const PangoRectangle& logical, int baseline, int) {
    double x = origin.x + logical.x / kScale;
    if (!pangoWidth_) {
      x += alignFactor(options_.alignment) * (areaWidth - logical.width / kScale);
    }
    cairo_move_to(cr, x, origin.y + baseline / kScale);
    pango_cairo_show_layout_line(cr, line);
  });
  cairo_new_path(cr);
}

double naturalTextWidth(std::string_view text, const Font& font, double fontSize) {
  PangoContext* context = createContext();
  const double width = measureOneLine(context, text, font, fontSize);
  g_object_unref(context);
  return width;
}

}  // namespace platform::ui
