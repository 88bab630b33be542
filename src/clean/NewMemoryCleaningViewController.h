// The memory-boost main screen. When it first shows it scans the memory with MemBooster: for
// six seconds the ring fills to the used share, the free memory counts under it and the app list
// ticks through, while the engine boosts in the background. When both the animation and the
// engine's answer are in, the round button offers the clean, or the no-need panel opens. The
// clean shows the boost as done: the ring runs down to the share after the boost, the result is
// reported and the result panel slides open with the memory released, the speed-up, the share of
// users beaten and the running total. Around this the screen colours itself green, yellow or red
// by how full the memory was, sets the tabs' badges, and offers the share, the milestone share
// and the shortcut guide. With the storage-clean module off ("i.s.c") it is a bare boost screen
// under the user agreement.
//
// The engine's callbacks arrive on its boost thread and only hand their figures to the main
// loop; every field is written on the main thread. Figures are 64-bit: a machine holds far more
// than the phone's 32-bit byte counts could.
//
// Create with NewMemoryCleaningViewController::create. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "publish/ZNCommon/DACircularProgressView.h"
#include "publish/ZNCommon/TextScrollingLabel.h"
#include "src/clean/AlarmView.h"
#include "src/clean/BottomTabPanel.h"
#include "src/clean/DazzlingButton.h"
#include "src/clean/IFAccelerometer.h"
#include "src/clean/MemBooster.h"
#include "src/clean/MemoryClearTableView.h"
#include "src/clean/MemoryView.h"
#include "src/clean/ShareCompleteView.h"
#include "src/clean/scanAnimation.h"
#include "src/common/BaseADViewController.h"
#include "src/common/MainScreenProgress.h"

