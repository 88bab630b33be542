/*
 * Holds the one current WendleSession and passes work to it through a serial queue, or directly on
 * the caller's thread when the system version is too low for a queue. Operations go through
 * forward(), which does not wait for the queue; getters go through readOnQueue(), which does, so a
 * getter sees the effect of operations its own thread issued earlier. session_ has no lock and
 * depends on the queue for exclusion, while mutex_ guards the key and start time.
 * WendleSession::currentSession() answers null until setupCurrentSessionWithKey() has published
 * the object.
 */
#include "sdk/wendle/WendleImpl.h"

#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "sdk/wendle/WendleSession.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {
namespace {

constexpr int32_t kQueueSystemVersion = 40000;

// Guards only the pointer below, not the object it points to, which has its own mutex and queue.
std::mutex gCurrentMutex;
WendleImpl* gCurrent = nullptr;

}  // namespace

WendleImpl* WendleSession::currentSession() {
  std::lock_guard lock(gCurrentMutex);
  return gCurrent;
}

void WendleSession::setupCurrentSessionWithKey(std::optional<std::string> apiKey) {
  WendleImpl& impl = WendleImpl::instance();
  {
    // The lock is dropped before setupForApiKey(), because without a queue that call does the
    // session work right here, and holding a non-recursive mutex across it would deadlock any
    // currentSession() call made from that work.
    std::lock_guard lock(gCurrentMutex);
    gCurrent = &impl;
  }
  impl.setupForApiKey(std::move(apiKey));
}

WendleImpl& WendleImpl::instance() {
  // A function-local static is initialised once even when several threads arrive together. Queued
  // closures capture `this` without owning it, which relies on this object living until the
  // process ends.
  static WendleImpl impl;
  return impl;
}

WendleImpl::WendleImpl() : startTime_(platform::Clock::now()) {
  // The choice between queued and direct execution is made once, here; the other methods test
  // queue_ for null and never create it later.
  if (WendleUtil::getSystemVersionAsAnInteger() >= kQueueSystemVersion) {
    queue_ = std::make_unique<platform::SerialQueue>(kQueueName);
  }
}

std::optional<std::string> WendleImpl::apiKey() const {
  // Returns a copy made under the lock, so the caller holds no reference that a concurrent
  // setApiKey() could change.
  std::lock_guard lock(mutex_);
  return apiKey_;
}

void WendleImpl::setApiKey(std::optional<std::string> apiKey) {
  std::lock_guard lock(mutex_);
  apiKey_ = std::move(apiKey);
}

platform::Date WendleImpl::startTime() const {
  std::lock_guard lock(mutex_);
  return startTime_;
}

void WendleImpl::setStartTime(platform::Date startTime) {
  std::lock_guard lock(mutex_);
  startTime_ = startTime;
}

void WendleImpl::resetStartDate() {
  setStartTime(platform::Clock::now());
}

bool WendleImpl::isOnQueue() const {
  // Counting "no queue" as being on it lets readOnQueue() run directly and never touch a null
  // queue_.
  return !queue_ || queue_->isCurrent();
}

void WendleImpl::setupForApiKey(std::optional<std::string> apiKey) {
  setApiKey(apiKey);
  // The time is taken once, in the caller's turn, and handed along, so the new session starts when
  // setup was called and not when the queue got round to it. A setStartTime() made in between does
  // not alter it either.
  const platform::Date start = platform::Clock::now();
  setStartTime(start);
  if (!queue_) {
    makeNextSession(apiKey, start);
    return;
  }
  // The key and start travel in the closure instead of being read back from the members, so two
  // quick setups each build a session from their own values.
  queue_->async([this, apiKey = std::move(apiKey), start] { makeNextSession(apiKey, start); });
}

void WendleImpl::makeNextSession(const std::optional<std::string>& apiKey,
                                 platform::Date startTime) {
  WendleUtil::guarded([&] {
    // Moving out leaves session_ null, so a setup without a key ends with no session. `old` keeps
    // the previous one alive until its replacement has been made.
    std::shared_ptr<WendleSession> old = std::move(session_);
    if (old) {
      // Archiving comes first, before sessionWithNewEventsWithApiKey() takes over the events that
      // remain.
      old->archiveSession();
      // Without a queue there is no replacement in flight, so pending events are not carried.
      if (apiKey && queue_) session_ = old->sessionWithNewEventsWithApiKey(*apiKey, startTime);
      if (apiKey && !queue_) session_ = WendleSession::sessionWithApiKey(*apiKey, startTime);
      return;
    }
    if (apiKey) session_ = WendleSession::sessionWithApiKey(*apiKey, startTime);
  });
}

