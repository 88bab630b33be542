/*
 * Runs a boost screen as a chain of timed animations and delayed calls, where the completion of
 * one step starts the next. Two tracks start at about the same time, the broom's flight and the
 * memory boost, and they meet in showCompletedView() through isAnimationCompleted_ and isBoosted_:
 * each track sets its own flag, then looks at the other's. The flags and views are touched on the
 * main thread, so they need no lock; engine callbacks from another thread are passed through
 * onMain(). Pending steps hold the screen weakly and check that it still exists, and leaving_
 * stops the chain once the window has been handed back.
 */
#include "src/clean/BoostNowViewController.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "publish/QVStat/QVStat.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/common/ScreenSwitching.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Rect;
using platform::ui::ViewAnimation;

namespace {

constexpr double kMovingBroomWidth = 125;
constexpr double kMovingBroomHeight = 365;
constexpr double kStayBroomHeight = 275;
// The resting glow's pulse: alpha and seconds of each step, then it fades away.
constexpr std::pair<double, double> kStayLightSteps[] = {
    {0.7, 0.4}, {1.0, 0.4}, {0.9, 0.2}, {1.0, 0.3}, {0, 1.3}};

std::string localized(const char* key) {
  return platform::Bundle::main().localizedString(key);
}

// Whole MB of a byte count, never negative and saturated so that it stays a positive int.
int32_t wholeMegabytes(int64_t bytes) {
  if (bytes <= 0) return 0;
  // The shift divides by 1,048,576 and drops the remainder, so 1.5 MB gives 1 and half a MB gives
  // 0. The cap is applied while the value still has 64 bits, because the cast could otherwise wrap
  // to a negative number.
  return static_cast<int32_t>(std::min<int64_t>(bytes >> 20, std::numeric_limits<int32_t>::max()));
}

}  // namespace

BoostNowViewController::BoostNowViewController()
    : reporter_(&AsyncReportResultHelper::reportMemoryBoostResult) {
  // The callback captures a raw this because weak_from_this() is still empty inside a constructor.
  // It may therefore run only while the screen exists.
  foregroundObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kApplicationWillEnterForegroundNotification, nullptr,
      [this](const platform::Notification&) { cancelSelector(); });
}

BoostNowViewController::~BoostNowViewController() {
  // Delayed calls are identified by the addresses of these members. Once the object is gone, a new
  // one could occupy the same addresses, so nothing may stay pending under them.
  for (const char* token : {&showToken_, &exitToken_, &backToNormalToken_, &timeoutToken_}) {
    platform::cancelPerformRequests(token);
  }
  // A screen destroyed midway can still own flashing views; either pointer is null if its release
  // step has already run.
  if (broomMovingView_) broomMovingView_->stopFlashing();
  if (magicWandView_) magicWandView_->stopFlashing();
}

std::shared_ptr<BoostNowViewController> BoostNowViewController::self() {
  // shared_from_this() throws std::bad_weak_ptr if no shared_ptr owns the screen, so viewDidLoad()
  // must not run on a stack object. The pointer comes back typed as the base class, hence the
  // cast.
  return std::static_pointer_cast<BoostNowViewController>(shared_from_this());
}

void BoostNowViewController::onMain(std::function<void(BoostNowViewController&)> step) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::runOnMain([weak, step = std::move(step)] {
    // The lock is taken when the step runs, not when it is posted: a screen that died in between
    // drops the step, and one that still exists is held until the step returns.
    if (auto screen = std::static_pointer_cast<BoostNowViewController>(weak.lock())) {
      step(*screen);
    }
  });
}

void BoostNowViewController::setStage(Stage stage) {
  // Stored before the observer is told, so an observer that reads stage() sees the new value.
  // Loading is the initial value and is never announced.
  stage_ = stage;
  if (observer_) observer_(stage);
}

// ---- Building ----

