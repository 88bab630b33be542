// The bridge between a slot and the mediation networks: the slot hands it a mediation
// configuration and the ad type to fill, and it reports back to the slot. This build has no
// mediation networks yet, so every request fails with code 8 (adapter error), as a configuration
// naming no network this build knows would.
//
// Main thread. The slot makes one and holds it; the glue holds its slot weakly.
#pragma once

#include <memory>

#include "platform/foundation/Value.h"
#include "sdk/ads/VZAAdType.h"

namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

namespace tidora {

class VZAObjectPrivate;

class VZAMToVZAGlue {
 public:
  // The message of the failure every request ends with in this build.
  static constexpr const char* kNoMediationMessage = "No mediation network is available.";

  VZAMToVZAGlue() = default;
  VZAMToVZAGlue(const VZAMToVZAGlue&) = delete;
  VZAMToVZAGlue& operator=(const VZAMToVZAGlue&) = delete;

  // The slot the glue reports to; not retained.
  std::shared_ptr<VZAObjectPrivate> gadObject() const { return gadObject_.lock(); }
  void setGadObject(std::weak_ptr<VZAObjectPrivate> slot) { gadObject_ = std::move(slot); }

  // Asks the networks of `config` for an ad of `type`. The slot hears the outcome during the
  // call: here always state 7 and code 8.
  void requestAdWithType(const VZAAdType& type, const platform::Value::Dictionary& config);
  // Whether the mediated ad takes the slot's new type itself; no mediated ad here, so false.
  bool changeAdTypeTo(const VZAAdType& type);
  // Drops the mediated ad and any request under way.
  void cancel() {}
  // Shows a mediated interstitial; nothing without one.
  void presentInterstitialFromRootViewController(
      const std::shared_ptr<platform::ui::ViewController>& controller);
  // The mediated interstitial's object; null without one.
  std::shared_ptr<void> mediatedInterstitial() const { return nullptr; }

 private:
  std::weak_ptr<VZAObjectPrivate> gadObject_;
};

}  // namespace tidora
