#include "sdk/analytics/MAIDispatcher.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <random>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/Timer.h"
#include "sdk/analytics/MAIClientId.h"
#include "sdk/analytics/MAIHitUtil.h"
#include "sdk/analytics/MAILog.h"

namespace tidora {
namespace {

constexpr const char* kClientIdProperty = "ClientId";
constexpr const char* kOptOutProperty = "OptOut";
constexpr const char* kCacheBusterParameter = "z";

std::string describe(const MAIError& error) {
  return fmt::format("Error Domain={} Code={} \"{}\"", error.domain, error.code, error.description);
}

// The host of a URL: what lies between "://" (and any user part) and the port or path.
std::string hostOfUrl(const std::string& url) {
  size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority =
      url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    return authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

// The hop off the caller's thread that every hit and every dispatch request takes on its way to
// the main loop. One queue for both, so that a dispatch asked for after a hit was queued reaches
// the main loop after that hit: a crash report queued and then dispatched goes in that run.
// Never destroyed, as queued work may outlive any owner.
platform::SerialQueue& hopQueue() {
  static auto* queue = new platform::SerialQueue("com.marquo.analytics.dispatch");
  return *queue;
}

bool isConnectivityError(const std::optional<MAIError>& error) {
  if (!error || error->domain != MAIURLConnection::kURLErrorDomain) return false;
  return error->code == -1009 || error->code == -1004 || error->code == -1003;
}

}  // namespace

std::shared_ptr<MAIDispatcher> MAIDispatcher::dispatcherWithDatastorePath(
    const std::optional<std::filesystem::path>& path, double dispatchInterval, MAIError* error) {
  auto fail = [error](MAIError e) -> std::shared_ptr<MAIDispatcher> {
    if (error) *error = std::move(e);
    return nullptr;
  };
  if (!platform::isMainThread()) {
    return fail(MAIError::errorWithCode(MAIError::kNotMainThread,
                                        "Dispatcher must be initialized on main thread."));
  }
  MAIError e;
  std::shared_ptr<MAIDataStore> store = MAIDataStore::dataStoreWithPath(path, &e);
  if (!store) return fail(e);

  std::optional<MAIProperty> clientId = store->propertyForName(kClientIdProperty, true, &e);
  if (!clientId) {
    MAILog::error(fmt::format("Failed to fetch or create client id property: {}", describe(e)));
    return fail(e);
  }
  if (!clientId->string()) clientId->setString(MAIClientId::generateClientId());

  std::optional<MAIProperty> optOut = store->propertyForName(kOptOutProperty, true, &e);
  if (!optOut) {
    MAILog::error(fmt::format("Failed to fetch or create opt-out property: {}", describe(e)));
    return fail(e);
  }
  if (!optOut->number()) optOut->setNumber(0);

  if (store->hasChanges() && !store->save(&e)) {
    MAILog::error(fmt::format("Failed to save properties: {}", describe(e)));
    return fail(e);
  }
  const int64_t numHits = store->hitCount();
  return create(store, clientId->string().value_or(""), optOut->number().value_or(0) != 0, numHits,
                dispatchInterval);
}

std::shared_ptr<MAIDispatcher> MAIDispatcher::create(std::shared_ptr<MAIDataStore> dataStore,
                                                     std::string clientId, bool optOut,
                                                     int64_t numHits, double dispatchInterval) {
  std::shared_ptr<MAIDispatcher> dispatcher(
      new MAIDispatcher(std::move(dataStore), std::move(clientId), optOut, dispatchInterval));
  // Hits left by an earlier run go soon after the start.
  if (numHits >= 1 && !optOut && dispatchInterval >= 0) {
    dispatcher->dispatch();
    if (dispatchInterval > 0) dispatcher->createTimer();
  }
  return dispatcher;
}

MAIDispatcher::MAIDispatcher(std::shared_ptr<MAIDataStore> dataStore, std::string clientId,
                             bool optOut, double dispatchInterval)
    : clientId_(std::move(clientId)),
      optOut_(optOut),
      dispatchInterval_(dispatchInterval),
      dataStore_(std::move(dataStore)) {
  // The first word drawn is the high one.
  std::random_device random;
  const uint64_t high = random();
  const uint64_t low = random();
  cacheBuster_ = (high << 32) | (low & 0xFFFFFFFFu);
}

MAIDispatcher::~MAIDispatcher() {
  if (dispatchTimer_) dispatchTimer_->invalidate();
  if (pendingDispatch_) pendingDispatch_->cancel();
  if (reachability_) reachability_->stop();
}

void MAIDispatcher::queueDispatch(const MAIParameters& params, const std::string& url) {
  const platform::Date now = platform::Clock::now();
  ++inTransit_;
  hopQueue().async([self = shared_from_this(), params, url, now]() mutable {
    self->queueDispatch(std::move(params), std::move(url), now);
  });
}

void MAIDispatcher::queueDispatch(MAIParameters params, std::string url, platform::Date timestamp) {
  std::lock_guard lock(mutex_);
  if (optOut_) {
    --inTransit_;
    return;
  }
  platform::runOnMain([self = shared_from_this(), params = std::move(params), url = std::move(url),
                       timestamp]() mutable {
    self->persistAndDispatch(std::move(params), url, timestamp);
    --self->inTransit_;
  });
}

void MAIDispatcher::persistAndDispatch(MAIParameters params, const std::string& url,
                                       platform::Date timestamp) {
  std::lock_guard lock(mutex_);
  if (optOut_) return;
  params[kCacheBusterParameter] = fmt::format("{}", cacheBuster_);
  ++cacheBuster_;  // wraps at 2^64
  MAIError error;
  std::optional<MAIHit> hit = dataStore_->addHit(&error);
  if (!hit) {
    MAILog::error(fmt::format("Failed to create hit: {}", describe(error)));
    return;
  }
  hit->setTimestamp(timestamp);
  hit->setParameters(params);
  hit->setDispatchUrl(url);
  if (!dataStore_->save(&error)) {
    MAILog::error(fmt::format("Failed to save newly created hit: {}", describe(error)));
  }
  noteStoredHitLocked(*hit, params);
  if (pendingDispatch_ || reachability_) return;
  if (dispatchInterval_ == 0) {
    initiateDispatch(std::nullopt, 0);
  } else if (dispatchInterval_ > 0 && !dispatchTimer_) {
    createTimer();
  }
}

void MAIDispatcher::createTimer() {
  std::lock_guard lock(mutex_);
  if (dispatchTimer_ || dispatchInterval_ <= 0) return;
  const double period = dispatchInterval_;
  if (platform::isMainThread()) {
    internalCreateTimer(period);
  } else {
    platform::runOnMain([self = shared_from_this(), period] {
      std::lock_guard lock(self->mutex_);
      if (self->dispatchInterval_ > 0) self->internalCreateTimer(period);
    });
  }
}

void MAIDispatcher::internalCreateTimer(double period) {
  std::lock_guard lock(mutex_);
  if (dispatchTimer_ || period <= 0) return;
  std::weak_ptr<MAIDispatcher> weak = weak_from_this();
  dispatchTimer_ = platform::Timer::create(platform::Clock::now().addingTimeInterval(period),
                                           period, true, [weak](platform::Timer& timer) {
                                             auto self = weak.lock();
                                             if (!self) return;
                                             std::lock_guard lock(self->mutex_);
                                             if (self->dispatchTimer_.get() != &timer) {
                                               MAILog::debug("Timer fired when it shouldn't.");
                                               return;
                                             }
                                             self->dispatch();
                                           });
  platform::RunLoop::main().addTimer(dispatchTimer_);
  MAILog::debug(fmt::sprintf("Created timer to fire every %.1fs", period));
}

void MAIDispatcher::cancelTimer() {
  std::lock_guard lock(mutex_);
  if (!dispatchTimer_) return;
  const double period = dispatchTimer_->timeInterval();
  if (platform::isMainThread()) {
    MAILog::debug(fmt::sprintf("Canceled timer with interval %.1fs", period));
  } else {
    MAILog::debug(fmt::sprintf("Indirectly canceling timer with interval %.1fs.", period));
  }
  // A timer may be invalidated from any thread; a firing under way on the main loop finds
  // itself no longer the armed one.
  dispatchTimer_->invalidate();
  dispatchTimer_.reset();
}

void MAIDispatcher::dispatch() {
  ++inTransit_;
  hopQueue().async([self = shared_from_this()] {
    platform::runOnMain([self] {
      std::lock_guard lock(self->mutex_);
      if (self->reachability_) self->endSuspensionLocked();
      self->initiateDispatch(std::nullopt, 0);
      --self->inTransit_;
    });
  });
}

void MAIDispatcher::endSuspensionLocked() {
  MAILog::debug(
      fmt::format("Trying {} again while it may still be unreachable.", reachability_->host()));
  reachability_->stop();
  reachability_.reset();
  sawUnreachable_ = false;
}

void MAIDispatcher::initiateDispatch(std::optional<MAIHit> hit, int retryNumber) {
  std::lock_guard lock(mutex_);
  if (optOut_ || pendingDispatch_ || reachability_) return;
  if (hit) return startDispatchLocked(Upcoming{std::move(*hit)}, retryNumber);
  int stale = 0;
  std::optional<Upcoming> next = takeNextHitLocked(stale);
  saveAfterStaleLocked(stale);
  if (!next) {
    MAILog::debug("No pending hits.");
    return;
  }
  startDispatchLocked(std::move(*next), retryNumber);
}

void MAIDispatcher::startDispatchLocked(Upcoming next, int retryNumber) {
  if (optOut_ || pendingDispatch_ || reachability_) return;
  MAIHit& hit = next.hit;
  if (!next.params && !next.unreadable) next.params = hit.parameters();
  if (!next.params) {
    MAILog::error("Failed to generate request for hit.");
    dataStore_->deleteObject(hit.object());
    MAIError error;
    if (!dataStore_->save(&error)) {
      MAILog::error(fmt::format("Failed to save after deleting hit: {}", describe(error)));
    }
    return;
  }
  if (!next.fields) next.fields = MAIRequestBuilder::encodedFields(*next.params);
  platform::HttpRequest request = requestBuilder_.requestForHit(*next.fields, *next.params,
                                                                hit.timestamp(), hit.dispatchUrl());
  const platform::Date start = platform::Clock::now();
  inFlight_ = hit;
  MAIURLConnection::CompletionHandler handler =
      [self = shared_from_this(), hit, start, retryNumber](
          const std::optional<platform::HttpResponse>& response,
          const std::optional<platform::Data>&, const std::optional<MAIError>& error) {
        self->dispatchComplete(hit, start, retryNumber, response, error);
      };
  pendingDispatch_ = connectionStarter_
                         ? connectionStarter_(std::move(request), std::move(handler))
                         : MAIURLConnection::create(std::move(request), std::move(handler));
}

std::optional<MAIHit> MAIDispatcher::nextPendingHit() {
  std::lock_guard lock(mutex_);
  int stale = 0;
  std::optional<Upcoming> found = takeNextHitLocked(stale);
  saveAfterStaleLocked(stale);
  if (!found) return std::nullopt;
  return found->hit;
}

void MAIDispatcher::saveAfterStaleLocked(int stale) {
  if (stale == 0 && !dataStore_->hasChanges()) return;
  MAIError error;
  if (!dataStore_->save(&error)) {
    MAILog::error(
        fmt::sprintf("Failed to save after deleting %d hit(s): %s", stale, describe(error)));
  } else {
    MAILog::debug(fmt::sprintf("Deleted %d stale hit(s).", stale));
  }
}

std::optional<MAIDispatcher::Upcoming> MAIDispatcher::takeNextHitLocked(int& stale) {
  const platform::Date cutoff = platform::Clock::now().addingTimeInterval(-kStaleHitSeconds);
  while (true) {
    // Read ahead ends where the hits do: an empty stock is always looked up again, so hits the
    // store got some other way are not missed.
    if (upcoming_.empty() && (!readAheadLocked() || upcoming_.empty())) return std::nullopt;
    Upcoming next = std::move(upcoming_.front());
    upcoming_.pop_front();
    if (next.hit.object()->isDeleted()) continue;
    if (next.hit.timestamp() > cutoff) return next;
    dataStore_->deleteObject(next.hit.object());
    ++stale;
  }
}

bool MAIDispatcher::readAheadLocked() {
  forgetReadAheadLocked();
  const unsigned limit = kReadAheadHits + (inFlight_ ? 1 : 0);
  MAIError error;
  std::optional<std::vector<MAIHit>> hits = dataStore_->fetchHitsWithLimit(limit, &error);
  if (!hits) {
    MAILog::error(fmt::format("Failed to load pending hits: {}", describe(error)));
    return false;
  }
  upcomingIsAll_ = hits->size() < limit;
  for (MAIHit& hit : *hits) {
    if (inFlight_ && hit.object() == inFlight_->object()) continue;
    std::optional<MAIParameters> params = hit.parameters();
    const bool unreadable = !params;
    std::optional<std::string> fields;
    if (params) fields = MAIRequestBuilder::encodedFields(*params);
    upcoming_.push_back(Upcoming{std::move(hit), std::move(params), unreadable, std::move(fields)});
  }
  return true;
}

void MAIDispatcher::encodeAheadLocked() {
  if (upcoming_.empty()) return;
  Upcoming& next = upcoming_.front();
  if (next.params && !next.fields) next.fields = MAIRequestBuilder::encodedFields(*next.params);
}

void MAIDispatcher::noteStoredHitLocked(const MAIHit& hit, const MAIParameters& params) {
  const platform::Date timestamp = hit.timestamp();
  // Past the last hit read ahead, it is found by the next fetch.
  if (!upcomingIsAll_ &&
      (upcoming_.empty() || !(timestamp < upcoming_.back().hit.timestamp()))) {
    return;
  }
  auto place = std::upper_bound(
      upcoming_.begin(), upcoming_.end(), timestamp,
      [](platform::Date t, const Upcoming& other) { return t < other.hit.timestamp(); });
  upcoming_.insert(place, Upcoming{hit, params});
}

void MAIDispatcher::forgetReadAheadLocked() {
  upcoming_.clear();
  upcomingIsAll_ = false;
}

void MAIDispatcher::dispatchComplete(MAIHit hit, platform::Date startTime, int retryNumber,
                                     const std::optional<platform::HttpResponse>& response,
                                     const std::optional<MAIError>& error) {
  std::lock_guard lock(mutex_);
  const std::shared_ptr<MAIURLConnection> ended = std::move(pendingDispatch_);
  inFlight_.reset();

  const int64_t elapsed = MAIHitUtil::millisecondsElapsed(startTime, platform::Clock::now());
  const int status = response ? response->statusCode : -1;
  // Formatted only when written: the next request waits for this.
  if (error) {
    if (MAILog::isDebug()) {
      MAILog::debug(fmt::sprintf("Hit %s dispatch error (%lldms): %s", hitName(hit),
                                 static_cast<long long>(elapsed), describe(*error)));
    }
    if (isConnectivityError(error)) {
      // The hit waits in the store again, ahead of those read after it.
      forgetReadAheadLocked();
      connectivityLost(ended ? hostOfUrl(ended->request().url) : std::string());
      return;
    }
  } else if (MAILog::isDebug()) {
    MAILog::debug(fmt::sprintf("Hit %s dispatched (%lldms): HTTP status %d", hitName(hit),
                               static_cast<long long>(elapsed), status));
  }
  const bool success = !error && status >= 200 && status < 300;
  if (!success && retryNumber < kMaxRetryNumber && shouldRetry(error, status)) {
    MAILog::debug(fmt::format("Will retry hit {}.", hitName(hit)));
    initiateDispatch(hit, retryNumber + 1);
    return;
  }
  // The next request goes out before the store writes this hit's deletion, which then takes
  // place while that request is on its way instead of between the two. A crash in that short
  // while sends this hit again at the next start, beside the one in flight.
  dataStore_->deleteObject(hit.object());
  int stale = 0;
  // The next hit found is the queue's state: no count of the rows before each fetch, which
  // would cost as much again per hit of a long run.
  std::optional<Upcoming> next = optOut_ ? std::nullopt : takeNextHitLocked(stale);
  const bool sending = next.has_value();
  if (sending) {
    startDispatchLocked(std::move(*next), 0);
    // Not sent after all: it is back to waiting in the store.
    if (!pendingDispatch_) forgetReadAheadLocked();
  }
  if (dataStore_->hasChanges()) {
    MAIError saveError;
    if (!dataStore_->save(&saveError)) {
      MAILog::error(fmt::format("Unable to save after deleting hit: {}", describe(saveError)));
    } else {
      if (stale > 0) MAILog::debug(fmt::sprintf("Deleted %d stale hit(s).", stale));
      MAILog::debug(fmt::sprintf("%s hit %s (%u retries).",
                                 success ? "Successfully dispatched" : "Giving up on", hitName(hit),
                                 retryNumber));
    }
  }
  if (!sending) {
    MAILog::debug("Pending hit queue drained.");
    cancelTimer();
  } else if (pendingDispatch_ && upcoming_.empty() && !upcomingIsAll_) {
    // The next fetch, while the request is out.
    readAheadLocked();
  } else if (pendingDispatch_) {
    encodeAheadLocked();
  }
}

bool MAIDispatcher::shouldRetry(const std::optional<MAIError>& error, int httpStatus) {
  if (error && error->domain == MAIURLConnection::kURLErrorDomain &&
      (error->code == -1001 || error->code == -1005)) {
    return true;
  }
  return httpStatus == 408 || httpStatus == 503 || httpStatus == 504;
}

double MAIDispatcher::suspendedPeriodLocked() const {
  if (dispatchInterval_ > 0) return dispatchInterval_;
  return dispatchInterval_ == 0 ? kSuspendedRetrySeconds : 0;
}

void MAIDispatcher::connectivityLost(const std::string& host) {
  MAILog::debug(fmt::format("Connectivity to {} lost...", host));
  std::lock_guard lock(mutex_);
  cancelTimer();
  sawUnreachable_ = false;
  reachability_ = MAIReachabilityChecker::create(weak_from_this(), host);
  if (reachability_) reachability_->start();
  // A network that is up says nothing of a collector that is down: the timer goes on trying
  // each period, which ends the suspension when it fires.
  if (const double period = suspendedPeriodLocked(); period > 0) internalCreateTimer(period);
}

void MAIDispatcher::reachabilityStatusChanged(MAIReachabilityChecker& checker, int status) {
  std::lock_guard lock(mutex_);
  if (reachability_.get() != &checker) return;
  if (status == MAIReachabilityChecker::kNotReachable) {
    sawUnreachable_ = true;
    return;
  }
  if (status != MAIReachabilityChecker::kReachable &&
      status != MAIReachabilityChecker::kReachableViaWWAN) {
    return;
  }
  // Reachable from the start means the host itself failed, not the network: resuming at once
  // would only fail again, as fast as the connection is refused. The period's retry covers it.
  if (sawUnreachable_) connectivityEstablished();
}

void MAIDispatcher::connectivityEstablished() {
  std::lock_guard lock(mutex_);
  if (!reachability_) return;
  MAILog::debug(fmt::format("Connectivity to {} reestablished...", reachability_->host()));
  // The checker is in the middle of telling us: its watch ends once the report is over.
  platform::runOnMain([checker = std::move(reachability_)] { checker->stop(); });
  sawUnreachable_ = false;
  cancelTimer();
  dispatch();
  if (dispatchInterval_ > 0) createTimer();
}

bool MAIDispatcher::optOut() {
  std::lock_guard lock(mutex_);
  return optOut_;
}

void MAIDispatcher::setOptOut(bool optOut) {
  std::lock_guard lock(mutex_);
  if (optOut_ == optOut) return;
  optOut_ = optOut;
  platform::runOnMain([self = shared_from_this()] { self->saveUpdatedOptOut(); });
}

void MAIDispatcher::saveUpdatedOptOut() {
  std::lock_guard lock(mutex_);
  MAIError error;
  // Held until the save: the store's unit keeps only the objects someone still holds, and
  // would forget the change with the object.
  std::optional<MAIProperty> property = dataStore_->propertyForName(kOptOutProperty, false, &error);
  if (property) {
    property->setNumber(optOut_ ? 1 : 0);
  } else {
    MAILog::error(fmt::format("Failed to fetch opt-out property: {}", describe(error)));
  }
  if (optOut_) forgetReadAheadLocked();
  if (optOut_ && !dataStore_->deleteAllHits(&error)) {
    MAILog::error(fmt::format("Failed to delete all hits for opt-out: {}", describe(error)));
  }
  if (dataStore_->hasChanges() && !dataStore_->save(&error)) {
    MAILog::error(fmt::format("Failed to save after updating opt-out{}: {}",
                              optOut_ ? " and deleting pending hits" : "", describe(error)));
  }
}

double MAIDispatcher::dispatchInterval() {
  std::lock_guard lock(mutex_);
  return dispatchInterval_;
}

void MAIDispatcher::setDispatchInterval(double interval) {
  std::lock_guard lock(mutex_);
  if (dispatchInterval_ == interval) return;
  dispatchInterval_ = interval;
  cancelTimer();
  if (dataStore_->hitCount() >= 1) {
    if (interval > 0) {
      createTimer();
    } else if (interval == 0) {
      dispatch();
    }
  }
}

std::string MAIDispatcher::clientId() {
  std::lock_guard lock(mutex_);
  return clientId_;
}

void MAIDispatcher::cancelDispatch() {
  std::lock_guard lock(mutex_);
  if (!pendingDispatch_) return;
  pendingDispatch_->cancel();
  pendingDispatch_.reset();
  inFlight_.reset();
  // The hit cancelled waits in the store again, ahead of those read after it.
  forgetReadAheadLocked();
  MAILog::debug("Pending dispatch canceled.");
}

void MAIDispatcher::waitAndRelease() {
  std::lock_guard lock(mutex_);
  cancelTimer();
  cancelDispatch();
  if (reachability_) {
    reachability_->stop();
    reachability_.reset();
  }
  // The facade lets go of its reference after this; queued work still holds its own.
  const long owners = weak_from_this().use_count();
  if (owners > 1) {
    MAILog::debug(fmt::sprintf("Warning: retainCount=%d after timer and dispatch cancelled.",
                               static_cast<int>(owners)));
  }
}

void MAIDispatcher::closeStore() {
  std::lock_guard lock(mutex_);
  cancelDispatch();
  // The hits read ahead are objects of the store that closes.
  forgetReadAheadLocked();
  if (dataStore_) dataStore_->close();
}

bool MAIDispatcher::isDispatching() {
  std::lock_guard lock(mutex_);
  return pendingDispatch_ != nullptr;
}

bool MAIDispatcher::isSuspended() {
  std::lock_guard lock(mutex_);
  return reachability_ != nullptr;
}

bool MAIDispatcher::hasTimer() {
  std::lock_guard lock(mutex_);
  return dispatchTimer_ != nullptr;
}

uint64_t MAIDispatcher::cacheBuster() {
  std::lock_guard lock(mutex_);
  return cacheBuster_;
}

void MAIDispatcher::setCacheBuster(uint64_t value) {
  std::lock_guard lock(mutex_);
  cacheBuster_ = value;
}

void MAIDispatcher::setConnectionStarter(ConnectionStarter starter) {
  std::lock_guard lock(mutex_);
  connectionStarter_ = std::move(starter);
}

std::string MAIDispatcher::hitName(const MAIHit& hit) {
  return fmt::format("{}", static_cast<const void*>(hit.object().get()));
}

}  // namespace tidora
