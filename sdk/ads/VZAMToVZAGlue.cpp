/*
 * Passes traffic both ways between one slot and its mediation waterfall. Going down,
 * requestAdWithType() checks the configured type and starts the manager; coming back, the delegate
 * callbacks settle the slot's state first and tell its delegate manager last. The request getters
 * and timing calls have no data of their own and read or write the slot's. The slot is held
 * weakly, so each use locks it first, and a vanished slot gives silence or a neutral answer. Local
 * shared pointers to the glue, slot or manager keep them alive across calls that may drop the last
 * other reference.
 */
#include "sdk/ads/VZAMToVZAGlue.h"

#include <utility>

#include "platform/foundation/NotificationCenter.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAMAdManager.h"
#include "sdk/ads/VZAMConfig.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZARequestError.h"

namespace tidora {

namespace {

// The waterfall's errors as the publisher's delegates take them.
VZARequestError requestError(const platform::Error& error) {
  VZARequestError converted = VZARequestError::errorWithCode(kVZAErrorMediationNoFill);
  // Assigning through the base reference replaces just the platform::Error part; whatever
  // VZARequestError adds of its own stays as errorWithCode() made it.
  static_cast<platform::Error&>(converted) = error;
  return converted;
}

void postFullScreenNotification(const char* name) {
  platform::NotificationCenter::defaultCenter().post(name, nullptr);
}

}  // namespace

std::shared_ptr<VZAMToVZAGlue> VZAMToVZAGlue::create() {
  std::shared_ptr<VZAMToVZAGlue> glue(new VZAMToVZAGlue());
  // The delegate is set here and not in the constructor, because a weak pointer to the glue exists
  // only once a shared pointer owns it.
  glue->mediationManager_ = VZAMAdManager::create();
  glue->mediationManager_->setDelegate(glue);
  return glue;
}

VZAMToVZAGlue::~VZAMToVZAGlue() {
  if (!mediationManager_) return;
  // By now weak pointers to this glue no longer lock, so nothing could reach the slot through it.
  // That is why the delegate can go first here, while cancel() has to keep it until the waterfall
  // has stopped.
  mediationManager_->setDelegate({});
  mediationManager_->cancelPendingActions();
}

void VZAMToVZAGlue::cancel() {
  // The copy keeps the manager alive for both calls, even if the glue is released during the
  // first.
  const auto manager = mediationManager_;
  // The waterfall stops before it loses its delegate, so that the network it gave up still
  // has its timing ended in the slot statistics.
  manager->cancel();
  manager->setDelegate({});
}

void VZAMToVZAGlue::requestAdWithType(const VZAAdType& type, std::shared_ptr<VZAMConfig> config) {
  const auto self = shared_from_this();
  vzamConfig_ = std::move(config);
  // A null configuration still replaces the kept one. The slot hears nothing of it, and a pass
  // already running is not stopped here.
  if (!vzamConfig_) return;
  // On a mismatch the slot has already been told when this returns. The rejected configuration
  // stays readable through vzamConfig().
  if (!checkConfiguredAdType(type, vzamConfig_->adType())) return;
  const auto manager = mediationManager_;
  // A cancel left the waterfall without delegate; this pass must reach the slot again.
  manager->setDelegate(weak_from_this());
  manager->mediateForAdType(type, vzamConfig_);
}

bool VZAMToVZAGlue::changeAdTypeTo(const VZAAdType& type) {
  const auto slot = vzaObject();
  // Both the slot's present type and the new one must be banners before the manager is asked.
  // Without a slot, the new type alone decides.
  if ((slot && slot->adType().isInterstitial()) || type.isInterstitial()) return false;
  const auto manager = mediationManager_;
  return manager->changeAdTypeTo(type);
}

void VZAMToVZAGlue::presentInterstitialFromRootViewController(
    const std::shared_ptr<platform::ui::ViewController>& controller) {
  const auto slot = vzaObject();
  // The slot's own type decides, not that of the last request, so a banner slot stops here even if
  // an interstitial was mediated for it.
  if (!slot || !slot->adType().isInterstitial()) return;
  const auto manager = mediationManager_;
  manager->presentInterstitialFromRootViewController(controller);
}

// Runs through the mismatches in order and keeps at most one failure text. Two interstitials match
// no branch and pass without any look at their sizes. A configuration without a type counts as a
// non-interstitial of invalid size: a 320x50 request passes it silently, an interstitial request
// fails.
bool VZAMToVZAGlue::checkConfiguredAdType(const VZAAdType& requested, const VZAAdType& server) {
  std::optional<std::string> failure;
  if (requested.isInterstitial() && !server.isInterstitial()) {
    failure = "Unable to request an interstitial when server configuration was for " +
              NSStringFromVZAAdSize(server.adSize()) + ".";
  } else if (!requested.isInterstitial() && server.isInterstitial()) {
    failure = "Unable to request " + NSStringFromVZAAdSize(requested.adSize()) +
              " when server configuration was for an interstitial.";
  } else if (!requested.isInterstitial()) {
    const VZAAdSize asked = requested.adSize();
    const VZAAdSize configured = server.adSize();
    if (!IsVZAAdSizeValid(asked)) {
      failure = "Unable to request invalid ad type: " + NSStringFromVZAAdSize(asked) + ".";
    } else if (VZAAdSizeIsStandard(asked) && VZAAdSizeIsStandard(configured) &&
               !VZAAdSizeEqualToSize(asked, configured)) {
      VZAMacros::pubLog("Warning (banner size mismatch): Attempting to request " +
                        NSStringFromVZAAdSize(asked) + " but server configuration was for " +
                        NSStringFromVZAAdSize(configured) + ".");
    }
  }
  if (!failure) return true;
  // This goes straight to the slot, not through vzamDidFailToReceiveAdWithError(), since the
  // waterfall never started. The result is false even when no slot is left to tell.
  if (const auto slot = vzaObject()) {
    slot->didFailToReceiveAdWithError(
        VZARequestError::errorWithCode(kVZAErrorMediationInvalidAdSize, *failure));
  }
  return false;
}

// ---- VZAMDelegate ----

std::shared_ptr<platform::ui::ViewController> VZAMToVZAGlue::viewControllerForPresentingModalView() {
  const auto slot = vzaObject();
  return slot ? slot->rootViewController() : nullptr;
}

void VZAMToVZAGlue::vzamDidReceiveAd(const std::shared_ptr<platform::ui::View>& view) {
  const auto self = shared_from_this();
  const auto slot = vzaObject();
  if (!slot) return;
  // The view is in place and the state set before the publisher hears, so a publisher that
  // inspects the slot in its callback finds the ad there.
  slot->setViewForAdUsingView(view);
  slot->changeState(VZAObjectPrivate::kStateAdShown);
  const auto delegates = slot->delegateManager();
  delegates->didReceiveAd();
}

void VZAMToVZAGlue::vzamDidReceiveInterstitial(const std::shared_ptr<void>& interstitial) {
  const auto self = shared_from_this();
  // Stored before the slot is looked up, so the object can be fetched from within the publisher's
  // received callback.
  mediatedInterstitial_ = interstitial;
  const auto slot = vzaObject();
  if (!slot) return;
  slot->changeState(VZAObjectPrivate::kStateAdShown);
  const auto delegates = slot->delegateManager();
  delegates->didReceiveAd();
}

void VZAMToVZAGlue::vzamDidFailToReceiveAdWithError(const platform::Error& error) {
  const auto self = shared_from_this();
  const auto slot = vzaObject();
  if (!slot) return;
  // The state changes before the publisher is told. Done afterwards, it would overwrite the state
  // of a new load started from the callback.
  slot->changeState(VZAObjectPrivate::kStateFailed);
  const auto delegates = slot->delegateManager();
  delegates->didFailToReceiveAdWithError(requestError(error));
}

void VZAMToVZAGlue::vzamWillPresentFullScreenModal() {
  const auto self = shared_from_this();
  // The slots stop their reload timers while a full-screen ad shows.
  postFullScreenNotification(VZAObjectPrivate::kWillPresentFullScreenNotification);
  if (const auto slot = vzaObject()) {
    const auto delegates = slot->delegateManager();
    delegates->willPresentScreen();
  }
}

void VZAMToVZAGlue::vzamWillDismissFullScreenModal() {
  const auto self = shared_from_this();
  // No notification goes out at this step; the reload timers wait for the did-dismiss one.
  if (const auto slot = vzaObject()) {
    const auto delegates = slot->delegateManager();
    delegates->willDismissScreen();
  }
}

void VZAMToVZAGlue::vzamDidDismissFullScreenModal() {
  const auto self = shared_from_this();
  // Posted even when the slot is gone, since other slots may have stopped their timers for this
  // ad.
  postFullScreenNotification(VZAObjectPrivate::kDidDismissFullScreenNotification);
  if (const auto slot = vzaObject()) {
    const auto delegates = slot->delegateManager();
    delegates->didDismissScreen();
  }
}

void VZAMToVZAGlue::vzamWillPresentInterstitial() {
  // Interstitials take the same path as modals, so banner slots elsewhere pause their reloads for
  // them too.
  vzamWillPresentFullScreenModal();
}

void VZAMToVZAGlue::vzamWillDismissInterstitial() {
  vzamWillDismissFullScreenModal();
}

void VZAMToVZAGlue::vzamDidDismissInterstitial() {
  vzamDidDismissFullScreenModal();
}

void VZAMToVZAGlue::vzamWillLeaveApplication() {
  const auto self = shared_from_this();
  const auto slot = vzaObject();
  if (!slot) return;
  const auto delegates = slot->delegateManager();
  delegates->willLeaveApplication();
  // The local slot pointer keeps this valid even if the publisher drops its ad in the callback
  // just made.
  slot->slotStats()->setClickBackgroundedApp();
}

bool VZAMToVZAGlue::vzamTestMode() {
  const auto slot = vzaObject();
  const auto request = slot ? slot->privateRequest() : nullptr;
  return request && request->isATestDevice();
}

std::shared_ptr<VZAAdNetworkExtras> VZAMToVZAGlue::networkExtrasFor(
    const std::string& extrasClassName) {
  const auto slot = vzaObject();
  const auto request = slot ? slot->privateRequest() : nullptr;
  return request ? request->adNetworkExtrasFor(extrasClassName) : nullptr;
}

int VZAMToVZAGlue::userGender() {
  const auto slot = vzaObject();
  const auto request = slot ? slot->privateRequest() : nullptr;
  return request ? request->gender() : 0;
}

std::optional<platform::Date> VZAMToVZAGlue::userBirthday() {
  const auto slot = vzaObject();
  const auto request = slot ? slot->privateRequest() : nullptr;
  return request ? request->birthday() : std::nullopt;
}

std::shared_ptr<VZALocation> VZAMToVZAGlue::userLocation() {
  const auto slot = vzaObject();
  const auto request = slot ? slot->privateRequest() : nullptr;
  return request ? request->location() : nullptr;
}

std::vector<std::string> VZAMToVZAGlue::userKeywords() {
  const auto slot = vzaObject();
  const auto request = slot ? slot->privateRequest() : nullptr;
  // A missing keyword list and an empty one look alike to the caller: both give an empty vector.
  if (!request || !request->keywords()) return {};
  return *request->keywords();
}

void VZAMToVZAGlue::startTimingAdapter() {
  if (const auto slot = vzaObject()) slot->slotStats()->startTimingAdapter();
}

void VZAMToVZAGlue::resetTimingAdapters() {
  if (const auto slot = vzaObject()) slot->slotStats()->resetTimingAdapters();
}

void VZAMToVZAGlue::endTimingAdapterWithExitCode(int code) {
  if (const auto slot = vzaObject()) slot->slotStats()->endTimingAdapterWithExitCode(code);
}

std::string VZAMToVZAGlue::adapterDurationsParameter() {
  const auto slot = vzaObject();
  // A missing text becomes an empty one. VZAMUtilities::replace() treats the two differently: it
  // leaves the placeholder for a missing value and removes it for an empty one.
  return slot ? slot->slotStats()->adapterDurationsParameter().value_or("") : "";
}

std::string VZAMToVZAGlue::adapterExitCodesParameter() {
  const auto slot = vzaObject();
  return slot ? slot->slotStats()->adapterExitCodesParameter().value_or("") : "";
}

}  // namespace tidora
