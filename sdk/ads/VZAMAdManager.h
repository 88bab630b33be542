// The mediation waterfall of one slot: it asks the networks of a mediation configuration one at
// a time, in priority order, each through a connector of its own, until one delivers an ad or
// none is left. Each network gets the configuration's time-out; its exit code and duration go
// into the slot statistics (through the delegate, the slot's glue). The ad service hears of
// impressions, clicks and passes without an ad through ping URLs.
//
// Exit codes per network: 0 delivered, 1 no fill (the SDK's own no-fill error), 2 any other
// failure, 3 no answer in time, 4 skipped for want of an adapter.
//
// `requesting` is set while one network is asked and its answer or time-out is pending; every
// way out of that wait clears it, since a new configuration that finds it set only replaces the
// stored one (the pass under way goes on with its remaining networks under the new type and
// configuration). The requesting connector is the network asked last; the received connector
// is the network whose ad shows, which gets impression and click pings. A banner network that
// delivered stays the requesting connector, so that its own later refreshes keep arriving; an
// interstitial network does not. Answers count only from the requesting connector.
//
// Main thread: a request for the next network entered elsewhere moves itself there. Made by
// create() (held by std::shared_ptr); it holds its delegate weakly and keeps itself alive while
// it tells the delegate something, since the slot may go away from inside that call.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "sdk/ads/VZAAdType.h"
#include "sdk/ads/VZARequestError.h"

namespace platform {
class Timer;
}
namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

namespace tidora {

class VZAMAdNetworkConfig;
class VZAMAdNetworkConnectorImpl;
class VZAMConfig;
class VZAMDelegate;

class VZAMAdManager : public std::enable_shared_from_this<VZAMAdManager> {
 public:
  enum ExitCode : int {
    kExitCodeDelivered = 0,
    kExitCodeNoFill = 1,
    kExitCodeFailed = 2,
    kExitCodeTimedOut = 3,
    kExitCodeNoAdapter = 4,
  };

  static std::shared_ptr<VZAMAdManager> create();
  // Stops the timer and detaches both connectors.
  ~VZAMAdManager();
  VZAMAdManager(const VZAMAdManager&) = delete;
  VZAMAdManager& operator=(const VZAMAdManager&) = delete;

  std::shared_ptr<VZAMDelegate> delegate() const { return delegate_.lock(); }
  // Also hands the delegate to both connectors.
  void setDelegate(std::weak_ptr<VZAMDelegate> delegate);

  // Starts a pass over `config`'s networks for an ad of `type`; while a network is being asked,
  // only keeps the type and configuration for the rest of the pass under way.
  void mediateForAdType(const VZAAdType& type, std::shared_ptr<VZAMConfig> config);
  void requestNextAdNetwork();
  // Drops the delayed calls addressed to the manager and the network's timer; a network being
  // asked is given up (exit code 3).
  void cancelPendingActions();
  // cancelPendingActions, then detaches the requesting and the received connector, whose
  // adapters stop sending events.
  void cancel();
  // Asks the next network that has an adapter, skipping those without (exit code 4); with none
  // left, pings the no-fill URLs and tells the delegate of code 9.
  void makeAdRequest();
  // Ends and drops every network without an adapter class at the front of the list and answers
  // the first one with a class (left in the list), or null.
  std::shared_ptr<VZAMAdNetworkConfig> nextNetworkCfgByPriority();
  // Keeps `type`; true when the shown network's adapter resizes its banner itself.
  bool changeAdTypeTo(const VZAAdType& type);
  // The shown interstitial network's adapter presents its ad from `controller`.
  void presentInterstitialFromRootViewController(
      const std::shared_ptr<platform::ui::ViewController>& controller);

