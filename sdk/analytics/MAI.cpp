/*
 * Keeps one analytics dispatcher and a table of trackers for the process, and forwards the
 * SDK-wide settings to that dispatcher. Calls that need it go through requireDispatcher, which
 * makes a missing one or logs and returns null, and the caller then falls back to a neutral
 * result. One recursive mutex guards the members, because methods call each other while holding
 * it. The static end-of-run calls look at a separate pointer, so that asking does not create the
 * instance.
 */
#include "sdk/analytics/MAI.h"

#include <fmt/format.h>

#include <atomic>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "sdk/analytics/MAILog.h"
#include "sdk/analytics/MAIStringUtil.h"
#include "sdk/analytics/MAITrackerImpl.h"
#include "sdk/analytics/MAIUncaughtExceptionHandler.h"
#include "sdk/analytics/MAIVuDozInfo.h"

namespace tidora {
namespace {

std::string describe(const MAIError& error) {
  return fmt::format("Error Domain={} Code={} \"{}\"", error.domain, error.code, error.description);
}

// The bundle's name as the info dictionary holds it, untranslated.
std::string infoText(const char* key) {
  return platform::Bundle::main().infoDictionary()[key].asString().value_or("");
}

}  // namespace

namespace {
// Stays null until the constructor has returned. It is atomic because the pointer may be read on
// one thread while another is making the instance.
std::atomic<MAI*> made{nullptr};
}  // namespace

MAI& MAI::sharedInstance() {
  // Never destroyed: trackers and queued work may reach it until the process ends.
  static MAI* instance = [] {
    MAI* mai = new MAI;
    made.store(mai);
    return mai;
  }();
  return *instance;
}

bool MAI::hasWorkInFlight() {
  MAI* mai = made.load();
  if (!mai) return false;
  // The copy of the shared_ptr keeps the dispatcher alive for both questions below, even if
  // reset() or setDispatcher() lets go of it meanwhile.
  std::shared_ptr<MAIDispatcher> dispatcher = mai->dispatcher();
  return dispatcher && (dispatcher->hitsInTransit() > 0 || dispatcher->isDispatching());
}

void MAI::closeStore() {
  MAI* mai = made.load();
  if (!mai) return;
  if (std::shared_ptr<MAIDispatcher> dispatcher = mai->dispatcher()) dispatcher->closeStore();
}

// This runs inside the initialisation of the static in sharedInstance(), so nothing called from
// here may ask for sharedInstance() again. A failed dispatcher is only logged, since later calls
// try once more.
MAI::MAI() {
  MAIVuDozInfo::registerClass();
  trackerFactory_ = [](std::shared_ptr<MAIDispatcher> dispatcher, const std::string& trackingId,
                       const std::string& appName, const MAIText& appVersion) {
    return std::shared_ptr<MAITracker>(MAITrackerImpl::trackerWithDispatcher(
        std::move(dispatcher), trackingId, appName, appVersion));
  };
  MAIError error;
  if (!createDispatcher(&error)) {
    MAILog::error(fmt::format("Dispatcher initialization failed: {}", describe(error)));
  }
}

std::optional<std::filesystem::path> MAI::dataStorePath() {
  const std::filesystem::path library = platform::Sandbox::library();
  if (library.empty()) return std::nullopt;
  return library / MAIDataStore::kFileName;
}

bool MAI::createDispatcher(MAIError* error) {
  std::lock_guard lock(mutex_);
  if (dispatcher_) return true;
  dispatcher_ =
      MAIDispatcher::dispatcherWithDatastorePath(dataStorePath(), kDispatchInterval, error);
  return dispatcher_ != nullptr;
}

std::shared_ptr<MAIDispatcher> MAI::requireDispatcher(const char* what) {
  // trackerWithTrackingId() may already hold this mutex, and createDispatcher() takes it again
  // below, so a plain mutex would deadlock.
  std::lock_guard lock(mutex_);
  MAIError error;
  if (!createDispatcher(&error)) {
    MAILog::error(fmt::format("{}{}", what, describe(error)));
    return nullptr;
  }
  return dispatcher_;
}

std::shared_ptr<MAITracker> MAI::trackerWithTrackingId(const std::string& trackingId) {
  const std::string trimmed = MAIStringUtil::trim(trackingId);
  if (trimmed.empty()) {
    MAILog::error("Null or empty application tracking id supplied. Cannot create tracker.");
    return nullptr;
  }
  std::lock_guard lock(mutex_);
  std::shared_ptr<MAIDispatcher> dispatcher =
      requireDispatcher("Cannot create tracker: dispatcher initialization failed: ");
  if (!dispatcher) return nullptr;
  // The dispatcher was asked for first, so even an id already in the table gets null while no
  // dispatcher can be made.
  if (auto found = trackers_.find(trimmed); found != trackers_.end()) return found->second;

  std::string appName = infoText("CFBundleName");
  if (appName.empty()) appName = platform::Bundle::main().bundleIdentifier();
  if (appName.empty()) {
    MAILog::error("Cannot create tracker: could not load application name or identifier.");
    return nullptr;
  }
  // A missing version is no error, unlike a missing name: the text is left unset and not made an
  // empty string.
  MAIText appVersion;
  if (std::string version = platform::Bundle::main().shortVersion(); !version.empty()) {
    appVersion = version;
  }
  std::shared_ptr<MAITracker> tracker = trackerFactory_(dispatcher, trimmed, appName, appVersion);
  // Nothing is stored when the factory fails, so the next request for this id tries again.
  if (!tracker) return nullptr;
  trackers_[trimmed] = tracker;
  // The default is held weakly, so this is true before the first tracker and again once the
  // default has gone. Trackers already in the table are not promoted; the next new one takes the
  // place.
  if (!defaultTracker_.lock()) defaultTracker_ = tracker;
  return tracker;
}

std::shared_ptr<MAITracker> MAI::defaultTracker() {
  std::lock_guard lock(mutex_);
  return defaultTracker_.lock();
}

void MAI::setDefaultTracker(std::shared_ptr<MAITracker> tracker) {
  std::lock_guard lock(mutex_);
  // The table is not touched, so a tracker that is not in it must be kept alive by its owner to
  // remain the default.
  defaultTracker_ = tracker;
}

void MAI::removeTracker(MAITracker& tracker) {
  // The tracker's lock is held by its caller and taken again here: always tracker, then facade.
  const MAIText id = tracker.trackingId();
  std::lock_guard lock(mutex_);
  if (id) {
    auto found = trackers_.find(*id);
    // The address is compared as well as the id, because another tracker may stand under the same
    // id, for example one made after reset(). That one stays.
    if (found != trackers_.end() && found->second.get() == &tracker) {
      // The caller is still inside the tracker: it goes once that call is over.
      std::shared_ptr<MAITracker> keep = std::move(found->second);
      trackers_.erase(found);
      if (defaultTracker_.lock().get() == &tracker) defaultTracker_.reset();
      platform::runOnMain([keep] {});
      return;
    }
  }
  // A tracker outside the table can still be the default through setDefaultTracker(), so this
  // check is needed here too.
  if (defaultTracker_.lock().get() == &tracker) defaultTracker_.reset();
}

bool MAI::debug() {
  return MAILog::isDebug();
}

void MAI::setDebug(bool debug) {
  MAILog::setDebug(debug);
}

bool MAI::trackUncaughtExceptions() {
  std::lock_guard lock(mutex_);
  return trackUncaughtExceptions_;
}

void MAI::setTrackUncaughtExceptions(bool track) {
  std::lock_guard lock(mutex_);
  // The handler and the flag change under one lock, so two threads switching at once cannot leave
  // them disagreeing.
  if (track) {
    MAIUncaughtExceptionHandler::install();
  } else {
    MAIUncaughtExceptionHandler::remove();
  }
  trackUncaughtExceptions_ = track;
}

void MAI::dispatch() {
  // requireDispatcher() has released the mutex by the time it returns, so the dispatcher works
  // without the facade's lock, and the shared_ptr keeps it alive meanwhile. The settings below
  // follow the same pattern.
  if (auto d = requireDispatcher("Cannot dispatch - dispatcher initialization failed: ")) {
    d->dispatch();
  }
}

bool MAI::optOut() {
  auto d = requireDispatcher("Cannot get optOpt - dispatcher initialization failed: ");
  return d ? d->optOut() : false;
}

void MAI::setOptOut(bool optOut) {
  if (auto d = requireDispatcher("Cannot set optOpt - dispatcher initialization failed: ")) {
    d->setOptOut(optOut);
  }
}

std::optional<std::string> MAI::clientId() {
  auto d = requireDispatcher("Cannot get clientId - dispatcher initialization failed: ");
  if (!d) return std::nullopt;
  return d->clientId();
}

double MAI::dispatchInterval() {
  auto d = requireDispatcher("Cannot get dispatchInterval - dispatcher initialization failed: ");
  return d ? d->dispatchInterval() : 0;
}

void MAI::setDispatchInterval(double interval) {
  if (auto d =
          requireDispatcher("Cannot set dispatchInterval - dispatcher initialization failed: ")) {
    d->setDispatchInterval(interval);
  }
}

std::shared_ptr<MAIDispatcher> MAI::dispatcher() {
  std::lock_guard lock(mutex_);
  return dispatcher_;
}

void MAI::setDispatcher(std::shared_ptr<MAIDispatcher> dispatcher) {
  std::lock_guard lock(mutex_);
  // Null is allowed and empties the slot, after which the next call that needs a dispatcher makes
  // a new one.
  dispatcher_ = std::move(dispatcher);
}

void MAI::updateVuDozParameters(MAITrackerState&) {
  requireDispatcher("Cannot update VuDoz parameters - dispatcher initialization failed: ");
}

std::optional<platform::Value> MAI::vuDozParameters() {
  std::lock_guard lock(mutex_);
  return vuDozInfo_;
}

void MAI::setVuDozInfo(std::optional<platform::Value> info) {
  std::lock_guard lock(mutex_);
  vuDozInfo_ = std::move(info);
}

void MAI::setTrackerFactory(TrackerFactory factory) {
  std::lock_guard lock(mutex_);
  trackerFactory_ = std::move(factory);
}

size_t MAI::trackerCount() {
  std::lock_guard lock(mutex_);
  return trackers_.size();
}

// The members are moved out under the lock, but the waiting and the release of the trackers happen
// after it is dropped, so other threads are not held up and no tracker is destroyed under the
// facade's lock. The tracker factory and the exception switch keep their values.
void MAI::reset() {
  std::shared_ptr<MAIDispatcher> dispatcher;
  std::map<std::string, std::shared_ptr<MAITracker>> trackers;
  {
    std::lock_guard lock(mutex_);
    trackers.swap(trackers_);
    defaultTracker_.reset();
    dispatcher = std::move(dispatcher_);
    vuDozInfo_.reset();
  }
  if (dispatcher) dispatcher->waitAndRelease();
}

}  // namespace tidora
