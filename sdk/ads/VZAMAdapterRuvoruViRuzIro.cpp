/*
 * Adapts the library's own banner and interstitial to the mediation interface. A load call builds
 * a request from the connector's targeting, creates the ad object, makes the relay its delegate
 * and starts the load. Events travel back from the ad object through the relay to the connector,
 * with the adapter as sender. A connector may destroy the adapter while it handles an event, so
 * calls that can raise one come last in the adapter's methods.
 */
#include "sdk/ads/VZAMAdapterRuvoruViRuzIro.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ViewController.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZAInterstitial.h"
#include "sdk/ads/VZAMAdNetworkConnector.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZARequestError.h"

namespace tidora {
namespace {

// The test device name under which a simulator gets test ads.
constexpr char kSimulatorTestDevice[] = "Simulator";

}  // namespace

// Each event goes to the connector with the adapter as sender. The adapter may go while the
// connector handles an event (the waterfall may drop the network), so the owner is looked at
// again before every further step.
class VZAMAdapterRuvoruViRuzIro::Relay final : public VZABannerViewDelegate,
                                               public VZAInterstitialDelegate {
 public:
  explicit Relay(VZAMAdapterRuvoruViRuzIro& owner) : owner_(&owner) {}
  void forget() { owner_ = nullptr; }

  void adViewDidReceiveAd(VZABannerView&) override {
    if (auto* connector = target()) connector->adapterDidReceiveAdView(*owner_, owner_->banner_);
  }
  void adView(VZABannerView&, const VZARequestError& error) override {
    if (auto* connector = target()) connector->adapterDidFailAd(*owner_, error);
  }
  // An opening screen counts as a click, so this one event becomes two for the connector, the
  // click first.
  void adViewWillPresentScreen(VZABannerView&) override {
    if (auto* connector = target())
      connector->adapterClickDidOccurInBanner(*owner_, owner_->banner_);
    // If the click handler destroyed the adapter, owner_ is null by now and this second event is
    // dropped.
    if (auto* connector = target()) connector->adapterWillPresentFullScreenModal(*owner_);
  }
  void adViewWillDismissScreen(VZABannerView&) override {
    if (auto* connector = target()) connector->adapterWillDismissFullScreenModal(*owner_);
  }
  void adViewDidDismissScreen(VZABannerView&) override {
    if (auto* connector = target()) connector->adapterDidDismissFullScreenModal(*owner_);
  }
  void adViewWillLeaveApplication(VZABannerView&) override {
    if (auto* connector = target())
      connector->adapterClickDidOccurInBanner(*owner_, owner_->banner_);
    if (auto* connector = target()) connector->adapterWillLeaveApplication(*owner_);
  }

  void interstitialDidReceiveAd(VZAInterstitial&) override {
    if (auto* connector = target()) {
      connector->adapterDidReceiveInterstitial(*owner_, owner_->interstitial_);
    }
  }
  void interstitial(VZAInterstitial&, const VZARequestError& error) override {
    if (auto* connector = target()) connector->adapterDidFailInterstitial(*owner_, error);
  }
  void interstitialWillPresentScreen(VZAInterstitial&) override {
    if (auto* connector = target()) connector->adapterWillPresentInterstitial(*owner_);
  }
  void interstitialWillDismissScreen(VZAInterstitial&) override {
    if (auto* connector = target()) connector->adapterWillDismissInterstitial(*owner_);
  }
  void interstitialDidDismissScreen(VZAInterstitial&) override {
    if (auto* connector = target()) connector->adapterDidDismissInterstitial(*owner_);
  }
  // Unlike the banner, the interstitial reports leaving the application without a click before it.
  void interstitialWillLeaveApplication(VZAInterstitial&) override {
    if (auto* connector = target()) connector->adapterWillLeaveApplication(*owner_);
  }

 private:
  // The connector to tell, or null once the adapter or its connector has gone.
  VZAMAdNetworkConnector* target() const { return owner_ ? owner_->connector_ : nullptr; }

  // Not owning, and the relay can outlive the adapter when someone else holds it, so the adapter's
  // destructor has to call forget().
  VZAMAdapterRuvoruViRuzIro* owner_;
};

VZAMAdapterRuvoruViRuzIro::VZAMAdapterRuvoruViRuzIro(VZAMAdNetworkConnector& connector)
    : connector_(&connector), relay_(std::make_shared<Relay>(*this)) {}

VZAMAdapterRuvoruViRuzIro::~VZAMAdapterRuvoruViRuzIro() {
  // The order matters: detach the relay, cut its way back to the adapter, and only then release
  // the ad objects, so that nothing they do on their way out reaches a half-destroyed adapter.
  stopBeingDelegate();
  relay_->forget();
  interstitial_.reset();
  banner_.reset();
  connector_ = nullptr;
}

VZAMClassInfo VZAMAdapterRuvoruViRuzIro::classInfo() {
  VZAMClassInfo info = adapterClassInfo<VZAMAdapterRuvoruViRuzIro>();
  // The version is stored as a function and computed when asked for, while the extras class name
  // is filled in now.
  info.adapterVersion = &adapterVersion;
  info.networkExtrasClass = networkExtrasClass();
  return info;
}

std::string VZAMAdapterRuvoruViRuzIro::adapterVersion() {
  return VZARequest::sdkVersion();
}

// setupRequest() casts the connector's extras to the class named here, so the two have to change
// together.
std::string VZAMAdapterRuvoruViRuzIro::networkExtrasClass() {
  return VZAVuDozExtras::kClassName;
}

// With null, later loads return without doing anything and the relay drops events, although the ad
// objects keep it as their delegate.
void VZAMAdapterRuvoruViRuzIro::setConnector(VZAMAdNetworkConnector* connector) {
  connector_ = connector;
}

std::shared_ptr<VZARequest> VZAMAdapterRuvoruViRuzIro::setupRequest() {
  if (!connector_) return nullptr;
  VZAMAdNetworkConnector& connector = *connector_;
  auto request = VZARequest::request();
  if (connector.testMode()) {
    std::vector<std::string> devices{kSimulatorTestDevice};
    // A device without an advertising identifier has none to list.
    if (std::string device = VZAIdentifierUtilities::sharedInstance().deviceIdentifier();
        !device.empty()) {
      devices.push_back(std::move(device));
    }
    request->setTestDevices(std::move(devices));
  }
  request->setGender(connector.userGender());
  request->setBirthday(connector.userBirthday());
  // Coordinates win: when the connector has both a location and a description, the description is
  // not even asked for.
  if (connector.userHasLocation()) {
    request->setLocationWithLatitude(connector.userLatitude(), connector.userLongitude(),
                                     connector.userLocationAccuracyInMeters());
  } else if (std::optional<std::string> description = connector.userLocationDescription()) {
    request->setLocationWithDescription(std::move(*description));
  }
  // No keywords leave the request without a keyword list, as the publisher's own would be.
  if (std::vector<std::string> keywords = connector.userKeywords(); !keywords.empty()) {
    request->setKeywords(std::make_shared<std::vector<std::string>>(std::move(keywords)));
  }

  // The order of the writes decides equal keys: publisher first, then the credential, then the
  // mark. Publisher parameters "color_bg" "ffffff" and "vw" "0" with the credential "h-7" end as
  // "color_bg" "ffffff", "vzd_hac" "h-7" and "vw" "1".
  platform::Value::Dictionary extras;
  // The cast gives null both for absent extras and for those of another class; either way no
  // parameters are taken over.
  if (auto vudoz = std::dynamic_pointer_cast<VZAVuDozExtras>(connector.networkExtras())) {
    if (vudoz->additionalParameters()) extras = *vudoz->additionalParameters();
  }
  const platform::Value::Dictionary credentials = connector.credentials();
  // The value is copied with its type, so the number 7 stays a number; without the key nothing is
  // added.
  if (const auto hac = credentials.find(kHacKey); hac != credentials.end()) {
    extras[kHacKey] = hac->second;
  }
  extras[kMediatedKey] = kMediatedValue;
  auto networkExtras = std::make_shared<VZAVuDozExtras>();
  networkExtras->setAdditionalParameters(std::move(extras));
  request->registerAdNetworkExtras(std::move(networkExtras));
  return request;
}

void VZAMAdapterRuvoruViRuzIro::getBannerWithSize(VZAAdSize size) {
  if (!connector_) return;
  auto request = setupRequest();
  auto banner = VZABannerView::createWithAdSize(size);
  // The earlier banner, if there is one, stays in place with its delegate, as nothing has been
  // replaced yet.
  if (!banner) {
    connector_->adapterDidFailAd(*this,
                                 VZARequestError::errorWithCode(kVZAErrorMediationInvalidAdSize));
    return;
  }
  // The old banner may live on elsewhere. The relay passes on owner_->banner_ and not the sender,
  // so a late event of the old banner would be reported as one of the new banner.
  if (banner_) banner_->setDelegate({});
  banner->setAdUnitID(connector_->publisherId().value_or(""));
  banner->setDelegate(relay_);
  banner->setRootViewController(connector_->viewControllerForPresentingModalView());
  // Stored before the load, since an event raised during the load makes the relay read banner_.
  // The local pointer keeps the banner alive should the adapter go meanwhile.
  banner_ = banner;
  // The load may answer at once, and the connector may then let go of this adapter: nothing
  // of the adapter is touched after it.
  banner->loadRequest(std::move(request));
}

// Follows the order used for a banner: the old interstitial is detached and the new one stored
// before its load starts. No view controller is set here, as it comes with the presentation.
void VZAMAdapterRuvoruViRuzIro::getInterstitial() {
  if (!connector_) return;
  auto request = setupRequest();
  auto interstitial = VZAInterstitial::create();
  if (interstitial_) interstitial_->setDelegate({});
  interstitial->setAdUnitID(connector_->publisherId().value_or(""));
  interstitial->setDelegate(relay_);
  interstitial_ = interstitial;
  interstitial->loadRequest(std::move(request));
}

// Both ad objects are kept; a later load attaches the relay again, to the new object.
void VZAMAdapterRuvoruViRuzIro::stopBeingDelegate() {
  if (banner_) banner_->setDelegate({});
  if (interstitial_) interstitial_->setDelegate({});
}

bool VZAMAdapterRuvoruViRuzIro::isBannerAnimationOK(int) {
  return true;
}

void VZAMAdapterRuvoruViRuzIro::presentInterstitialFromRootViewController(
    const std::shared_ptr<platform::ui::ViewController>& controller) {
  // The interstitial may tell of its presentation at once, and the adapter may go meanwhile.
  if (auto interstitial = interstitial_) interstitial->presentFromRootViewController(controller);
}

// The local copy keeps the banner alive through the call, should an event raised by the resize end
// the adapter.
void VZAMAdapterRuvoruViRuzIro::changeAdSizeTo(VZAAdSize size) {
  if (auto banner = banner_) banner->setAdSize(size);
}

}  // namespace tidora
