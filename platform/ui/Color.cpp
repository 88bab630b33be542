/*
 * Builds colours whose components stay in 0..1. The factories all end in the public constructor,
 * which clamps through unit(); withAlpha changes a copy's field directly and so has to clamp for
 * itself.
 */
#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::ui {
namespace {

double unit(double v) {
  // std::clamp would hand a NaN back unchanged, because every comparison with it is false.
  if (std::isnan(v)) return 0;
  return std::clamp(v, 0.0, 1.0);
}

}  // namespace

Color::Color(double red, double green, double blue, double alpha)
    : r_(unit(red)), g_(unit(green)), b_(unit(blue)), a_(unit(alpha)) {}

Color Color::rgb(int red, int green, int blue, double alpha) {
  return Color(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

Color Color::hex(unsigned rgbValue, double alpha) {
  return rgb(static_cast<int>((rgbValue >> 16) & 0xff), static_cast<int>((rgbValue >> 8) & 0xff),
             static_cast<int>(rgbValue & 0xff), alpha);
}

Color Color::white(double white, double alpha) {
  return Color(white, white, white, alpha);
}

Color Color::pattern(std::shared_ptr<Image> image) {
  if (!image) return clear();
  // Alpha 1 keeps isClear() false for a pattern.
  Color c(0, 0, 0, 1);
  c.pattern_ = std::move(image);
  return c;
}

Color Color::withAlpha(double alpha) const {
  Color c = *this;
  c.a_ = unit(alpha);
  return c;
}

}  // namespace platform::ui
