// Mediation fixtures for the ads library's tests: an adapter class whose answers the test plays
// (registered in the class registry under names of the test's choosing), a waterfall delegate
// that writes down what it hears, and configurations read from JSON text. Header-only and
// included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/ui/View.h"
#include "sdk/ads/VZACustomEventError.h"
#include "sdk/ads/VZAMAdNetworkAdapter.h"
#include "sdk/ads/VZAMAdNetworkConnector.h"
#include "sdk/ads/VZAMClassRegistry.h"
#include "sdk/ads/VZAMConfig.h"
#include "sdk/ads/VZAMDelegate.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZARequestError.h"

namespace tidora::testing {

class FakeMediationAdapter;

// What the fake adapters of one test did and are to do. Calls read "<class> banner 320x50",
// "<class> interstitial", "<class> stop", "<class> present", "<class> resize 300x250" and
// "<class> gone".
struct FakeAdapterBoard {
  std::vector<std::string> calls;
  // The living adapter of each class (the latest one made).
  std::map<std::string, FakeMediationAdapter*> live;
  // How many adapters of each class were made.
  std::map<std::string, int> made;
  // Played inside getBannerWithSize / getInterstitial, by class: the adapter answers at once.
  std::map<std::string, std::function<void(FakeMediationAdapter&)>> onRequest;
  // Classes whose adapters resize their banner themselves.
  std::map<std::string, bool> resizes;

  FakeMediationAdapter* adapter(const std::string& name) const {
    const auto it = live.find(name);
    return it == live.end() ? nullptr : it->second;
  }
};

class FakeMediationAdapter final : public VZAMAdNetworkAdapter {
 public:
  FakeMediationAdapter(VZAMAdNetworkConnector& connector, std::shared_ptr<FakeAdapterBoard> board,
                       std::string name)
      : connector_(connector), board_(std::move(board)), name_(std::move(name)) {
    board_->live[name_] = this;
    ++board_->made[name_];
  }
  ~FakeMediationAdapter() override {
    board_->calls.push_back(name_ + " gone");
    if (board_->adapter(name_) == this) board_->live.erase(name_);
  }

  void getBannerWithSize(VZAAdSize size) override {
    board_->calls.push_back(name_ + " banner " + std::to_string(int(size.size.width)) + "x" +
                            std::to_string(int(size.size.height)));
    answerRequest();
  }
  void getInterstitial() override {
    board_->calls.push_back(name_ + " interstitial");
    answerRequest();
  }
  void stopBeingDelegate() override {
    board_->calls.push_back(name_ + " stop");
    stopped_ = true;
  }
  bool isBannerAnimationOK(int) override { return true; }
  void presentInterstitialFromRootViewController(
      const std::shared_ptr<platform::ui::ViewController>&) override {
    board_->calls.push_back(name_ + " present");
  }
  bool respondsToChangeAdSizeTo() const override {
    const auto it = board_->resizes.find(name_);
    return it != board_->resizes.end() && it->second;
  }
  void changeAdSizeTo(VZAAdSize size) override {
    board_->calls.push_back(name_ + " resize " + std::to_string(int(size.size.width)) + "x" +
                            std::to_string(int(size.size.height)));
  }

  VZAMAdNetworkConnector& connector() { return connector_; }
  bool stopped() const { return stopped_; }
  const std::string& name() const { return name_; }

  // ---- Answers the test plays ----
  std::shared_ptr<platform::ui::View> deliverBanner() {
    auto view = std::make_shared<platform::ui::View>(platform::ui::Rect{{0, 0}, {320, 50}});
    connector_.adapterDidReceiveAdView(*this, view);
    return view;
  }
  void failBanner(const platform::Error& error) { connector_.adapterDidFailAd(*this, error); }
  std::shared_ptr<void> deliverInterstitial() {
    auto object = std::make_shared<std::string>(name_ + " interstitial object");
    interstitial_ = object;
    connector_.adapterDidReceiveInterstitial(*this, object);
    return object;
  }
  void failInterstitial(const platform::Error& error) {
    connector_.adapterDidFailInterstitial(*this, error);
  }

 private:
  void answerRequest() {
    const auto it = board_->onRequest.find(name_);
    if (it != board_->onRequest.end() && it->second) it->second(*this);
  }

  VZAMAdNetworkConnector& connector_;
  std::shared_ptr<FakeAdapterBoard> board_;
  std::string name_;
  bool stopped_ = false;
  // An interstitial adapter keeps the object it delivered.
  std::shared_ptr<void> interstitial_;
};

// The SDK's own no-fill, and a custom event's failure.
inline platform::Error noFillError() {
  return VZARequestError::errorWithCode(kVZAErrorNoFill);
}
inline platform::Error customEventError() {
  return platform::Error(kVZACustomEventErrorDomain, kVZACustomEventErrorCode);
}

// Registers fake adapter classes under `names` for the object's lifetime; each reads the
// extras class `extrasClass` (none: it does not say).
class ScopedFakeAdapters {
 public:
  explicit ScopedFakeAdapters(std::vector<std::string> names,
                              std::optional<std::string> extrasClass = std::nullopt)
      : names_(std::move(names)) {
    for (const auto& name : names_) {
      VZAMClassInfo info;
      info.makeAdapter = [board = board_, name](VZAMAdNetworkConnector& connector) {
        return std::unique_ptr<VZAMAdNetworkAdapter>(
            new FakeMediationAdapter(connector, board, name));
      };
      info.adapterVersion = [] { return std::string("1.0"); };
      info.networkExtrasClass = extrasClass;
      VZAMClassRegistry::registerClass(name, info);
    }
  }
  ~ScopedFakeAdapters() {
    for (const auto& name : names_) VZAMClassRegistry::unregisterClass(name);
  }
  ScopedFakeAdapters(const ScopedFakeAdapters&) = delete;
  ScopedFakeAdapters& operator=(const ScopedFakeAdapters&) = delete;