void WendleImpl::forward(std::function<void(WendleSession&)> operation) {
  auto run = [this, operation = std::move(operation)] {
    // session_ is tested when the closure runs, not when it is queued: an operation queued behind
    // a setup reaches the session that setup makes, and one that finds no session does nothing.
    if (session_) WendleUtil::guarded([&] { operation(*session_); });
  };
  if (!queue_) {
    run();
    return;
  }
  queue_->async(std::move(run));
}

void WendleImpl::setLatitude(double latitude, double longitude, float horizontalAccuracy,
                             float verticalAccuracy) {
  forward([=](WendleSession& s) {
    s.setLatitude(latitude, longitude, horizontalAccuracy, verticalAccuracy);
  });
}

void WendleImpl::setEventLoggingEnabled(bool enabled) {
  forward([enabled](WendleSession& s) { s.setEventLoggingEnabled(enabled); });
}

void WendleImpl::setUserID(std::optional<std::string> userID) {
  // The string is moved into the closure because the operation may run after the caller has
  // returned; a captured reference would dangle by then.
  forward([userID = std::move(userID)](WendleSession& s) { s.setUserID(userID); });
}

void WendleImpl::setSessionReportsOnCloseEnabled(bool enabled) {
  forward([enabled](WendleSession& s) { s.setSessionReportsOnCloseEnabled(enabled); });
}

void WendleImpl::setSessionReportsOnPauseEnabled(bool enabled) {
  forward([enabled](WendleSession& s) { s.setSessionReportsOnPauseEnabled(enabled); });
}

void WendleImpl::setCrashReportingEnabled(bool enabled) {
  forward([enabled](WendleSession& s) { s.setCrashReportingEnabled(enabled); });
}

void WendleImpl::maybeIncrementPageView() {
  forward([](WendleSession& s) { s.maybeIncrementPageView(); });
}

void WendleImpl::setGenderAsString(std::optional<std::string> gender) {
  forward([gender = std::move(gender)](WendleSession& s) { s.setGenderAsString(gender); });
}

void WendleImpl::setAgeInYears(int32_t years) {
  forward([years](WendleSession& s) { s.setAgeInYears(years); });
}

void WendleImpl::setPushToken(std::optional<std::string> token) {
  forward([token = std::move(token)](WendleSession& s) { s.setPushToken(token); });
}

void WendleImpl::recordEvent(std::optional<std::string> name,
                             std::optional<platform::Value::Dictionary> parameters, bool timed) {
  forward([name = std::move(name), parameters = std::move(parameters), timed](WendleSession& s) {
    // The session takes a pointer with null for "no parameters". It points into the closure's own
    // copy, so it is valid only while this operation runs.
    s.recordEvent(name, parameters ? &*parameters : nullptr, timed);
  });
}

void WendleImpl::endTimedEvent(std::string name,
                               std::optional<platform::Value::Dictionary> parameters) {
  forward([name = std::move(name), parameters = std::move(parameters)](WendleSession& s) {
    s.endTimedEvent(name, parameters ? &*parameters : nullptr);
  });
}

void WendleImpl::recordError(std::optional<std::string> errorID, std::optional<std::string> message,
                             std::optional<platform::Exception> exception,
                             std::optional<platform::Data> liveReport) {
  // Captures everything by value, since the call may run later on another thread; the exception
  // and report pointers refer to those copies and last no longer than the call.
  forward([=](WendleSession& s) {
    s.recordError(errorID, message, exception ? &*exception : nullptr,
                  liveReport ? &*liveReport : nullptr);
  });
}

void WendleImpl::recordError(std::optional<std::string> errorID, std::optional<std::string> message,
                             std::optional<WendleErrorObject> error,
                             std::optional<platform::Data> liveReport) {
  forward([=](WendleSession& s) {
    s.recordError(errorID, message, error ? &*error : nullptr, liveReport ? &*liveReport : nullptr);
  });
}

void WendleImpl::recordError(std::optional<std::string> errorID, std::optional<std::string> message,
                             std::optional<std::string> exceptionString, int32_t errorType,
                             std::optional<platform::Data> liveReport) {
  // The exception arrives here as text with an explicit type, so only the live report needs
  // turning into a pointer.
  forward([=](WendleSession& s) {
    s.recordError(errorID, message, exceptionString, errorType,
                  liveReport ? &*liveReport : nullptr);
  });
}

void WendleImpl::recordPurchaseItem(platform::Value item) {
  forward([item = std::move(item)](WendleSession& s) { s.recordPurchaseItem(item); });
}

