/*
 * Turns drawing calls given in points into calls on a cairo context that it borrows. Path methods
 * append to cairo's current path, and fillPath and strokePath hand it to paintPath, which sets the
 * source, paints and leaves the path empty. The two colours wait in members because cairo has a
 * single source for fills and strokes alike. Patterns made here read image memory, so painting
 * ends by putting plain black back as the source. Images go through paintSlice one rectangle at a
 * time, and text through a TextLayout that is measured before it is drawn.
 */
#include "platform/ui/RenderContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/ui/CairoSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextLayout.h"

namespace platform::ui {
namespace {

bool finiteRect(const Rect& r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

// A source that tiles `image` from `origin`, or null when the image has no pixels. The pattern
// reads the image's memory in place: callers drop it (resetSource) before the image can go.
CairoPatternPtr tilePattern(const Image& image, Point origin) {
  CairoSurfacePtr surface = surfaceForImage(image);
  if (!surface) return nullptr;
  CairoPatternPtr pattern(cairo_pattern_create_for_surface(surface.get()));
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
  cairo_matrix_t m;
  // A pattern matrix maps from the drawing to the image, in pixels, and the translation added last
  // is applied first. With an image scale of 2 and an origin at x = 10, the point x = 15 becomes 5
  // and then reads pixel 10.
  cairo_matrix_init_scale(&m, image.scale(), image.scale());
  cairo_matrix_translate(&m, -origin.x, -origin.y);
  cairo_pattern_set_matrix(pattern.get(), &m);
  return pattern;
}

// Setting a new source makes the context let go of the previous pattern, and with it the image
// memory that pattern reads.
void resetSource(cairo_t* cr) {
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
}

// Paints `source` (a sub-rectangle of an image surface, in pixels) stretched over `dest`.
void paintSlice(cairo_t* cr, cairo_surface_t* surface, double sx, double sy, double sw, double sh,
                const Rect& dest, double alpha) {
  // Nine-patch drawing passes empty cells whenever a cap is zero, and an empty destination would
  // divide by zero in the matrix below.
  if (sw <= 0 || sh <= 0 || dest.width() <= 0 || dest.height() <= 0) return;
  // The slice is a surface of its own, so the padding set below repeats the slice's own edge
  // pixels and neighbouring parts of the image do not bleed in.
  CairoSurfacePtr slice(cairo_surface_create_for_rectangle(surface, sx, sy, sw, sh));
  CairoPatternPtr pattern(cairo_pattern_create_for_surface(slice.get()));
  // Pad rather than fade at the slice's edges when a one-pixel middle is stretched.
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_GOOD);
  cairo_matrix_t m;
  // Maps destination points back to slice pixels. A 10-pixel slice over 40 points gives a factor
  // of 0.25, so the point 40 to the right of the destination's left edge reads pixel 10.
  cairo_matrix_init_scale(&m, sw / dest.width(), sh / dest.height());
  cairo_matrix_translate(&m, -dest.minX(), -dest.minY());
  cairo_pattern_set_matrix(pattern.get(), &m);
  // A padded pattern has no end, so the paint must be clipped to `dest`. The restore removes that
  // clip and also brings back the earlier source, which releases the pattern.
  cairo_save(cr);
  cairo_rectangle(cr, dest.minX(), dest.minY(), dest.width(), dest.height());
  cairo_clip(cr);
  cairo_set_source(cr, pattern.get());
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

// Two cap sizes that together must not exceed `available`: shrunk in proportion when they do.
void fitCaps(double& first, double& second, double available) {
  // Caps of 30 and 10 in a space of 20 become 15 and 5. The second is found by subtraction so that
  // the two add up to `available` without a rounding gap.
  const double total = first + second;
  if (total > available && total > 0) {
    first = first * available / total;
    second = available - first;
  }
}

}  // namespace

RenderContext::RenderContext(cairo_t* cr, double scale) : cr_(cr), scale_(scale) {}

void RenderContext::saveState() {
  cairo_save(cr_);
}
void RenderContext::restoreState() {
  cairo_restore(cr_);
}
void RenderContext::translate(double dx, double dy) {
  cairo_translate(cr_, dx, dy);
}
void RenderContext::scaleBy(double sx, double sy) {
  // A zero or non-finite factor would put the cairo context into an error state that stops all
  // later drawing, so such calls are ignored. Negative factors pass and mirror the drawing.
  if (sx != 0 && sy != 0 && std::isfinite(sx) && std::isfinite(sy)) cairo_scale(cr_, sx, sy);
}
void RenderContext::rotate(double radians) {
  if (std::isfinite(radians)) cairo_rotate(cr_, radians);
}

void RenderContext::concat(const AffineTransform& t) {
  const double det = t.determinant();
  if (det == 0 || !std::isfinite(det)) return;  // cairo refuses singular matrices for good
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  // The new transformation applies to points before the one already in place, so nested calls read
  // from the outside in.
  cairo_transform(cr_, &m);
}

void RenderContext::beginTransparencyLayer(double alpha) {
  // Drawing now goes to a temporary surface. cairo also saves its state here and restores it when
  // the group is popped, so clips and transformations set inside the layer end with it.
  cairo_push_group(cr_);
  alphas_.push_back(std::clamp(alpha, 0.0, 1.0));
}

void RenderContext::endTransparencyLayer() {
  // An end without a begin is ignored, because popping a group that was never pushed is a cairo
  // error. `alphas_` holds one entry per open group, so the two stacks must move together.
  if (alphas_.empty()) return;
  const double alpha = alphas_.back();
  alphas_.pop_back();
  cairo_pop_group_to_source(cr_);
  cairo_paint_with_alpha(cr_, alpha);
  resetSource(cr_);
}

void RenderContext::setFillColor(const Color& color) {
  fill_ = color;
}
void RenderContext::setStrokeColor(const Color& color) {
  stroke_ = color;
}
void RenderContext::setLineWidth(double width) {
  // The width lives in cairo's own state, so restoreState brings the earlier one back.
  if (std::isfinite(width) && width >= 0) cairo_set_line_width(cr_, width);
}

void RenderContext::setLineCap(LineCap cap) {
  cairo_set_line_cap(cr_, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                          : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                   : CAIRO_LINE_CAP_BUTT);
}

void RenderContext::setLineJoin(LineJoin join) {
  cairo_set_line_join(cr_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                           : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                     : CAIRO_LINE_JOIN_MITER);
}

void RenderContext::paintPath(const Color& color, bool stroke, bool evenOdd) {
  if (color.isClear()) {
    // The path is dropped even though nothing is painted. Otherwise the next shape would be added
    // to this one.
    cairo_new_path(cr_);
    return;
  }
  CairoPatternPtr pattern;
  if (color.isPattern()) {
    pattern = tilePattern(*color.patternImage(), Point{});
    if (!pattern) {
      cairo_new_path(cr_);
      return;
    }
    cairo_set_source(cr_, pattern.get());
  } else {
    cairo_set_source_rgba(cr_, color.red(), color.green(), color.blue(), color.alpha());
  }
  if (stroke) {
    cairo_stroke(cr_);
  } else {
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // cairo_fill takes no alpha, so a translucent pattern is painted through a clip made from the
    // path. The clip obeys the fill rule set just above and consumes the path as a fill would.
    if (color.isPattern() && color.alpha() < 1) {
      cairo_save(cr_);
      cairo_clip(cr_);
      cairo_paint_with_alpha(cr_, color.alpha());
      cairo_restore(cr_);
    } else {
      cairo_fill(cr_);
    }
  }
  resetSource(cr_);
}

void RenderContext::fillRect(const Rect& rect) {
  // Starting a new path discards whatever the caller was building, so this cannot be used in the
  // middle of a path.
  beginPath();
  addRect(rect);
  fillPath();
}

void RenderContext::strokeRect(const Rect& rect) {
  beginPath();
  addRect(rect);
  strokePath();
}

void RenderContext::clearRect(const Rect& rect) {
  if (!finiteRect(rect)) return;
  cairo_save(cr_);
  // The operator is part of cairo's saved state, and without the restore below later drawing would
  // erase too.
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr_, rect.minX(), rect.minY(), rect.width(), rect.height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void RenderContext::fillEllipse(const Rect& rect) {
  beginPath();
  addEllipse(rect);
  fillPath();
}

void RenderContext::strokeEllipse(const Rect& rect) {
  beginPath();
  addEllipse(rect);
  strokePath();
}

void RenderContext::beginPath() {
  cairo_new_path(cr_);
}
void RenderContext::moveTo(Point p) {
  cairo_move_to(cr_, p.x, p.y);
}
void RenderContext::lineTo(Point p) {
  if (cairo_has_current_point(cr_)) {
    cairo_line_to(cr_, p.x, p.y);
  } else {
    cairo_move_to(cr_, p.x, p.y);
  }
}

void RenderContext::addCurve(Point c1, Point c2, Point end) {
  // With no current point the curve starts at its first control point.
  if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, c1.x, c1.y);
  cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
}

void RenderContext::addArc(Point center, double radius, double startAngle, double endAngle,
                           bool clockwise) {
  // Written as a negated comparison so that a NaN radius is refused as well. A radius of zero
  // passes.
  if (!(radius >= 0) || !std::isfinite(startAngle) || !std::isfinite(endAngle)) return;
  // On a y-down surface cairo's increasing angles turn clockwise on screen.
  if (clockwise) {
    cairo_arc(cr_, center.x, center.y, radius, startAngle, endAngle);
  } else {
    // Each cairo call shifts the end angle by full turns until it lies in its own direction. From
    // 0 to a quarter turn, the clockwise call sweeps that quarter through the lower right, while
    // this one sweeps the other three quarters.
    cairo_arc_negative(cr_, center.x, center.y, radius, startAngle, endAngle);
  }
}

void RenderContext::addRect(const Rect& rect) {
  // A refused rectangle leaves the path as it was, so fillRect and strokeRect then paint nothing.
  if (!finiteRect(rect)) return;
  cairo_rectangle(cr_, rect.minX(), rect.minY(), rect.width(), rect.height());
}

void RenderContext::addRoundedRect(const Rect& rect, double radius) {
  if (!finiteRect(rect)) return;
  // A 100 by 20 rectangle asked for a radius of 15 gets 10, which makes its short ends half
  // circles. A non-finite radius counts as 0 and gives plain corners.
  const double r = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0,
                              std::min(rect.width(), rect.height()) / 2);
  if (r <= 0) {
    addRect(rect);
    return;
  }
  constexpr double kPi = std::numbers::pi;
  const double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
  // Without a new sub-path, cairo would draw a line from the current point to the first arc. The
  // arcs run clockwise from the top right corner, cairo joins each to the next with a straight
  // side, and closing the path adds the top one.
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, x1 - r, y0 + r, r, -kPi / 2, 0);
  cairo_arc(cr_, x1 - r, y1 - r, r, 0, kPi / 2);
  cairo_arc(cr_, x0 + r, y1 - r, r, kPi / 2, kPi);
  cairo_arc(cr_, x0 + r, y0 + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr_);
}