void BoostNowViewController::viewDidLoad() {
  MemBooster& booster = MemBooster::sharedInstance();
  // The delegate must be set before the scan, which may answer at once. The starting figures must
  // also be read first, since outcomeArrived() measures the gain against startingFreeMem_.
  booster.setDelegate(self());
  booster.getUsedMem(startingUsedMem_, startingFreeMem_);
  // When no boost is needed the engine answers inside this call, before any view exists; the
  // answer only sets flags.
  booster.scanAndBoostSecretly();
  booster.boostPublicly();

  configBackground();
  configStayBroom();
  configMovingBroom();
  configResultView();
}

void BoostNowViewController::configBackground() {
  auto background = std::make_shared<platform::ui::ImageView>(view()->bounds());
  background->setImage(platform::ui::Image::namedOrMissing("boostNowBg.png"));
  view()->addSubview(background);
}

void BoostNowViewController::configStayBroom() {
  const platform::ui::Size size = view()->bounds().size;
  broomStayView_ = std::make_shared<BroomStayView>(
      Rect::make((size.width - 320) / 2, size.height - kStayBroomHeight, 320, kStayBroomHeight));
  view()->addSubview(broomStayView_);
}

void BoostNowViewController::configMovingBroom() {
  const platform::ui::Size size = view()->bounds().size;
  // Both brooms start with their top edge 275 points above the bottom of the screen. This frame is
  // 90 points taller, so on a 568-point screen it spans 293 to 658 and its lower end hangs below
  // the edge.
  broomMovingView_ = std::make_shared<BroomMovingView>(
      Rect::make((size.width - kMovingBroomWidth) / 2, size.height - kStayBroomHeight,
                 kMovingBroomWidth, kMovingBroomHeight));
  broomMovingView_->setAlpha(0);
  view()->addSubview(broomMovingView_);
}

void BoostNowViewController::configResultView() {
  const platform::ui::Size size = view()->bounds().size;
  // The wand waits beyond the right edge of the 320-point screen.
  magicWandView_ = std::make_shared<MagicWandView>(Rect::make(320, 0, 216, 168));
  view()->addSubview(magicWandView_);

  memoryTextView_ = std::make_shared<MemoryTextView>(Rect::make(150, 110, 120, 40));
  memoryTextView_->setAlpha(0);
  view()->addSubview(memoryTextView_);

  // A fixed hint; nothing counts.
  countDownLabel_ =
      std::make_shared<platform::ui::Label>(Rect::make(0, size.height - 120, 320, 15));
  countDownLabel_->setText(localized("boostnow_count_down_text"));
  countDownLabel_->setFont(Font::systemFontOfSize(13));
  countDownLabel_->setTextColor(Color::lightGray());
  countDownLabel_->setTextAlignment(platform::ui::TextAlignment::Center);
  countDownLabel_->setBackgroundColor(Color::clear());
  countDownLabel_->setAlpha(0);
  view()->addSubview(countDownLabel_);

  useOtherFeaturesButton_ = std::make_shared<platform::ui::Button>(
      Rect::make((size.width - 154) / 2, size.height - 88, 154, 58),
      platform::ui::ButtonType::Custom);
  useOtherFeaturesButton_->setImage(platform::ui::Image::namedOrMissing("useOthersButton.png"),
                                    platform::ui::kControlStateNormal);
  useOtherFeaturesButton_->setImage(
      platform::ui::Image::namedOrMissing("useOthersButtonPressed.png"),
      platform::ui::kControlStateHighlighted);
  // The screen owns the button and the button owns this handler, so a strong pointer here would
  // form a cycle that keeps both alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  useOtherFeaturesButton_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto screen = std::static_pointer_cast<BoostNowViewController>(weak.lock())) {
          screen->pressUseOtherFeaturesButton();
        }
      },
      platform::ui::kControlEventTouchUpInside);
  // A fully transparent button takes no taps, so it cannot end the screen during the flight. The
  // title is its subview and appears with it.
  useOtherFeaturesButton_->setAlpha(0);
  auto title = std::make_shared<platform::ui::Label>(Rect::make(0, -2, 154, 58));
  title->setText(localized("boostnow_use_other_features_btn_title"));
  title->setFont(Font::systemFontOfSize(15));
  title->setTextColor(Color::white());
  title->setTextAlignment(platform::ui::TextAlignment::Center);
  title->setAdjustsFontSizeToFitWidth(true);
  title->setBackgroundColor(Color::clear());
  useOtherFeaturesButton_->addSubview(title);
  view()->addSubview(useOtherFeaturesButton_);
}

