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

#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace tidora {

class CleanFinishedButton : public platform::ui::View {
 public:
  static constexpr int kTypeMemoryBoost = 1;
  static constexpr int kTypeStorageClean = 2;
  static constexpr int kTypeQuickBoost = 3;
  static constexpr int kBackgroundTag = 111;
  static constexpr double kFlashSeconds = 0.8;
  static constexpr double kBlinkSeconds = 0.2;

  // The button's views made, untyped and still.
  static std::shared_ptr<CleanFinishedButton> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  CleanFinishedButton(Token, const platform::ui::Rect& frame);
  ~CleanFinishedButton() override;

  const std::shared_ptr<platform::ui::ImageView>& background() const { return background_; }
  const std::shared_ptr<platform::ui::ImageView>& leftImage() const { return leftImage_; }
  const std::shared_ptr<platform::ui::ImageView>& imageBefore() const { return imageBefore_; }
  const std::shared_ptr<platform::ui::ImageView>& imageAfter() const { return imageAfter_; }
  const std::shared_ptr<platform::ui::Label>& rightLabel() const { return rightLabel_; }
  const std::shared_ptr<platform::ui::Label>& labelCan() const { return labelCan_; }
  const std::shared_ptr<platform::ui::View>& streakHolder() const { return streakHolder_; }
  const std::shared_ptr<platform::ui::ImageView>& headView() const { return headView_; }
  const std::shared_ptr<platform::ui::ImageView>& bottomView() const { return bottomView_; }
  const std::shared_ptr<platform::ui::Button>& button() const { return button_; }
  const std::shared_ptr<platform::Timer>& flashTimer() const { return flashTimer_; }
  const std::shared_ptr<platform::Timer>& animationTimer() const { return animationTimer_; }
  int type() const { return type_; }
  bool isEndFlash() const { return isEndFlash_; }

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
  // The pressed look: the background dimmed to 0.4, or back to 1.
  void selectAlpha();
  void resetAlpha();

 private:
  void setup();
  std::weak_ptr<CleanFinishedButton> weakSelf();

  std::shared_ptr<platform::ui::ImageView> background_;
  std::shared_ptr<platform::ui::ImageView> leftImage_;
  std::shared_ptr<platform::ui::ImageView> imageBefore_;
  std::shared_ptr<platform::ui::ImageView> imageAfter_;
  std::shared_ptr<platform::ui::Label> rightLabel_;
  std::shared_ptr<platform::ui::Label> labelCan_;
  std::shared_ptr<platform::ui::View> streakHolder_;
  std::shared_ptr<platform::ui::ImageView> headView_;
  std::shared_ptr<platform::ui::ImageView> bottomView_;
  std::shared_ptr<platform::ui::Button> button_;
  std::shared_ptr<platform::Timer> flashTimer_;
  std::shared_ptr<platform::Timer> animationTimer_;
  int type_ = 0;
  bool isEndFlash_ = false;
};

}  // namespace tidora
