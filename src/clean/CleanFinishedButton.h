// The small suggestion button the result views offer after a clean, 141 x 57 with two side by
// side: to the memory boost (type 1), the storage clean (2) or the quick-boost guide (3). It shows
// an icon and a title on a pill, with a small line above the title in Chinese and English, and
// draws attention with light streaks along its top and bottom edges every 0.8 s and an icon that
// blinks between two images every 0.2 s. The owner places it, adds its action to button() and
// starts the effects.
//
// The two timers and the animation completions hold the button weakly: they do not keep a
// released button alive, and a destroyed button leaves no timer running.
//
// Create with CleanFinishedButton::create. Main thread only.
#pragma once

#include <memory>

#include "src/clean/StreakButtonView.h"

namespace tidora {

class CleanFinishedButton : public StreakButtonView {
 public:
  static constexpr int kTypeMemoryBoost = 1;
  static constexpr int kTypeStorageClean = 2;
  static constexpr int kTypeQuickBoost = 3;
  static constexpr double kFlashSeconds = 0.8;
  static constexpr double kBlinkSeconds = 0.2;

  // The button's views made, untyped and still.
  static std::shared_ptr<CleanFinishedButton> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  CleanFinishedButton(Token, const platform::ui::Rect& frame);
  ~CleanFinishedButton() override;

  const std::shared_ptr<platform::Timer>& animationTimer() const { return animationTimer_; }

  // Stores the type and gives the button its images and title (other types change neither);
  // in Chinese and English the title moves down under the small line (13 points in English).
  void setType(int type);
  // Clips the streaks, shows them and the two blink images instead of the icon, and starts the
  // timers.
  void startFlash();
  // Two repeating timers replacing any running ones: the streaks every 0.8 s and the blink every
  // 0.2 s, each first ticking one interval from now.
  void startTimer();
  void stopTimer();
  // The streaks go after their next sweep, the icon comes back after the next blink.
  void stopFlash() { isEndFlash_ = true; }
  // One sweep of the streaks; one blink of the icon.
  void flashing();
  void animationing();

 private:
  std::weak_ptr<CleanFinishedButton> weakSelf();

  std::shared_ptr<platform::Timer> animationTimer_;
};

}  // namespace tidora