void RenderContext::addEllipse(const Rect& rect) {
  if (!finiteRect(rect) || rect.width() <= 0 || rect.height() <= 0) return;
  // A unit circle is stretched into the ellipse. cairo stores path points already transformed and
  // does not keep the path in its saved state, so the ellipse survives the restore, and a later
  // stroke has an even width because the stretch is gone by then.
  cairo_save(cr_);
  cairo_translate(cr_, rect.midX(), rect.midY());
  cairo_scale(cr_, rect.width() / 2, rect.height() / 2);
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_close_path(cr_);
  cairo_restore(cr_);
}

void RenderContext::closePath() {
  cairo_close_path(cr_);
}
void RenderContext::fillPath(bool evenOdd) {
  paintPath(fill_, false, evenOdd);
}
void RenderContext::strokePath() {
  paintPath(stroke_, true, false);
}

void RenderContext::clip(bool evenOdd) {
  // The rule stays set in cairo afterwards, which does not affect later fills because paintPath
  // sets it again for each one.
  cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
}

void RenderContext::clipToRect(const Rect& rect) {
  beginPath();
  // A non-finite rectangle adds nothing, and clipping to an empty path leaves no area to draw in
  // until the state is restored.
  addRect(rect);
  clip();
}

void RenderContext::drawImage(const Image& image, const Rect& rect, double alpha) {
  if (!finiteRect(rect) || rect.isEmpty() || alpha <= 0) return;
  if (image.isMissing()) {
    // The marker is drawn at its own strength; `alpha` is not passed on.
    drawMissingImage(image.missingName(), rect);
    return;
  }
  CairoSurfacePtr surface = surfaceForImage(image);
  if (!surface) return;
  const double s = image.scale();
  const double w = image.pixelWidth();
  const double h = image.pixelHeight();
  const Rect dest = Rect::make(rect.minX(), rect.minY(), rect.width(), rect.height());
  alpha = std::min(alpha, 1.0);
  if (!image.hasCapInsets()) {
    paintSlice(cr_, surface.get(), 0, 0, w, h, dest, alpha);
    return;
  }
  // Nine patches: the caps keep their size in points (shrunk together when the destination is
  // smaller than both), the edges stretch along one axis and the middle along both.
  const EdgeInsets caps = image.capInsets();
  // Caps are first limited to the image, the left and top ones taking precedence. In an image 30
  // points wide, caps of 20 and 20 become 20 and 10, which leaves no middle.
  double left = std::min(caps.left, w / s), right = std::min(caps.right, w / s - left);
  double top = std::min(caps.top, h / s), bottom = std::min(caps.bottom, h / s - top);
  // The source cuts must be taken before fitCaps shrinks the caps, so that a squeezed cap still
  // shows all of its pixels. For 100 pixels at scale 2 with caps of 10 points, the cuts are 0, 20,
  // 80 and 100. In a destination 15 points wide the caps become 7.5 each and the middle column is
  // empty.
  const double srcX[4] = {0, left * s, w - right * s, w};
  const double srcY[4] = {0, top * s, h - bottom * s, h};
  fitCaps(left, right, dest.width());
  fitCaps(top, bottom, dest.height());
  const double dstX[4] = {dest.minX(), dest.minX() + left, dest.maxX() - right, dest.maxX()};
  const double dstY[4] = {dest.minY(), dest.minY() + top, dest.maxY() - bottom, dest.maxY()};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      paintSlice(
          cr_, surface.get(), srcX[col], srcY[row], srcX[col + 1] - srcX[col],
          srcY[row + 1] - srcY[row],
          Rect::make(dstX[col], dstY[row], dstX[col + 1] - dstX[col], dstY[row + 1] - dstY[row]),
          alpha);
    }
  }
}

