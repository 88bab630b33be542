// The tracker: builds each hit from its state and hands the accepted ones to the dispatcher with
// the collection URL. It limits the rate of hits (a bucket of 60 credits refilled at half a
// credit a second), keeps the session marker in step with the app's activity (a new session
// when the app comes back after the session timeout), applies the install's sampling decision,
// and, when the ads SDK is in the program, gives the next hit after each sampled view, event
// or transaction a fresh ad-join id.
//
// Made by the facade only. Every operation but clientId() holds the tracker's recursive lock
// after its argument checks. Identities held by std::shared_ptr.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "sdk/analytics/MAIDispatcher.h"
#include "sdk/analytics/MAITracker.h"
#include "sdk/analytics/MAITrackerState.h"

namespace tidora {

class MAITrackerImpl final : public MAITracker,
                             public std::enable_shared_from_this<MAITrackerImpl> {
 public:
  static constexpr double kMaxCredits = 60;
  static constexpr double kCreditsPerSecond = 0.5;
  static constexpr size_t kExceptionDescriptionLength = 150;
  // The name the ads SDK registers when it is linked in.
  static constexpr const char* kAdSdkClassName = "VZARequest";

  // Null after logging without a dispatcher or when the state cannot be made.
  static std::shared_ptr<MAITrackerImpl> trackerWithDispatcher(
      std::shared_ptr<MAIDispatcher> dispatcher, const std::string& trackingId,
      const std::string& appName, const MAIText& appVersion);
  ~MAITrackerImpl() override;

  bool sendView() override;
  bool sendView(const MAIText& screen) override;
  bool sendEvent(const MAIText& category, const MAIText& action, const MAIText& label,
                 const platform::Value& value) override;
  bool sendTransaction(const std::shared_ptr<MAITransaction>& transaction) override;
  bool sendExceptionDescription(bool isFatal, const MAIText& description) override;
  bool sendException(bool isFatal, const platform::Exception& exception) override;
  bool sendException(bool isFatal, const MAIError& error) override;
  using MAITracker::sendException;
  bool sendTiming(const MAIText& category, double seconds, const MAIText& name,
                  const MAIText& label) override;
  bool sendSocial(const MAIText& network, const MAIText& action, const MAIText& target) override;
  bool set(const std::string& key, const platform::Value& value) override;
  MAIText get(const std::string& key) override;
  bool send(const MAIText& hitType, const platform::Value::Dictionary& params) override;
  bool setCustomDimension(int32_t index, const platform::Value& dimension) override;
  bool setCustomMetric(int32_t index, const platform::Value& metric) override;
  void close() override;

  MAIText trackingId() override;
  MAIText appName() override;
  void setAppName(const MAIText& name) override;
  MAIText appId() override;
  void setAppId(const MAIText& appId) override;
  MAIText appVersion() override;
  void setAppVersion(const MAIText& version) override;
  bool anonymize() override;
  void setAnonymize(bool anonymize) override;
  bool useHttps() override;
  void setUseHttps(bool useHttps) override;
  double sampleRate() override;
  void setSampleRate(double rate) override;
  MAIText clientId() override;
  MAIText appScreen() override;
  void setAppScreen(const MAIText& screen) override;
  MAIText referrerUrl() override;
  void setReferrerUrl(const MAIText& url) override;
  MAIText campaignUrl() override;
  void setCampaignUrl(const MAIText& url) override;
  bool sessionStart() override;
  void setSessionStart(bool start) override;
  double sessionTimeout() override;
  void setSessionTimeout(double seconds) override;

  std::string httpDispatchUrl();
  void setHttpDispatchUrl(const std::string& url);
  std::string httpsDispatchUrl();
  void setHttpsDispatchUrl(const std::string& url);

  // The app's activity, as the notifications tell it.
  void appDidBecomeActive();
  void appWillResignActive();

  bool isClosed();
  bool adSdkPresent();
  void setAdSdkPresent(bool present);
  uint64_t trackCount();
  uint64_t hitCount();
  double trackingCredits();
  double lastTrackTime();
  double lastActiveTime();
  // Under the lock; the state is the tracker's.
  template <typename Fn>
  auto withState(Fn fn) {
    std::lock_guard lock(mutex_);
    return fn(*state_);
  }

 private:
  MAITrackerImpl(std::shared_ptr<MAIDispatcher> dispatcher, std::unique_ptr<MAITrackerState> state);
  // Steps 2 to 5 of every send: counts the call; false after logging when closed or throttled.
  bool admit(bool needsScreen);
  bool shouldThrottle();
  void updateAdParameters();
  void queueDispatch(const MAIParameters& params);
  // Builds a hit of `type` and hands it over when sampled.
  bool buildAndQueue(const std::string& type);

  std::recursive_mutex mutex_;
  std::shared_ptr<MAIDispatcher> dispatcher_;
  std::unique_ptr<MAITrackerState> state_;
  std::string clientId_;
  bool adSdkPresent_ = false;
  uint64_t trackCount_ = 0;
  uint64_t hitCount_ = 0;
  double sessionTimeout_ = 30;
  double lastActiveTime_ = 0;
  double trackingCredits_ = kMaxCredits;
  double lastTrackTime_ = 0;
  std::vector<platform::ObserverToken> observers_;
};

}  // namespace tidora
