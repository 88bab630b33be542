// The flying broom of the quick-boost screen: the broom in front of a trail of stars. While it
// flashes, a 0.2-s timer on the main loop alternates two broom images and shows the stars on
// every other tick.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace tidora {

class BroomMovingView : public platform::ui::View {
 public:
  static constexpr double kFlashInterval = 0.2;

  // The screen shows it 125 x 365.
  explicit BroomMovingView(const platform::ui::Rect& frame = platform::ui::Rect{});
  // Stops the flashing.
  ~BroomMovingView() override;

  // The broom alone: stars at alpha 0, broom at alpha 1.
  void showMovingBroom();
  // Broom and stars at alpha 1.
  void showAllView();
  // Restarts the flashing from a count of 0: one flash now and one every kFlashInterval after.
  void startFlashing();
  // Stops the timer and sets the count back to 0.
  void stopFlashing();
  // One flash: over 0.2 s the stars fade in on an odd count and out on an even one, and the
  // broom shows its second image on an odd count and its first on an even one; then the count
  // goes up.
  void doFlash();

  bool isFlashing() const { return flashingTimer_ != nullptr; }
  int flashingCount() const { return flashingCount_; }
  const std::shared_ptr<platform::ui::ImageView>& movingStarsView() const { return stars_; }
  const std::shared_ptr<platform::ui::ImageView>& movingBroomView() const { return broom_; }

 private:
  std::shared_ptr<platform::ui::ImageView> stars_;
  std::shared_ptr<platform::ui::ImageView> broom_;
  std::shared_ptr<platform::Timer> flashingTimer_;
  int flashingCount_ = 0;
};

}  // namespace tidora
