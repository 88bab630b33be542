#include "sdk/ads/VZAInterstitialAppController.h"

#include <utility>

#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAInterstitial.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZARequestError.h"

namespace tidora {

using platform::ui::InterfaceOrientation;
using platform::ui::InterfaceOrientationMask;

std::shared_ptr<VZAInterstitialAppController> VZAInterstitialAppController::create(
    const std::shared_ptr<platform::ui::Window>& window, std::shared_ptr<platform::ui::Image> image,
    int timeoutSeconds, std::shared_ptr<VZAInterstitial> interstitial) {
  auto controller = std::make_shared<VZAInterstitialAppController>(
      Passkey{}, std::move(interstitial), timeoutSeconds);
  controller->start(window, std::move(image));
  return controller;
}

VZAInterstitialAppController::VZAInterstitialAppController(
    Passkey, std::shared_ptr<VZAInterstitial> interstitial, int timeoutSeconds)
    : interstitial_(std::move(interstitial)), timeoutSeconds_(timeoutSeconds) {
  // The cover spans the whole window, the status bar's strip included.
  setWantsFullScreenLayout(true);
}

VZAInterstitialAppController::~VZAInterstitialAppController() {
  if (timeout_) timeout_->invalidate();
}

void VZAInterstitialAppController::start(const std::shared_ptr<platform::ui::Window>& window,
                                         std::shared_ptr<platform::ui::Image> image) {
  self_ = std::static_pointer_cast<VZAInterstitialAppController>(shared_from_this());
  window_ = window;
  if (window) {
    originalRootViewController_ = window->rootViewController();
    storedUserViews_ = window->subviews();
    for (const auto& view : storedUserViews_) view->removeFromSuperview();
  }

  auto& application = platform::ui::Application::shared();
  hideStatusBar_ = application.isStatusBarHidden();
  application.setStatusBarHidden(true);

  // The timer must not keep the controller: only the restore lets it go.
  std::weak_ptr<VZAInterstitialAppController> weak = self_;
  timeout_ = platform::Timer::scheduled(timeoutSeconds_ > 0 ? timeoutSeconds_ : 0, false, [weak] {
    if (auto controller = weak.lock()) controller->timeout();
  });

  const platform::ui::Size size = window ? window->bounds().size : platform::ui::Size{};
  setView(std::make_shared<platform::ui::View>(platform::ui::Rect{{0, 0}, size}));
  if (window && !window->setRootViewController(self_)) window->addSubview(view());
  imageView_ = std::make_shared<platform::ui::ImageView>(std::move(image));
  view()->addSubview(imageView_);
}

bool VZAInterstitialAppController::isTimeoutArmed() const {
  return timeout_ && timeout_->isValid();
}

void VZAInterstitialAppController::stopTimer() {
  if (timeout_) timeout_->invalidate();
}

void VZAInterstitialAppController::interstitialDidReceiveAd(VZAInterstitial&) {
  // The app has its window back: an ad now would cover it after all.
  if (restored_) return;
  stopTimer();
  // Presenting may end the splash (a presentation the platform refuses gives the screen back at
  // once, which dismisses and restores): the controller must outlive the call.
  const auto self = self_;
  const auto interstitial = interstitial_;
  if (!interstitial) return;
  interstitial->presentFromRootViewController(shared_from_this());
  // An ad that could not be shown (the slot was not ready after all) must not leave the app
  // under the image for good, now that no time-out will end the splash.
  if (!interstitial->hasBeenUsed()) {
    removeSelfAsDelegate();
    restoreWindowAndRelease();
  }
}

void VZAInterstitialAppController::interstitial(VZAInterstitial&, const VZARequestError& error) {
  stopTimer();
  if (error.code == kVZAErrorNoFill && interstitial_) {
    if (auto slot = interstitial_->objectPrivate())
      slot->slotStatistics().setAppOpenInterstitialNoFill();
  }
  removeSelfAsDelegate();
  restoreWindowAndRelease();
}

void VZAInterstitialAppController::interstitialWillDismissScreen(VZAInterstitial&) {
  removeSelfAsDelegate();
  restoreWindowAndRelease();
}

void VZAInterstitialAppController::timeout() {
  // The restore below lets go of the controller, which may be the last owner of itself and of
  // the interstitial; both are still needed for the error and the cancel that follow.
  const auto self = std::static_pointer_cast<VZAInterstitialAppController>(shared_from_this());
  const auto interstitial = interstitial_;
  if (restored_ || !interstitial) return;
  stopTimer();
  if (auto slot = interstitial->objectPrivate()) {
    slot->slotStatistics().setAppOpenInterstitialTimeOut();
  }
  VZAMacros::pubLog(kInterstitialTimedOutMessage);
  interstitialWillDismissScreen(*interstitial);
  interstitial->sendInterstitialError(
      VZARequestError::errorWithCode(kVZAErrorTimeout, interstitial->privateRequest()));
  // A late ad must never cover the restored app.
  interstitial->cancel();
}

void VZAInterstitialAppController::removeSelfAsDelegate() {
  if (!interstitial_) return;
  auto manager = interstitial_->delegateManager();
  if (manager && manager->sdkInterstitialDelegate().get() == this) {
    manager->setSdkInterstitialDelegate({});
  }
}

void VZAInterstitialAppController::restoreWindowAndRelease() {
  if (restored_) return;
  restored_ = true;
  stopTimer();
  platform::ui::Application::shared().setStatusBarHidden(hideStatusBar_);
  if (imageView_) imageView_->removeFromSuperview();
  if (auto window = window_.lock()) {
    // Installing the former root puts its view where the cover was; the stored views then go
    // back on top in their old order, the root's among them, so the window ends as it began.
    // A former root that can no longer be one (it found a parent meanwhile) leaves the window
    // without a root rather than with the splash, which would then never go.
    if (!window->setRootViewController(originalRootViewController_)) {
      window->setRootViewController(nullptr);
    }
    if (isViewLoaded() && view()->superview() == window) view()->removeFromSuperview();
    for (const auto& view : storedUserViews_) window->addSubview(view);
  }
  originalRootViewController_.reset();
  storedUserViews_.clear();
  // Last: this may be the final reference to the controller.
  const auto release = std::move(self_);
}

bool VZAInterstitialAppController::shouldAutorotateToInterfaceOrientation(
    InterfaceOrientation orientation) const {
  return orientation == InterfaceOrientation::Portrait;
}

InterfaceOrientationMask VZAInterstitialAppController::supportedInterfaceOrientations() const {
  return platform::ui::kInterfaceOrientationMaskPortrait;
}

}  // namespace tidora