namespace tidora {

class NewMemoryCleaningViewController : public BaseADViewController,
                                        public MemBoosterDelegate,
                                        public MemoryBoostProgress,
                                        public IFAccelerometerDelegate {
 public:
  // uiStatus() values.
  static constexpr int kStatusIdle = 0;
  static constexpr int kStatusScanning = 1;
  static constexpr int kStatusScanComplete = 2;
  static constexpr int kStatusClearing = 3;
  static constexpr int kStatusClearComplete = 4;

  static constexpr double kFirstShowDelay = 0.3;
  static constexpr double kScanSeconds = 6.0;
  static constexpr double kClearSeconds = 2.0;
  static constexpr double kBadgeDelay = 1.0;
  static constexpr double kPanelDelay = 1.0;
  static constexpr double kPanelSlideSeconds = 0.3;
  static constexpr double kMilestoneCaptureDelay = 0.6;
  static constexpr double kTiltSeconds = 0.3;
  // How long the application ignores touches around a share, a milestone share and the guide.
  static constexpr double kShareTouchPause = 0.2;
  static constexpr double kMilestoneTouchPause = 2.0;
  static constexpr double kGuideTouchPause = 0.3;

  // The milestone card's tag among the navigation controller's view's subviews.
  static constexpr int kMilestoneCardTag = 444;

  // Colours of the three looks (the screen's own red under the yellow and green layers).
  static platform::ui::Color redColor() { return platform::ui::Color::rgb(246, 77, 18); }
  static platform::ui::Color yellowColor() { return platform::ui::Color::rgb(246, 142, 18); }
  static platform::ui::Color greenColor() { return platform::ui::Color::rgb(6, 134, 73); }

  using ScreenFactory = std::function<std::shared_ptr<platform::ui::ViewController>()>;
  // Where a finished boost is reported: the shown MiB, the measured MiB and the boost's seconds.
  // The default is AsyncReportResultHelper::reportMemoryBoostResult.
  using ResultReporter = std::function<void(int32_t displayMB, int32_t realMB, double seconds)>;

  // The screen with its tabs and round button; its view is loaded.
  static std::shared_ptr<NewMemoryCleaningViewController> create();
  // The screen made last, while it lives (nothing in the app asks for it).
  static std::shared_ptr<NewMemoryCleaningViewController> findClearViewController();

  // What the settings button and the alarm button push; empty pushes nothing.
  static void setSettingsFactory(ScreenFactory factory);
  // What the device button pushes; empty is the device-information screen.
  static void setDeviceFactory(ScreenFactory factory);

 private:
  struct Token {};

 public:
  explicit NewMemoryCleaningViewController(Token);
  ~NewMemoryCleaningViewController() override;

  // ---- Life cycle ----

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void adViewWillShow(kADView& view) override;
  // The big round button, whose ring rises over the bottom bar: the ad strip ends above it.
  std::shared_ptr<platform::ui::View> raisedBottomControl() const override { return actionButton_; }
  // The result panel's suggestion row, which the strip must leave free.
  double adStripCeiling() const override;

  // ---- Actions ----

  void pressDeviceInfoBarButton();
  // `fromAlarm`: the alarm button was the sender.
  void pressSettingsBarButton(bool fromAlarm);
  // The round button in the ready state: the clear.
  void startClear();
  // The round button in the completed state: closes the panel and offers a new scan.
  void cleanComplete();
  // The scan-again button.
  void beginScan();
  // "shareClearMemory": the result share.
  void shareMemory();
  // "notif.forceshare.memoryboost": the milestone share.
  void shareForceShareResult(const platform::Notification& notification);
  // "knotification_memory_jumptoboostnowguide": the shortcut guide.
  void jumpToBoostNowGuide();
  // "forceRestart": restarts a scan that stands in state 2.
  void forceFirstShow();
  // The tilt of the bar's light image.
  void accelerateWithAngle(float radians) override;

  // ---- MemBoosterDelegate (any thread) ----

  void boostCompletedWithReleaseMem(uint64_t releasedBytes, double seconds) override;
  void boostCompletedWithUsedMem(uint64_t usedBytes, uint64_t freeBytes) override;
  void boostIsNotNeeded() override;
  // Another process boosts this sandbox: nothing was measured, so nothing can be released.
  void boostIsBusy() override;

  // ---- MemoryBoostProgress ----

  bool isBoostingInProgress() const override { return isBoostingInProgress_; }

  // ---- Figures and state ----

  int uiStatus() const { return uiStatus_; }
  uint64_t usedMemoryBefore() const { return usedMemoryBefore_; }
  uint64_t freeMemoryBefore() const { return freeMemoryBefore_; }
  float scanPercentage() const { return scanPercentage_; }
  float clearingAfterPercentage() const { return clearingAfterPercentage_; }
  int64_t canReleaseMB() const { return canReleaseMB_; }
  int64_t realReleaseMB() const { return realReleaseMB_; }
  double cleanInterval() const { return cleanInterval_; }
  bool isDelegateCalled() const { return isDelegateCalled_; }
  bool canOptimal() const { return canOptimal_; }
  bool isFirstShow() const { return isFirstShow_; }

  // The result panel's four entries ("key_title", "key_number", "key_unit").
  platform::Value::Array dataArrayWithCanReleaseMB(int64_t canReleaseMB) const;
  // The speed-up (scan share - after share) / after share; 0 when it is not a finite,
  // non-negative number (the two shares are of different totals, so either may be the larger).
  static float speedUp(float before, float after);
  // The total's number and unit for `totalMB` MiB ("1023" "MB", "1.0" "GB", "146" "GB").
  static std::pair<std::string, std::string> totalText(double totalMB);
  // The result share's text.
  std::string getShareTextString() const;

  // ---- Views ----

  const std::shared_ptr<DazzlingButton>& actionButton() const { return actionButton_; }
  const std::shared_ptr<BottomTabPanel>& tabPannel() const { return tabPannel_; }
  const std::shared_ptr<platform::ui::View>& yellowView() const { return yellowView_; }
  const std::shared_ptr<platform::ui::View>& greenView() const { return greenView_; }
  const std::shared_ptr<platform::ui::ImageView>& greenShadowView() const {
    return greenShadowView_;
  }
  const std::shared_ptr<platform::ui::ImageView>& yellowShadowView() const {
    return yellowShadowView_;
  }
  const std::shared_ptr<DACircularProgressView>& largestProgressView() const {
    return largestProgressView_;
  }
  const std::shared_ptr<TextScrollingLabel>& usedMemoryTextLabel() const {
    return usedMemoryTextLabel_;
  }
  // The "%" behind the used share's figure.
  const std::shared_ptr<platform::ui::Label>& usedMemoryPercentLabel() const {
    return usedMemoryPercentLabel_;
  }
  const std::shared_ptr<platform::ui::Label>& usedMemoryTitleLabel() const {
    return usedMemoryTitleLabel_;
  }
  const std::shared_ptr<platform::ui::View>& clearProgressView() const {
    return clearProgressView_;
  }
  const std::shared_ptr<MemoryView>& memoryView() const { return memoryView_; }
  const std::shared_ptr<MemoryClearTableView>& appTableView() const { return appTableView_; }
  const std::shared_ptr<ShareCompleteView>& completeView() const { return completeView_; }
  const std::shared_ptr<AlarmView>& clockView() const { return clockView_; }
  const std::shared_ptr<platform::ui::ImageView>& navLightImage() const { return navLightImage_; }
  const std::shared_ptr<platform::ui::Image>& shareImage() const { return shareImage_; }
  const std::shared_ptr<platform::ui::Image>& forceShareImage() const { return forceShareImage_; }

  void setResultReporter(ResultReporter reporter) { reporter_ = std::move(reporter); }
  // Told each time uiStatus() changes and when the result panel has opened or closed (the command
  // line prints each step). Main thread.
  void setStepObserver(std::function<void(const std::string& step)> observer) {
    stepObserver_ = std::move(observer);
  }

 private:
  std::shared_ptr<NewMemoryCleaningViewController> self();
  // Runs `step` on the main loop with this screen, if it still lives.
  void onMain(std::function<void(NewMemoryCleaningViewController&)> step);
  // Runs `step` after `seconds` with this screen, if it still lives, under `token`.
  void after(const void* token, double seconds,
             std::function<void(NewMemoryCleaningViewController&)> step);
  void tellStep(const std::string& step);
  bool showsClearModule() const;
  bool isTallScreen() const;
  // Where the result panel stands in the view.
  double completeViewY() const;

  // Building.
  void configBottomTabPanel();
  void configDazzlingButton();
  void configBgColorView();
  void getData();
  void getProgressView();
  void getAppTableView();
  void getCompleteView();
  void configEulaView();
  // Puts the "%" sign right behind the used share's digits (see RingView).
  void placePercentSign();
  void observeNotifications();
  double getHeaderHeight() const;

  // The scan.
  void firstShow();
  void startScanCanFree();
  void scanCanFree();
  void doAnimationOnFindScanCanFree(float rate);
  void scanCanFreeAnimationWithTimeInterval(double seconds, float rate);
  void onFindScanCanFree();
  void boostComplete();
  void finishedScan();
  void updateFreeMemoryLabelAndFreeAccelerateLabelWithReport();
  void applyAfterFigures(uint64_t usedBytes, uint64_t freeBytes);

  // States.
  void uiToScaningStatus();
  void uiToScanCompleteStatus();
  void uiToClearingStatus();
  void uiToClearCompleteStatus();
  void intoScaningAnimation();
  void setUiStatus(int status);

  // The result panel.
  void showNoNeedToClearView();
  void showClearCompleteView();
  void showCompleteViewAlpah(double alpha, double delay);
  void resetCompleteView();
  void restartCleaning();
  void restartScanCanFree();
  void cancelAnimationing();
  void cancelPerformSelector();
  void enableView(bool enabled);

  // Colours.
  void resetColor();
  void changColorWithRate(float rate);
  void turnYellow(bool scanning);
  void turnRed(bool scanning);
  void turnRedLayers();
  void turnGreen();
  std::vector<std::shared_ptr<platform::ui::View>> greenLayers() const;
  std::vector<std::shared_ptr<platform::ui::View>> yellowLayers() const;
  bool barHasStrips(size_t more) const;
  bool isHighDevice() const;

  // The ring.
  void largestProgressViewSetProgress(float progress, bool animated = false);

  // Pictures.
  std::shared_ptr<platform::ui::Image> getShareImage();
  std::shared_ptr<platform::ui::Image> getforceImage();
  static std::shared_ptr<platform::ui::Image> imageFrameView(platform::ui::View& view);
  void findNavLightImage();

  // Figures, all written on the main thread.
  int uiStatus_ = kStatusIdle;
  uint64_t usedMemoryBefore_ = 0;
  uint64_t freeMemoryBefore_ = 0;
  uint64_t physicalMemory_ = 0;
  float scanPercentage_ = 0;
  float clearingAfterPercentage_ = 0;
  int64_t canReleaseMB_ = 0;
  int64_t realReleaseMB_ = 0;
  double cleanInterval_ = 0;
  double scanTimeInterval_ = kScanSeconds;
  double clearTimeInterval_ = kClearSeconds;
  bool isFirstShow_ = false;
  bool isViewShow_ = false;
  bool isDelegateCalled_ = false;
  bool canOptimal_ = false;
  bool isBoostingInProgress_ = false;
  // The before figures are the engine's reading at the scan.
  bool scanFiguresTaken_ = false;
  // Whether this screen observes its four notifications (the module was on at load).
  bool observing_ = false;

  std::shared_ptr<DazzlingButton> actionButton_;
  std::shared_ptr<BottomTabPanel> tabPannel_;
  std::shared_ptr<platform::ui::View> yellowView_;
  std::shared_ptr<platform::ui::View> greenView_;
  std::shared_ptr<platform::ui::ImageView> progressViewPosition_;
  std::shared_ptr<DACircularProgressView> largestProgressView_;
  std::shared_ptr<platform::ui::ImageView> greenShadowView_;
  std::shared_ptr<platform::ui::ImageView> yellowShadowView_;
  std::shared_ptr<scanAnimation> scaningAnimation_;
  std::shared_ptr<TextScrollingLabel> usedMemoryTextLabel_;
  std::shared_ptr<platform::ui::Label> usedMemoryPercentLabel_;
  std::shared_ptr<platform::ui::Label> usedMemoryTitleLabel_;
  std::shared_ptr<platform::ui::View> clearProgressView_;
  std::shared_ptr<MemoryView> memoryView_;
  std::vector<MBAppInfo> progressAppInfoArray_;
  std::shared_ptr<MemoryClearTableView> appTableView_;
  std::shared_ptr<ShareCompleteView> completeView_;
  std::shared_ptr<AlarmView> clockView_;
  std::shared_ptr<platform::ui::ImageView> navLightImage_;
  std::shared_ptr<platform::ui::Image> shareImage_;
  std::shared_ptr<platform::ui::Image> forceShareImage_;

  ResultReporter reporter_;
  std::function<void(const std::string&)> stepObserver_;
  std::vector<platform::ObserverToken> observers_;

  // Owners of the delayed calls, so that each kind can be cancelled alone.
  char startScanToken_ = 0;
  char scanStepToken_ = 0;
  char findScanToken_ = 0;
  char clearCompleteToken_ = 0;
  char badgeToken_ = 0;
  char otherToken_ = 0;
};

// Fills a localized printf-style format the way the phone's formatter read it: "%d", "%i",
// "%u", "%ld", "%lld", "%@", "%s", "%f" and their kin (with flags, width and precision) and
// positional "%1$@" each take the next (or the numbered) argument as its text; "%%" is "%".
// A placeholder without an argument becomes empty and an unknown one stays as written, so a
// translation whose placeholders do not fit its arguments still reads, and never crashes.
std::string fillPlaceholders(const std::string& format, const std::vector<std::string>& args);

}  // namespace tidora