// ---- The flight ----

void BoostNowViewController::viewDidAppear(bool /*animated*/) {
  if (auto stat = QVStat::sharedInstance()) stat->trackPageview(kPageName);
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::performAfterDelay(&showToken_, kShowAnimationDelay, [weak] {
    if (auto screen = std::static_pointer_cast<BoostNowViewController>(weak.lock())) {
      screen->showAnimation();
    }
  });
}

void BoostNowViewController::showAnimation() {
  // flightEnded() clears this pointer, so a call after the flight does nothing.
  if (!broomMovingView_) return;  // shown once
  setStage(Stage::FlyingBroom);
  // The three animations run side by side: 1 s of fading in, 6 s of flight and 2.6 s of glow. The
  // end of the flight is what moves the screen on.
  fireBroom();
  flyAnimation();
  stayLightAnimation(0);
}

void BoostNowViewController::fireBroom() {
  auto broom = broomMovingView_;
  broom->setAlpha(0);
  broom->showMovingBroom();
  std::weak_ptr<ViewController> weak = weak_from_this();
  ViewAnimation::animateWithDuration(
      kFireSeconds, [broom] { broom->setAlpha(1); },
      [weak](bool) {
        auto screen = std::static_pointer_cast<BoostNowViewController>(weak.lock());
        if (!screen) return;
        // The resting broom is hidden only after the moving one is fully opaque; hiding it earlier
        // would leave a gap while the other fades in.
        screen->stopStayView();
        if (auto moving = screen->broomMovingView_) {
          moving->showAllView();
          moving->startFlashing();
        }
      });
}

void BoostNowViewController::stopStayView() {
  if (!broomStayView_) return;
  // Hides the broom and its stars but leaves the view in place, because its glow is still pulsing;
  // stayLightAnimation() removes the view after the last step.
  broomStayView_->stayBroom()->setAlpha(0);
  broomStayView_->stayStars()->setAlpha(0);
}

void BoostNowViewController::flyAnimation() {
  auto broom = broomMovingView_;
  auto stay = broomStayView_;
  const double height = broom->frame().size.height;
  std::weak_ptr<ViewController> weak = weak_from_this();
  ViewAnimation::animateWithDuration(
      kFlightSeconds,
      [broom, stay, height] {
        Rect frame = broom->frame();
        // Minus its own height puts the broom's bottom edge exactly at the top of the screen: with
        // 365 points it ends at y = -365, just out of sight.
        frame.origin.y = -height;
        broom->setFrame(frame);
        Rect image = stay->stayBroom()->frame();
        image.origin.y = -1.8 * height;
        stay->stayBroom()->setFrame(image);
      },
      [weak](bool) {
        if (auto screen = std::static_pointer_cast<BoostNowViewController>(weak.lock())) {
          screen->flightEnded();
        }
      });
}

void BoostNowViewController::stayLightAnimation(size_t step) {
  if (!broomStayView_) return;
  // Each completion calls this method with the next index. Steps 0 to 4 take 0.4 + 0.4 + 0.2 + 0.3
  // + 1.3 = 2.6 s, and the call with index 5 drops the whole resting view, well before the 6 s
  // flight ends.
  if (step == std::size(kStayLightSteps)) {
    broomStayView_->removeFromSuperview();
    broomStayView_ = nullptr;
    return;
  }
  auto light = broomStayView_->stayLight();
  const auto [alpha, seconds] = kStayLightSteps[step];
  std::weak_ptr<ViewController> weak = weak_from_this();
  ViewAnimation::animateWithDuration(
      seconds, [light, alpha = alpha] { light->setAlpha(alpha); },
      [weak, step](bool) {
        if (auto screen = std::static_pointer_cast<BoostNowViewController>(weak.lock())) {
          screen->stayLightAnimation(step + 1);
        }
      });
}

