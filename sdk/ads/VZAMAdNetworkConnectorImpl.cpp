/*
 * Stands between the waterfall and one network's adapter: ad requests go down to the adapter, and
 * its questions about the publisher, the user and the credentials are answered here. The
 * constructor splits the credentials once into a stripped dictionary and a location flag; the
 * adapter comes in a separate step, so calls to it check for null first. User data is not stored
 * but read from the glue at each question, with a neutral answer when the glue is gone. The
 * location getters all go through sharedLocation, which applies the flag.
 */
#include "sdk/ads/VZAMAdNetworkConnectorImpl.h"

#include <utility>

#include "sdk/ads/VZAMAdManager.h"
#include "sdk/ads/VZAMConfig.h"
#include "sdk/ads/VZAMDelegate.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZARequest.h"

namespace tidora {

platform::Value::Dictionary VZAMAdNetworkConnectorImpl::stripCredentials(
    const std::optional<platform::Value::Dictionary>& credentials, bool& shareLocation) {
  // Written before the early return, so the caller's flag is defined even when there are no
  // credentials.
  shareLocation = false;
  if (!credentials) return {};
  platform::Value::Dictionary stripped = *credentials;
  if (const auto it = stripped.find(kShareLocationKey); it != stripped.end()) {
    const auto* text = it->second.stringPtr();
    // Text "1" gives true; text "0" gives false, and so does the number 1, for which the pointer
    // is null. The key is erased in all these cases.
    shareLocation = text && *text == "1";
    stripped.erase(it);
  }
  return stripped;
}

VZAMAdNetworkConnectorImpl::VZAMAdNetworkConnectorImpl(
    std::shared_ptr<VZAMConfig> config, std::shared_ptr<VZAMAdNetworkConfig> networkConfig)
    : vzamConfig_(std::move(config)), networkConfig_(std::move(networkConfig)) {
  // Done in the body and not in the initializer list: strippedCredentials_ is declared before
  // shareLocation_, whose default initializer would then overwrite the flag with false.
  strippedCredentials_ =
      stripCredentials(networkConfig_ ? networkConfig_->credentials() : std::nullopt,
                       shareLocation_);
}

void VZAMAdNetworkConnectorImpl::makeAdapter() {
  if (!networkConfig_) return;
  const auto& info = networkConfig_->adapterClassInfo();
  if (!info || !info->makeAdapter) return;
  // The adapter receives a reference to the connector, not a share in it. This runs after
  // construction, when a shared_ptr already holds the connector and shared_from_this works.
  adapter_ = info->makeAdapter(*this);
}

VZAMAdNetworkConnectorImpl::~VZAMAdNetworkConnectorImpl() {
  // The links go before the adapter is told to stop, so events it sends while stopping find
  // neither waterfall nor glue. The subclass part is already destroyed, so such events reach the
  // base class's empty handlers.
  adManager_.reset();
  vzamDelegate_.reset();
  if (adapter_) adapter_->stopBeingDelegate();
  adapter_.reset();
}

void VZAMAdNetworkConnectorImpl::getAdFromAdapterWithType(const VZAAdType& type) {
  if (!adapter_) return;
  // The adapter may answer, and the waterfall let this connector go, before the call returns.
  const auto self = shared_from_this();
  if (type.isInterstitial()) {
    adapter_->getInterstitial();
  } else if (IsVZAAdSizeValid(type.adSize())) {
    adapter_->getBannerWithSize(type.adSize());
  }
}

void VZAMAdNetworkConnectorImpl::askAdapterToStopBeingDelegate() {
  if (adapter_) adapter_->stopBeingDelegate();
}

bool VZAMAdNetworkConnectorImpl::askAdapterIsBannerAnimationOK(int animationType) {
  return adapter_ && adapter_->isBannerAnimationOK(animationType);
}

std::optional<std::string> VZAMAdNetworkConnectorImpl::publisherId() {
  return networkConfig_ ? networkConfig_->pubId() : std::nullopt;
}

bool VZAMAdNetworkConnectorImpl::testMode() {
  const auto delegate = vzamDelegate();
  return delegate && delegate->vzamTestMode();
}

std::shared_ptr<VZAAdNetworkExtras> VZAMAdNetworkConnectorImpl::networkExtras() {
  // The branches differ in type, so the result is a temporary optional, which the const reference
  // keeps alive until the method ends.
  const auto& info = networkConfig_ ? networkConfig_->adapterClassInfo() : std::nullopt;
  if (!info || !info->networkExtrasClass) {
    const std::string className =
        networkConfig_ ? networkConfig_->adapterClass().value_or("(null)") : "(null)";
    VZAMacros::pubLog("Adapter class " + className +
                      " does not response to SEL: networkExtrasClass. Unable to retrieve "
                      "network extras.");
    return nullptr;
  }
  const auto delegate = vzamDelegate();
  return delegate ? delegate->networkExtrasFor(*info->networkExtrasClass) : nullptr;
}

std::shared_ptr<platform::ui::ViewController>
VZAMAdNetworkConnectorImpl::viewControllerForPresentingModalView() {
  const auto delegate = vzamDelegate();
  return delegate ? delegate->viewControllerForPresentingModalView() : nullptr;
}

int VZAMAdNetworkConnectorImpl::userGender() {
  const auto delegate = vzamDelegate();
  return delegate ? delegate->userGender() : 0;
}

std::optional<platform::Date> VZAMAdNetworkConnectorImpl::userBirthday() {
  const auto delegate = vzamDelegate();
  return delegate ? delegate->userBirthday() : std::nullopt;
}

std::vector<std::string> VZAMAdNetworkConnectorImpl::userKeywords() {
  const auto delegate = vzamDelegate();
  return delegate ? delegate->userKeywords() : std::vector<std::string>{};
}

std::shared_ptr<VZALocation> VZAMAdNetworkConnectorImpl::sharedLocation() {
  // With the switch off, the glue is not even asked for the location.
  if (!shareLocation_) return nullptr;
  const auto delegate = vzamDelegate();
  return delegate ? delegate->userLocation() : nullptr;
}

bool VZAMAdNetworkConnectorImpl::userHasLocation() {
  const auto location = sharedLocation();
  return location && location->isPreciseLocation();
}

float VZAMAdNetworkConnectorImpl::userLatitude() {
  const auto location = sharedLocation();
  // Zero is also a real latitude, so only userHasLocation tells the adapter whether the number
  // means anything.
  return location && location->isPreciseLocation() ? location->latitude() : 0;
}

float VZAMAdNetworkConnectorImpl::userLongitude() {
  const auto location = sharedLocation();
  return location && location->isPreciseLocation() ? location->longitude() : 0;
}

float VZAMAdNetworkConnectorImpl::userLocationAccuracyInMeters() {
  const auto location = sharedLocation();
  return location && location->isPreciseLocation() ? location->accuracy() : 0;
}

std::optional<std::string> VZAMAdNetworkConnectorImpl::userLocationDescription() {
  const auto location = sharedLocation();
  if (!location) return std::nullopt;
  // Unlike the numeric getters, this does not require a precise location: one made from words
  // alone is passed on too.
  return location->description();
}

}  // namespace tidora
