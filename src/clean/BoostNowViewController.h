// The quick-boost screen: a one-shot, full-window screen that boosts memory without a tap. The
// home-screen shortcut opens the app with the boost URL and the application delegate makes this
// screen the window's root. It boosts through MemBooster while a broom flies off the top of the
// screen, then a magic wand brings the freed megabytes (or the no-need text), and 4 s later the
// app goes to the background and the window goes back to the normal main screens (through the
// shared application's delegate, ScreenSwitching.h). A button leaves at once instead; coming
// back to the foreground during the 4-s wait keeps the result on screen.
//
// The flight and the engine's outcome run side by side; whichever ends second shows the result.
// An engine already busy with another boost drops this screen's scan and never answers: the
// screen then counts kOutcomeTimeoutSeconds past the end of the flight and shows the no-need
// result, so it leaves normally.
//
// Create with std::make_shared. Main thread only, except the engine's callbacks, which arrive
// on its boosting thread and are taken over to the main loop before anything is touched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "src/clean/BroomMovingView.h"
#include "src/clean/BroomStayView.h"
#include "src/clean/MagicWandView.h"
#include "src/clean/MemBooster.h"
#include "src/clean/MemoryTextView.h"

namespace tidora {

class BoostNowViewController : public platform::ui::ViewController, public MemBoosterDelegate {
 public:
  // The page recorded when the screen appears.
  static constexpr char kPageName[] = "/QuickBoostPage";
  // The flow's times, each counted from the end of the step before.
  static constexpr double kShowAnimationDelay = 0.3;
  static constexpr double kFireSeconds = 1.0;
  static constexpr double kFlightSeconds = 6.0;
  static constexpr double kWandSeconds = 1.0;
  static constexpr double kResultFadeSeconds = 0.5;
  static constexpr double kExitDelay = 4.0;
  static constexpr double kBackToNormalDelay = 0.3;
  // How long past the end of the flight the screen waits for an outcome that may never come.
  static constexpr double kOutcomeTimeoutSeconds = 10.0;

  // Where the screen is, for whoever watches it (the command line prints each stage).
  enum class Stage {
    Loading,         // built, the boost started, the flight not yet
    FlyingBroom,     // the broom takes off and flies
    BringingResult,  // both the flight and the outcome are in: the wand moves in
    ShowingResult,   // the result is shown; the automatic exit is counting
    Leaving,         // black screen, the app sent to the background
    HandedBack,      // the window shows the normal main screens again
  };

  // Where a finished boost is reported: the shown MB (always 0 here), the measured MB and the
  // boost's seconds. The default is AsyncReportResultHelper::reportMemoryBoostResult.
  using ResultReporter = std::function<void(int32_t displayMB, int32_t realMB, double seconds)>;

  // Observes the return to the foreground, which cancels a pending automatic exit.
  BoostNowViewController();
  ~BoostNowViewController() override;

  // ---- Life cycle ----

  // Makes this screen the engine's delegate, reads the starting figures, starts the boost and
  // builds the views.
  void viewDidLoad() override;
  // Records the page view and starts the animations kShowAnimationDelay later.
  void viewDidAppear(bool animated) override;

  // ---- MemBoosterDelegate (any thread) ----

  // Reports the boost with the shown value 0 and the released MB (saturated, never negative).
  void boostCompletedWithReleaseMem(uint64_t releasedBytes, double seconds) override;
  // The outcome: freed MB = (freeBytes - starting free) on signed 64 bits in MB; above 0 it is
  // shown, else the no-need text.
  void boostCompletedWithUsedMem(uint64_t usedBytes, uint64_t freeBytes) override;
  void boostIsNotNeeded() override;

  // ---- Actions ----

  // The use-other-features button: cancels the automatic exit and hands the window back at
  // once; the app stays in the foreground.
  void pressUseOtherFeaturesButton();
  // Cancels a pending automatic exit (run on the return to the foreground).
  void cancelSelector();

  // ---- State ----

  bool isBoosted() const { return isBoosted_; }
  bool isAnimationCompleted() const { return isAnimationCompleted_; }
  uint64_t startingUsedMem() const { return startingUsedMem_; }
  uint64_t startingFreeMem() const { return startingFreeMem_; }
  bool noNeedToBoostFlag() const { return noNeedToBoostFlag_; }
  int freedMemoryMB() const { return freedMemoryMB_; }
  Stage stage() const { return stage_; }

  // Null once the step that releases them has run.
  const std::shared_ptr<BroomStayView>& broomStayView() const { return broomStayView_; }
  const std::shared_ptr<BroomMovingView>& broomMovingView() const { return broomMovingView_; }
  const std::shared_ptr<MagicWandView>& magicWandView() const { return magicWandView_; }
  const std::shared_ptr<MemoryTextView>& memoryTextView() const { return memoryTextView_; }
  const std::shared_ptr<platform::ui::Label>& countDownLabel() const { return countDownLabel_; }
  const std::shared_ptr<platform::ui::Button>& useOtherFeaturesButton() const {
    return useOtherFeaturesButton_;
  }

  void setResultReporter(ResultReporter reporter) { reporter_ = std::move(reporter); }
  // Called on each change of stage(), on the main thread.
  void setStageObserver(std::function<void(Stage)> observer) { observer_ = std::move(observer); }

 private:
  std::shared_ptr<BoostNowViewController> self();
  // Runs `step` on the main loop with this screen, if it still lives.
  void onMain(std::function<void(BoostNowViewController&)> step);
  void setStage(Stage stage);

  void configBackground();
  void configStayBroom();
  void configMovingBroom();
  void configResultView();

  void showAnimation();
  void fireBroom();
  void flyAnimation();
  void stayLightAnimation(size_t step);
  void stopStayView();
  void flightEnded();
  void outcomeArrived(uint64_t freeBytes);
  void showCompletedView();
  void enterBackgroundAfterBoostNow();
  void releaseMagicWand();
  void goBackToNormal();

  bool isBoosted_ = false;
  bool isAnimationCompleted_ = false;
  uint64_t startingUsedMem_ = 0;
  uint64_t startingFreeMem_ = 0;
  bool noNeedToBoostFlag_ = false;
  int freedMemoryMB_ = 0;
  bool completedShown_ = false;
  bool leaving_ = false;
  Stage stage_ = Stage::Loading;

  std::shared_ptr<BroomStayView> broomStayView_;
  std::shared_ptr<BroomMovingView> broomMovingView_;
  std::shared_ptr<MagicWandView> magicWandView_;
  std::shared_ptr<MemoryTextView> memoryTextView_;
  std::shared_ptr<platform::ui::Label> countDownLabel_;
  std::shared_ptr<platform::ui::Button> useOtherFeaturesButton_;

  ResultReporter reporter_;
  std::function<void(Stage)> observer_;
  platform::ObserverToken foregroundObserver_;
  // Owners of the delayed calls, so each can be cancelled alone.
  char showToken_ = 0;
  char exitToken_ = 0;
  char backToNormalToken_ = 0;
  char timeoutToken_ = 0;
};

}  // namespace tidora
