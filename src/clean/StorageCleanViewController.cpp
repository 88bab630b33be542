/*
 * Runs the storage-clean screen as a chain of phases, from the search for blacklisted apps through
 * the clean to the result page and back to ready. A clean has two ends, the cleaner's own and that
 * of the percent counter, and the result is worked out when the second one arrives. Free space is
 * read before and after; the difference decides between a count-down with a gain page and a page
 * without gain. Animations, timers and notifications call back later, so they hold the screen
 * weakly and check it first. Phase, flags and the alpha of the figures are the shared state that
 * keeps late or repeated calls harmless.
 */
#include "src/clean/StorageCleanViewController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNCommon/SoundPlayHelper.h"
#include "publish/ZNCommon/common.h"
#include "publish/ZNCommon/kAppToastView.h"
#include "publish/ZNShare/ForceSharePresenter.h"
#include "publish/ZNShare/ZNShare.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/clean/BoostNowGuideView.h"
#include "src/clean/CleanScreenActions.h"
#include "src/clean/DigitHelper.h"
#include "src/clean/MainScreenHooks.h"
#include "src/clean/NewMemoryCleaningViewController.h"
#include "src/clean/StorageCleanResultView.h"
#include "src/clean/StorageFullAlertView.h"
#include "src/clean/StorageHelper.h"
#include "src/clean/UserRating.h"
#include "src/common/AppInfoCache.h"
#include "src/device/DeviceInformationViewController.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::ViewAnimation;

