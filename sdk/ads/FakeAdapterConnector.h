// A connector for adapter tests: it answers the adapter's questions with what the test set and
// writes down every event the adapter tells, one line each ("receivedAdView", "failedAd",
// "click", ...). An event from any adapter but the one the test names is written as
// "stranger <event>", so a relay that passes the wrong sender shows.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "sdk/ads/VZAMAdNetworkAdapter.h"
#include "sdk/ads/VZAMAdNetworkConnector.h"
#include "sdk/ads/VZARequest.h"

namespace tidora::testing {

class FakeAdapterConnector : public VZAMAdNetworkConnector {
 public:
  // What the connector answers.
  struct Answers {
    std::optional<std::string> publisherId;
    platform::Value::Dictionary credentials;
    bool testMode = false;
    std::shared_ptr<VZAAdNetworkExtras> networkExtras;
    std::shared_ptr<platform::ui::ViewController> controller;
    int gender = 0;
    std::optional<platform::Date> birthday;
    std::vector<std::string> keywords;
    bool hasLocation = false;
    float latitude = 0;
    float longitude = 0;
    float accuracy = 0;
    std::optional<std::string> locationDescription;
  };
  Answers answers;

  // The adapter whose events count as its own; null takes every sender as a stranger.
  const VZAMAdNetworkAdapter* adapter = nullptr;
  // The events, and what came with them, in order.
  std::vector<std::string> events;
  std::vector<std::shared_ptr<platform::ui::View>> views;
  std::vector<std::shared_ptr<void>> interstitials;
  std::vector<platform::Error> errors;
  // Run after each event is written down (a test may drop the adapter there, as a waterfall
  // that moves on does).
  std::function<void(const std::string& event)> afterEvent;

  std::optional<std::string> publisherId() override { return answers.publisherId; }
  platform::Value::Dictionary credentials() override { return answers.credentials; }
  bool testMode() override { return answers.testMode; }
  std::shared_ptr<VZAAdNetworkExtras> networkExtras() override { return answers.networkExtras; }
  std::shared_ptr<platform::ui::ViewController> viewControllerForPresentingModalView() override {
    return answers.controller;
  }
  int userGender() override { return answers.gender; }
  std::optional<platform::Date> userBirthday() override { return answers.birthday; }
  std::vector<std::string> userKeywords() override { return answers.keywords; }
  bool userHasLocation() override { return answers.hasLocation; }
  float userLatitude() override { return answers.latitude; }
  float userLongitude() override { return answers.longitude; }
  float userLocationAccuracyInMeters() override { return answers.accuracy; }
  std::optional<std::string> userLocationDescription() override {
    return answers.locationDescription;
  }

  void adapterDidReceiveAdView(VZAMAdNetworkAdapter& sender,
                               const std::shared_ptr<platform::ui::View>& view) override {
    views.push_back(view);
    note(sender, "receivedAdView");
  }
  void adapterDidFailAd(VZAMAdNetworkAdapter& sender, const platform::Error& error) override {
    errors.push_back(error);
    note(sender, "failedAd");
  }
  void adapterDidReceiveInterstitial(VZAMAdNetworkAdapter& sender,
                                     const std::shared_ptr<void>& interstitial) override {
    interstitials.push_back(interstitial);
    note(sender, "receivedInterstitial");
  }
  void adapterDidFailInterstitial(VZAMAdNetworkAdapter& sender,
                                  const platform::Error& error) override {
    errors.push_back(error);
    note(sender, "failedInterstitial");
  }
  void adapterClickDidOccurInBanner(VZAMAdNetworkAdapter& sender,
                                    const std::shared_ptr<platform::ui::View>& view) override {
    views.push_back(view);
    note(sender, "click");
  }
  void adapterWillPresentFullScreenModal(VZAMAdNetworkAdapter& sender) override {
    note(sender, "willPresentFullScreenModal");
  }
  void adapterWillDismissFullScreenModal(VZAMAdNetworkAdapter& sender) override {
    note(sender, "willDismissFullScreenModal");
  }
  void adapterDidDismissFullScreenModal(VZAMAdNetworkAdapter& sender) override {
    note(sender, "didDismissFullScreenModal");
  }
  void adapterWillPresentInterstitial(VZAMAdNetworkAdapter& sender) override {
    note(sender, "willPresentInterstitial");
  }
  void adapterWillDismissInterstitial(VZAMAdNetworkAdapter& sender) override {
    note(sender, "willDismissInterstitial");
  }
  void adapterDidDismissInterstitial(VZAMAdNetworkAdapter& sender) override {
    note(sender, "didDismissInterstitial");
  }
  void adapterWillLeaveApplication(VZAMAdNetworkAdapter& sender) override {
    note(sender, "willLeaveApplication");
  }

  // The localized description of the last error told.
  std::string lastErrorMessage() const {
    if (errors.empty()) return {};
    return errors.back().userInfo["NSLocalizedDescription"].asString().value_or("");
  }

 private:
  void note(VZAMAdNetworkAdapter& sender, const std::string& event) {
    events.push_back(&sender == adapter ? event : "stranger " + event);
    if (afterEvent) afterEvent(event);
  }
};

}  // namespace tidora::testing
