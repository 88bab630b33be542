#include "sdk/ads/VZAInterstitial.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "sdk/ads/VZABannerWebViewDelegate.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAInterstitialAppController.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZANotificationCenter.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAPrivateUtilities.h"
#include "sdk/ads/VZAViewController.h"
#include "sdk/ads/VZAWebAppViewController.h"
#include "sdk/ads/VZAWebView.h"
#include "sdk/ads/ZODInterstitial.h"

namespace tidora {

std::shared_ptr<VZAInterstitial> VZAInterstitial::create() {
  return make<VZAInterstitial>();
}

void VZAInterstitial::commonInitializer() {
  auto slot = VZAObjectPrivate::createWithFrame(platform::ui::Screen::main().bounds());
  slot->setInterstitial(weak_from_this());
  VZAPrivateUtilities::setPrivateObject(slot, this);
  viewController_ = std::make_shared<VZAWebAppViewController>(slot->webView());
  slot->webViewDelegate()->setViewController(viewController_);
  const platform::ui::WebView* webView = slot->webView().get();
  webActionObserver_ = VZANotificationCenter::defaultCenter().addObserver(
      "didReceiveWebAction", webView,
      [this](const platform::Notification& notification) { webAction(notification); });
}

VZAInterstitial::~VZAInterstitial() {
  webActionObserver_.remove();
  request_.reset();
  auto slot = objectPrivate();
  if (slot && slot->webViewDelegate()) slot->webViewDelegate()->setViewController({});
  viewController_.reset();
  if (slot) {
    slot->setInterstitial({});
    // The slot may still be on the stack of whatever let go of the interstitial; the side table
    // keeps it until the next pass of the main loop, and from now on it does nothing for anyone.
    slot->cancelPendingAndFutureActions();
  }
  VZAPrivateUtilities::removePrivateObjectForKey(this);
}

std::shared_ptr<VZAObjectPrivate> VZAInterstitial::objectPrivate() const {
  return VZAPrivateUtilities::privateObjectForKey<VZAObjectPrivate>(this);
}

std::shared_ptr<VZADelegateManager> VZAInterstitial::delegateManager() const {
  auto slot = objectPrivate();
  return slot ? slot->delegateManager() : nullptr;
}

std::string VZAInterstitial::adUnitID() const {
  auto slot = objectPrivate();
  return slot ? slot->adUnitID() : std::string();
}

void VZAInterstitial::setAdUnitID(std::string id) {
  if (auto slot = objectPrivate()) slot->setAdUnitID(id);
}

std::shared_ptr<VZAInterstitialDelegate> VZAInterstitial::delegate() const {
  auto manager = delegateManager();
  return manager ? manager->interstitialDelegate() : nullptr;
}

void VZAInterstitial::setDelegate(std::weak_ptr<VZAInterstitialDelegate> delegate) {
  auto manager = delegateManager();
  if (!manager) return;
  manager->setInterstitialDelegate(std::move(delegate));
  manager->setInterstitial(weak_from_this());
}

void VZAInterstitial::loadRequest(std::shared_ptr<VZARequest> request) {
  request_ = std::move(request);
  if (hasBeenUsed_) {
    sendInterstitialUsageError();
    return;
  }
  if (auto slot = objectPrivate()) slot->loadRequest(request_);
}

bool VZAInterstitial::isReady() const {
  auto slot = objectPrivate();
  return slot && slot->state() == VZAObjectPrivate::kStateAdShown;
}

void VZAInterstitial::presentFromRootViewController(
    const std::shared_ptr<platform::ui::ViewController>& root) {
  if (hasBeenUsed_) {
    sendInterstitialUsageError();
    return;
  }
  if (!isReady()) {
    VZAMacros::pubLog("Cannot present interstitial.  It is not ready.");
    return;
  }
  // Without a controller to cover there is nothing to show the ad over: handing the web view
  // over would spend the ad on a screen nobody sees.
  if (!root) {
    VZAMacros::pubLog(kNoViewControllerMessage);
    return;
  }
  // Whatever the presentation calls may let go of the interstitial or its slot.
  const auto self = shared_from_this();
  const auto slot = objectPrivate();
  if (slot->isMediating()) {
    hasBeenUsed_ = true;
    slot->presentMediatedInterstitialFromRootViewController(root);
    return;
  }
  hasBeenUsed_ = true;
  const auto controller = viewController_;
  if (const auto& webView = slot->webView()) webView->setDelegate({});
  if (controller) {
    controller->setDelegateManager(slot->delegateManager());
    controller->setSupportedOrientations(slot->supportedOrientations());
    controller->setAdController(slot);
  }
  slot->setWebView(nullptr);
  VZAClickTrackerCollection::sharedInstance().trackURLs(slot->pendingTrackingURLs());
  if (controller) controller->presentFromViewController(root);
  viewController_.reset();
}

void VZAInterstitial::loadAndDisplayRequest(std::shared_ptr<VZARequest> request,
                                            const std::shared_ptr<platform::ui::Window>& window,
                                            std::shared_ptr<platform::ui::Image> image) {
  const auto slot = objectPrivate();
  if (!slot) return;
  slot->setCalledLoadAndDisplayRequest(true);
  request_ = std::move(request);
  if (hasBeenUsed_) {
    sendInterstitialUsageError();
    return;
  }
  const int timeout = splashTimeoutSeconds();
  if (timeout < 0) {
    VZAMacros::pubLog(kZeroSplashTimeoutMessage);
    return;
  }
  auto controller =
      VZAInterstitialAppController::create(window, std::move(image), timeout, shared_from_this());
  const auto manager = slot->delegateManager();
  // The manager reaches its interstitial delegates only through the interstitial, which a
  // publisher without a delegate of its own never set.
  manager->setInterstitial(weak_from_this());
  manager->setSdkInterstitialDelegate(controller);
  slot->loadRequest(request_);
}

int VZAInterstitial::splashTimeoutSeconds() {
  constexpr int kDefaultSeconds = 5;
  const platform::Value stored =
      platform::UserDefaults::standard().object(kSplashTimeoutDefaultsKey);
  // The ad fetcher stores a number; anything else is not its doing.
  if (!stored.isInteger() && !stored.isReal()) return kDefaultSeconds;
  const double seconds = stored.asReal().value_or(kDefaultSeconds);
  if (std::isnan(seconds)) return kDefaultSeconds;
  if (seconds <= 0) return -1;
  // Whole seconds, towards zero: 0.5 gives 0, which gives up on the next turn.
  return seconds >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                    : static_cast<int>(seconds);
}

void VZAInterstitial::cancel() {
  if (auto slot = objectPrivate()) slot->cancelPendingAndFutureActions();
}

void VZAInterstitial::webAction(const platform::Notification& notification) {
  auto slot = objectPrivate();
  if (!slot) return;
  // Loading the ad's HTML navigates the web view to the ad's own address: that is the load the
  // slot waits for, not an action of the ad. A slot cancelled for good stays so (cancelling
  // its pending actions would make it idle, ready to load again).
  const int state = slot->state();
  if (state == VZAObjectPrivate::kStateAdLoading || state == VZAObjectPrivate::kStateCancelled) {
    return;
  }
  const platform::Value* action = nullptr;
  if (const auto* info = notification.userInfo.dictionaryPtr()) {
    const auto found = info->find("a");
    if (found != info->end()) action = &found->second;
  }
  const std::string* name = action ? action->stringPtr() : nullptr;
  if (!action || (name && *name == "open")) {
    slot->cancelPendingActions();
  }
}

void VZAInterstitial::sendInterstitialError(const VZARequestError& error) {
  VZAMacros::pubLog(error.localizedDescription());
  auto slot = objectPrivate();
  if (!slot) return;
  // A slot cancelled for good keeps its state: a failed one would take loads again.
  if (slot->state() != VZAObjectPrivate::kStateCancelled) {
    slot->cancelPendingActions();
    slot->changeState(VZAObjectPrivate::kStateFailed);
  }
  slot->delegateManager()->didFailToReceiveAdWithError(error);
}

void VZAInterstitial::sendInterstitialUsageError() {
  sendInterstitialError(VZARequestError::errorWithCode(kVZAErrorInterstitialAlreadyUsed, request_));
}

// ---- ZODInterstitial ----

std::shared_ptr<ZODInterstitial> ZODInterstitial::create() {
  return make<ZODInterstitial>();
}

std::shared_ptr<VZAAppEventDelegate> ZODInterstitial::appEventDelegate() const {
  auto manager = delegateManager();
  return manager ? manager->appEventDelegate() : nullptr;
}

void ZODInterstitial::setAppEventDelegate(std::weak_ptr<VZAAppEventDelegate> delegate) {
  if (auto manager = delegateManager()) manager->setAppEventDelegate(std::move(delegate));
}

}  // namespace tidora
