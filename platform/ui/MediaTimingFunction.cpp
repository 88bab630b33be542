#include "platform/ui/MediaTimingFunction.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {
namespace {

// One coordinate of the cubic Bézier with end points 0 and 1 and inner control values p1, p2.
double bezier(double t, double p1, double p2) {
  const double u = 1 - t;
  return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

double bezierSlope(double t, double p1, double p2) {
  const double u = 1 - t;
  return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
}

}  // namespace

std::optional<MediaTimingFunction> MediaTimingFunction::named(std::string_view name) {
  if (name == kMediaTimingFunctionLinear) return linear();
  if (name == kMediaTimingFunctionEaseIn) return easeIn();
  if (name == kMediaTimingFunctionEaseOut) return easeOut();
  if (name == kMediaTimingFunctionEaseInEaseOut) return easeInEaseOut();
  if (name == kMediaTimingFunctionDefault) return defaultFunction();
  return std::nullopt;
}

MediaTimingFunction MediaTimingFunction::controlPoints(double c1x, double c1y, double c2x,
                                                       double c2y) {
  if (!std::isfinite(c1x) || !std::isfinite(c1y) || !std::isfinite(c2x) || !std::isfinite(c2y)) {
    return linear();
  }
  return MediaTimingFunction(std::clamp(c1x, 0.0, 1.0), c1y, std::clamp(c2x, 0.0, 1.0), c2y);
}

Point MediaTimingFunction::controlPoint(int index) const {
  switch (index) {
    case 1:
      return Point{c1x_, c1y_};
    case 2:
      return Point{c2x_, c2y_};
    case 3:
      return Point{1, 1};
    default:
      return Point{0, 0};
  }
}

double MediaTimingFunction::evaluate(double x) const {
  if (std::isnan(x) || x <= 0) return 0;
  if (x >= 1) return 1;
  if (c1x_ == c1y_ && c2x_ == c2y_) return x;  // a straight line
  // Solve bezier(t) == x for t: Newton's method from t = x, falling back to bisection where the
  // slope is flat. With x control values in 0..1 the x curve never decreases, so the root is
  // unique.
  double t = x;
  for (int i = 0; i < 8; ++i) {
    const double error = bezier(t, c1x_, c2x_) - x;
    if (std::fabs(error) < 1e-9) return bezier(t, c1y_, c2y_);
    const double slope = bezierSlope(t, c1x_, c2x_);
    if (std::fabs(slope) < 1e-7) break;
    t -= error / slope;
    if (t < 0 || t > 1) break;
  }
  double lo = 0, hi = 1;
  t = x;
  for (int i = 0; i < 60; ++i) {
    const double value = bezier(t, c1x_, c2x_);
    if (std::fabs(value - x) < 1e-12) break;
    if (value < x) {
      lo = t;
    } else {
      hi = t;
    }
    t = (lo + hi) / 2;
  }
  return bezier(t, c1y_, c2y_);
}

}  // namespace platform::ui
