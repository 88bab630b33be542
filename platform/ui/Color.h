// A colour as the toolkit draws it: red, green, blue and alpha in 0..1, or a pattern image that
// tiles the area it fills. A value type: any thread.
#pragma once

#include <memory>

namespace platform::ui {

class Image;

class Color {
 public:
  // Transparent black, as an unset colour was.
  Color() = default;
  // Components in 0..1; values outside are clamped.
  Color(double red, double green, double blue, double alpha = 1.0);

  // From 0-255 components (the way the app wrote its colours) and an alpha in 0..1.
  static Color rgb(int red, int green, int blue, double alpha = 1.0);
  // From 0xRRGGBB.
  static Color hex(unsigned rgb, double alpha = 1.0);
  static Color white(double white, double alpha = 1.0);
  // A colour that fills with `image`, tiled from the top left of the area. A null image gives a
  // clear colour.
  static Color pattern(std::shared_ptr<Image> image);

  static Color black() { return Color(0, 0, 0, 1); }
  static Color darkGray() { return white(1.0 / 3); }
  static Color lightGray() { return white(2.0 / 3); }
  static Color white() { return Color(1, 1, 1, 1); }
  static Color gray() { return white(0.5); }
  // red(), green() and blue() read the components, so these three carry a suffix.
  static Color redColor() { return Color(1, 0, 0); }
  static Color greenColor() { return Color(0, 1, 0); }
  static Color blueColor() { return Color(0, 0, 1); }
  static Color cyan() { return Color(0, 1, 1); }
  static Color yellow() { return Color(1, 1, 0); }
  static Color magenta() { return Color(1, 0, 1); }
  static Color orange() { return Color(1, 0.5, 0); }
  static Color purple() { return Color(0.5, 0, 0.5); }
  static Color brown() { return Color(0.6, 0.4, 0.2); }
  static Color clear() { return Color(0, 0, 0, 0); }

  double red() const { return r_; }
  double green() const { return g_; }
  double blue() const { return b_; }
  double alpha() const { return a_; }
  // The same colour (or pattern) with another alpha, clamped to 0..1.
  Color withAlpha(double alpha) const;

  // The tiled image of a pattern colour; null for a plain colour.
  const std::shared_ptr<Image>& patternImage() const { return pattern_; }
  bool isPattern() const { return pattern_ != nullptr; }
  // True when drawing with this colour leaves the area unchanged.
  bool isClear() const { return a_ <= 0; }

  // Equal components and the same pattern image (by identity).
  friend bool operator==(const Color&, const Color&) = default;

 private:
  double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
  std::shared_ptr<Image> pattern_;
};

}  // namespace platform::ui
