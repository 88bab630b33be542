// The storage-clean main screen. When it loads it checks the installed apps against the
// blacklist and only then offers the clean. A tap rolls the blue background up over the scanning
// strip and counts a percentage while StorageCleaner fills and frees the disk; the free space is
// read before and after. A gain of more than 1 MiB is counted down (orange above 20 MiB, red
// above 50 MiB) before the background rolls down onto the result page; a smaller one goes straight
// to the page that says the disk is in good shape, or that suggests freeing space when less than
// a fifth of it is free. The result is reported. Around this the screen keeps the device awake,
// holds the statistics' and the app-info cache's file writes during the fill, locks the tabs and
// the bar's buttons, and offers the share, the milestone share, the shortcut guide and, a little
// after it loads, the review prompt.
//
// Every field is written on the main thread: the engine and the detector answer there.
//
// Create with StorageCleanViewController::create. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "src/clean/BlacklistDetector.h"
#include "src/clean/BlacklistedAppsView.h"
#include "src/clean/BottomTabPanel.h"
#include "src/clean/DazzlingButton.h"
#include "src/clean/DetectingBarView.h"
#include "src/clean/FreeSpaceView.h"
#include "src/clean/IFAccelerometer.h"
#include "src/clean/ScanningPercentageView.h"
#include "src/clean/ScanningView.h"
#include "src/clean/SpaceCountDownView.h"
#include "src/clean/StorageCleanResultView.h"
#include "src/clean/StorageCleaner.h"
#include "src/clean/StorageFullAlertView.h"
#include "src/common/BaseADViewController.h"
#include "src/common/MainScreenProgress.h"

