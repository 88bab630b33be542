/*
 * Draws a spinner of twelve fading spokes and ties the view's visibility to whether it is
 * animating. Both constructors leave it see-through, deaf to touches and hidden until
 * startAnimating. Starting and stopping change a flag and the hidden state; draw does not look at
 * the flag, so the picture depends only on the bounds and the color.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/ui/RenderContext.h"

namespace platform::ui {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect{Point{}, sizeForStyle(style)}), style_(style) {
  setOpaque(false);
  setUserInteractionEnabled(false);
  setHidden(true);
}

ActivityIndicatorView::ActivityIndicatorView(const Rect& frame) : View(frame) {
  setOpaque(false);
  setUserInteractionEnabled(false);
  setHidden(true);
}

Size ActivityIndicatorView::sizeForStyle(ActivityIndicatorViewStyle style) {
  return style == ActivityIndicatorViewStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
  // The frame is left alone: switching a 20 by 20 view to WhiteLarge does not enlarge it to 37.
  style_ = style;
  setNeedsDisplay();
}

Color ActivityIndicatorView::color() const {
  // An explicit color wins over the style; setColor(nullopt) hands the choice back to it.
  if (color_) return *color_;
  return style_ == ActivityIndicatorViewStyle::Gray ? Color::gray() : Color::white();
}

void ActivityIndicatorView::setColor(std::optional<Color> color) {
  color_ = std::move(color);
  setNeedsDisplay();
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // Works both ways on a stopped view: false shows it again at once. A running one stays visible.
  if (!animating_) setHidden(hides);
}

void ActivityIndicatorView::draw(RenderContext& context) {
  const Rect b = bounds();
  const double radius = std::min(b.width(), b.height()) / 2;
  if (radius <= 0) return;
  const Point middle = b.center();
  const Color base = color();
  context.setLineWidth(std::max(radius * 0.18, 1.0));
  context.setLineCap(LineCap::Round);
  constexpr int kSpokes = 12;
  for (int i = 0; i < kSpokes; ++i) {
    // Subtracting a quarter turn makes spoke 0 point straight up. With y growing downwards the
    // rest follow clockwise, so spoke 3 has angle 0 and points right.
    const double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The alpha factor falls from 1 at spoke 0 to 1 - 0.7 * 11 / 12, about 0.36, at the last.
    context.setStrokeColor(base.withAlpha(base.alpha() * (1.0 - 0.7 * i / kSpokes)));
    context.beginPath();
    context.moveTo(Point{middle.x + c * radius * 0.5, middle.y + s * radius * 0.5});
    context.lineTo(Point{middle.x + c * radius * 0.9, middle.y + s * radius * 0.9});
    context.strokePath();
  }
}

}  // namespace platform::ui
