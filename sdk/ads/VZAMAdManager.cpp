/*
 * Runs an ad waterfall: networks from a configuration are asked one after another until one
 * delivers or none is left. mediateForAdType fills the queue and makeAdRequest asks its front
 * network through a new connector, guarded by a timer. The connector's answer, its failure or the
 * time-out then either ends the pass or asks the next network. Two connectors are shared state:
 * the one being asked, whose answers count, and the one that delivered, whose clicks and
 * impressions are pinged. The slot is told of results through a weakly held delegate, whose
 * adapter timings travel with the pings.
 */
#include "sdk/ads/VZAMAdManager.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "platform/foundation/ByteCount.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZAMAdNetworkConnectorBanner.h"
#include "sdk/ads/VZAMAdNetworkConnectorInterstitial.h"
#include "sdk/ads/VZAMConfig.h"
#include "sdk/ads/VZAMDelegate.h"
#include "sdk/ads/VZAMUtilities.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZASharedStatistics.h"

namespace tidora {

// The manager must be owned by a shared_ptr, because its methods call shared_from_this, which
// throws on an object without such an owner.
std::shared_ptr<VZAMAdManager> VZAMAdManager::create() {
  return std::shared_ptr<VZAMAdManager>(new VZAMAdManager());
}

VZAMAdManager::~VZAMAdManager() {
  // Connectors can be held elsewhere and outlive the manager, so they are detached here as well as
  // the timer being stopped.
  platform::cancelPerformRequests(this);
  invalidateTimer();
  requesting_ = false;
  detach(requestingConnector_);
  detach(receivedConnector_);
}

void VZAMAdManager::setDelegate(std::weak_ptr<VZAMDelegate> delegate) {
  delegate_ = std::move(delegate);
  // A connector cancelled earlier stays detached: its adapter may not have stopped talking.
  for (const auto* connector : {&requestingConnector_, &receivedConnector_}) {
    if (*connector && (*connector)->adManager().get() == this) {
      (*connector)->setVzamDelegate(delegate_);
    }
  }
}

// Starts a pass unless one is running. The type and configuration are stored in either case, so a
// running pass keeps its old queue but uses the new values for its next connectors and pings. A
// null configuration leaves the queue empty, and makeAdRequest then ends the pass as a no-fill.
void VZAMAdManager::mediateForAdType(const VZAAdType& type, std::shared_ptr<VZAMConfig> config) {
  adType_ = type;
  config_ = std::move(config);
  if (requesting_) return;
  prioritizedAdNetCfgs_.clear();
  if (config_) {
    prioritizedAdNetCfgs_.assign(config_->adNetworkConfigs().begin(),
                                 config_->adNetworkConfigs().end());
  }
  // Timings left from an earlier pass must go before makeAdRequest starts timing the first
  // network, or they would be sent with this pass's ping.
  if (const auto delegate = delegate_.lock()) delegate->resetTimingAdapters();
  makeAdRequest();
}

void VZAMAdManager::requestNextAdNetwork() {
  makeAdRequest();
}

// Dropping the pointer as well makes a repeated call do nothing, so callers need not check whether
// a timer runs.
void VZAMAdManager::invalidateTimer() {
  if (adNetworkTimeoutTimer_) adNetworkTimeoutTimer_->invalidate();
  adNetworkTimeoutTimer_.reset();
}

bool VZAMAdManager::isTimerRunning() const {
  return adNetworkTimeoutTimer_ && adNetworkTimeoutTimer_->isValid();
}

void VZAMAdManager::abandonRequest() {
  // With no request open there is no timing to end; the flag is cleared first, so a second call
  // adds no further exit code.
  if (!requesting_) return;
  requesting_ = false;
  // The network asked got no more time: its timing ends as if it had not answered in time.
  if (const auto delegate = delegate_.lock()) delegate->endTimingAdapterWithExitCode(kExitCodeTimedOut);
}

void VZAMAdManager::cancelPendingActions() {
  platform::cancelPerformRequests(this);
  invalidateTimer();
  // Without its timer the network asked would hold the waterfall for good: the next
  // configuration must start a pass of its own.
  abandonRequest();
}

void VZAMAdManager::cancel() {
  // The adapters and connectors called below may release the last outside reference to this
  // manager; the local one keeps it until the loop is done.
  const auto self = shared_from_this();
  cancelPendingActions();
  for (const auto* connector : {&requestingConnector_, &receivedConnector_}) {
    if (!*connector) continue;
    (*connector)->askAdapterToStopBeingDelegate();
    // After a delivered banner both members hold the same connector, so this can run twice on it;
    // the second time merely clears links that are already empty.
    detach(*connector);
  }
}

// Cuts the connector's links to the slot and to this manager without releasing it. setDelegate
// recognises a detached connector by its missing manager and does not hand it a new delegate.
void VZAMAdManager::detach(const std::shared_ptr<VZAMAdNetworkConnectorImpl>& connector) {
  if (!connector) return;
  connector->setVzamDelegate({});
  connector->setAdManager({});
}

// Compares object identity, not the network: a second connector built for the same network
// configuration does not match.
bool VZAMAdManager::isRequesting(const VZAMAdNetworkConnectorImpl& connector) const {
  return requestingConnector_.get() == &connector;
}

bool VZAMAdManager::isReceived(const VZAMAdNetworkConnectorImpl& connector) const {
  return receivedConnector_.get() == &connector;
}

// Asks the next usable network, or ends the pass if there is none. With networks A and B queued, A
// is asked and removed; if A fails, the next call asks B; if B fails too, the call after that
// finds the queue empty and reports a no-fill.
void VZAMAdManager::makeAdRequest() {
  // Also with no network left: the pass's end stops the timer, pings and tells the slot, all
  // of which belong to the main thread.
  if (!platform::isMainThread()) {
    // The hop is registered under this object, the same key cancelPendingActions cancels by, and
    // holds the manager only weakly, so a waiting hop does not prolong its life.
    platform::performAfterDelay(this, 0, [weak = weak_from_this()] {
      if (const auto self = weak.lock()) self->makeAdRequest();
    });
    return;
  }
  const auto self = shared_from_this();
  std::shared_ptr<VZAMAdNetworkConfig> network;
  if (!prioritizedAdNetCfgs_.empty()) {
    requesting_ = true;
    if (const auto delegate = delegate_.lock()) delegate->startTimingAdapter();
    // The configuration returned is still at the front of the queue; it is removed below, once its
    // connector exists.
    network = nextNetworkCfgByPriority();
  }
  if (!network) {
    // No network left to ask: the pass ends here, so nothing may stay waiting for an answer.
    resetRequestingState();
    // Must come before the slot is told: a pass the slot starts from inside that call resets the
    // adapter timings this ping carries.
    reportNoFill();
    notifyDelegateOfFailureToReceiveWithError(
        VZARequestError::errorWithCode(kVZAErrorMediationNoFill));
    return;
  }
  const bool interstitial = adType_ && adType_->isInterstitial();
  std::shared_ptr<VZAMAdNetworkConnectorImpl> connector;
  if (interstitial) {
    connector = VZAMAdNetworkConnectorInterstitial::create(config_, network);
  } else {
    connector = VZAMAdNetworkConnectorBanner::create(config_, network);
  }
  connector->setVzamDelegate(delegate_);
  connector->setAdManager(weak_from_this());
  // Stored before the adapter is asked, since an answer given during that call counts only if
  // isRequesting finds this connector. The queue is shortened beforehand for the same reason: an
  // immediate failure asks the front network, which must no longer be this one.
  requestingConnector_ = connector;
  prioritizedAdNetCfgs_.pop_front();
  lastRequestTime_ = platform::Clock::now();
  invalidateTimer();
  // The test below is written as a negation so that NaN, for which every comparison is false, also
  // becomes 0. Infinity passes the first half and is caught by isfinite; 5 stays 5, and -1 becomes
  // 0.
  double timeout = config_ ? config_->adNetworkTimeout() : VZAMConfig::kDefaultAdNetworkTimeout;
  // A time-out of 0 or less (or none a clock can count) gives the network no time at all.
  if (!(timeout > 0) || !std::isfinite(timeout)) timeout = 0;
  // The callback owns the connector but holds the manager weakly, so a pending time-out does not
  // keep the manager alive.
  adNetworkTimeoutTimer_ = platform::Timer::scheduled(
      timeout, false,
      [weak = weak_from_this(), connector](platform::Timer& /*timer*/) {
        if (const auto manager = weak.lock()) manager->adNetworkTimeoutHandler(connector);
      });
  // The adapter may answer before this returns, and the waterfall may move on to further
  // networks meanwhile: nothing below may touch the state.
  connector->getAdFromAdapterWithType(adType_ ? *adType_ : VZAAdType::forInterstitial());
}

// Drops entries that are null or have no adapter class, closing the timing with its own exit code
// for each, until a usable one is in front. Returns null once the queue has run empty.
std::shared_ptr<VZAMAdNetworkConfig> VZAMAdManager::nextNetworkCfgByPriority() {
  while (!prioritizedAdNetCfgs_.empty()) {
    const auto& front = prioritizedAdNetCfgs_.front();
    if (front && front->adapterClass()) return front;
    if (const auto delegate = delegate_.lock())
      delegate->endTimingAdapterWithExitCode(kExitCodeNoAdapter);
    prioritizedAdNetCfgs_.pop_front();
  }
  return nullptr;
}

// The new type is kept even when false is returned, and applies to the next request. False means
// that no delivered adapter can change its size in place.
bool VZAMAdManager::changeAdTypeTo(const VZAAdType& type) {
  adType_ = type;
  auto* adapter = receivedConnector_ ? receivedConnector_->adapter() : nullptr;
  if (!adapter || !adapter->respondsToChangeAdSizeTo()) return false;
  // The adapter pointer is not owning; this reference keeps its connector while the call runs,
  // even if receivedConnector_ is replaced meanwhile.
  const auto keep = receivedConnector_;
  adapter->changeAdSizeTo(type.adSize());
  return true;
}

void VZAMAdManager::presentInterstitialFromRootViewController(
    const std::shared_ptr<platform::ui::ViewController>& controller) {
  const auto connector = receivedConnector_;
  if (connector && connector->adapter())
    connector->adapter()->presentInterstitialFromRootViewController(controller);
}

// Fills each template and hands the resulting URL to the click tracker. An absent list falls back
// to the default template, while a list that is present but empty sends nothing.
void VZAMAdManager::pingMediationUrls(const std::optional<platform::Value::Array>& urlTemplates,
                                      const std::optional<std::string>& defaultUrl,
                                      const std::optional<std::string>& networkId,
                                      const std::optional<std::string>& allocationId,
                                      const std::optional<std::string>& qData,
                                      const std::optional<std::string>& appKey, bool refresh,
                                      const std::optional<std::string>& durations,
                                      const std::optional<std::string>& exitCodes) {
  std::vector<std::string> templates;
  if (!urlTemplates) {
    if (defaultUrl) templates.push_back(*defaultUrl);
  } else {
    for (const auto& entry : *urlTemplates) {
      // Entries that are not strings are skipped: a list of two strings and a number gives two
      // pings.
      if (const auto* text = entry.stringPtr()) templates.push_back(*text);
    }
  }
  auto& statistics = VZASharedStatistics::sharedInstance();
  for (const auto& urlTemplate : templates) {
    // Drawn per template, before it is known whether the ping goes out, so a template that turns
    // out too long still uses up a number.
    const std::string sequence = statistics.incrementAndReturnSequenceNumberAsString();
    const auto text = VZAMUtilities::filledTemplate(
        urlTemplate, appKey, refresh, allocationId, networkId, qData.value_or(std::string()),
        statistics.sessionIdAsString(), sequence, exitCodes, durations);
    if (!text) {
      VZAMacros::pubLog(
          fmt::format("Mediation ping not sent: filled, its URL would be longer than {}",
                      platform::formatExactByteCount(VZAMUtilities::kMaxFilledUrlLength)));
      continue;
    }
    if (const auto url = platform::Url::parse(*text)) {
      VZAClickTrackerCollection::sharedInstance().trackURL(*url);
    }
  }
}

std::optional<std::string> VZAMAdManager::zdataText() const {
  if (!config_ || !config_->zdata()) return std::nullopt;
  return VZAMUtilities::pingText(*config_->zdata());
}

std::optional<std::string> VZAMAdManager::appKey() const {
  if (!config_) return std::nullopt;
  return config_->appKey();
}

// Hands out the collected timings and clears them, so that each set is reported with one ping
// only. Reading must come before the reset. Without a delegate both values are absent.
std::pair<std::optional<std::string>, std::optional<std::string>>
VZAMAdManager::takeAdapterTimings() {
  const auto delegate = delegate_.lock();
  if (!delegate) return {};
  std::pair timings{delegate->adapterDurationsParameter(), delegate->adapterExitCodesParameter()};
  delegate->resetTimingAdapters();
  return timings;
}

// No network delivered, so the network and allocation identifiers are absent; the timings show how
// the ones asked fared.
void VZAMAdManager::reportNoFill() {
  const auto [durations, exitCodes] = takeAdapterTimings();
  pingMediationUrls(config_ ? config_->noFillUrls() : std::nullopt,
                    VZAMUtilities::defaultNoFillUrlTemplate(), std::nullopt, std::nullopt,
                    zdataText(), appKey(), false, durations, exitCodes);
}

void VZAMAdManager::notifyDelegateOfFailureToReceiveWithError(const VZARequestError& error) {
  // The slot may let the glue, and with it this manager, go from inside the call.
  const auto self = shared_from_this();
  if (const auto delegate = delegate_.lock()) delegate->vzamDidFailToReceiveAdWithError(error);
}

void VZAMAdManager::resetRequestingState() {
  invalidateTimer();
  requesting_ = false;
}

// Treats silence as a failure: the timing is closed before the next network's begins, the adapter
// is told to stop reporting, and the waterfall moves on.
void VZAMAdManager::adNetworkTimeoutHandler(
    const std::shared_ptr<VZAMAdNetworkConnectorImpl>& connector) {
  const auto self = shared_from_this();
  if (const auto delegate = delegate_.lock())
    delegate->endTimingAdapterWithExitCode(kExitCodeTimedOut);
  resetRequestingState();
  if (connector) {
    connector->askAdapterToStopBeingDelegate();
    // A connector whose ad was already delivered keeps its links, because its clicks and
    // impressions are still to be reported.
    if (!isReceived(*connector)) detach(connector);
  }
  requestNextAdNetwork();
}

// Not a pure test: when it returns true, the timer has been stopped and the request closed. Call
// it once per answer, before anything else.
bool VZAMAdManager::shouldProcessResponseFromConnector(
    const VZAMAdNetworkConnectorImpl& connector) {
  // Another network's answer (an earlier network's own refresh, a late answer) must leave the
  // network now asked its timer.
  if (!isRequesting(connector)) return false;
  resetRequestingState();
  return true;
}

void VZAMAdManager::reportClickFromConnector(VZAMAdNetworkConnectorImpl& connector,
                                             bool isRefresh) {
  if (!receivedConnector_ || !isReceived(connector)) return;
  // The last clicked connector is held weakly. If it is gone, the lock gives null, which cannot
  // equal the received connector checked above, so the click is pinged.
  const auto last = lastConnectorNotifiedForAClick_.lock();
  // The several reports of one tap, and every later tap on the same network, ping once.
  if (last == receivedConnector_) return;
  lastConnectorNotifiedForAClick_ = receivedConnector_;
  const auto& network = connector.networkConfig();
  std::optional<std::string> allocationId;
  if (network && network->allocationId()) allocationId = VZAMUtilities::pingText(*network->allocationId());
  // Timings are left out and stay collected, since only impression and no-fill pings take them.
  pingMediationUrls(config_ ? config_->clickUrls() : std::nullopt,
                    VZAMUtilities::defaultClickUrlTemplate(),
                    network ? std::optional<std::string>(network->nid()) : std::nullopt,
                    allocationId, zdataText(), appKey(), isRefresh, std::nullopt, std::nullopt);
}

void VZAMAdManager::reportImpressionFromConnector(VZAMAdNetworkConnectorImpl& connector,
                                                  bool isRefresh) {
  if (!isReceived(connector)) return;
  // Taken after the check above, so an impression from a connector that is not the received one
  // does not use up the timings.
  const auto [durations, exitCodes] = takeAdapterTimings();
  const auto& network = connector.networkConfig();
  std::optional<std::string> allocationId;
  if (network && network->allocationId()) allocationId = VZAMUtilities::pingText(*network->allocationId());
  // The network's own list replaces the configuration's rather than adding to it. If neither
  // exists, the default template is used.
  std::optional<platform::Value::Array> templates;
  if (network && network->impressionURLs()) {
    templates = network->impressionURLs();
  } else if (config_) {
    templates = config_->impressionUrls();
  }
  pingMediationUrls(templates, VZAMUtilities::defaultImpressionUrlTemplate(),
                    network ? std::optional<std::string>(network->nid()) : std::nullopt,
                    allocationId, zdataText(), appKey(), isRefresh, durations, exitCodes);
}

void VZAMAdManager::adRequestReturnsFromConnectorWithView(
    VZAMAdNetworkConnectorImpl& connector, const std::shared_ptr<platform::ui::View>& view) {
  if (!shouldProcessResponseFromConnector(connector)) return;
  const auto self = shared_from_this();
  if (const auto delegate = delegate_.lock())
    delegate->endTimingAdapterWithExitCode(kExitCodeDelivered);
  // A refresh of the banner already on show skips the swap. When network B delivers while A is on
  // show, A is detached and B becomes the received connector.
  if (!isReceived(connector)) {
    const auto previous = std::move(receivedConnector_);
    detach(previous);
    // The connector is the requesting one, so that reference keeps it.
    receivedConnector_ = requestingConnector_;
  }
  // The banner network stays the requesting connector: its own refreshes keep arriving here.
  if (const auto delegate = delegate_.lock()) delegate->vzamDidReceiveAd(view);
}

void VZAMAdManager::adRequestReturnsFromConnectorWithInterstitial(
    VZAMAdNetworkConnectorImpl& connector, const std::shared_ptr<void>& interstitial) {
  if (!shouldProcessResponseFromConnector(connector)) return;
  const auto self = shared_from_this();
  // Here the delivering connector moves from requesting to received, so a second answer from it no
  // longer passes the check above.
  if (!isReceived(connector)) {
    if (const auto delegate = delegate_.lock())
      delegate->endTimingAdapterWithExitCode(kExitCodeDelivered);
    const auto previous = std::move(receivedConnector_);
    detach(previous);
    receivedConnector_ = requestingConnector_;
  }
  // Cleared before the slot hears of it: a pass the slot starts from inside that call keeps its
  // own requesting connector.
  requestingConnector_.reset();
  if (const auto delegate = delegate_.lock()) delegate->vzamDidReceiveInterstitial(interstitial);
}

// Both domain and code must match for a no-fill: the same code number under another domain is
// recorded as a plain failure.
void VZAMAdManager::updateAdapterTimingsForError(const platform::Error& error) {
  const bool noFill = error.domain == VZARequestError::kDomain && error.code == kVZAErrorNoFill;
  if (const auto delegate = delegate_.lock())
    delegate->endTimingAdapterWithExitCode(noFill ? kExitCodeNoFill : kExitCodeFailed);
}

void VZAMAdManager::adRequestFailedFromConnector(VZAMAdNetworkConnectorImpl& connector,
                                                 const platform::Error& error) {
  if (!shouldProcessResponseFromConnector(connector)) return;
  const auto self = shared_from_this();
  const bool refresh = connector.didNetworkRefresh();
  // Moved to a local so that the connector, passed in by reference, lives to the end of this
  // method although it is no longer the requesting one.
  const auto failed = std::move(requestingConnector_);
  // When a banner's refresh fails, its connector is also the received one and stays attached, so
  // clicks on the ad still showing are reported.
  if (!isReceived(connector)) detach(failed);
  const bool interstitial = adType_ && adType_->isInterstitial();
  // A banner network's failed refresh ends here: its ad stays on show, no other network is
  // asked.
  if (!interstitial && refresh) return;
  // Closes the failed network's timing before makeAdRequest starts the next one.
  updateAdapterTimingsForError(error);
  requestNextAdNetwork();
}

}  // namespace tidora
