// How a custom banner event answers: the banner it fetched or why it failed (domain
// "ad_mediation", code 1: VZACustomEventError.h), and the events of the banner on show. Each
// call names the event it comes from.
//
// Main thread.
#pragma once

#include <memory>

#include "platform/foundation/Error.h"

namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

namespace tidora {

class VZACustomEventBanner;

class VZACustomEventBannerDelegate {
 public:
  virtual ~VZACustomEventBannerDelegate() = default;

  virtual void customEventBannerDidReceiveAd(VZACustomEventBanner& event,
                                             const std::shared_ptr<platform::ui::View>& view) = 0;
  virtual void customEventBannerDidFailAd(VZACustomEventBanner& event,
                                          const platform::Error& error) = 0;
  virtual void customEventBannerClickDidOccurInAd(
      VZACustomEventBanner& event, const std::shared_ptr<platform::ui::View>& view) = 0;
  virtual void customEventBannerWillPresentModal(VZACustomEventBanner& event) = 0;
  virtual void customEventBannerWillDismissModal(VZACustomEventBanner& event) = 0;
  virtual void customEventBannerDidDismissModal(VZACustomEventBanner& event) = 0;
  virtual void customEventBannerWillLeaveApplication(VZACustomEventBanner& event) = 0;
  // The controller the banner's full-screen actions are presented from.
  virtual std::shared_ptr<platform::ui::ViewController> viewControllerForPresentingModalView() = 0;
};

}  // namespace tidora
