// The mediation adapter of the library's own ad service: when a mediation configuration names it
// for a network, it loads an ordinary banner or interstitial with the network's publisher id as
// the ad unit, marks the request as a mediated one ("vw" "1" in its extras) and tells the
// connector what the banner or interstitial tells its delegate.
//
// Main thread. A connector makes it (through the class registry, under kClassName) and owns it;
// the adapter keeps the connector without owning it.
#pragma once

#include <memory>
#include <string>

#include "sdk/ads/VZAAdSize.h"
#include "sdk/ads/VZAMAdNetworkAdapter.h"
#include "sdk/ads/VZAMClassRegistry.h"

namespace platform::ui {
class ViewController;
}  // namespace platform::ui

namespace tidora {

class VZABannerView;
class VZAInterstitial;
class VZAMAdNetworkConnector;
class VZARequest;

class VZAMAdapterRuvoruViRuzIro final : public VZAMAdNetworkAdapter {
 public:
  static constexpr const char* kClassName = "VZAMAdapterRuvoruViRuzIro";
  // The extras key that marks a request as one this adapter makes, with its value.
  static constexpr const char* kMediatedKey = "vw";
  static constexpr const char* kMediatedValue = "1";
  // The credentials key whose value the ad server reads from the extras, passed on unchanged.
  static constexpr const char* kHacKey = "vzd_hac";

  explicit VZAMAdapterRuvoruViRuzIro(VZAMAdNetworkConnector& connector);
  // Stops being the delegate of its banner and interstitial and lets go of them.
  ~VZAMAdapterRuvoruViRuzIro() override;
  VZAMAdapterRuvoruViRuzIro(const VZAMAdapterRuvoruViRuzIro&) = delete;
  VZAMAdapterRuvoruViRuzIro& operator=(const VZAMAdapterRuvoruViRuzIro&) = delete;

  // The library's version (VZARequest::sdkVersion()).
  static std::string adapterVersion();
  // The extras this adapter reads from the publisher's request: the VuDoz extras.
  static std::string networkExtrasClass();

  // A new request from the connector's targeting: test devices in test mode, gender, birthday,
  // location (coordinates when shared, else the description), keywords, and new VuDoz extras
  // holding the connector's extras' parameters, the credentials' "vzd_hac" and "vw" "1". Null
  // without a connector.
  std::shared_ptr<VZARequest> setupRequest();

  // What the class registry knows of this adapter: its factory, version and extras class.
  static VZAMClassInfo classInfo();

  // ---- VZAMAdNetworkAdapter ----
  // A new banner of `size` for the connector's publisher id, told to load setupRequest(). The
  // connector sends valid sizes only; should another come, no banner is made and the connector
  // hears at once of a failure with code 10 (invalid ad size).
  void getBannerWithSize(VZAAdSize size) override;
  // A new interstitial for the connector's publisher id, told to load setupRequest().
  void getInterstitial() override;
  // The banner and the interstitial stop telling the adapter anything.
  void stopBeingDelegate() override;
  bool isBannerAnimationOK(int animationType) override;
  // The interstitial presents itself from `controller`; nothing without an interstitial.
  void presentInterstitialFromRootViewController(
      const std::shared_ptr<platform::ui::ViewController>& controller) override;
  bool respondsToChangeAdSizeTo() const override { return true; }
  // The banner takes the new size (reloading, as a banner does); nothing without a banner.
  void changeAdSizeTo(VZAAdSize size) override;

  // The connector told of events; not owned. Null stops the relays.
  VZAMAdNetworkConnector* connector() const { return connector_; }
  void setConnector(VZAMAdNetworkConnector* connector);

  // The banner and the interstitial made last; null before.
  const std::shared_ptr<VZABannerView>& banner() const { return banner_; }
  const std::shared_ptr<VZAInterstitial>& interstitial() const { return interstitial_; }

 private:
  // The delegate of the banner and the interstitial. The banner and interstitial hold their
  // delegate weakly, so it is an object of its own, which lets go of the adapter when the adapter
  // goes; an event under way when that happens then ends without touching the adapter.
  class Relay;

  std::shared_ptr<VZABannerView> banner_;
  std::shared_ptr<VZAInterstitial> interstitial_;
  VZAMAdNetworkConnector* connector_ = nullptr;
  std::shared_ptr<Relay> relay_;
};

}  // namespace tidora