void BoostNowViewController::flightEnded() {
  if (broomMovingView_) {
    broomMovingView_->stopFlashing();
    broomMovingView_->removeFromSuperview();
    broomMovingView_ = nullptr;
  }
  // Set before isBoosted_ is checked. If the outcome is already in, the result shows now; if not,
  // the later outcome finds this flag set and shows it. With the flight ending 6.3 s after
  // opening, an outcome at 8 s shows at 8 s, and none at all shows the no-need result at 16.3 s.
  isAnimationCompleted_ = true;
  if (isBoosted_) {
    showCompletedView();
    return;
  }
  // The engine drops a scan while it boosts for someone else, and then never answers.
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::performAfterDelay(&timeoutToken_, kOutcomeTimeoutSeconds, [weak] {
    auto screen = std::static_pointer_cast<BoostNowViewController>(weak.lock());
    if (!screen || screen->isBoosted_) return;
    // Marks the outcome as settled, so that a late answer from the engine cannot change a result
    // already on its way to the screen.
    screen->isBoosted_ = true;
    screen->noNeedToBoostFlag_ = true;
    screen->showCompletedView();
  });
}

// ---- The engine's outcome ----

void BoostNowViewController::boostIsNotNeeded() {
  auto outcome = [](BoostNowViewController& screen) {
    if (screen.isBoosted_) return;
    screen.isBoosted_ = true;
    screen.noNeedToBoostFlag_ = true;
    if (screen.isAnimationCompleted_) screen.showCompletedView();
  };
  // An answer given inside viewDidLoad() is recorded on the spot. The flight has not ended then,
  // so showCompletedView() is not reached while the views are still missing.
  if (platform::isMainThread()) {
    outcome(*this);
  } else {
    onMain(outcome);
  }
}

void BoostNowViewController::boostCompletedWithReleaseMem(uint64_t releasedBytes, double seconds) {
  // Capped before the cast to signed: a count above the signed maximum would turn negative and be
  // reported as 0 MB.
  const int32_t realMB = wholeMegabytes(
      static_cast<int64_t>(std::min<uint64_t>(releasedBytes, std::numeric_limits<int64_t>::max())));
  // The report does not look at isBoosted_, so a boost that finishes after the timeout is still
  // reported.
  onMain([realMB, seconds](BoostNowViewController& screen) {
    if (screen.reporter_) screen.reporter_(0, realMB, seconds);
  });
}

void BoostNowViewController::boostCompletedWithUsedMem(uint64_t /*usedBytes*/, uint64_t freeBytes) {
  onMain([freeBytes](BoostNowViewController& screen) { screen.outcomeArrived(freeBytes); });
}

void BoostNowViewController::outcomeArrived(uint64_t freeBytes) {
  // An outcome after the timeout has nothing left to show.
  if (isBoosted_) return;
  isBoosted_ = true;
  // Both figures become signed before the subtraction because free memory can shrink: 900 MB after
  // 1024 MB gives -124 MB and then 0, where unsigned arithmetic would wrap to a huge gain. A rise
  // from 1024 to 1336 MB gives 312.
  const int64_t grown = static_cast<int64_t>(freeBytes) - static_cast<int64_t>(startingFreeMem_);
  const int32_t freed = wholeMegabytes(grown);
  if (freed > 0) {
    freedMemoryMB_ = freed;
  } else {
    noNeedToBoostFlag_ = true;
  }
  if (isAnimationCompleted_) showCompletedView();
}

// ---- The result and the way out ----