void WendleImpl::pauseSession() {
  // Without a queue the pause could not outlive the caller's turn; it is skipped there.
  if (!queue_) return;
  platform::ui::BackgroundTaskIdentifier task = platform::ui::kBackgroundTaskInvalid;
  if (backgroundSupported_) {
    // Begun before the pause is queued, so that the application already holds background time when
    // the pause starts to run.
    task = platform::ui::Application::shared().beginBackgroundTask([] {
      WendleUtil::log(WendleUtil::kLevel2, "Wendle: Session suspend expiration handler reached");
    });
  }
  forward([](WendleSession& s) { s.pauseSession(); });
  // No task was begun or granted, so there is nothing to end; the pause itself is already queued.
  if (task == platform::ui::kBackgroundTaskInvalid) return;
  // Being queued after the pause on a serial queue, this runs only once the pause has finished. It
  // then hops to the main thread to end the task; ending it directly after forward() could give up
  // the background time before the pause ran.
  queue_->async([task] {
    platform::runOnMain([task] { platform::ui::Application::shared().endBackgroundTask(task); });
  });
}

void WendleImpl::markSessionAsResuming() {
  forward([](WendleSession& s) { s.markSessionAsResuming(); });
}

void WendleImpl::resumeSession() {
  forward([](WendleSession& s) { s.resumeSession(); });
}

void WendleImpl::endSession() {
  forward([](WendleSession& s) { s.endSession(); });
}

void WendleImpl::sendSessionsToServerForCreateSession() {
  forward([](WendleSession& s) { s.sendSessionsToServerForCreateSession(); });
}

// Starts from `none` and overwrites it only if a session exists, which is how the getters answer 0
// or nullopt without one. Capturing by reference is sound because both paths finish `body` before
// this function returns.
template <class T>
T WendleImpl::readOnQueue(std::function<T(const WendleSession&)> read, T none) {
  T result = none;
  auto body = [&] {
    if (session_) result = read(*session_);
  };
  // Work already on the queue must read directly: a sync() from there would wait for itself and
  // deadlock.
  if (isOnQueue()) {
    body();
  } else {
    queue_->sync(body);
  }
  return result;
}

double WendleImpl::latitude() {
  return readOnQueue<double>([](const WendleSession& s) { return s.latitude(); }, 0);
}

double WendleImpl::longitude() {
  return readOnQueue<double>([](const WendleSession& s) { return s.longitude(); }, 0);
}

float WendleImpl::accuracy() {
  return readOnQueue<float>([](const WendleSession& s) { return s.accuracy(); }, 0);
}

int32_t WendleImpl::gender() {
  return readOnQueue<int32_t>([](const WendleSession& s) { return s.gender(); }, 0);
}

std::optional<platform::Date> WendleImpl::age() {
  return readOnQueue<std::optional<platform::Date>>([](const WendleSession& s) { return s.age(); },
                                                    std::nullopt);
}

int32_t WendleImpl::pageViewCount() {
  return readOnQueue<int32_t>([](const WendleSession& s) { return s.pageViewCount(); }, 0);
}

std::optional<platform::Date> WendleImpl::pauseTime() {
  return readOnQueue<std::optional<platform::Date>>(
      [](const WendleSession& s) { return s.pauseTime(); }, std::nullopt);
}

platform::ui::BackgroundTaskIdentifier WendleImpl::registerBackgoundTask() {
  // Below the queue version no task is begun and 0 is returned; unregisterBackgoundTask() makes
  // the same version test, so that 0 is never passed to the application.
  if (WendleUtil::getSystemVersionAsAnInteger() < kQueueSystemVersion) return 0;
  return platform::ui::Application::shared().beginBackgroundTask(
      [] { WendleUtil::log(WendleUtil::kLevel3, "expiration handler reached"); });
}

void WendleImpl::unregisterBackgoundTask(platform::ui::BackgroundTaskIdentifier task) {
  if (task == platform::ui::kBackgroundTaskInvalid) return;
  if (WendleUtil::getSystemVersionAsAnInteger() < kQueueSystemVersion) return;
  platform::ui::Application::shared().endBackgroundTask(task);
}

void WendleImpl::waitUntilIdle() {
  // An empty block on a serial queue returns only after everything queued before it has run.
  // Without a queue, operations finish before their calls return, so there is nothing to wait for.
  if (queue_) queue_->sync([] {});
}

void WendleImpl::resetForTesting() {
  // The session is dropped on the queue, where session_ belongs, and sync() lets earlier
  // operations finish with it first. The queue and the start time are kept.
  auto reset = [this] { session_.reset(); };
  if (queue_) {
    queue_->sync(reset);
  } else {
    reset();
  }
  setApiKey(std::nullopt);
  // Taken only after setApiKey() has released mutex_, so the two locks are never held together.
  // From here on currentSession() answers null until the next setup.
  std::lock_guard lock(gCurrentMutex);
  gCurrent = nullptr;
}

}  // namespace tidora
