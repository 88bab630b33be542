// The mediation adapter that runs a custom event: a class of the app, named in the network's
// credentials ("class_name") and registered under that name (VZAMClassRegistry), that fetches
// an ad by its own means. The adapter hands it the credentials' "parameter" and "label" and a
// VZACustomEventRequest, and tells the connector what the event answers. A name that is
// missing, unknown, or of a class without the interface asked for fails the network at once
// (domain "ad_mediation", code 1).
//
// Main thread. A connector makes it (through the class registry, under kClassName) and owns it;
// the adapter keeps the connector without owning it, and keeps the custom event it made.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "sdk/ads/VZAAdSize.h"
#include "sdk/ads/VZAMAdNetworkAdapter.h"
#include "sdk/ads/VZAMClassRegistry.h"

namespace platform::ui {
class ViewController;
}  // namespace platform::ui

namespace tidora {

class VZACustomEventBanner;
class VZACustomEventInterstitial;
class VZAMAdNetworkConnector;

class VZAMAdapterCustomEvents final : public VZAMAdNetworkAdapter {
 public:
  static constexpr const char* kClassName = "VZAMAdapterCustomEvents";
  // The credentials keys: the custom event's class name, and what it is handed unchanged.
  static constexpr const char* kClassNameKey = "class_name";
  static constexpr const char* kParameterKey = "parameter";
  static constexpr const char* kLabelKey = "label";
  // The failures, as the connector and the publisher log read them.
  static constexpr const char* kNoClassNameMessage = "No class name for the Custom Event.";
  static constexpr const char* kNoClassFormat = "Cannot find Custom Event class named %s.";
  static constexpr const char* kNotConformingFormat =
      "Custom Event class %s does not conform to the %s protocol.";

  explicit VZAMAdapterCustomEvents(VZAMAdNetworkConnector& connector);
  // Stops being the delegate of its custom events and lets go of them.
  ~VZAMAdapterCustomEvents() override;
  VZAMAdapterCustomEvents(const VZAMAdapterCustomEvents&) = delete;
  VZAMAdapterCustomEvents& operator=(const VZAMAdapterCustomEvents&) = delete;

  // The library's version (VZARequest::sdkVersion()).
  static std::string adapterVersion();
  // The extras this adapter reads from the publisher's request: the custom-event extras.
  static std::string networkExtrasClass();

  // What the class registry knows of this adapter: its factory, version and extras class.
  static VZAMClassInfo classInfo();

  // ---- VZAMAdNetworkAdapter ----
  // A new instance of the named class asked for a banner of `size`, with this adapter as its
  // delegate; or, when there is none to ask, the failure told to the connector at once.
  void getBannerWithSize(VZAAdSize size) override;
  // The same for an interstitial.
  void getInterstitial() override;
  // The custom events stop telling the adapter anything.
  void stopBeingDelegate() override;
  bool isBannerAnimationOK(int animationType) override;
  // The custom interstitial shows itself over `controller`; nothing without one.
  void presentInterstitialFromRootViewController(
      const std::shared_ptr<platform::ui::ViewController>& controller) override;

  // What a custom banner presents its full-screen actions from: the connector's controller.
  std::shared_ptr<platform::ui::ViewController> viewControllerForPresentingModalView() const;

  // The custom events asked last; null before.
  const std::shared_ptr<VZACustomEventBanner>& customEventBanner() const {
    return customEventBanner_;
  }
  const std::shared_ptr<VZACustomEventInterstitial>& customEventInterstitial() const {
    return customEventInterstitial_;
  }

 private:
  // The custom events' delegate. They hold it weakly, so it is an object of its own, which lets
  // go of the adapter when the adapter goes; an event under way then ends without touching it.
  class Relay;

  // The name and registration of the class the credentials name; when there is none, the failure
  // is told (and, for an unknown name, logged) and nullopt comes back.
  std::optional<std::pair<std::string, VZAMClassInfo>> customEventClass(bool isInterstitial);
  // The failure `message` to the connector, as an interstitial's or a banner's.
  void callBackToConnectorWithError(const std::string& message, bool isInterstitial);

  VZAMAdNetworkConnector* connector_;
  std::shared_ptr<VZACustomEventBanner> customEventBanner_;
  std::shared_ptr<VZACustomEventInterstitial> customEventInterstitial_;
  std::shared_ptr<Relay> relay_;
};

}  // namespace tidora
