/*
 * Turns a network's credentials into a running custom event and carries its answers back to the
 * connector. A request looks up the class by name, makes an instance through the registered
 * factory, unhooks the previous event of that kind, hooks up the new one and asks it for an ad.
 * Answers come in through one Relay, shared by banner and interstitial, whose pointer to the
 * adapter is cleared when the adapter is destroyed. An event may answer inside its request, so
 * asking it is the last step.
 */
#include "sdk/ads/VZAMAdapterCustomEvents.h"

#include <fmt/printf.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/ViewController.h"
#include "sdk/ads/VZACustomEventBanner.h"
#include "sdk/ads/VZACustomEventBannerDelegate.h"
#include "sdk/ads/VZACustomEventError.h"
#include "sdk/ads/VZACustomEventInterstitial.h"
#include "sdk/ads/VZACustomEventInterstitialDelegate.h"
#include "sdk/ads/VZACustomEventRequest.h"
#include "sdk/ads/VZAMAdNetworkConnector.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZARequestError.h"

namespace tidora {
namespace {

// The interface names the conformance failure names.
constexpr char kBannerInterface[] = "VZACustomEventBanner";
constexpr char kInterstitialInterface[] = "VZACustomEventInterstitial";

// The credentials' text under `key`; nullopt when it is absent or not a string.
std::optional<std::string> credentialText(const platform::Value::Dictionary& credentials,
                                          std::string_view key) {
  const auto found = credentials.find(key);
  if (found == credentials.end()) return std::nullopt;
  return found->second.asString();
}

}  // namespace

// Each event goes to the connector with the adapter as sender. The adapter may go while the
// connector handles an event (the waterfall may drop the network), and then the relay finds no
// adapter for what comes later.
class VZAMAdapterCustomEvents::Relay final : public VZACustomEventBannerDelegate,
                                             public VZACustomEventInterstitialDelegate {
 public:
  explicit Relay(VZAMAdapterCustomEvents& owner) : owner_(&owner) {}
  // Called from the adapter's destructor. An event that has locked its weak delegate can keep the
  // relay alive longer than the adapter, and from here on its calls do nothing.
  void forget() { owner_ = nullptr; }

  void customEventBannerDidReceiveAd(VZACustomEventBanner&,
                                     const std::shared_ptr<platform::ui::View>& view) override {
    // The target is looked up first in each of these methods: it is non-null only while owner_ is,
    // which is what makes *owner_ valid here.
    if (auto* connector = target()) connector->adapterDidReceiveAdView(*owner_, view);
  }
  void customEventBannerDidFailAd(VZACustomEventBanner&, const platform::Error& error) override {
    if (auto* connector = target()) connector->adapterDidFailAd(*owner_, error);
  }
  void customEventBannerClickDidOccurInAd(
      VZACustomEventBanner&, const std::shared_ptr<platform::ui::View>& view) override {
    if (auto* connector = target()) connector->adapterClickDidOccurInBanner(*owner_, view);
  }
  void customEventBannerWillPresentModal(VZACustomEventBanner&) override {
    if (auto* connector = target()) connector->adapterWillPresentFullScreenModal(*owner_);
  }
  void customEventBannerWillDismissModal(VZACustomEventBanner&) override {
    if (auto* connector = target()) connector->adapterWillDismissFullScreenModal(*owner_);
  }
  void customEventBannerDidDismissModal(VZACustomEventBanner&) override {
    if (auto* connector = target()) connector->adapterDidDismissFullScreenModal(*owner_);
  }
  void customEventBannerWillLeaveApplication(VZACustomEventBanner&) override {
    if (auto* connector = target()) connector->adapterWillLeaveApplication(*owner_);
  }
  // The one call that returns something: once the adapter is gone the event gets a null
  // controller.
  std::shared_ptr<platform::ui::ViewController> viewControllerForPresentingModalView() override {
    return owner_ ? owner_->viewControllerForPresentingModalView() : nullptr;
  }

  void customEventInterstitialDidReceiveAd(VZACustomEventInterstitial&,
                                           const std::shared_ptr<void>& ad) override {
    if (auto* connector = target()) connector->adapterDidReceiveInterstitial(*owner_, ad);
  }
  void customEventInterstitialDidFailAd(VZACustomEventInterstitial&,
                                        const platform::Error& error) override {
    if (auto* connector = target()) connector->adapterDidFailInterstitial(*owner_, error);
  }
  void customEventInterstitialWillPresent(VZACustomEventInterstitial&) override {
    if (auto* connector = target()) connector->adapterWillPresentInterstitial(*owner_);
  }
  void customEventInterstitialWillDismiss(VZACustomEventInterstitial&) override {
    if (auto* connector = target()) connector->adapterWillDismissInterstitial(*owner_);
  }
  void customEventInterstitialDidDismiss(VZACustomEventInterstitial&) override {
    if (auto* connector = target()) connector->adapterDidDismissInterstitial(*owner_);
  }
  void customEventInterstitialWillLeaveApplication(VZACustomEventInterstitial&) override {
    if (auto* connector = target()) connector->adapterWillLeaveApplication(*owner_);
  }

 private:
  // Read afresh for each event and not kept, since an earlier event may have led to the adapter's
  // destruction.
  VZAMAdNetworkConnector* target() const { return owner_ ? owner_->connector_ : nullptr; }

  // Not owning; null after forget().
  VZAMAdapterCustomEvents* owner_;
};

// The relay only stores the adapter's address here, so it may be made while the adapter is still
// under construction.
VZAMAdapterCustomEvents::VZAMAdapterCustomEvents(VZAMAdNetworkConnector& connector)
    : connector_(&connector), relay_(std::make_shared<Relay>(*this)) {}

VZAMAdapterCustomEvents::~VZAMAdapterCustomEvents() {
  // Unhooking keeps the events from finding the relay again; forget() then covers an event that
  // already holds it locked. Either step alone would leave one of the two ways open or rely on the
  // event's good timing.
  stopBeingDelegate();
  relay_->forget();
}

VZAMClassInfo VZAMAdapterCustomEvents::classInfo() {
  VZAMClassInfo info = adapterClassInfo<VZAMAdapterCustomEvents>();
  info.adapterVersion = &adapterVersion;
  info.networkExtrasClass = networkExtrasClass();
  return info;
}

std::string VZAMAdapterCustomEvents::adapterVersion() {
  return VZARequest::sdkVersion();
}

std::string VZAMAdapterCustomEvents::networkExtrasClass() {
  return VZACustomEventExtras::kClassName;
}

std::optional<std::pair<std::string, VZAMClassInfo>> VZAMAdapterCustomEvents::customEventClass(
    bool isInterstitial) {
  // Credentials are read at each request, so a name changed between two requests takes effect with
  // the next one. A number under the key counts as no name.
  const std::optional<std::string> name = credentialText(connector_->credentials(), kClassNameKey);
  if (!name) {
    // A missing name is told to the connector but not logged, unlike the two failures that name a
    // class.
    callBackToConnectorWithError(kNoClassNameMessage, isInterstitial);
    return std::nullopt;
  }
  std::optional<VZAMClassInfo> info = VZAMClassRegistry::classNamed(*name);
  if (!info) {
    const std::string message = fmt::sprintf(kNoClassFormat, *name);
    VZAMacros::pubLog(message);
    callBackToConnectorWithError(message, isInterstitial);
    return std::nullopt;
  }
  return std::pair{*name, std::move(*info)};
}

void VZAMAdapterCustomEvents::callBackToConnectorWithError(const std::string& message,
                                                           bool isInterstitial) {
  // The text travels in the error's dictionary under the localized description key, where the
  // connector's side can read it.
  const platform::Error error(
      kVZACustomEventErrorDomain, kVZACustomEventErrorCode,
      platform::Value::Dictionary{{VZARequestError::kLocalizedDescriptionKey, message}});
  // The connector has a separate failure call for each kind, so the flag must match the request
  // that failed.
  if (isInterstitial) {
    connector_->adapterDidFailInterstitial(*this, error);
  } else {
    connector_->adapterDidFailAd(*this, error);
  }
}

void VZAMAdapterCustomEvents::getBannerWithSize(VZAAdSize size) {
  auto named = customEventClass(false);
  // The failure has been told by now, and the connector may have dropped the adapter in answer, so
  // nothing more is done here.
  if (!named) return;
  const auto& [name, info] = *named;
  // An empty factory is how a registered class shows that it makes no banners. A factory that
  // returns null ends in the same failure.
  std::shared_ptr<VZACustomEventBanner> event =
      info.makeCustomEventBanner ? info.makeCustomEventBanner() : nullptr;
  if (!event) {
    const std::string message = fmt::sprintf(kNotConformingFormat, name, kBannerInterface);
    VZAMacros::pubLog(message);
    callBackToConnectorWithError(message, false);
    return;
  }
  // Built from the connector before the event is asked, so the event gets its own object to read
  // the targeting from.
  auto request = std::make_shared<VZACustomEventRequest>(*connector_);
  const platform::Value::Dictionary credentials = connector_->credentials();
  // The replaced event may still be loading; without this its late answer would reach the
  // connector as if it came from the new one. A request that failed above leaves the earlier event
  // in place and hooked up.
  if (customEventBanner_) customEventBanner_->setDelegate({});
  event->setDelegate(relay_);
  // The local pointer stays as a second owner: if the adapter is destroyed during the request, the
  // member goes but the event lives until its method returns.
  customEventBanner_ = event;
  // The event may answer at once, and the connector may then let go of this adapter: nothing
  // of the adapter is touched after the call.
  event->requestBannerAd(size, credentialText(credentials, kParameterKey),
                         credentialText(credentials, kLabelKey), request);
}

void VZAMAdapterCustomEvents::getInterstitial() {
  auto named = customEventClass(true);
  if (!named) return;
  const auto& [name, info] = *named;
  // As for banners: a class registered with a banner factory alone has this one empty and fails
  // with the interstitial interface's name in the message.
  std::shared_ptr<VZACustomEventInterstitial> event =
      info.makeCustomEventInterstitial ? info.makeCustomEventInterstitial() : nullptr;
  if (!event) {
    const std::string message = fmt::sprintf(kNotConformingFormat, name, kInterstitialInterface);
    VZAMacros::pubLog(message);
    callBackToConnectorWithError(message, true);
    return;
  }
  auto request = std::make_shared<VZACustomEventRequest>(*connector_);
  const platform::Value::Dictionary credentials = connector_->credentials();
  // Only the previous interstitial is unhooked; a custom banner asked by the same adapter keeps
  // its delegate.
  if (customEventInterstitial_) customEventInterstitial_->setDelegate({});
  event->setDelegate(relay_);
  customEventInterstitial_ = event;
  // Last for the same reason as in getBannerWithSize: the adapter may be gone when this returns.
  event->requestInterstitialAd(credentialText(credentials, kParameterKey),
                               credentialText(credentials, kLabelKey), request);
}

void VZAMAdapterCustomEvents::stopBeingDelegate() {
  // The events stay in their members and are merely cut off, so the accessors still return them.
  // Calling this twice does no harm, and the destructor does call it again.
  if (customEventBanner_) customEventBanner_->setDelegate({});
  if (customEventInterstitial_) customEventInterstitial_->setDelegate({});
}

bool VZAMAdapterCustomEvents::isBannerAnimationOK(int) {
  // No animation type is refused.
  return true;
}

void VZAMAdapterCustomEvents::presentInterstitialFromRootViewController(
    const std::shared_ptr<platform::ui::ViewController>& controller) {
  // The event may tell of its presentation at once, and the adapter may go meanwhile.
  if (auto event = customEventInterstitial_) event->presentFromRootViewController(controller);
}

std::shared_ptr<platform::ui::ViewController>
VZAMAdapterCustomEvents::viewControllerForPresentingModalView() const {
  return connector_->viewControllerForPresentingModalView();
}

}  // namespace tidora