void BoostNowViewController::showCompletedView() {
  // The flight's end, the outcome and the timeout all lead here, but the result sequence may start
  // only once, and not after the window has been handed back.
  if (completedShown_ || leaving_) return;
  completedShown_ = true;
  platform::cancelPerformRequests(&timeoutToken_);
  if (noNeedToBoostFlag_) freedMemoryMB_ = 0;
  setStage(Stage::BringingResult);
  memoryTextView_->updateView(freedMemoryMB_);
  auto wand = magicWandView_;
  wand->startFlashing();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The rest is nested completions: 1 s for the wand, 0.5 s for the fade, then the 4 s wait. A
  // result brought at 6.3 s is fully shown at 7.8 s, the app leaves at 11.8 s and the normal
  // screens return at 12.1 s.
  ViewAnimation::animateWithDuration(
      kWandSeconds,
      [wand] {
        Rect frame = wand->frame();
        frame.origin = {50, 100};
        wand->setFrame(frame);
      },
      [weak](bool) {
        auto screen = std::static_pointer_cast<BoostNowViewController>(weak.lock());
        if (!screen || screen->leaving_) return;
        ViewAnimation::animateWithDuration(
            kResultFadeSeconds,
            [screen] {
              screen->memoryTextView_->setAlpha(1);
              screen->useOtherFeaturesButton_->setAlpha(1);
              screen->countDownLabel_->setAlpha(0.45);
            },
            [weak](bool) {
              auto screen = std::static_pointer_cast<BoostNowViewController>(weak.lock());
              // The button may be pressed during the fade, before the exit call exists to be
              // cancelled. Without this check the exit would be scheduled after the window was
              // handed back.
              if (!screen || screen->leaving_) return;
              screen->setStage(Stage::ShowingResult);
              platform::performAfterDelay(&screen->exitToken_, kExitDelay, [weak] {
                if (auto screen = std::static_pointer_cast<BoostNowViewController>(weak.lock())) {
                  screen->enterBackgroundAfterBoostNow();
                }
              });
            });
      });
}

void BoostNowViewController::enterBackgroundAfterBoostNow() {
  if (leaving_) return;
  view()->setBackgroundColor(Color::black());
  releaseMagicWand();
  // Works on a copy of the list, since removing a subview changes the view's own list during the
  // loop.
  const auto subviews = view()->subviews();
  for (const auto& subview : subviews) subview->removeFromSuperview();
  // What the home button does; the rest of the way out does not depend on it.
  platform::ui::Application::shared().suspend();
  setStage(Stage::Leaving);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // leaving_ is still false during this wait. goBackToNormal() sets it itself and returns early if
  // it finds it set, so setting it here would leave the window on the black screen.
  platform::performAfterDelay(&backToNormalToken_, kBackToNormalDelay, [weak] {
    if (auto screen = std::static_pointer_cast<BoostNowViewController>(weak.lock())) {
      screen->goBackToNormal();
    }
  });
}

void BoostNowViewController::releaseMagicWand() {
  // Both ways out call this, so a wand already released must be accepted.
  if (!magicWandView_) return;
  magicWandView_->stopFlashing();
  magicWandView_->removeFromSuperview();
  magicWandView_ = nullptr;
}

void BoostNowViewController::goBackToNormal() {
  if (leaving_) return;
  // Set before the switch, so that a second call, even one made during the switch, cannot hand the
  // window back twice.
  leaving_ = true;
  // The window lets go of this screen here; hold it until the step is over.
  auto keep = self();
  if (auto switching = ScreenSwitching::ofSharedApplication()) {
    switching->switchToOldViewController();
  }
  setStage(Stage::HandedBack);
}

void BoostNowViewController::pressUseOtherFeaturesButton() {
  // Cancels an exit that is already counting; if none is scheduled yet, leaving_ keeps the pending
  // animation steps from scheduling one.
  platform::cancelPerformRequests(&exitToken_);
  releaseMagicWand();
  goBackToNormal();
}

void BoostNowViewController::cancelSelector() {
  // Touches the 4 s exit alone: the outcome timeout keeps counting, and a hand-back already
  // scheduled still completes. A cancelled exit is not scheduled again, so the button is then the
  // way out. A return before the result is shown finds nothing to cancel, and the exit is
  // scheduled later as usual.
  platform::cancelPerformRequests(&exitToken_);
}

}  // namespace tidora