Rect RenderContext::imageRect(Size size, const Rect& b, ContentMode mode) {
  const double w = size.width, h = size.height;
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
      return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      // An image without a size has no aspect ratio, and the divisions below would fail.
      if (w <= 0 || h <= 0) return b;
      const double sx = b.width() / w, sy = b.height() / h;
      // A 100 by 50 image in 200 by 200 bounds at the origin has factors 2 and 4. Fit takes 2 and
      // gives 200 by 100 at y = 50; fill takes 4 and gives 400 by 200 at x = -100, overhanging
      // both sides.
      const double k = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      return Rect::make(b.midX() - w * k / 2, b.midY() - h * k / 2, w * k, h * k);
    }
    // From here on the image keeps its size, so one larger than the bounds extends past them.
    case ContentMode::Center:
      return Rect::make(b.midX() - w / 2, b.midY() - h / 2, w, h);
    case ContentMode::Top:
      return Rect::make(b.midX() - w / 2, b.minY(), w, h);
    case ContentMode::Bottom:
      return Rect::make(b.midX() - w / 2, b.maxY() - h, w, h);
    case ContentMode::Left:
      return Rect::make(b.minX(), b.midY() - h / 2, w, h);
    case ContentMode::Right:
      return Rect::make(b.maxX() - w, b.midY() - h / 2, w, h);
    case ContentMode::TopLeft:
      return Rect::make(b.minX(), b.minY(), w, h);
    case ContentMode::TopRight:
      return Rect::make(b.maxX() - w, b.minY(), w, h);
    case ContentMode::BottomLeft:
      return Rect::make(b.minX(), b.maxY() - h, w, h);
    case ContentMode::BottomRight:
      return Rect::make(b.maxX() - w, b.maxY() - h, w, h);
  }
  return b;
}