  // Pings each string of `urlTemplates` in order, filled (VZAMUtilities); no list at all pings
  // `defaultUrl` once, an empty list nothing. Each ping takes a fresh sequence number; a nil
  // zdata counts as empty.
  static void pingMediationUrls(const std::optional<platform::Value::Array>& urlTemplates,
                                const std::optional<std::string>& defaultUrl,
                                const std::optional<std::string>& networkId,
                                const std::optional<std::string>& allocationId,
                                const std::optional<std::string>& qData,
                                const std::optional<std::string>& appKey, bool refresh,
                                const std::optional<std::string>& durations,
                                const std::optional<std::string>& exitCodes);
  // Pings the pass without an ad, with its exit codes and durations, which start afresh.
  void reportNoFill();
  void notifyDelegateOfFailureToReceiveWithError(const VZARequestError& error);
  // Stops the network's timer and clears `requesting`.
  void resetRequestingState();
  // The network of `connector` did not answer in time: exit code 3, and the next network.
  void adNetworkTimeoutHandler(const std::shared_ptr<VZAMAdNetworkConnectorImpl>& connector);
  // Whether an answer of `connector` counts: only the requesting connector's do, and such an
  // answer stops its timer and clears `requesting`. Any other answer changes nothing.
  bool shouldProcessResponseFromConnector(const VZAMAdNetworkConnectorImpl& connector);
  // Pings the first click of the received connector's ad.
  void reportClickFromConnector(VZAMAdNetworkConnectorImpl& connector, bool isRefresh);
  // Pings an impression of the received connector's ad, with the pass's exit codes and
  // durations, which start afresh.
  void reportImpressionFromConnector(VZAMAdNetworkConnectorImpl& connector, bool isRefresh);
  void adRequestReturnsFromConnectorWithView(VZAMAdNetworkConnectorImpl& connector,
                                             const std::shared_ptr<platform::ui::View>& view);
  void adRequestReturnsFromConnectorWithInterstitial(VZAMAdNetworkConnectorImpl& connector,
                                                     const std::shared_ptr<void>& interstitial);
  // Ends the network's timing with 1 for the SDK's own no-fill error, else 2.
  void updateAdapterTimingsForError(const platform::Error& error);
  void adRequestFailedFromConnector(VZAMAdNetworkConnectorImpl& connector,
                                    const platform::Error& error);

  bool requesting() const { return requesting_; }
  const std::shared_ptr<VZAMConfig>& config() const { return config_; }
  const std::optional<VZAAdType>& adType() const { return adType_; }
  // The networks not asked yet, in priority order.
  const std::deque<std::shared_ptr<VZAMAdNetworkConfig>>& prioritizedAdNetCfgs() const {
    return prioritizedAdNetCfgs_;
  }
  const std::shared_ptr<VZAMAdNetworkConnectorImpl>& requestingConnector() const {
    return requestingConnector_;
  }
  const std::shared_ptr<VZAMAdNetworkConnectorImpl>& receivedConnector() const {
    return receivedConnector_;
  }
  const std::optional<platform::Date>& lastRequestTime() const { return lastRequestTime_; }
  // Whether the per-network timer runs.
  bool isTimerRunning() const;

 private:
  VZAMAdManager() = default;

  void invalidateTimer();
  // Clears `requesting`; a network still being asked ends with exit code 3.
  void abandonRequest();
  // The connector no longer reaches the waterfall or the glue.
  static void detach(const std::shared_ptr<VZAMAdNetworkConnectorImpl>& connector);
  bool isRequesting(const VZAMAdNetworkConnectorImpl& connector) const;
  bool isReceived(const VZAMAdNetworkConnectorImpl& connector) const;
  // zdata and app key of the configuration, as they go into pings.
  std::optional<std::string> zdataText() const;
  std::optional<std::string> appKey() const;
  // The pass's durations and exit codes as a ping carries them, read once: the slot's timing
  // of the networks starts over. Nothing without a delegate.
  std::pair<std::optional<std::string>, std::optional<std::string>> takeAdapterTimings();

  bool requesting_ = false;
  // Identity only: the connector whose click was pinged last. Held weakly, so that a connector
  // made later at the same address is not taken for it.
  std::weak_ptr<VZAMAdNetworkConnectorImpl> lastConnectorNotifiedForAClick_;
  std::shared_ptr<platform::Timer> adNetworkTimeoutTimer_;
  std::weak_ptr<VZAMDelegate> delegate_;
  std::shared_ptr<VZAMConfig> config_;
  std::optional<VZAAdType> adType_;
  std::deque<std::shared_ptr<VZAMAdNetworkConfig>> prioritizedAdNetCfgs_;
  std::shared_ptr<VZAMAdNetworkConnectorImpl> requestingConnector_;
  std::shared_ptr<VZAMAdNetworkConnectorImpl> receivedConnector_;
  std::optional<platform::Date> lastRequestTime_;
};

}  // namespace tidora
