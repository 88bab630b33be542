// Recognizes a drag: between minimumNumberOfTouches and maximumNumberOfTouches fingers moving
// more than kHysteresis points from where they touched down. Continuous: it begins once past the
// hysteresis, changes with every move, and ends when the fingers lift below the minimum (fails if
// they lift before it began). The translation is measured from the touch-down point (or from the
// last setTranslation), the velocity between the last two moves on the run-loop clock.
#pragma once

#include <cstddef>
#include <limits>

#include "platform/ui/GestureRecognizer.h"

namespace platform::ui {

class PanGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kHysteresis = 10;

  using GestureRecognizer::GestureRecognizer;

  size_t minimumNumberOfTouches() const { return minimumTouches_; }
  // Values below 1 become 1.
  void setMinimumNumberOfTouches(size_t touches);
  size_t maximumNumberOfTouches() const { return maximumTouches_; }
  void setMaximumNumberOfTouches(size_t touches);

  // How far the fingers moved, in `view`'s coordinates (null: the window's).
  Point translationInView(const View* view) const;
  // Makes the translation read `translation` in `view`'s coordinates from the fingers' current
  // place on.
  void setTranslation(Point translation, const View* view);
  // Points per second in `view`'s coordinates; zero until two moves were some time apart.
  Point velocityInView(const View* view) const;

 protected:
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void reset() override;

 private:
  // `vector` (window coordinates) as a vector in `view`'s coordinates.
  Point convertVector(Point vector, const View* view) const;

  size_t minimumTouches_ = 1;
  size_t maximumTouches_ = std::numeric_limits<size_t>::max();
  Point start_;            // window coordinates
  Point translationBase_;  // window coordinates, added to the measured translation
  Point last_;
  double lastTime_ = 0;
  Point velocity_;  // window coordinates, points per second
};

}  // namespace platform::ui