void RenderContext::drawImage(const Image& image, const Rect& bounds, ContentMode mode,
                              double alpha) {
  // A placeholder without a size of its own marks the whole view.
  if (image.isMissing() && (image.size().width <= 0 || image.size().height <= 0)) {
    drawMissingImage(image.missingName(), bounds);
    return;
  }
  drawImage(image, imageRect(image.size(), bounds, mode), alpha);
}

void RenderContext::tintImage(const Image& image, const Rect& bounds, ContentMode mode,
                              const Color& color) {
  if (image.isMissing() || color.isClear()) return;
  // The image is drawn into a group only to serve as a mask, where its alpha counts and its
  // colours do not. A half-transparent pixel under a colour of alpha 0.33 receives about 0.165 of
  // that colour.
  cairo_push_group(cr_);
  drawImage(image, bounds, mode);
  CairoPatternPtr mask(cairo_pop_group(cr_));
  cairo_set_source_rgba(cr_, color.red(), color.green(), color.blue(), color.alpha());
  cairo_mask(cr_, mask.get());
  resetSource(cr_);
}

void RenderContext::fillWithPattern(const Image& image, const Rect& rect, Point origin) {
  CairoPatternPtr pattern = tilePattern(image, origin);
  if (!pattern || !finiteRect(rect)) return;
  cairo_save(cr_);
  cairo_rectangle(cr_, rect.minX(), rect.minY(), rect.width(), rect.height());
  cairo_set_source(cr_, pattern.get());
  cairo_fill(cr_);
  cairo_restore(cr_);
  resetSource(cr_);
}

