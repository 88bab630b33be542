// The pacing of an animation: a cubic Bézier curve from (0, 0) to (1, 1) that maps the share of
// the duration that has passed to the share of the change that is shown. The named curves are the
// ones the phone's animation layer offered; view animations use the first four. A value type:
// any thread.
#pragma once

#include <optional>
#include <string_view>

#include "platform/ui/Geometry.h"

namespace platform::ui {

// Names accepted by MediaTimingFunction::named, as the phone's animation layer spelled them.
inline constexpr char kMediaTimingFunctionLinear[] = "linear";
inline constexpr char kMediaTimingFunctionEaseIn[] = "easeIn";
inline constexpr char kMediaTimingFunctionEaseOut[] = "easeOut";
inline constexpr char kMediaTimingFunctionEaseInEaseOut[] = "easeInEaseOut";
inline constexpr char kMediaTimingFunctionDefault[] = "default";

class MediaTimingFunction {
 public:
  // Linear.
  MediaTimingFunction() = default;

  static MediaTimingFunction linear() { return MediaTimingFunction(0, 0, 1, 1); }
  static MediaTimingFunction easeIn() { return MediaTimingFunction(0.42, 0, 1, 1); }
  static MediaTimingFunction easeOut() { return MediaTimingFunction(0, 0, 0.58, 1); }
  static MediaTimingFunction easeInEaseOut() { return MediaTimingFunction(0.42, 0, 0.58, 1); }
  // The gentle ease the animation layer used for its own implicit animations.
  static MediaTimingFunction defaultFunction() { return MediaTimingFunction(0.25, 0.1, 0.25, 1); }

  // The curve called `name` (one of the kMediaTimingFunction* names); nullopt for any other name.
  static std::optional<MediaTimingFunction> named(std::string_view name);

  // A curve through the control points (c1x, c1y) and (c2x, c2y). The x values are clamped to
  // 0..1 so that time never runs backwards; y values may leave 0..1 to overshoot. A non-finite
  // value makes the curve linear.
  static MediaTimingFunction controlPoints(double c1x, double c1y, double c2x, double c2y);

  // Control point 1 or 2; index 0 is (0, 0) and 3 is (1, 1); any other index gives (0, 0).
  Point controlPoint(int index) const;

  // The share of the change shown once `x` of the duration has passed; x is clamped to 0..1,
  // and evaluate(0) == 0, evaluate(1) == 1. NaN gives 0.
  double evaluate(double x) const;

  friend bool operator==(const MediaTimingFunction&, const MediaTimingFunction&) = default;

 private:
  MediaTimingFunction(double c1x, double c1y, double c2x, double c2y)
      : c1x_(c1x), c1y_(c1y), c2x_(c2x), c2y_(c2y) {}

  double c1x_ = 0, c1y_ = 0, c2x_ = 1, c2y_ = 1;
};

}  // namespace platform::ui
