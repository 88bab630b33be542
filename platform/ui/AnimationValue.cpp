/*
 * Does the arithmetic on animation values by dispatching on the kind held. interpolate, addValues
 * and subtractValues pass an operation to combine, which unpacks both variants and gives nullopt
 * when their kinds differ; accumulate and distanceBetween build on subtractValues. Transforms take
 * their own path: blending splits them into TransformParts, blends the parts and composes them
 * again, while adding and subtracting them means concatenating, with the inverse for a difference.
 * The functions share no state, so they can be called in any order.
 */
#include "platform/ui/AnimationValue.h"

#include <cmath>
#include <numbers>

namespace platform::ui {
namespace {

// The other overloads reduce to this one, so it must stay declared ahead of them. f is not
// limited: from 10 to 20 with f = 1.2 gives 22, which overshooting curves rely on.
double lerp(double a, double b, double f) {
  return a + (b - a) * f;
}

Point lerp(Point a, Point b, double f) {
  return Point{lerp(a.x, b.x, f), lerp(a.y, b.y, f)};
}

Size lerp(Size a, Size b, double f) {
  return Size{lerp(a.width, b.width, f), lerp(a.height, b.height, f)};
}

Rect lerp(const Rect& a, const Rect& b, double f) {
  return Rect{lerp(a.origin, b.origin, f), lerp(a.size, b.size, f)};
}

Color lerp(const Color& a, const Color& b, double f) {
  // One pattern among the two is enough to rule out blending. An overshooting curve shows b as
  // soon as f reaches 1 and goes back to a if f drops below 1 again.
  if (a.isPattern() || b.isPattern()) return f >= 1 ? b : a;
  return Color(lerp(a.red(), b.red(), f), lerp(a.green(), b.green(), f),
               lerp(a.blue(), b.blue(), f), lerp(a.alpha(), b.alpha(), f));
}

// Blends the parts, not the matrix entries: halfway from no turn to a quarter turn this gives 45
// degrees at scale 1, where blending the entries would shrink the view to about 0.71.
AffineTransform lerp(const AffineTransform& a, const AffineTransform& b, double f) {
  TransformParts pa = TransformParts::decompose(a);
  const TransformParts pb = TransformParts::decompose(b);
  // Turn the shorter way round, as a view turned by a quarter and then by another quarter turns
  // on instead of spinning back through three quarters.
  const double pi = std::numbers::pi;
  // Both angles lie in (-pi, pi], so one full turn is enough to bring them within pi of each
  // other, and at most one of the two lines applies. From 170 to -170 degrees, pa becomes -190 and
  // the view turns 20 degrees instead of 340. A gap of exactly pi is left alone.
  if (pb.rotation - pa.rotation > pi) pa.rotation += 2 * pi;
  if (pa.rotation - pb.rotation > pi) pa.rotation -= 2 * pi;
  TransformParts p;
  p.translateX = lerp(pa.translateX, pb.translateX, f);
  p.translateY = lerp(pa.translateY, pb.translateY, f);
  p.rotation = lerp(pa.rotation, pb.rotation, f);
  p.scaleX = lerp(pa.scaleX, pb.scaleX, f);
  p.scaleY = lerp(pa.scaleY, pb.scaleY, f);
  p.m11 = lerp(pa.m11, pb.m11, f);
  p.m12 = lerp(pa.m12, pb.m12, f);
  p.m21 = lerp(pa.m21, pb.m21, f);
  p.m22 = lerp(pa.m22, pb.m22, f);
  return p.compose();
}

Color add(const Color& a, const Color& b) {
  return Color(a.red() + b.red(), a.green() + b.green(), a.blue() + b.blue(),
               a.alpha() + b.alpha());
}

Color subtract(const Color& a, const Color& b) {
  return Color(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue(),
               a.alpha() - b.alpha());
}

// `t` applied `times` times in a row, by repeated squaring so that a long-running cumulative
// animation costs a few products rather than one per repetition.
AffineTransform power(AffineTransform t, unsigned long long times) {
  // Must start as the identity, which is also the answer for times = 0. For times = 5 (binary 101)
  // the loop multiplies in t and then t^4; the order of these factors does not matter, since
  // powers of one transform commute.
  AffineTransform result;
  while (times > 0) {
    if (times & 1) result = result.concat(t);
    t = t.concat(t);
    times >>= 1;
  }
  return result;
}

// Applies op to the two alternatives when they hold the same kind.
template <typename Op>
std::optional<AnimationValue> combine(const AnimationValue& a, const AnimationValue& b, Op op) {
  return std::visit(
      [&](const auto& x) -> std::optional<AnimationValue> {
        using T = std::decay_t<decltype(x)>;
        // The visit has fixed T as the kind held by a, so a null pointer here means that b holds
        // another kind.
        const T* y = std::get_if<T>(&b);
        if (!y) return std::nullopt;
        return AnimationValue{op(x, *y)};
      },
      a);
}

// combine compiles its visitor for each alternative of AnimationValue, so a kind added to the
// variant needs an overload here, in Subtractor and among the lerp functions.
struct Adder {
  double operator()(double a, double b) const { return a + b; }
  Point operator()(Point a, Point b) const { return Point{a.x + b.x, a.y + b.y}; }
  Size operator()(Size a, Size b) const { return Size{a.width + b.width, a.height + b.height}; }
  Rect operator()(const Rect& a, const Rect& b) const {
    return Rect{(*this)(a.origin, b.origin), (*this)(a.size, b.size)};
  }
  AffineTransform operator()(const AffineTransform& a, const AffineTransform& b) const {
    return a.concat(b);
  }
  Color operator()(const Color& a, const Color& b) const { return add(a, b); }
};

struct Subtractor {
  double operator()(double a, double b) const { return a - b; }
  Point operator()(Point a, Point b) const { return Point{a.x - b.x, a.y - b.y}; }
  Size operator()(Size a, Size b) const { return Size{a.width - b.width, a.height - b.height}; }
  Rect operator()(const Rect& a, const Rect& b) const {
    return Rect{(*this)(a.origin, b.origin), (*this)(a.size, b.size)};
  }
  AffineTransform operator()(const AffineTransform& a, const AffineTransform& b) const {
    // Concatenating b to this result cancels the inverse and leaves a, which holds only when b can
    // be inverted.
    return a.concat(b.invert());
  }
  Color operator()(const Color& a, const Color& b) const { return subtract(a, b); }
};

}  // namespace

TransformParts TransformParts::decompose(const AffineTransform& t) {
  TransformParts p;
  p.translateX = t.tx;
  p.translateY = t.ty;
  double r0x = t.a, r0y = t.b, r1x = t.c, r1y = t.d;
  p.scaleX = std::hypot(r0x, r0y);
  p.scaleY = std::hypot(r1x, r1y);
  // A reflection goes into one of the scales so that the rest is a turn.
  if (t.determinant() < 0) {
    // Negating the scale of the axis with the smaller diagonal entry keeps a plain mirror free of
    // rotation. For a = -2, d = 3 it gives scaleX = -2 and rotation 0; negating scaleY instead
    // would give a half turn.
    if (t.a < t.d) {
      p.scaleX = -p.scaleX;
    } else {
      p.scaleY = -p.scaleY;
    }
  }
  // A collapsed axis has no direction, and dividing by its zero length would spread NaN through
  // the parts. The unit vector put in its place does not affect compose, which multiplies it by
  // the zero scale.
  if (p.scaleX != 0) {
    r0x /= p.scaleX;
    r0y /= p.scaleX;
  } else {
    r0x = 1;
    r0y = 0;
  }
  if (p.scaleY != 0) {
    r1x /= p.scaleY;
    r1y /= p.scaleY;
  } else {
    r1x = 0;
    r1y = 1;
  }
  // The angle comes from the first axis alone, so any deviation of the second from a right angle
  // ends up in m21 and m22. For a = 1, b = 0, c = 1, d = 1 the rotation is 0, scaleY about 1.41,
  // and m21 and m22 about 0.71 each.
  p.rotation = std::atan2(r0y, r0x);
  // Turn both vectors back by the rotation; what remains is the residual matrix.
  const double cs = std::cos(p.rotation);
  const double sn = std::sin(p.rotation);
  p.m11 = cs * r0x + sn * r0y;
  p.m12 = -sn * r0x + cs * r0y;
  p.m21 = cs * r1x + sn * r1y;
  p.m22 = -sn * r1x + cs * r1y;
  return p;
}

AffineTransform TransformParts::compose() const {
  const double cs = std::cos(rotation);
  const double sn = std::sin(rotation);
  AffineTransform t;
  // Each row is a residual vector turned by the rotation and then stretched by its own axis scale,
  // the reverse of the steps in decompose. The translation is copied as it is, so neither scale
  // nor rotation moves it.
  t.a = scaleX * (cs * m11 - sn * m12);
  t.b = scaleX * (sn * m11 + cs * m12);
  t.c = scaleY * (cs * m21 - sn * m22);
  t.d = scaleY * (sn * m21 + cs * m22);
  t.tx = translateX;
  t.ty = translateY;
  return t;
}

std::optional<AnimationValue> interpolate(const AnimationValue& from, const AnimationValue& to,
                                          double fraction) {
  return combine(from, to,
                 [fraction](const auto& a, const auto& b) { return lerp(a, b, fraction); });
}

std::optional<AnimationValue> addValues(const AnimationValue& a, const AnimationValue& b) {
  return combine(a, b, Adder{});
}

std::optional<AnimationValue> subtractValues(const AnimationValue& a, const AnimationValue& b) {
  return combine(a, b, Subtractor{});
}

std::optional<AnimationValue> accumulate(const AnimationValue& value, const AnimationValue& start,
                                         const AnimationValue& end, double times) {
  // Written as a negation so that NaN lands here too. The kinds are still compared, so a mismatch
  // gives nullopt whatever times is.
  if (!(times > 0)) {
    if (value.index() != start.index() || value.index() != end.index()) return std::nullopt;
    return value;
  }
  // The cap comes before the cast because converting a double too large for the integer type,
  // infinity included, is undefined. A fraction is dropped: 2.7 counts as 2 repetitions.
  const unsigned long long whole =
      times >= 1e15 ? 1000000000000000ULL : static_cast<unsigned long long>(std::floor(times));
  if (const auto* v = std::get_if<AffineTransform>(&value)) {
    const auto* s = std::get_if<AffineTransform>(&start);
    const auto* e = std::get_if<AffineTransform>(&end);
    if (!s || !e) return std::nullopt;
    // The inverse of start has to come first: a value equal to start then lands exactly on end
    // after one step, since start and its inverse cancel. subtractValues concatenates in the other
    // order, so it cannot supply this step.
    const AffineTransform step = s->invert().concat(*e);
    return AnimationValue{v->concat(power(step, whole))};
  }
  // With start 10, end 30, value 15 and times 2, the step is 20, the scaled step 40 and the result
  // 55.
  auto step = subtractValues(end, start);
  if (!step) return std::nullopt;
  const double k = static_cast<double>(whole);
  auto scaled = std::visit(
      [k](const auto& d) -> AnimationValue {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, double>) {
          return d * k;
        } else if constexpr (std::is_same_v<T, Point>) {
          return Point{d.x * k, d.y * k};
        } else if constexpr (std::is_same_v<T, Size>) {
          return Size{d.width * k, d.height * k};
        } else if constexpr (std::is_same_v<T, Rect>) {
          return Rect{Point{d.origin.x * k, d.origin.y * k},
                      Size{d.size.width * k, d.size.height * k}};
        } else if constexpr (std::is_same_v<T, Color>) {
          return Color(d.red() * k, d.green() * k, d.blue() * k, d.alpha() * k);
        } else {
          // Never reached, but the visitor must compile for the transform alternative and return a
          // value.
          return d;  // transforms are handled above
        }
      },
      *step);
  return addValues(value, scaled);
}

double distanceBetween(const AnimationValue& a, const AnimationValue& b) {
  auto d = subtractValues(b, a);
  // Different kinds look the same to the caller as two equal values.
  if (!d) return 0;
  return std::visit(
      [](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, double>) {
          return std::fabs(v);
        } else if constexpr (std::is_same_v<T, Point>) {
          return std::hypot(v.x, v.y);
        } else if constexpr (std::is_same_v<T, Size>) {
          return std::hypot(v.width, v.height);
        } else if constexpr (std::is_same_v<T, Rect>) {
          // Treats the rectangle as a point in four dimensions, so a move and a resize both add to
          // the distance.
          return std::sqrt(v.origin.x * v.origin.x + v.origin.y * v.origin.y +
                           v.size.width * v.size.width + v.size.height * v.size.height);
        } else if constexpr (std::is_same_v<T, Color>) {
          return 0;  // differences of colours are clamped; pace colours evenly
        } else {
          return 0;
        }
      },
      *d);
}

}  // namespace platform::ui
