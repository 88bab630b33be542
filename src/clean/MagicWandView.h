// The magic wand that brings the quick boost's result: the wand with stars that twinkle while it
// flashes. A 0.2-s timer on the main loop starts a 0.4-s fade of the stars on each tick, so the
// fades overlap.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace tidora {

class MagicWandView : public platform::ui::View {
 public:
  static constexpr double kFlashInterval = 0.2;
  static constexpr double kFadeSeconds = 0.4;

  // The screen shows it 216 x 168.
  explicit MagicWandView(const platform::ui::Rect& frame = platform::ui::Rect{});
  // Stops the flashing.
  ~MagicWandView() override;

  // Restarts the timer: one flash now and one every kFlashInterval after. The count goes on
  // from where it was.
  void startFlashing();
  // Stops the timer; the count is kept.
  void stopFlashing();
  // One flash: over kFadeSeconds the stars go to alpha 1 on an odd count and 0.5 on an even
  // one; then the count goes up.
  void doFlash();

  bool isFlashing() const { return flashingTimer_ != nullptr; }
  int flashingCount() const { return flashingCount_; }
  const std::shared_ptr<platform::ui::ImageView>& wandView() const { return wand_; }
  const std::shared_ptr<platform::ui::ImageView>& starsView() const { return stars_; }

 private:
  std::shared_ptr<platform::ui::ImageView> wand_;
  std::shared_ptr<platform::ui::ImageView> stars_;
  std::shared_ptr<platform::Timer> flashingTimer_;
  int flashingCount_ = 0;
};

}  // namespace tidora
