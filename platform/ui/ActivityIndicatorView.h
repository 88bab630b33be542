// The spinning wheel that says "busy". It spins between startAnimating and stopAnimating and, with
// hidesWhenStopped (the default), is hidden while stopped. The renderer draws the wheel; the
// spokes' phase is not modelled. Identities held by std::shared_ptr. Main thread only.
#pragma once

#include <optional>

#include "platform/ui/View.h"

namespace platform::ui {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
 public:
  // A stopped (so hidden) indicator of the style's size at (0, 0).
  explicit ActivityIndicatorView(
      ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
  // The same in `frame`.
  explicit ActivityIndicatorView(const Rect& frame);

  ActivityIndicatorViewStyle style() const { return style_; }
  void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
  // The style's colour unless set.
  Color color() const;
  void setColor(std::optional<Color> color);

  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  // Hides a stopped indicator at once (and shows it again when turned off).
  void setHidesWhenStopped(bool hides);

  // 37 x 37 for the large style, 20 x 20 otherwise.
  static Size sizeForStyle(ActivityIndicatorViewStyle style);
  Size sizeThatFits(Size size) const override { return sizeForStyle(style_); }
  // Twelve spokes around the middle of the bounds, fading round the wheel.
  void draw(RenderContext& context) override;

 private:
  ActivityIndicatorViewStyle style_ = ActivityIndicatorViewStyle::White;
  std::optional<Color> color_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
};

}  // namespace platform::ui
