#include "src/common/AppDelegate.h"

#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/common.h"
#include "src/common/MainScreenProgress.h"
#include "src/common/RemoteSwitchConfig.h"

namespace tidora {

using platform::ui::NavigationController;
using platform::ui::ViewController;

namespace {

// The screen on top of `controller` when it is a navigation controller with at least one screen.
std::shared_ptr<ViewController> topOfNavigation(const std::shared_ptr<ViewController>& controller) {
  auto navigation = std::dynamic_pointer_cast<NavigationController>(controller);
  if (!navigation || navigation->viewControllers().empty()) return nullptr;
  return navigation->viewControllers().back();
}

}  // namespace

AppDelegate::AppDelegate(Screens screens) : screens_(std::move(screens)) {}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::didFinishLaunchingWithOptions(const platform::ui::LaunchOptions& options) {
  platform::ui::Application::shared().setStatusBarHidden(false);
  if (screens_.removeFillFile) screens_.removeFillFile();
  if (screens_.resetBoostedState) screens_.resetBoostedState();
  makeWindow();
  if (options.url && *options.url == kBoostNowURL) {
    // The quick-boost screen takes the window once the URL arrives; no main screen exists
    // until the boost is over.
    if (screens_.quickBoostLaunchServices) screens_.quickBoostLaunchServices();
    return true;
  }
  initMemoryCleaningViewController();
  if (showsStorageModule()) initStorageCleanViewController();
  return true;
}

void AppDelegate::willTerminate() {
  if (screens_.removeFillFile) screens_.removeFillFile();
}

bool AppDelegate::openURL(const std::string& url, const std::string& /*sourceApplication*/,
                          const platform::Value& /*annotation*/) {
  if (url == kBoostNowURL) startBoostNowMode();
  if (common::isIos7()) {
    platform::ui::Application::shared().setStatusBarStyle(
        platform::ui::StatusBarStyle::LightContent);
  }
  return true;
}

void AppDelegate::switchToStorageClean() {
  if (storageCleanNavigation_) setRoot(storageCleanNavigation_);
}

void AppDelegate::switchToMemBoost() {
  if (memBoostNavigation_) setRoot(memBoostNavigation_);
}

void AppDelegate::switchToOldViewController() {
  if (auto navigation = std::dynamic_pointer_cast<NavigationController>(oldController_)) {
    navigation->popToRootViewControllerAnimated(false);
    if (showsStorageModule()) {
      if (!storageCleanNavigation_) initStorageCleanViewController();
      setRoot(storageCleanNavigation_);
    } else {
      if (!memBoostNavigation_) initMemoryCleaningViewController();
      setRoot(memBoostNavigation_);
    }
    return;
  }
  initStorageCleanViewController();
  initMemoryCleaningViewController();
}

void AppDelegate::makeWindow() {
  window_ = std::make_shared<platform::ui::Window>(platform::ui::Screen::main().bounds());
  window_->makeKeyAndVisible();
}

void AppDelegate::initMemoryCleaningViewController() {
  if (!screens_.memoryBoost) return;
  memBoostNavigation_ = std::make_shared<NavigationController>(screens_.memoryBoost());
  if (!showsStorageModule()) setRoot(memBoostNavigation_);
}

void AppDelegate::initStorageCleanViewController() {
  if (!screens_.storageClean) return;
  storageCleanNavigation_ = std::make_shared<NavigationController>(screens_.storageClean());
  setRoot(storageCleanNavigation_);
}

void AppDelegate::startBoostNowMode() {
  oldController_ = window_ ? window_->rootViewController() : nullptr;
  if (oldController_ && oldController_ == quickBoost_.lock()) return;
  if (isCleaningInProgress(true)) {
    showNoTapBoostTip(*getCurrentStorageCleanViewController(true)->view(),
                      kTipFrameOverStorageClean);
    return;
  }
  if (isBoostingInProgress()) {
    showNoTapBoostTip(*getCurrentMemoryBoostViewController()->view(), kTipFrameOverMemoryBoost);
    return;
  }
  if (!screens_.quickBoost) return;
  auto quickBoost = screens_.quickBoost();
  quickBoost_ = quickBoost;
  setRoot(std::move(quickBoost));
  auto& defaults = platform::UserDefaults::standard();
  defaults.setDate(kBoostNowLastRunDateKey, platform::Clock::now());
  defaults.synchronize();
}

std::shared_ptr<ViewController> AppDelegate::getCurrentStorageCleanViewController(
    bool fromBoostQuick) const {
  auto top = topOfNavigation(fromBoostQuick ? oldController_
                                            : (window_ ? window_->rootViewController() : nullptr));
  return std::dynamic_pointer_cast<StorageCleanProgress>(top) ? top : nullptr;
}

bool AppDelegate::isCleaningInProgress(bool fromBoostQuick) const {
  auto screen = std::dynamic_pointer_cast<StorageCleanProgress>(
      getCurrentStorageCleanViewController(fromBoostQuick));
  return screen && screen->isCleaningInProgress();
}

std::shared_ptr<ViewController> AppDelegate::getCurrentMemoryBoostViewController() const {
  auto top = topOfNavigation(oldController_);
  return std::dynamic_pointer_cast<MemoryBoostProgress>(top) ? top : nullptr;
}

bool AppDelegate::isBoostingInProgress() const {
  auto screen =
      std::dynamic_pointer_cast<MemoryBoostProgress>(getCurrentMemoryBoostViewController());
  return screen && screen->isBoostingInProgress();
}

bool AppDelegate::showsStorageModule() const {
  if (screens_.showsStorageModule) return screens_.showsStorageModule();
  return RemoteSwitchConfigManager::sharedSingleton().config().isShowClearModule();
}

void AppDelegate::showNoTapBoostTip(platform::ui::View& host, const platform::ui::Rect& frame) {
  if (!screens_.noTapBoostTip) return;
  std::shared_ptr<platform::ui::View> tip = screens_.noTapBoostTip(frame);
  if (!tip) return;
  tip->setAlpha(0);
  host.addSubview(tip);
  platform::ui::ViewAnimation::animateWithDuration(
      kTipFadeInSeconds, [tip] { tip->setAlpha(1); },
      [tip](bool) {
        platform::performAfterDelay(tip.get(), kTipShownSeconds,
                                    [tip] { dismissNoTapBoostTip(tip); });
      });
}

void AppDelegate::dismissNoTapBoostTip(const std::shared_ptr<platform::ui::View>& tip) {
  platform::ui::ViewAnimation::animateWithDuration(
      kTipFadeOutSeconds, [tip] { tip->setAlpha(0); }, [tip](bool) { tip->removeFromSuperview(); });
}

void AppDelegate::setRoot(std::shared_ptr<ViewController> root) {
  if (window_) window_->setRootViewController(std::move(root));
}

}  // namespace tidora