void RenderContext::drawMissingImage(std::string_view name, const Rect& rect) {
  if (!finiteRect(rect) || rect.isEmpty()) return;
  const Color magenta = Color::magenta();
  // The clip set below holds the hatching and the name inside `rect`, so the matching restore has
  // to come after the text.
  cairo_save(cr_);
  beginPath();
  addRect(rect);
  cairo_clip(cr_);
  setFillColor(magenta.withAlpha(0.25));
  fillRect(rect);
  // Diagonal hatching every 8 points, at 45 degrees.
  cairo_set_line_width(cr_, 1);
  cairo_set_source_rgba(cr_, 1, 0, 1, 0.8);
  // Starting one height to the left lets the lines reach the bottom left corner, since each moves
  // as far right as it goes down. A box 40 wide and 20 high gets eight lines, from d = -20 to d =
  // 36.
  for (double d = -rect.height(); d < rect.width(); d += 8) {
    cairo_move_to(cr_, rect.minX() + d, rect.minY());
    cairo_line_to(cr_, rect.minX() + d + rect.height(), rect.maxY());
  }
  cairo_stroke(cr_);
  cairo_set_line_width(cr_, 2);
  cairo_rectangle(cr_, rect.minX() + 1, rect.minY() + 1, rect.width() - 2, rect.height() - 2);
  cairo_stroke(cr_);
  resetSource(cr_);
  // The name is left out where it could not be read. Its size is a third of the height within
  // limits: a height of 24 gives 8 points, and one of 60 gives 12 instead of 20.
  if (!name.empty() && rect.width() > 8 && rect.height() > 6) {
    TextOptions options;
    options.font = Font::boldSystemFontOfSize(std::clamp(rect.height() / 3, 6.0, 12.0));
    options.alignment = TextAlign::Center;
    options.lineBreak = TextBreak::CharWrap;
    const TextShadow halo{Color::white(), Size{0.5, 0.5}};
    drawTextCentered(name, rect.insetBy(2, 2), options, Color::rgb(120, 0, 120), &halo);
  }
  cairo_restore(cr_);
}

TextBox RenderContext::drawText(std::string_view text, const Rect& rect, TextOptions options,
                                const Color& color, const TextShadow* shadow) {
  // `options` is a copy, so the defaults filled in here do not reach the caller.
  if (options.width <= 0) options.width = rect.width();
  if (options.height <= 0 && options.maxLines == 0) options.height = rect.height();
  TextLayout layout(text, options);
  const TextBox box = layout.box();
  // The check follows the layout so that the caller gets the measured box even when nothing can be
  // drawn.
  if (!finiteRect(rect)) return box;
  const Point origin{rect.minX(), rect.minY()};
  // The shadow does not depend on the text colour: text in a clear colour still casts one.
  if (shadow && !shadow->color.isClear()) {
    cairo_set_source_rgba(cr_, shadow->color.red(), shadow->color.green(), shadow->color.blue(),
                          shadow->color.alpha());
    layout.draw(cr_, Point{origin.x + shadow->offset.width, origin.y + shadow->offset.height});
  }
  if (!color.isClear()) {
    cairo_set_source_rgba(cr_, color.red(), color.green(), color.blue(), color.alpha());
    layout.draw(cr_, origin);
  }
  resetSource(cr_);
  return box;
}

TextBox RenderContext::drawTextCentered(std::string_view text, const Rect& rect,
                                        TextOptions options, const Color& color,
                                        const TextShadow* shadow) {
  if (options.width <= 0) options.width = rect.width();
  if (options.height <= 0 && options.maxLines == 0) options.height = rect.height();
  // This layout only measures; drawText makes its own for the drawing.
  const TextBox box = TextLayout(text, options).box();
  // A box 16 high in a rectangle of 40 starts 12 below its top. A box taller than the rectangle
  // starts above it and overhangs equally at both ends.
  const double y = rect.minY() + (rect.height() - box.size.height) / 2;
  // The limits taken from `rect` are already in `options`, so drawText does not replace them with
  // the box's height, and its layout breaks the lines just as the measured one did.
  return drawText(text, Rect::make(rect.minX(), y, rect.width(), box.size.height), options, color,
                  shadow);
}

}  // namespace platform::ui