namespace {

// These three names must equal the ones StorageCleanResultView posts, since its buttons reach this
// screen through notifications alone.
constexpr char kGoToAlarm[] = "goToAlarmInStorage";
constexpr char kShareStorageClean[] = "knotification_share_storageClean";
constexpr char kJumpToGuide[] = "knotification_storage_jumptoboostnowguide";
constexpr char kForceShareStorageClean[] = "notif.forceshare.storageclean";
constexpr char kForceRestart[] = "forceRestart";
constexpr char kHideBadge[] = "storage_hideBadge";
constexpr char kTappedKey[] = "Tidora_StorageClean";
// The layout and both background rolls use these two heights, so a change here moves the resting
// and the rolled-up position together.
constexpr double kTabHeight = 49;
constexpr double kStripHeight = 118;

std::string localized(const char* key) {
  return platform::Bundle::main().localizedString(key);
}

std::shared_ptr<QVStat> stat() {
  return QVStat::sharedInstance();
}

std::weak_ptr<StorageCleanViewController>& lastMade() {
  static std::weak_ptr<StorageCleanViewController> screen;
  return screen;
}

// A function-local static: made at first use, shared by all screens and set from outside, so this
// code need not know the concrete settings screen.
StorageCleanViewController::ScreenFactory& settingsFactory() {
  static StorageCleanViewController::ScreenFactory factory;
  return factory;
}

StorageCleanViewController::ScreenFactory& deviceFactory() {
  static StorageCleanViewController::ScreenFactory factory;
  return factory;
}

// The signed difference of two readings in whole MiB as the report takes it: truncated toward
// zero and held to 32 bits, whatever the volume's size.
int32_t realMBOf(uint64_t before, uint64_t after) {
  // Both readings become doubles before the subtraction, because unsigned values would wrap when
  // space was lost. Going from 5 MiB to 3.5 MiB free gives -1.5 and is reported as -1.
  const double difference = static_cast<double>(after) - static_cast<double>(before);
  const double mb = std::trunc(difference / (1024.0 * 1024.0));
  // The clamp has to come before the cast: converting a double outside the range of int32_t is
  // undefined.
  return static_cast<int32_t>(std::clamp<double>(mb, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

// The names go to the step observer, so whoever watches the steps depends on these exact words.
const char* phaseName(StorageCleanViewController::Phase phase) {
  using Phase = StorageCleanViewController::Phase;
  switch (phase) {
    case Phase::kChecking:
      return "checking";
    case Phase::kReady:
      return "ready";
    case Phase::kTip:
      return "tip";
    case Phase::kCleaning:
      return "cleaning";
    case Phase::kCountingDown:
      return "counting down";
    case Phase::kResult:
      return "result";
  }
  return "";
}

}  // namespace

// ---- Creation ----

DazzlingButton::Action StorageCleanViewController::tapAction(
    void (StorageCleanViewController::*method)()) {
  // The button belongs to the screen and keeps the action. A strong pointer here would close a
  // circle and neither would ever be freed.
  std::weak_ptr<ViewController> weak = weak_from_this();
  return [weak, method](platform::ui::Control&) {
    if (auto s = std::static_pointer_cast<StorageCleanViewController>(weak.lock()))
      ((*s).*method)();
  };
}

// Creation takes two stages because weak_from_this and shared_from_this work only once a
// shared_ptr owns the object. The delegate and the loading of the view therefore cannot move into
// the constructor.
std::shared_ptr<StorageCleanViewController> StorageCleanViewController::create() {
  auto screen = std::make_shared<StorageCleanViewController>(Token{});
  lastMade() = screen;
  screen->setEdgesForExtendedLayout(platform::ui::kRectEdgeNone);
  screen->cleaner_->setDelegate(std::static_pointer_cast<StorageCleanerDelegate>(screen));
  // Asked for its effect, not its result: the view is loaded here, so the subviews exist before
  // the caller gets the screen.
  screen->view();
  return screen;
}

void StorageCleanViewController::setSettingsFactory(ScreenFactory factory) {
  settingsFactory() = std::move(factory);
}

void StorageCleanViewController::setDeviceFactory(ScreenFactory factory) {
  deviceFactory() = std::move(factory);
}

StorageCleanViewController::StorageCleanViewController(Token)
    : cleaner_(std::make_shared<StorageCleaner>()),
      reporter_(&AsyncReportResultHelper::reportStorageCleanResult) {}

// The delayed steps are known by the addresses of two members, so they are cancelled while those
// addresses are still this screen's. The repeating timer does not look at the screen at all and
// would go on ticking without it.
StorageCleanViewController::~StorageCleanViewController() {
  for (const char* token : {&ratingToken_, &otherToken_}) {
    platform::cancelPerformRequests(token);
  }
  if (dontDimTimer_) dontDimTimer_->invalidate();
}

std::shared_ptr<StorageCleanViewController> StorageCleanViewController::self() {
  return std::static_pointer_cast<StorageCleanViewController>(shared_from_this());
}

// The token groups delayed steps so that the destructor can cancel them. The step is handed the
// live screen as its argument and is dropped if the screen has gone by then.
void StorageCleanViewController::after(const void* token, double seconds,
                                       std::function<void(StorageCleanViewController&)> step) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::performAfterDelay(token, seconds, [weak, step = std::move(step)] {
    if (auto screen = std::static_pointer_cast<StorageCleanViewController>(weak.lock())) {
      step(*screen);
    }
  });
}

// Phase changes go through here so that the observer hears of each one. The phase is stored first,
// so an observer that asks already sees the new one.
void StorageCleanViewController::setPhase(Phase phase) {
  phase_ = phase;
  tellStep(phaseName(phase));
}

void StorageCleanViewController::tellStep(const std::string& step) {
  if (stepObserver_) stepObserver_(step);
}

bool StorageCleanViewController::showsClearModule() const {
  return MainScreenHooks::shared().showClearModule();
}

// ---- Building ----

void StorageCleanViewController::viewDidLoad() {
  view()->setBackgroundColor(Color::clear());
  // Kept because the view's height may differ later. The parts built below measure from this
  // value, while the background rolls use the height of the moment.
  viewHeightAtLoad_ = view()->frame().size.height;
  observeNotifications();
  // The order of these calls is also the stacking order. The scanning strip goes in before the
  // background, so the background covers it until a clean rolls it up, and the action button comes
  // last to lie above the panel.
  configScanningView();
  configBackgroundView();
  configBackgroundBottomLine();
  configFreeSpaceView();
  configDetectingBarView();
  configResultView();
  if (showsClearModule()) configBottomTabPanel();
  configDazzlingButton();
  configAndKickOffBlacklistDetector();
  after(&ratingToken_, kRatingDelay, [](StorageCleanViewController& s) { s.notifyUserRating(); });
}

void StorageCleanViewController::observeNotifications() {
  observing_ = true;
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Wraps each handler so that it runs only while the screen is alive, and keeps what addObserver
  // returns in observers_.
  auto on =
      [&](const char* name,
          std::function<void(StorageCleanViewController&, const platform::Notification&)> handler) {
        observers_.push_back(center.addObserver(
            name, nullptr,
            [weak, handler = std::move(handler)](const platform::Notification& notification) {
              if (auto screen = std::static_pointer_cast<StorageCleanViewController>(weak.lock())) {
                handler(*screen, notification);
              }
            }));
      };
  // The alarm entry opens the settings without a press on the bar button, and false keeps it out
  // of the click statistics.
  on(kGoToAlarm, [](auto& s, const auto&) { s.pressSettingsBarButton(false); });
  on(kShareStorageClean, [](auto& s, const auto& n) { s.shareCleanResult(n); });
  on(kJumpToGuide, [](auto& s, const auto&) { s.jumpToBoostNowGuide(); });
  on(kForceShareStorageClean, [](auto& s, const auto& n) { s.shareForceShareResult(n); });
  on(platform::ui::kApplicationDidEnterBackgroundNotification,
     [](auto& s, const auto&) { s.enterBackground(); });
  on(platform::ui::kApplicationWillEnterForegroundNotification,
     [](auto& s, const auto&) { s.enterForeground(); });
  on(kForceRestart, [](auto& s, const auto&) { s.forceRestart(); });
}

// V: the content's height under the bar, from the height the view had when it loaded.
static double contentHeight(double viewHeight) {
  // A view 568 points high leaves 504 where the 20 points are taken off as well, and 524
  // otherwise.
  return viewHeight - 44 - (StorageHelper::isOS7() ? 20 : 0);
}

void StorageCleanViewController::configScanningView() {
  const double width = view()->frame().size.width;
  const double v = contentHeight(viewHeightAtLoad_);
  // The strip ends where the tab panel begins. With a content height of 504 it runs from 337 to
  // 455.
  scanningView_ =
      ScanningView::create(Rect::make(0, v - kTabHeight - kStripHeight, width, kStripHeight));
  view()->addSubview(scanningView_);
}

void StorageCleanViewController::configBackgroundView() {
  const double width = view()->frame().size.width;
  const double v = contentHeight(viewHeightAtLoad_);
  const double s = StorageHelper::isOS7() ? 20 : 0;
  // Adding 44 and s undoes what contentHeight took off, so the background is the whole loaded view
  // less the tab height, for example 568 - 49 = 519.
  backgroundView_ = std::make_shared<View>(Rect::make(0, 0, width, v + 44 + s - kTabHeight));
  backgroundView_->setBackgroundColor(blueColor());
  auto light = std::make_shared<ImageView>(Rect::make(0, 0, width, 229));
  light->setImage(platform::ui::Image::namedOrMissing("cell_header_light.png"));
  light->setAlpha(0.8);
  backgroundView_->addSubview(light);
  view()->addSubview(backgroundView_);
}

void StorageCleanViewController::configBackgroundBottomLine() {
  const Rect frame = backgroundView_->frame();
  // The line hangs on the background's lower edge but is a sibling, not a child, so
  // setBackgroundHeight has to move both.
  backgroundBottomLine_ =
      std::make_shared<View>(Rect::make(0, frame.size.height, frame.size.width, 1));
  backgroundBottomLine_->setBackgroundColor(
      Color::pattern(platform::ui::Image::namedOrMissing("backgroundBottomLine.png")));
  view()->addSubview(backgroundBottomLine_);
}

void StorageCleanViewController::configFreeSpaceView() {
  // The free space, the percentage and the count-down use this same frame and take turns in it, so
  // a new place has to be given to all three.
  freeSpaceView_ = FreeSpaceView::create(Rect::make(0, 64, view()->frame().size.width, 141));
  freeSpaceView_->setBackgroundColor(Color::clear());
  view()->addSubview(freeSpaceView_);
}

void StorageCleanViewController::configDetectingBarView() {
  detectingBar_ = DetectingBarView::create(Rect::make(0, 203.5, view()->frame().size.width, 16));
  view()->addSubview(detectingBar_);
  detectingBar_->showDetectingState();
}

void StorageCleanViewController::configResultView() {
  const double v = contentHeight(viewHeightAtLoad_);
  // Made here but not yet put on the view: showCompletionState adds it and resetToReadyToClean
  // takes it off again. Until then it can already be asked for its alarm entry.
  resultView_ =
      StorageCleanResultView::create(Rect::make(0, 0, view()->frame().size.width, v - kTabHeight));
  resultView_->setBackgroundColor(Color::clear());
}

void StorageCleanViewController::configBottomTabPanel() {
  const double v = contentHeight(viewHeightAtLoad_);
  // Called only when the clear module is shown, so bottomPanel_ may be null and its users check
  // for that.
  bottomPanel_ = BottomTabPanel::create(
      Rect::make(0, v - kTabHeight, view()->frame().size.width, kTabHeight), false, true);
  view()->addSubview(bottomPanel_);
}

void StorageCleanViewController::configDazzlingButton() {
  const double width = view()->frame().size.width;
  const double v = contentHeight(viewHeightAtLoad_);
  // Centred, with its lower edge on the content's lower edge: on a width of 320 it starts at 106.
  // It is 70 high and the tab panel 49, so it stands 21 points above the panel.
  actionButton_ = DazzlingButton::create(Rect::make((width - 108) / 2, v - 70, 108, 70));
  actionButton_->showReadyToCleanWithAction(tapAction(&StorageCleanViewController::kickOffScan),
                                            this);
  // Until the blacklist has answered the button shows ready but takes no tap.
  actionButton_->setEnabled(false);
  actionButton_->setImage(platform::ui::Image::namedOrMissing("storageCleanActionButtonNormal.png"),
                          platform::ui::kControlStateDisabled);
  view()->addSubview(actionButton_);
}

void StorageCleanViewController::configAndKickOffBlacklistDetector() {
  detector_ = std::make_shared<BlacklistDetector>();
  detector_->setDelegate(std::static_pointer_cast<BlacklistDetectorDelegate>(self()));
  // Started last, because the answer leads to readyToWork, which needs the delegate, the button
  // and the detecting bar in place.
  detector_->run();
}

std::string StorageCleanViewController::ratingMessage(const platform::Value& totalStorageMB) {
  // Only a number counts; a figure beyond any disk is still shown rather than wrapped.
  int64_t total = 0;
  if (totalStorageMB.isInteger() || totalStorageMB.isReal()) {
    total = totalStorageMB.asInteger().value_or(0);
  }
  // With no total to boast of, the request falls back to the text without a figure. This covers a
  // missing value, a value of another type, zero and negative numbers.
  if (total <= 0) return localized("msg_write_a_review$text");
  const auto [number, unit] =
      NewMemoryCleaningViewController::totalText(static_cast<double>(total));
  return fillPlaceholders(localized("msg_write_a_review$detailNew"), {number + " " + unit});
}

void StorageCleanViewController::notifyUserRating() {
  const std::string message = ratingMessage(
      platform::UserDefaults::standard().object(AsyncReportResultHelper::kTotalStorageMBKey));
  UserRating::popRatingAlertTitle(localized("msg_write_a_review$title"), message,
                                  localized("msg_write_a_review$btn_cancel"),
                                  localized("msg_write_a_review$btn_ok"), *this);
}

// ---- Appearance ----

void StorageCleanViewController::viewWillAppear(bool animated) {
  // forceRestart reads this flag, so a restart request changes nothing while another screen is in
  // front.
  isViewShow_ = true;
  // The step ignores its argument, yet it still depends on the screen: if the screen goes within
  // the delay, the page view is not counted.
  after(&otherToken_, kPageViewDelay, [](StorageCleanViewController&) {
    if (auto recorder = stat()) recorder->trackPageview("/StorageCleanPage");
  });
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Does for the bar buttons what tapAction does for the action button: a callback without
  // arguments that holds the screen weakly.
  auto call = [weak](void (StorageCleanViewController::*method)()) {
    return [weak, method] {
      if (auto s = std::static_pointer_cast<StorageCleanViewController>(weak.lock())) {
        ((*s).*method)();
      }
    };
  };
  if (showsClearModule()) {
    NavigationBarConfig::configNavigationBar(
        *this, call(&StorageCleanViewController::pressDeviceInfoBarButton),
        [weak] {
          if (auto s = std::static_pointer_cast<StorageCleanViewController>(weak.lock())) {
            s->pressSettingsBarButton(true);
          }
        },
        localized("storageClean_title"));
  } else {
    // Without the clear module the bar carries the title alone, with neither the device nor the
    // settings button.
    NavigationBarConfig::configNavigationBar(*this, nullptr, nullptr,
                                             localized("storageClean_title"));
  }
  actionButton_->resume();
  refreshFreeSpaceView();
  findNavLightImage();
  // The alarm entry may change while another screen is open, so it is settled again at each
  // appearance. It animates only when the completed page is showing and is hidden otherwise.
  if (auto clock = resultView_->clockView()) {
    if (actionButton_->isCompletePageShow()) {
      clock->showOrHideAlarmViewAnimation();
    } else {
      clock->hideAlarmView();
    }
  }
}

void StorageCleanViewController::viewDidAppear(bool animated) {
  BaseADViewController::viewDidAppear(animated);
  // Paired with viewDidDisappear: the tilt reaches accelerateWithAngle only while the screen is on
  // show.
  IFAccelerometer::shareAccelerometer().addOberser(
      std::static_pointer_cast<IFAccelerometerDelegate>(self()));
}

void StorageCleanViewController::viewDidDisappear(bool animated) {
  isViewShow_ = false;
  IFAccelerometer::shareAccelerometer().removeObserver();
}

void StorageCleanViewController::adViewWillShow(kADView& adView) {
  BaseADViewController::adViewWillShow(adView);
  // An arriving advertisement could cover the controls. The panel is raised first and the button
  // second, because the two overlap and the button has to end on top.
  if (bottomPanel_) view()->bringSubviewToFront(bottomPanel_);
  view()->bringSubviewToFront(actionButton_);
}

double StorageCleanViewController::adStripCeiling() const {
  // The row's bottom is counted from the top of the result view, so that view's own offset is
  // added to get a height in the screen's view.
  const double resultTop = resultView_ ? resultView_->frame().minY() : 0;
  return resultTop + StorageCleanResultView::suggestionRowBottom();
}

void StorageCleanViewController::findNavLightImage() {
  navLightImage_ = clean_screen::findNavLight(*this);
}

void StorageCleanViewController::refreshFreeSpaceView() {
  freeSpaceView_->updateDisplayingValue(StorageHelper::getFreeSpace());
}

// ---- The blacklist ----

void StorageCleanViewController::blacklistAppsDetected(
    const std::optional<std::vector<BlacklistedApp>>& apps) {
  // No answer and an empty list are treated alike: the screen becomes ready at once, without a
  // panel.
  if (!apps || apps->empty()) {
    readyToWork();
    return;
  }
  const double width = view()->frame().size.width;
  const double y = common::isIphone5orTouch5() ? 308 : 240;
  // Starts just beyond the right edge and slides to x = 16. Its 288 points then leave a margin of
  // 16 on both sides of a 320 wide screen.
  blacklistedAppsView_ = BlacklistedAppsView::create(Rect::make(width, y, 288, 97), *apps);
  view()->insertSubviewBelowSubview(blacklistedAppsView_, actionButton_);
  // The animation keeps its own pointer, since forceRestart may clear the member while the panel
  // is still sliding.
  auto panel = blacklistedAppsView_;
  std::weak_ptr<ViewController> weak = weak_from_this();
  ViewAnimation::animateWithDuration(
      kSlideSeconds,
      [panel] {
        Rect frame = panel->frame();
        frame.origin.x = 16;
        panel->setFrame(frame);
      },
      [weak](bool) {
        if (auto s = std::static_pointer_cast<StorageCleanViewController>(weak.lock())) {
          // The screen becomes ready only after the slide, so no clean can start while the panel
          // is still moving in.
          s->readyToWork();
        }
      });
}

void StorageCleanViewController::readyToWork() {
  actionButton_->showReadyToCleanWithAction(tapAction(&StorageCleanViewController::kickOffScan),
                                            this);
  detectingBar_->showDetectedState();
  // The phase is what opens the way for a tap: kickOffScan returns at once in any other phase.
  setPhase(Phase::kReady);
}

// ---- The clean ----

void StorageCleanViewController::kickOffScan() {
  // Swallows a second tap, since after the first one the phase is already kTip or kCleaning.
  if (phase_ != Phase::kReady) return;
  actionButton_->setEnabled(false);
  actionButton_->stopReadySpin();
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(kTappedKey, true);
  if (auto recorder = stat()) recorder->trackFuncUsing("CleanBegin", "ClickButton");
  SoundPlayHelper::playClickSound();
  // Locks the bar and the memory-boost tab for the whole clean. showCompletionState unlocks them,
  // so every way through the clean has to end there.
  setViewEnabled(false);
  auto window = platform::ui::Application::shared().keyWindow();
  auto tip = StorageFullAlertView::create(
      Rect::make(0, 0, window ? window->bounds().size.width : view()->frame().size.width,
                 window ? window->bounds().size.height : view()->frame().size.height));
  // Without a key window there is nothing to put the tip on. It is then not even asked, and the
  // clean starts directly.
  const bool tipDue = window && tip->shouldShow();
  platform::NotificationCenter::defaultCenter().post(kHideBadge);
  if (tipDue) {
    // The clean waits for the tip's button.
    tip->setDelegate(std::static_pointer_cast<StorageFullAlertViewDelegate>(self()));
    window->addSubview(tip);
    setPhase(Phase::kTip);
    return;
  }
  scanNow();
}

void StorageCleanViewController::userUnderstood() {
  // The phase check lets the tip's button start one clean only: scanNow moves on to kCleaning, so
  // a repeated call does nothing.
  if (phase_ == Phase::kTip) scanNow();
}

void StorageCleanViewController::setViewEnabled(bool enabled) {
  if (bottomPanel_) bottomPanel_->setMemBoostEnabled(enabled);
  NavigationBarConfig::setButtonEnabled(*this, enabled);
}

void StorageCleanViewController::scanNow() {
  isCleaningInProgress_ = true;
  resultPage_ = ResultPage::kNone;
  tint_ = Tint::kNone;
  setPhase(Phase::kCleaning);
  ForceSharePresenter::sharedInstance().judgeStorageCleanFirstInstalled();
  // File work of the statistics and of the app cache rests during the clean. cleaningFinished
  // starts both again, which is one more reason why a refused clean has to be ended as well.
  if (auto recorder = stat()) recorder->stopFileOperation();
  AppInfoCache::stopWrites();
  if (blacklistedAppsView_) blacklistedAppsView_->setHidden(true);
  detectingBar_->setHidden(false);
  detectingBar_->showCleaningState();
  actionButton_->showScanning();
  scanningView_->startScanning();
  startDontDimTimer();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The cleaner starts only when the background is up, so the scanning strip is in view before the
  // work begins.
  rollUpBackgroundWithCompletion([weak] {
    auto s = std::static_pointer_cast<StorageCleanViewController>(weak.lock());
    if (!s) return;
    // Read right before the cleaner starts, so that changes during the roll-up are not counted as
    // cleaned space.
    s->freeSpaceBeforeCleaning_ = StorageHelper::getFreeSpace();
    s->freeSpaceView_->setHidden(true);
    if (!s->cleaner_->kickOffCleaning()) {
      // Another clean holds this sandbox: this one measured nothing and ends as soon as it
      // can, instead of waiting for an end that will never be told.
      platform::runOnMain([weak] {
        if (auto screen = std::static_pointer_cast<StorageCleanViewController>(weak.lock())) {
          screen->cleaningFinished();
        }
      });
    }
    s->beginningTime_ = platform::Clock::now().secondsSince1970;
    // The counter takes the cleaner's time limit to reach 100 percent. A quicker clean still waits
    // for it, so the result does not cut the figure short.
    s->showPercentView(s->cleaner_->getRunningLimit());
  });
  StorageHelper::tracUsageDate("CleanNow");
}

void StorageCleanViewController::setBackgroundHeight(double height) {
  // The callers use this inside animation blocks, which makes the edge and its line travel
  // together.
  Rect frame = backgroundView_->frame();
  frame.size.height = height;
  backgroundView_->setFrame(frame);
  backgroundBottomLine_->setFrame(Rect::make(0, height, frame.size.width, 1));
}

void StorageCleanViewController::rollUpBackgroundWithCompletion(std::function<void()> completion) {
  // Lifts the background's lower edge by the strip's height, which uncovers the strip: with a view
  // height of 504 the background ends at 337. The completion runs even if the screen is gone, so
  // the one passed in checks for itself.
  const double v = view()->frame().size.height;
  auto background = backgroundView_;
  std::weak_ptr<ViewController> weak = weak_from_this();
  ViewAnimation::animateWithDuration(
      kRollSeconds,
      [weak, v] {
        if (auto s = std::static_pointer_cast<StorageCleanViewController>(weak.lock())) {
          s->setBackgroundHeight(v - kTabHeight - kStripHeight);
        }
      },
      [completion = std::move(completion)](bool) { completion(); });
}

void StorageCleanViewController::rollDownBackgroundWithCompletion(
    std::function<void()> completion) {
  SoundPlayHelper::playStorageWillBeEndSound();
  const double v = view()->frame().size.height;
  std::weak_ptr<ViewController> weak = weak_from_this();
  ViewAnimation::animateWithDuration(
      kRollSeconds,
      [weak, v] {
        if (auto s = std::static_pointer_cast<StorageCleanViewController>(weak.lock())) {
          s->setBackgroundHeight(v - kTabHeight);
        }
      },
      [weak, completion = std::move(completion)](bool) {
        // Unlike the roll-up, nothing follows if the screen is gone. The strip and the bar stop
        // only now, when the background has covered the strip again.
        auto s = std::static_pointer_cast<StorageCleanViewController>(weak.lock());
        if (!s) return;
        s->scanningView_->stopScanning();
        s->detectingBar_->hideAndStop();
        completion();
      });
}

void StorageCleanViewController::showPercentView(double seconds) {
  percentView_ = ScanningPercentageView::create(Rect::make(0, 64, view()->frame().size.width, 141));
  view()->addSubview(percentView_);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // One of the two ends of a clean. If the cleaner finishes after 3 seconds and the counter after
  // 5, cleaningFinished merely sets its flag and this callback moves on. In the opposite order
  // this one sets its flag and cleaningFinished moves on.
  percentView_->runTo(100, seconds, [weak](bool) {
    auto s = std::static_pointer_cast<StorageCleanViewController>(weak.lock());
    if (!s) return;
    s->percentCountingDoneFlag_ = true;
    if (s->cleanedFlag_) s->moveOnToFinish();
  });
}

void StorageCleanViewController::cleaningFinished() {
  if (auto recorder = stat()) recorder->startFileOperation();
  AppInfoCache::resumeWrites();
  cleanedFlag_ = true;
  // Taken at the cleaner's end, not the counter's, so the reported duration leaves out the wait
  // for the percentage.
  endingTime_ = platform::Clock::now().secondsSince1970;
  if (percentCountingDoneFlag_) moveOnToFinish();
  if (auto recorder = stat()) recorder->trackPageview("/StorageCleanFinishPage");
}

void StorageCleanViewController::moveOnToFinish() {
  ++finishCount_;
  stopDontDimTimer();
  const uint64_t after = StorageHelper::getFreeSpace();
  // Two figures come from the same readings. This one keeps its sign for the report, because other
  // writes may have used up more space than the clean freed.
  realMB_ = realMBOf(freeSpaceBeforeCleaning_, after);
  const double duration = endingTime_ - beginningTime_;
  // The duration has to be worked out before this line clears both times for the next clean.
  beginningTime_ = endingTime_ = 0;
  // The shown gain never falls below zero. Without the comparison the unsigned subtraction would
  // turn a small loss into an enormous gain.
  spaceCleaned_ = after > freeSpaceBeforeCleaning_ ? after - freeSpaceBeforeCleaning_ : 0;
  // A gain at or under the threshold counts as none: the page shows no figure and the report gets
  // 0 as the displayed amount, while realMB_ still tells the measured one.
  if (spaceCleaned_ <= kCountDownThreshold) {
    // An unreadable disk gives a share that is no number: that is no good state either.
    const float share = StorageHelper::getFreeSpacePercentage();
    displayMB_ = 0;
    showResult(share >= kGoodFreeShare ? ResultPage::kGoodState : ResultPage::kSuggestion, 0);
  } else {
    detectingBar_->showDeletingState();
    displayMB_ = StorageHelper::getSpaceCleanedInMB(spaceCleaned_);
    auto percent = percentView_;
    ViewAnimation::animateWithDuration(
        kSlideSeconds,
        [percent] {
          // The alpha is more than looks: enterBackground and enterForeground take a percentage
          // with alpha 1 for the running figure, so at 0 they turn to the count-down.
          percent->setAlpha(0);
          percent->setCenter({percent->center().x, percent->center().y + 50});
        },
        [percent](bool) { percent->removeFromSuperview(); });
    showCountDownView(spaceCleaned_);
  }
  // Reported once per clean, with the shown amount, the measured one and the seconds. The result
  // page may still be on its way at this point.
  if (reporter_) reporter_(displayMB_, realMB_, duration);
}

void StorageCleanViewController::showCountDownView(uint64_t bytes) {
  actionButton_->showCleaning();
  countDownView_ = SpaceCountDownView::create(Rect::make(0, 64, view()->frame().size.width, 141));
  countDownView_->setBackgroundColor(Color::clear());
  countDownView_->setAlpha(0);
  view()->addSubview(countDownView_);
  countDownView_->updateInitialDisplay(bytes);
  // The unit is chosen once, from the bytes. The start value, the way of counting and the result
  // page all follow from it, so they cannot disagree.
  const bool gb = bytes >= kGBThreshold;
  countDownFrom_ =
      gb ? StorageHelper::getSpaceInGB(bytes) : StorageHelper::getSpaceCleanedInMB(bytes);
  resultPage_ = gb ? ResultPage::kSpaceInGB : ResultPage::kSpaceInMB;
  // The red limit is tested first so that one tint at most is laid. A gain over neither limit
  // keeps the blue.
  if (bytes > kRedThreshold) {
    showColor(true, true);
  } else if (bytes > kOrangeThreshold) {
    showColor(true, false);
  }
  setPhase(Phase::kCountingDown);
  auto figure = countDownView_;
  // Set outside the animation, so the figure starts 100 points too high and comes down to its
  // place while the percentage sinks away.
  figure->setCenter({figure->center().x, figure->center().y - 100});
  std::weak_ptr<ViewController> weak = weak_from_this();
  ViewAnimation::animateWithDuration(
      kSlideSeconds,
      [figure] {
        figure->setAlpha(1);
        figure->setCenter({figure->center().x, figure->center().y + 100});
      },
      [weak](bool) {
        auto s = std::static_pointer_cast<StorageCleanViewController>(weak.lock());
        if (!s) return;
        auto done = [weak](bool) {
          if (auto screen = std::static_pointer_cast<StorageCleanViewController>(weak.lock())) {
            // The result page gets the value the count started from, not what is left on the view
            // once it has counted down.
            screen->showResult(screen->resultPage_, screen->countDownFrom_);
          }
        };
        // MB are counted as whole numbers and GB as a float, so the start value is converted to
        // the type of its own counter.
        if (s->resultPage_ == ResultPage::kSpaceInGB) {
          s->countDownView_->countDownGBFrom(static_cast<float>(s->countDownFrom_), done);
        } else {
          s->countDownView_->countDownMBFrom(static_cast<int>(s->countDownFrom_), done);
        }
      });
}

void StorageCleanViewController::showColor(bool on, bool red) {
  const long tintIndex = NavigationBarConfig::getGreenTagWithViewController(*this);
  std::shared_ptr<View> barTint;
  if (auto bar = NavigationBarConfig::barOf(*this)) {
    const auto& subviews = bar->subviews();
    // The index comes from outside this class. Zero, a negative value or one past the end means
    // there is no bar layer to colour, and the rest of the tint still works.
    if (tintIndex > 0 && static_cast<size_t>(tintIndex) < subviews.size()) {
      barTint = subviews[static_cast<size_t>(tintIndex)];
    }
  }
  if (on) {
    // Keeps the chosen tint on record. Fading the covers out leaves it alone; the next scanNow
    // clears it.
    tint_ = red ? Tint::kRed : Tint::kOrange;
    const Color colour = red ? redColor() : orangeColor();
    auto cover = std::make_shared<View>(backgroundView_->bounds());
    cover->setAlpha(0);
    cover->setTag(kTintTag);
    cover->setBackgroundColor(colour);
    // Index 1 puts the cover in front of the light picture, which is the background's first child.
    // The strip's picture goes to index 0 instead, behind what the strip draws.
    backgroundView_->insertSubview(cover, 1);
    auto strip = std::make_shared<ImageView>(scanningView_->bounds());
    strip->setImage(
        platform::ui::Image::namedOrMissing(red ? "scanbgred.png" : "scanbgorange.png"));
    strip->setAlpha(0);
    strip->setTag(kTintTag);
    scanningView_->insertSubview(strip, 0);
    if (barTint) {
      // Made transparent before it changes colour, so the bar fades in with the two covers instead
      // of jumping.
      barTint->setAlpha(0);
      barTint->setBackgroundColor(colour);
    }
    ViewAnimation::animateWithDuration(kSlideSeconds, [cover, strip, barTint] {
      cover->setAlpha(1);
      strip->setAlpha(1);
      if (barTint) barTint->setAlpha(1);
    });
    return;
  }
  // The covers are found by their tag within their own parents, so one tag serves both. They are
  // missing when the gain was too small for a tint, hence the checks for null below.
  auto strip = scanningView_->viewWithTag(kTintTag);
  auto cover = backgroundView_->viewWithTag(kTintTag);
  ViewAnimation::animateWithDuration(
      0.5,
      [strip, cover, barTint] {
        if (strip) strip->setAlpha(0);
        if (cover) cover->setAlpha(0);
        if (barTint) barTint->setBackgroundColor(blueColor());
      },
      [strip, cover](bool) {
        if (strip) strip->removeFromSuperview();
        if (cover) cover->removeFromSuperview();
      });
}

void StorageCleanViewController::showResult(ResultPage page, double figure) {
  const bool gain = page == ResultPage::kSpaceInMB || page == ResultPage::kSpaceInGB;
  // Pages without gain were never tinted, so there is nothing to fade out for them.
  if (gain) showColor(false, false);
  resultPage_ = page;
  std::weak_ptr<ViewController> weak = weak_from_this();
  rollDownBackgroundWithCompletion([weak, page, figure, gain] {
    auto s = std::static_pointer_cast<StorageCleanViewController>(weak.lock());
    if (!s) return;
    // Takes off the figure that is still on the screen: the count-down after a gain, the
    // percentage otherwise.
    auto figureView = gain ? std::static_pointer_cast<View>(s->countDownView_)
                           : std::static_pointer_cast<View>(s->percentView_);
    if (figureView) {
      figureView->removeFromSuperview();
      // The member keeps pointing to the removed view. Alpha 0 tells enterBackground and
      // enterForeground that it no longer runs; otherwise a return to the app would resume a
      // finished figure and the strip with it.
      figureView->setAlpha(0);
    }
    switch (page) {
      case ResultPage::kSpaceInMB:
        s->resultView_->showSpaceCleanedInMB(static_cast<int>(figure));
        break;
      case ResultPage::kSpaceInGB:
        s->resultView_->showSpaceCleanedInGB(static_cast<float>(figure));
        break;
      case ResultPage::kGoodState:
        s->resultView_->showGoodState();
        break;
      default:
        s->resultView_->showSuggestion();
        break;
    }
    s->showCompletionState();
    // Comes after showCompletionState because the picture is taken of the whole view, which has to
    // contain the result page by then.
    if (gain) s->getShareImage();
  });
}

void StorageCleanViewController::showCompletionState() {
  isCleaningInProgress_ = false;
  // An advertisement that lies on this view stays above the result page; otherwise the page goes
  // on top.
  if (adView() && adView()->superview().get() == view().get()) {
    view()->insertSubviewBelowSubview(resultView_, adView());
  } else {
    view()->addSubview(resultView_);
  }
  auto& presenter = ForceSharePresenter::sharedInstance();
  presenter.judgeStorageCleanTotal();
  const int type = presenter.getStorageCleanForceShareType();
  if (type != 0) {
    // The milestone picture is taken after a delay, when the presenter has been asked to show its
    // card. Type 0 means no milestone and needs no picture.
    after(&otherToken_, kMilestoneCaptureDelay,
          [](StorageCleanViewController& s) { s.getforceImage(); });
  }
  if (auto navigation = navigationController()) presenter.showForceShareView(*navigation, type);
  // The type was copied before, so clearing it here does not touch the card just shown, and the
  // next clean does not bring up the same milestone again.
  presenter.resetStorageCleanForceShareType();
  actionButton_->showCompletedWithAction(
      tapAction(&StorageCleanViewController::resetToReadyToClean), this);
  setViewEnabled(true);
  // Opens resetToReadyToClean, which the button now calls and which does nothing outside this
  // phase.
  setPhase(Phase::kResult);
}

void StorageCleanViewController::resetToReadyToClean() {
  if (phase_ != Phase::kResult) return;
  refreshFreeSpaceView();
  freeSpaceView_->setHidden(false);
  resultView_->removeFromSuperview();
  actionButton_->showReadyToCleanWithAction(tapAction(&StorageCleanViewController::kickOffScan),
                                            this);
  freeSpaceBeforeCleaning_ = 0;
  spaceCleaned_ = 0;
  // Both flags must go before the next clean. With one left set, that clean would move on at its
  // first end, for example while the cleaner is still working.
  cleanedFlag_ = false;
  percentCountingDoneFlag_ = false;
  // scanNow hid the panel for the clean. Showing it again also makes forceRestart effective again,
  // which ignores a hidden panel.
  if (blacklistedAppsView_) blacklistedAppsView_->setHidden(false);
  setPhase(Phase::kReady);
}

// ---- Keeping awake ----

void StorageCleanViewController::startDontDimTimer() {
  // At most one timer runs, even if enterForeground starts it while an earlier one is still set.
  if (dontDimTimer_) dontDimTimer_->invalidate();
  dontDimTimer_ = platform::Timer::scheduled(kDontDimSeconds, true, [] {
    auto& application = platform::ui::Application::shared();
    // Each tick switches the block on the idle timer off and on again. The last value set is true,
    // so it holds until stopDontDimTimer sets it to false.
    application.setIdleTimerDisabled(false);
    application.setIdleTimerDisabled(true);
  });
}

void StorageCleanViewController::stopDontDimTimer() {
  if (dontDimTimer_) dontDimTimer_->invalidate();
  dontDimTimer_.reset();
  platform::ui::Application::shared().setIdleTimerDisabled(false);
}

// ---- Background and foreground ----

void StorageCleanViewController::enterBackground() {
  // The figures stay as members after their use, so a pointer alone says nothing; alpha 1 marks
  // the one that is running. Only the percentage has the timer to stop, because moveOnToFinish
  // ends the timer before a count-down begins.
  if (percentView_ && percentView_->alpha() == 1) {
    percentView_->stop();
    stopDontDimTimer();
  } else if (countDownView_ && countDownView_->alpha() == 1) {
    countDownView_->stop();
  } else {
    // Nothing is being counted, so the strip is left alone.
    return;
  }
  scanningView_->stopScanning();
}

void StorageCleanViewController::enterForeground() {
  if (percentView_ && percentView_->alpha() == 1) {
    percentView_->resume();
    // Back once both ends are in (the roll-down is under way) the clean is over: nothing is left
    // to keep awake for, and nothing would stop the timer again.
    if (!(cleanedFlag_ && percentCountingDoneFlag_)) startDontDimTimer();
    scanningView_->startScanning();
  } else if (countDownView_ && countDownView_->alpha() == 1) {
    countDownView_->resume();
    scanningView_->startScanning();
  } else if (!freeSpaceView_->isHidden()) {
    refreshFreeSpaceView();
  }
}

// ---- Sharing and navigation ----

std::string StorageCleanViewController::shareText(const platform::Value& alreadyClean) {
  std::string figure;
  if (auto text = alreadyClean.asString()) {
    figure = *text;
  } else if (alreadyClean.isInteger()) {
    figure = std::to_string(*alreadyClean.asInteger());
  } else if (auto real = alreadyClean.asReal()) {
    figure = fmt::format("{:g}", *real);
  }
  return fillPlaceholders(localized("storageClean_shareContent"), {figure});
}

void StorageCleanViewController::shareCleanResult(const platform::Notification& notification) {
  // Not tied to the screen's life: touches must come back even if it goes meanwhile.
  clean_screen::showResultShare(
      self(), [&] { return shareText(notification.userInfo["alreadyClean"]); },
      [this] { return shareImage_ ? shareImage_ : getShareImage(); }, "StorageCleanShare",
      nullptr, kShareTouchPause);
}

void StorageCleanViewController::shareForceShareResult(const platform::Notification& notification) {
  clean_screen::withTouchesPaused(nullptr, kMilestoneTouchPause, [&] {
    // The delayed capture may not have run yet when the user shares, and then the picture is taken
    // on the spot.
    auto image = forceShareImage_ ? forceShareImage_ : getforceImage();
    ForceSharePresenter::sharedInstance().presentOperationView(notification, image, *this);
  });
}

void StorageCleanViewController::jumpToBoostNowGuide() {
  clean_screen::showBoostNowGuide(*this, nullptr, kGuideTouchPause);
}

void StorageCleanViewController::pressDeviceInfoBarButton() {
  clean_screen::pushDeviceScreen(*this, deviceFactory());
}

void StorageCleanViewController::pressSettingsBarButton(bool fromButton) {
  if (fromButton) {
    if (auto recorder = stat()) recorder->trackFuncUsing("SettingBarButton", "ClickButton");
  }
  // Where the clear module is not shown, the request leads to the memory boost instead, provided
  // the hook for it is set.
  if (!showsClearModule()) {
    if (MainScreenHooks::shared().switchToMemBoost) MainScreenHooks::shared().switchToMemBoost();
    return;
  }
  clean_screen::pushSettingsScreen(*this, settingsFactory());
}

void StorageCleanViewController::forceRestart() {
  // Searches again only when the panel is visible and the screen in front. A clean hides the panel
  // until the reset, so a restart cannot break into it.
  if (!blacklistedAppsView_ || blacklistedAppsView_->isHidden() || !isViewShow_) return;
  detectingBar_->setHidden(false);
  detectingBar_->showDetectingState();
  blacklistedAppsView_->setAlpha(0);
  blacklistedAppsView_.reset();
  // The answer takes the same way as the first one, through blacklistAppsDetected, which builds a
  // new panel if apps are found.
  detector_->run();
}

void StorageCleanViewController::accelerateWithAngle(float radians) {
  // Moves the light that viewWillAppear looked up last.
  clean_screen::tiltNavLight(navLightImage_, radians, 0.3);
}

// ---- Pictures ----

std::shared_ptr<platform::ui::Image> StorageCleanViewController::getShareImage() {
  // Each call replaces the kept picture, so after a gain the share uses the page of the latest
  // clean.
  shareImage_ = clean_screen::snapshot(*view());
  return shareImage_;
}

std::shared_ptr<platform::ui::Image> StorageCleanViewController::getforceImage() {
  // The picture comes back through the last argument, so the member is what gets returned.
  clean_screen::snapshotTagged(*this, kMilestoneCardTag, forceShareImage_);
  return forceShareImage_;
}

}  // namespace tidora