namespace tidora {

class StorageCleanViewController : public BaseADViewController,
                                   public BlacklistDetectorDelegate,
                                   public StorageCleanerDelegate,
                                   public StorageFullAlertViewDelegate,
                                   public StorageCleanProgress,
                                   public IFAccelerometerDelegate {
 public:
  // What the screen shows; it follows from the flags and views, kept here for those who watch.
  enum class Phase { kChecking, kReady, kTip, kCleaning, kCountingDown, kResult };
  // The page a clean ends on.
  enum class ResultPage { kNone, kGoodState, kSuggestion, kSpaceInMB, kSpaceInGB };
  // The colour of the count-down.
  enum class Tint { kNone, kOrange, kRed };

  static constexpr uint64_t kMiB = 1024 * 1024;
  static constexpr uint64_t kCountDownThreshold = kMiB;
  static constexpr uint64_t kOrangeThreshold = 20 * kMiB;
  static constexpr uint64_t kRedThreshold = 50 * kMiB;
  static constexpr uint64_t kGBThreshold = 1000 * kMiB;
  static constexpr float kGoodFreeShare = 0.2f;
  static constexpr double kRollSeconds = 1.0;
  static constexpr double kSlideSeconds = 1.0;
  static constexpr double kDontDimSeconds = 10.0;
  static constexpr double kRatingDelay = 2.0;
  static constexpr double kPageViewDelay = 0.1;
  static constexpr double kMilestoneCaptureDelay = 0.6;
  static constexpr double kShareTouchPause = 0.2;
  static constexpr double kMilestoneTouchPause = 2.0;
  static constexpr double kGuideTouchPause = 0.3;
  static constexpr int kTintTag = 99;
  static constexpr int kMilestoneCardTag = 444;

  static platform::ui::Color blueColor() { return platform::ui::Color::rgb(17, 95, 177); }
  static platform::ui::Color orangeColor() { return platform::ui::Color::rgb(246, 142, 18); }
  static platform::ui::Color redColor() { return platform::ui::Color::rgb(246, 77, 18); }

  using ScreenFactory = std::function<std::shared_ptr<platform::ui::ViewController>()>;
  // Where a finished clean is reported: the shown MiB, the measured MiB and the seconds. The
  // default is AsyncReportResultHelper::reportStorageCleanResult.
  using ResultReporter = std::function<void(int32_t displayMB, int32_t realMB, double seconds)>;

  // The screen with its views built and its blacklist check started.
  static std::shared_ptr<StorageCleanViewController> create();

  // What the settings button and the result page's alarm entry push; empty pushes nothing.
  static void setSettingsFactory(ScreenFactory factory);
  // What the device button pushes; empty is the device-information screen.
  static void setDeviceFactory(ScreenFactory factory);

 private:
  struct Token {};

 public:
  explicit StorageCleanViewController(Token);
  ~StorageCleanViewController() override;

  // ---- Life cycle ----

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void adViewWillShow(kADView& view) override;
  // The big round button, whose ring rises over the bottom bar: the ad strip ends above it.
  std::shared_ptr<platform::ui::View> raisedBottomControl() const override { return actionButton_; }
  // The result page's suggestion row, which the strip must leave free.
  double adStripCeiling() const override;

  // ---- Answers ----

  void blacklistAppsDetected(const std::optional<std::vector<BlacklistedApp>>& apps) override;
  void cleaningFinished() override;
  void accelerateWithAngle(float radians) override;

  // ---- Actions ----

  // The round button in the ready state.
  void kickOffScan();
  // The storage-full tip was dismissed.
  void userUnderstood() override;
  // The round button in the completed state.
  void resetToReadyToClean();
  void pressDeviceInfoBarButton();
  // `fromButton`: the bar's button (recorded); else the result page's alarm entry.
  void pressSettingsBarButton(bool fromButton);
  void shareCleanResult(const platform::Notification& notification);
  void shareForceShareResult(const platform::Notification& notification);
  void jumpToBoostNowGuide();
  void enterBackground();
  void enterForeground();
  void forceRestart();

  // ---- StorageCleanProgress ----

  bool isCleaningInProgress() const override { return isCleaningInProgress_; }

  // ---- Figures and state ----

  Phase phase() const { return phase_; }
  ResultPage resultPage() const { return resultPage_; }
  Tint tint() const { return tint_; }
  uint64_t freeSpaceBeforeCleaning() const { return freeSpaceBeforeCleaning_; }
  uint64_t spaceCleaned() const { return spaceCleaned_; }
  // The shown and the measured MiB of the last finished clean.
  int32_t displayMB() const { return displayMB_; }
  int32_t realMB() const { return realMB_; }
  // What the count-down started from (MB or GB as resultPage() says).
  double countDownFrom() const { return countDownFrom_; }
  // The percentage shown now, 0 to 100.
  // The percentage the screen shows (0 before it shows one).
  int percentage() const {
    return percentView_ ? std::max(percentView_->shownPercent(), 0) : 0;
  }
  bool cleanedFlag() const { return cleanedFlag_; }
  bool percentCountingDoneFlag() const { return percentCountingDoneFlag_; }
  // How many times the last clean finished (exactly once per clean).
  int finishCount() const { return finishCount_; }
  // The text the share sends for `alreadyClean` (what the result page put in the notification).
  static std::string shareText(const platform::Value& alreadyClean);
  // The review prompt's message for the user defaults' "totalstorageMB" value.
  static std::string ratingMessage(const platform::Value& totalStorageMB);

  StorageCleaner& cleaner() { return *cleaner_; }
  void setResultReporter(ResultReporter reporter) { reporter_ = std::move(reporter); }
  // Told at each phase and result (the command line prints each step). Main thread.
  void setStepObserver(std::function<void(const std::string& step)> observer) {
    stepObserver_ = std::move(observer);
  }

  // ---- Views ----

  const std::shared_ptr<DazzlingButton>& actionButton() const { return actionButton_; }
  const std::shared_ptr<BottomTabPanel>& bottomPanel() const { return bottomPanel_; }
  const std::shared_ptr<platform::ui::View>& backgroundView() const { return backgroundView_; }
  const std::shared_ptr<platform::ui::View>& backgroundBottomLine() const {
    return backgroundBottomLine_;
  }
  const std::shared_ptr<ScanningView>& scanningView() const { return scanningView_; }
  const std::shared_ptr<DetectingBarView>& detectingBarView() const { return detectingBar_; }
  const std::shared_ptr<FreeSpaceView>& freeSpaceView() const { return freeSpaceView_; }
  const std::shared_ptr<ScanningPercentageView>& percentView() const { return percentView_; }
  const std::shared_ptr<SpaceCountDownView>& countDownView() const { return countDownView_; }
  const std::shared_ptr<StorageCleanResultView>& resultView() const { return resultView_; }
  const std::shared_ptr<BlacklistedAppsView>& blacklistedAppsView() const {
    return blacklistedAppsView_;
  }
  bool isDontDimTimerRunning() const { return dontDimTimer_ != nullptr; }

 private:
  std::shared_ptr<StorageCleanViewController> self();
  // The round button's action calling `method` on this screen while it lives.
  DazzlingButton::Action tapAction(void (StorageCleanViewController::*method)());
  void after(const void* token, double seconds,
             std::function<void(StorageCleanViewController&)> step);
  void setPhase(Phase phase);
  void tellStep(const std::string& step);
  bool showsClearModule() const;

  // Building.
  void observeNotifications();
  void configScanningView();
  void configBackgroundView();
  void configBackgroundBottomLine();
  void configFreeSpaceView();
  void configDetectingBarView();
  void configResultView();
  void configBottomTabPanel();
  void configDazzlingButton();
  void configAndKickOffBlacklistDetector();
  void notifyUserRating();
  void refreshFreeSpaceView();
  void readyToWork();
  void setViewEnabled(bool enabled);

  // The clean.
  void scanNow();
  void rollUpBackgroundWithCompletion(std::function<void()> completion);
  void rollDownBackgroundWithCompletion(std::function<void()> completion);
  void setBackgroundHeight(double height);
  void showPercentView(double seconds);
  void moveOnToFinish();
  void showCountDownView(uint64_t bytes);
  void showColor(bool on, bool red);
  void showResult(ResultPage page, double figure);
  void showCompletionState();
  void startDontDimTimer();
  void stopDontDimTimer();

  // Pictures.
  std::shared_ptr<platform::ui::Image> getShareImage();
  std::shared_ptr<platform::ui::Image> getforceImage();
  void findNavLightImage();

  Phase phase_ = Phase::kChecking;
  ResultPage resultPage_ = ResultPage::kNone;
  Tint tint_ = Tint::kNone;
  bool isViewShow_ = false;
  bool isCleaningInProgress_ = false;
  bool observing_ = false;
  uint64_t freeSpaceBeforeCleaning_ = 0;
  uint64_t spaceCleaned_ = 0;
  double beginningTime_ = 0;
  double endingTime_ = 0;
  bool cleanedFlag_ = false;
  bool percentCountingDoneFlag_ = false;
  int32_t displayMB_ = 0;
  int32_t realMB_ = 0;
  int finishCount_ = 0;
  double viewHeightAtLoad_ = 0;

  // What the count-down started from, and in which unit (resultPage_).
  double countDownFrom_ = 0;

  std::shared_ptr<StorageCleaner> cleaner_;
  std::shared_ptr<BlacklistDetector> detector_;
  ResultReporter reporter_;
  std::function<void(const std::string&)> stepObserver_;
  std::vector<platform::ObserverToken> observers_;

  std::shared_ptr<DazzlingButton> actionButton_;
  std::shared_ptr<BottomTabPanel> bottomPanel_;
  std::shared_ptr<platform::ui::View> backgroundView_;
  std::shared_ptr<platform::ui::View> backgroundBottomLine_;
  std::shared_ptr<ScanningView> scanningView_;
  std::shared_ptr<DetectingBarView> detectingBar_;
  std::shared_ptr<FreeSpaceView> freeSpaceView_;
  std::shared_ptr<ScanningPercentageView> percentView_;
  std::shared_ptr<SpaceCountDownView> countDownView_;
  std::shared_ptr<StorageCleanResultView> resultView_;
  std::shared_ptr<BlacklistedAppsView> blacklistedAppsView_;
  std::shared_ptr<platform::Timer> dontDimTimer_;
  std::shared_ptr<platform::ui::ImageView> navLightImage_;
  std::shared_ptr<platform::ui::Image> shareImage_;
  std::shared_ptr<platform::ui::Image> forceShareImage_;

  char ratingToken_ = 0;
  char otherToken_ = 0;
};

}  // namespace tidora
