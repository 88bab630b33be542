// The wide suggestion button of the result pages: a 289 x 52 strip with an icon and the name of
// the feature it leads to (1 memory boost, 2 storage clean, 3 quick boost), with a small line
// above the name in Chinese and English. While it is offered it draws attention: two light
// streaks sweep along its top and bottom edges every 1.2 s, and its icon blinks (the memory icon
// swings through three looks, the others toggle between two). Type 4 carries only the memory
// boost's no-need message, with no background and no effects. The owner adds its action to
// button().
//
// The effects' timer, delayed steps and animation completions hold the view weakly: a view its
// owner lets go stops them all.
//
// Create with BigButtonView::create. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "src/clean/StreakButtonView.h"

namespace tidora {

class BigButtonView : public StreakButtonView {
 public:
  static constexpr int kTypeMemoryBoost = 1;
  static constexpr int kTypeStorageClean = 2;
  static constexpr int kTypeQuickBoost = 3;
  static constexpr int kTypeNoNeed = 4;
  // One sweep of the streaks, and the time between two of them.
  static constexpr double kFlashSeconds = 1.2;
  // One step of the memory icon's swing, and of the other icons' toggle.
  static constexpr double kMemoryBlinkSeconds = 0.3;
  static constexpr double kToggleSeconds = 0.2;

  // The strip's views made, untyped and still.
  static std::shared_ptr<BigButtonView> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  BigButtonView(Token, const platform::ui::Rect& frame);
  ~BigButtonView() override;


  // Stores the type and lays the strip out for it: icon and name centred together, the small
  // line above the name in Chinese and English; for type 4 the no-need message over the whole
  // strip without background.
  void setType(int type);
  // Starts the streaks (first sweep 1.2 s later, then every 1.2 s) and the icon's blink.
  void startFlash();
  // The streaks go after the sweep under way and the memory icon's swing at its next step; the
  // other icons keep toggling, and the timer keeps running, as long as the view exists.
  void stopFlash() { isEndFlash_ = true; }
  // A new repeating 1.2 s timer calling flashing(), replacing any running one.
  void startFlashTimer();
  void stopTimer();
  // One sweep of the streaks.
  void flashing();
  // Starts the icon's blink.
  void animationing();
  // The memory icon's three looks, each choosing the next after 0.3 s.
  void leftMemoryFlash();
  void centerMemoryFlash();
  void rightMemoryFlash();
  // The other icons' two looks, each calling the other after 0.2 s.
  void leftCleanImage();
  void rightCleanImage();

 private:
  std::weak_ptr<BigButtonView> weakSelf();
  // Runs `step` on this view after `seconds`, unless it is gone by then.
  void after(double seconds, void (BigButtonView::*step)());
};

}  // namespace tidora
