// The bridge between a slot and the mediation waterfall: the slot hands it each mediation
// configuration with the ad type to fill; the glue checks that the server's configured type
// fits the slot, starts the waterfall (VZAMAdManager), and answers the waterfall and the
// connectors as their VZAMDelegate with the slot's request data, view controller, statistics
// and delegate manager.
//
// A configured type that does not fit fails the load with code 10:
//   interstitial slot, banner configured: "Unable to request an interstitial when server
//     configuration was for <size>."
//   banner slot, interstitial configured: "Unable to request <size> when server configuration
//     was for an interstitial."
//   banner slot of an invalid size: "Unable to request invalid ad type: <size>."
// Two different standard banner sizes pass, with a warning in the publisher log.
//
// Main thread. Made by create() (held by std::shared_ptr); the slot holds it, and the glue
// holds its slot weakly. It keeps itself and the slot alive while it tells the slot something.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/ads/VZAAdType.h"
#include "sdk/ads/VZAMDelegate.h"

namespace tidora {

class VZAMAdManager;
class VZAMConfig;
class VZAObjectPrivate;
class VZARequestError;

class VZAMToVZAGlue : public VZAMDelegate, public std::enable_shared_from_this<VZAMToVZAGlue> {
 public:
  // A glue with its waterfall, whose delegate it is.
  static std::shared_ptr<VZAMToVZAGlue> create();
  // Leaves the waterfall without delegate and without pending work.
  ~VZAMToVZAGlue() override;
  VZAMToVZAGlue(const VZAMToVZAGlue&) = delete;
  VZAMToVZAGlue& operator=(const VZAMToVZAGlue&) = delete;

  // The slot the glue reports to; not retained.
  std::shared_ptr<VZAObjectPrivate> vzaObject() const { return vzaObject_.lock(); }
  void setVzaObject(std::weak_ptr<VZAObjectPrivate> slot) { vzaObject_ = std::move(slot); }

  // Stops the waterfall: no network is asked any more, and the networks asked stop telling.
  void cancel();
  // Keeps `config` and, when its configured type fits `type`, asks its networks for an ad of
  // `type`. The slot may hear the outcome during the call.
  void requestAdWithType(const VZAAdType& type, std::shared_ptr<VZAMConfig> config);
  // Whether the mediated banner takes the new size itself (never for interstitials).
  bool changeAdTypeTo(const VZAAdType& type);
  // Shows the mediated interstitial from `controller`; only for an interstitial slot.
  void presentInterstitialFromRootViewController(
      const std::shared_ptr<platform::ui::ViewController>& controller);
  // Whether a slot asking for `requested` may use a configuration for `server`; when not, the
  // slot hears of the code-10 failure.
  bool checkConfiguredAdType(const VZAAdType& requested, const VZAAdType& server);

  // ---- VZAMDelegate ----
  std::shared_ptr<platform::ui::ViewController> viewControllerForPresentingModalView() override;
  void vzamDidReceiveAd(const std::shared_ptr<platform::ui::View>& view) override;
  void vzamDidReceiveInterstitial(const std::shared_ptr<void>& interstitial) override;
  void vzamDidFailToReceiveAdWithError(const platform::Error& error) override;
  void vzamWillPresentFullScreenModal() override;
  void vzamWillDismissFullScreenModal() override;
  void vzamDidDismissFullScreenModal() override;
  void vzamWillPresentInterstitial() override;
  void vzamWillDismissInterstitial() override;
  void vzamDidDismissInterstitial() override;
  void vzamWillLeaveApplication() override;
  bool vzamTestMode() override;
  std::shared_ptr<VZAAdNetworkExtras> networkExtrasFor(const std::string& extrasClassName) override;
  int userGender() override;
  std::optional<platform::Date> userBirthday() override;
  std::shared_ptr<VZALocation> userLocation() override;
  std::vector<std::string> userKeywords() override;
  void startTimingAdapter() override;
  void resetTimingAdapters() override;
  void endTimingAdapterWithExitCode(int code) override;
  // The slot statistics' texts; empty when none were recorded.
  std::string adapterDurationsParameter() override;
  std::string adapterExitCodesParameter() override;

  // The configuration of the last request.
  const std::shared_ptr<VZAMConfig>& vzamConfig() const { return vzamConfig_; }
  // The interstitial object the network delivered, while its adapter keeps it; null otherwise.
  std::shared_ptr<void> mediatedInterstitial() const { return mediatedInterstitial_.lock(); }
  const std::shared_ptr<VZAMAdManager>& mediationManager() const { return mediationManager_; }

 private:
  VZAMToVZAGlue() = default;

  std::weak_ptr<VZAObjectPrivate> vzaObject_;
  std::shared_ptr<VZAMConfig> vzamConfig_;
  std::shared_ptr<VZAMAdManager> mediationManager_;
  // Held by the adapter that delivered it.
  std::weak_ptr<void> mediatedInterstitial_;
};

}  // namespace tidora
