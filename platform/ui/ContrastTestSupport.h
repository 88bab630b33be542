// How readable a text colour is on a background, by the contrast ratio that accessibility
// guidelines use (1 for equal colours up to 21 for black on white; text wants at least 4.5, large
// text at least 3). Header-only and included by tests only.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/ui/Color.h"

namespace platform::ui::testing {

inline constexpr double kTextContrast = 4.5;
inline constexpr double kLargeTextContrast = 3.0;

// `top` drawn over the opaque `bottom`, the way the renderer blends (on the stored components).
inline Color composite(const Color& top, const Color& bottom) {
  const double a = top.alpha();
  return Color(top.red() * a + bottom.red() * (1 - a), top.green() * a + bottom.green() * (1 - a),
               top.blue() * a + bottom.blue() * (1 - a), 1);
}

inline double relativeLuminance(const Color& c) {
  auto linear = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// The ratio of `text` (blended over the background when it is translucent) to the opaque
// `background`.
inline double contrastRatio(const Color& text, const Color& background) {
  const double a = relativeLuminance(composite(text, background));
  const double b = relativeLuminance(background);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace platform::ui::testing
