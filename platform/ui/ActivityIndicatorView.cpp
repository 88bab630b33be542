#include "platform/ui/ActivityIndicatorView.h"

#include <utility>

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
  style_ = style;
  setNeedsDisplay();
}

Color ActivityIndicatorView::color() const {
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
  if (!animating_) setHidden(hides);
}

}  // namespace platform::ui