  FakeAdapterBoard& board() const { return *board_; }
  FakeMediationAdapter* adapter(const std::string& name) const { return board_->adapter(name); }

 private:
  std::vector<std::string> names_;
  std::shared_ptr<FakeAdapterBoard> board_ = std::make_shared<FakeAdapterBoard>();
};

// The configuration of the JSON `body` for the ad unit "unit-1"; fails the test when it does
// not parse.
inline std::shared_ptr<VZAMConfig> mediationConfig(const std::string& body,
                                                   const std::string& appKey = "unit-1") {
  const auto value = platform::parseJson(body);
  EXPECT_TRUE(value) << body;
  auto parsed = VZAMConfig::parse(appKey, value.value_or(platform::Value()));
  if (const auto* error = std::get_if<VZARequestError>(&parsed)) {
    ADD_FAILURE() << body << ": " << error->localizedDescription();
    return nullptr;
  }
  return std::get<std::shared_ptr<VZAMConfig>>(parsed);
}

// A waterfall delegate that writes down what it hears: "start", "end <code>", "reset",
// "received", "interstitial", "failed <code>", "will present", "will dismiss", "did dismiss",
// "will present interstitial", "will dismiss interstitial", "did dismiss interstitial",
// "leave". It keeps the adapter timings as the slot statistics do, and every exit code
// recorded in `exitCodes` besides.
class RecordingMediationDelegate : public VZAMDelegate {
 public:
  std::vector<std::string> events;
  // Only what the slot is told of the ad: "received", "interstitial", "failed <code>".
  std::vector<std::string> outcomes;
  std::vector<int> exitCodes;
  // Milliseconds per ended timing, on the installed clock.
  std::vector<long> durations;
  // Runs inside vzamDidFailToReceiveAdWithError and vzamDidReceiveAd, after the note.
  std::function<void()> onOutcome;

  std::shared_ptr<platform::ui::ViewController> viewControllerForPresentingModalView() override {
    return nullptr;
  }
  void vzamDidReceiveAd(const std::shared_ptr<platform::ui::View>& view) override {
    events.push_back("received");
    outcomes.push_back("received");
    lastView = view;
    if (onOutcome) onOutcome();
  }
  void vzamDidReceiveInterstitial(const std::shared_ptr<void>& interstitial) override {
    events.push_back("interstitial");
    outcomes.push_back("interstitial");
    lastInterstitial = interstitial;
    if (onOutcome) onOutcome();
  }
  void vzamDidFailToReceiveAdWithError(const platform::Error& error) override {
    events.push_back("failed " + std::to_string(error.code));
    outcomes.push_back("failed " + std::to_string(error.code));
    if (onOutcome) onOutcome();
  }
  void vzamWillPresentFullScreenModal() override { events.push_back("will present"); }
  void vzamWillDismissFullScreenModal() override { events.push_back("will dismiss"); }
  void vzamDidDismissFullScreenModal() override { events.push_back("did dismiss"); }
  void vzamWillPresentInterstitial() override { events.push_back("will present interstitial"); }
  void vzamWillDismissInterstitial() override { events.push_back("will dismiss interstitial"); }
  void vzamDidDismissInterstitial() override { events.push_back("did dismiss interstitial"); }
  void vzamWillLeaveApplication() override { events.push_back("leave"); }
  bool vzamTestMode() override { return testMode; }
  std::shared_ptr<VZAAdNetworkExtras> networkExtrasFor(const std::string& name) override {
    extrasAskedFor.push_back(name);
    return extras;
  }
  int userGender() override { return 2; }
  std::optional<platform::Date> userBirthday() override { return std::nullopt; }
  std::shared_ptr<VZALocation> userLocation() override { return location; }
  std::vector<std::string> userKeywords() override { return {"tea"}; }
  void startTimingAdapter() override {
    events.push_back("start");
    started_ = platform::Clock::now().secondsSince1970;
  }
  void resetTimingAdapters() override {
    events.push_back("reset");
    passCodes_.clear();
    passDurations_.clear();
  }
  void endTimingAdapterWithExitCode(int code) override {
    events.push_back("end " + std::to_string(code));
    exitCodes.push_back(code);
    const long ms = std::lround((platform::Clock::now().secondsSince1970 - started_) * 1000);
    durations.push_back(ms);
    passCodes_.push_back(std::to_string(code));
    passDurations_.push_back(std::to_string(ms));
  }
  std::string adapterDurationsParameter() override { return join(passDurations_); }
  std::string adapterExitCodesParameter() override { return join(passCodes_); }

  bool testMode = false;
  std::shared_ptr<VZAAdNetworkExtras> extras;
  std::vector<std::string> extrasAskedFor;
  std::shared_ptr<VZALocation> location;
  std::shared_ptr<platform::ui::View> lastView;
  std::shared_ptr<void> lastInterstitial;

 private:
  static std::string join(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + parts[i];
    return text;
  }

  double started_ = 0;
  std::vector<std::string> passCodes_;
  std::vector<std::string> passDurations_;
};

}  // namespace tidora::testing
