// The values an animation moves between (a number, a point, a size, a rectangle, a transform or a
// colour) and the arithmetic the animations need on them: in-between values, sums for "by" and
// cumulative animations, and the split of a transform into translation, rotation and scale so
// that a turning view turns instead of shrinking through the straight-line matrix. Plain values:
// any thread.
#pragma once

#include <optional>
#include <variant>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

using AnimationValue = std::variant<double, Point, Size, Rect, AffineTransform, Color>;

// An affine transform taken apart as: scale (applied first), a residual shear that is the
// identity for any mix of scales and turns, rotation, then translation. A reflection shows as a
// negative scale. compose(decompose(t)) gives t back (up to rounding).
struct TransformParts {
  double translateX = 0;
  double translateY = 0;
  double rotation = 0;  // radians, in (-pi, pi] when it comes from decompose
  double scaleX = 1;
  double scaleY = 1;
  // The residual 2x2 matrix: the images of the two unit vectors after scale and before rotation.
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1;

  static TransformParts decompose(const AffineTransform& transform);
  AffineTransform compose() const;
};

// The value `fraction` of the way from `from` to `to` (fraction may leave 0..1 for curves that
// overshoot). Numbers, points, sizes, rectangles and colours go in a straight line, component by
// component (a colour's components are clamped to 0..1); transforms go through their parts, the
// rotation by the shorter way round. A pattern colour does not blend: it shows `from` until the
// end. nullopt when the two values hold different kinds.
std::optional<AnimationValue> interpolate(const AnimationValue& from, const AnimationValue& to,
                                          double fraction);

// a + b, component by component; for transforms, a followed by b. Colour components stay clamped
// to 0..1 at every step. nullopt for different kinds.
std::optional<AnimationValue> addValues(const AnimationValue& a, const AnimationValue& b);
// The value that gives `a` when b is added to it. nullopt for different kinds.
std::optional<AnimationValue> subtractValues(const AnimationValue& a, const AnimationValue& b);
// value + times * (end - start): where a cumulative animation stands after `times` whole
// repetitions (times >= 0, a whole number). nullopt when the kinds differ.
std::optional<AnimationValue> accumulate(const AnimationValue& value, const AnimationValue& start,
                                         const AnimationValue& end, double times);

// The distance between two values of the same kind (for even pacing of key frames): Euclidean for
// points, sizes and rectangles, the absolute difference for numbers, and 0 for colours, transforms
// and different kinds.
double distanceBetween(const AnimationValue& a, const AnimationValue& b);

}  // namespace platform::ui
