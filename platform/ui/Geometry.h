// Plane geometry of the UI toolkit, in points with double coordinates: points, sizes, rectangles,
// edge insets and 2-D affine transforms. y grows downwards, as on the phone's screen. All of it is
// plain values: any thread.
#pragma once

#include <algorithm>
#include <cmath>

namespace platform::ui {

struct Point {
  double x = 0;
  double y = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;

  friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;

  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// A rectangle. A negative width or height is allowed in the value; the min/max accessors and the
// tests below treat the rectangle as its standardized form (the one with a non-negative size).
struct Rect {
  Point origin;
  Size size;

  static constexpr Rect make(double x, double y, double width, double height) {
    return Rect{Point{x, y}, Size{width, height}};
  }

  double minX() const { return std::min(origin.x, origin.x + size.width); }
  double maxX() const { return std::max(origin.x, origin.x + size.width); }
  double midX() const { return origin.x + size.width / 2; }
  double minY() const { return std::min(origin.y, origin.y + size.height); }
  double maxY() const { return std::max(origin.y, origin.y + size.height); }
  double midY() const { return origin.y + size.height / 2; }
  double width() const { return std::fabs(size.width); }
  double height() const { return std::fabs(size.height); }
  Point center() const { return Point{midX(), midY()}; }

  // True when the rectangle has no area.
  bool isEmpty() const { return size.width == 0 || size.height == 0; }

  // Half-open: a point on the right or bottom edge is outside, as the phone's toolkit tested it.
  bool contains(Point p) const {
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  bool contains(const Rect& r) const {
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
  }
  // True when the two overlap with a non-empty area.
  bool intersects(const Rect& r) const {
    return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() &&
           minY() < r.maxY() && r.minY() < maxY();
  }
  // The common part; an empty rectangle at the origin when they do not overlap.
  Rect intersection(const Rect& r) const {
    if (!intersects(r)) return Rect{};
    const double x0 = std::max(minX(), r.minX());
    const double y0 = std::max(minY(), r.minY());
    return make(x0, y0, std::min(maxX(), r.maxX()) - x0, std::min(maxY(), r.maxY()) - y0);
  }
  // The smallest rectangle holding both; an empty rectangle does not count.
  Rect unionWith(const Rect& r) const {
    if (isEmpty()) return r;
    if (r.isEmpty()) return *this;
    const double x0 = std::min(minX(), r.minX());
    const double y0 = std::min(minY(), r.minY());
    return make(x0, y0, std::max(maxX(), r.maxX()) - x0, std::max(maxY(), r.maxY()) - y0);
  }
  // The same rectangle with a non-negative size.
  Rect standardized() const { return make(minX(), minY(), width(), height()); }
  // The smallest rectangle with whole-number edges that holds this one.
  Rect integral() const {
    const double x0 = std::floor(minX());
    const double y0 = std::floor(minY());
    return make(x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0);
  }
  Rect offsetBy(double dx, double dy) const {
    return make(origin.x + dx, origin.y + dy, size.width, size.height);
  }
  // Shrinks each side by dx (left and right) and dy (top and bottom); negative values grow it.
  Rect insetBy(double dx, double dy) const {
    return make(minX() + dx, minY() + dy, width() - 2 * dx, height() - 2 * dy);
  }
  Rect insetBy(const EdgeInsets& e) const {
    return make(minX() + e.left, minY() + e.top, width() - e.left - e.right,
                height() - e.top - e.bottom);
  }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// The smallest rectangle holding four points: the box around a rectangle's corners after they
// have been mapped (transformed, or converted to another view's coordinates).
inline Rect boundingBox(const Point (&corners)[4]) {
  double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
  for (const Point& q : corners) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return Rect::make(x0, y0, x1 - x0, y1 - y0);
}

// x' = a*x + c*y + tx, y' = b*x + d*y + ty: the phone toolkit's layout of the matrix, so that
// rotation by a positive angle turns clockwise on the y-down screen.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static constexpr AffineTransform identity() { return AffineTransform{}; }
  static AffineTransform rotation(double radians) {
    const double cs = std::cos(radians);
    const double sn = std::sin(radians);
    return AffineTransform{cs, sn, -sn, cs, 0, 0};
  }
  static constexpr AffineTransform scale(double sx, double sy) {
    return AffineTransform{sx, 0, 0, sy, 0, 0};
  }
  static constexpr AffineTransform translation(double tx, double ty) {
    return AffineTransform{1, 0, 0, 1, tx, ty};
  }

  bool isIdentity() const { return *this == identity(); }

  // This transform followed by `then`.
  AffineTransform concat(const AffineTransform& then) const {
    const AffineTransform& t = then;
    return AffineTransform{a * t.a + b * t.c,          a * t.b + b * t.d,
                           c * t.a + d * t.c,          c * t.b + d * t.d,
                           tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
  }
  // The phone toolkit's "rotate/scale/translate an existing transform": the new operation applies
  // first, then this one.
  AffineTransform rotated(double radians) const { return rotation(radians).concat(*this); }
  AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
  AffineTransform translated(double dx, double dy) const {
    return translation(dx, dy).concat(*this);
  }

  double determinant() const { return a * d - b * c; }
  // The inverse; a transform that cannot be inverted is returned unchanged, as the phone's
  // toolkit did.
  AffineTransform invert() const {
    const double det = determinant();
    if (det == 0 || !std::isfinite(det)) return *this;
    return AffineTransform{
        d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }

  Point apply(Point p) const { return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The transform of a size ignores the translation (and may come out negative).
  Size apply(Size s) const { return Size{a * s.width + c * s.height, b * s.width + d * s.height}; }
  // The bounding box of the transformed rectangle.
  Rect apply(const Rect& r) const {
    const Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                        apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    return boundingBox(p);
  }

  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

}  // namespace platform::ui
