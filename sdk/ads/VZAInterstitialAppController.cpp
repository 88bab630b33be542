#include "sdk/ads/VZAInterstitialAppController.h"

#include "platform/foundation/Timer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZAInterstitial.h"

namespace tidora {

std::shared_ptr<VZAInterstitialAppController> VZAInterstitialAppController::create(
    const std::shared_ptr<platform::ui::Window>& window, std::shared_ptr<platform::ui::Image> image,
    int timeoutSeconds, std::shared_ptr<VZAInterstitial> interstitial) {
  auto controller =
      std::make_shared<VZAInterstitialAppController>(Passkey{}, std::move(interstitial), timeoutSeconds);
  controller->start(window, std::move(image));
  return controller;
}

VZAInterstitialAppController::VZAInterstitialAppController(
    Passkey, std::shared_ptr<VZAInterstitial> interstitial, int timeoutSeconds)
    : interstitial_(std::move(interstitial)), timeoutSeconds_(timeoutSeconds) {}

VZAInterstitialAppController::~VZAInterstitialAppController() = default;

bool VZAInterstitialAppController::isTimeoutArmed() const { return false; }
void VZAInterstitialAppController::interstitialDidReceiveAd(VZAInterstitial&) {}
void VZAInterstitialAppController::interstitial(VZAInterstitial&, const VZARequestError&) {}
void VZAInterstitialAppController::interstitialWillDismissScreen(VZAInterstitial&) {}
void VZAInterstitialAppController::timeout() {}
void VZAInterstitialAppController::removeSelfAsDelegate() {}
void VZAInterstitialAppController::restoreWindowAndRelease() {}
bool VZAInterstitialAppController::shouldAutorotateToInterfaceOrientation(
    platform::ui::InterfaceOrientation orientation) const {
  return orientation == platform::ui::InterfaceOrientation::Portrait;
}
platform::ui::InterfaceOrientationMask VZAInterstitialAppController::supportedInterfaceOrientations()
    const {
  return platform::ui::kInterfaceOrientationMaskPortrait;
}
void VZAInterstitialAppController::start(const std::shared_ptr<platform::ui::Window>&,
                                         std::shared_ptr<platform::ui::Image>) {}
void VZAInterstitialAppController::stopTimer() {}

}  // namespace tidora
