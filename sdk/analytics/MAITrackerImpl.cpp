/*
 * Turns send calls into hits. A call passes admit(), which counts it and may refuse it, then
 * writes its fields into the state's model, from which MAIHitBuilder makes the parameters; only a
 * sampled tracker hands them to the dispatcher. The dispatcher pointer doubles as the open flag:
 * close() drops it, while the state stays, so property getters go on answering afterwards. The
 * mutex is recursive because locked methods call one another. App activity notifications reach the
 * same state and decide when the next session starts.
 */
#include "sdk/analytics/MAITrackerImpl.h"

#include <fmt/format.h>

#include <cstdarg>
#include <cstdio>
#include <random>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RuntimeClasses.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "sdk/analytics/MAI.h"
#include "sdk/analytics/MAIExceptionParser.h"
#include "sdk/analytics/MAIHitBuilder.h"
#include "sdk/analytics/MAILog.h"
#include "sdk/analytics/MAIStringUtil.h"

namespace tidora {
namespace {

constexpr const char* kClosed = "tracker is closed.";

// Wall-clock seconds, which can step backwards when the device's time is changed; shouldThrottle()
// allows for that.
double now() {
  return platform::Clock::now().secondsSince1970;
}

}  // namespace

// Formats in two passes, one to measure and one to write, so the text has no fixed limit here:
// "code %d" with 42 measures 7, and a string of 7 is filled. A va_list cannot be read twice, so
// the measuring pass works on a copy. A null format is passed on as no description, which differs
// from an empty one.
bool MAITracker::sendException(bool isFatal, const char* format, ...) {
  if (!format) return sendExceptionDescription(isFatal, std::nullopt);
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative length means the format could not be converted; the text is then empty and the
  // exception is still sent.
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // The size includes one more for the terminator, which lands on the string's own; without it the
  // last character would be cut off.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return sendExceptionDescription(isFatal, text);
}

// Makes the tracker in two stages: the constructor sets up the state, and the observers are added
// once a shared_ptr owns the object, since a weak reference to it cannot be had earlier.
std::shared_ptr<MAITrackerImpl> MAITrackerImpl::trackerWithDispatcher(
    std::shared_ptr<MAIDispatcher> dispatcher, const std::string& trackingId,
    const std::string& appName, const MAIText& appVersion) {
  if (!dispatcher) {
    MAILog::error("initialization failed: dispatcher is required.");
    return nullptr;
  }
  // The client ID is read here, before the dispatcher is moved into the tracker below.
  std::unique_ptr<MAITrackerState> state =
      MAITrackerState::create(trackingId, dispatcher->clientId(), appName, appVersion);
  if (!state) {
    MAILog::error("initialization failed: tracker state not initialized.");
    return nullptr;
  }
  std::shared_ptr<MAITrackerImpl> tracker(
      new MAITrackerImpl(std::move(dispatcher), std::move(state)));
  // The callbacks hold the tracker weakly, so registration does not keep it alive, and a
  // notification that comes after its end does nothing.
  std::weak_ptr<MAITrackerImpl> weak = tracker;
  auto& center = platform::NotificationCenter::defaultCenter();
  tracker->observers_.push_back(center.addObserver(
      platform::ui::kApplicationDidBecomeActiveNotification, nullptr, [weak](const auto&) {
        if (auto self = weak.lock()) self->appDidBecomeActive();
      }));
  tracker->observers_.push_back(center.addObserver(
      platform::ui::kApplicationWillResignActiveNotification, nullptr, [weak](const auto&) {
        if (auto self = weak.lock()) self->appWillResignActive();
      }));
  return tracker;
}

// Runs before any other thread can see the tracker, so it takes no lock.
MAITrackerImpl::MAITrackerImpl(std::shared_ptr<MAIDispatcher> dispatcher,
                               std::unique_ptr<MAITrackerState> state)
    : dispatcher_(std::move(dispatcher)), state_(std::move(state)) {
  clientId_ = state_->clientId().value_or("");
  // The first hit opens a session.
  state_->setSessionControl("start");
  adSdkPresent_ = platform::RuntimeClasses::exists(kAdSdkClassName);
  // An app that is already active will send no notification for that activation, so the time is
  // taken here. Otherwise it stays 0, and the first activation counts as coming after a very long
  // absence.
  if (platform::ui::Application::shared().applicationState() ==
      platform::ui::ApplicationState::Active) {
    lastActiveTime_ = now();
  }
}

MAITrackerImpl::~MAITrackerImpl() = default;

// The caller must hold the lock. The order of the tests matters: a closed tracker or a missing
// screen name refuses the call before shouldThrottle() can take a credit, yet the call is counted
// all the same. Senders call this before writing their fields, so a refused call leaves the model
// as it was.
bool MAITrackerImpl::admit(bool needsScreen) {
  ++trackCount_;
  if (!dispatcher_) {
    MAILog::error(kClosed);
    return false;
  }
  if (needsScreen && !state_->appScreen()) {
    MAILog::error("appScreen must not be nil.");
    return false;
  }
  if (shouldThrottle()) {
    MAILog::debug("Excessive tracking detected and throttled.");
    return false;
  }
  return true;
}

// Refills the bucket for the time passed, then tries to take one credit. From a full bucket, 60
// calls at the same instant pass and the 61st is refused; two seconds later one more passes.
// Fractions are kept: 0.4 credits grow to 0.9 after a second, still too few, and to 1.4 after
// another, which lets a call through and leaves 0.4.
bool MAITrackerImpl::shouldThrottle() {
  const double time = now();
  if (lastTrackTime_ != 0 && trackingCredits_ < kMaxCredits) {
    const double elapsed = time - lastTrackTime_;
    // A clock that stepped back adds nothing; without this test the negative time would take
    // credits away.
    if (elapsed > 0) {
      trackingCredits_ = std::min(kMaxCredits, trackingCredits_ + elapsed * kCreditsPerSecond);
    }
  }
  // Stored for refused calls too, because their elapsed time has already been credited and would
  // otherwise be counted again.
  lastTrackTime_ = time;
  if (trackingCredits_ >= 1) {
    trackingCredits_ -= 1;
    return false;
  }
  return true;
}

// Changes the model only after the current hit has been built, so the new values cannot reach that
// hit. The caller holds the lock, and it stays held during the call into the facade.
void MAITrackerImpl::updateAdParameters() {
  if (!adSdkPresent_) return;
  // One generator per thread, as two trackers may run this at once under different locks.
  static thread_local std::mt19937 random{std::random_device{}()};
  state_->setAdHitId(MAIStringUtil::uintString(static_cast<uint32_t>(random())));
  MAI::sharedInstance().updateVuDozParameters(*state_);
}

// Counts hits handed over, not calls. Once the count leaves 0, setAppName() and setAppVersion()
// refuse changes, so hits of one tracker do not go out under different names.
void MAITrackerImpl::queueDispatch(const MAIParameters& params) {
  dispatcher_->queueDispatch(params, state_->dispatchUrl());
  ++hitCount_;
}

bool MAITrackerImpl::buildAndQueue(const std::string& type) {
  // Built before the sampling test, so a hit that cannot be built is reported as false even for a
  // client that is sampled out.
  std::optional<MAIParameters> hit = MAIHitBuilder::hitWithType(type, state_->model());
  if (!hit) return false;
  if (state_->sampled()) {
    if (type == "appview" || type == "event" || type == "tran") updateAdParameters();
    queueDispatch(*hit);
  }
  return true;
}

bool MAITrackerImpl::sendView() {
  std::lock_guard lock(mutex_);
  if (!admit(true)) return false;
  return buildAndQueue("appview");
}

bool MAITrackerImpl::sendView(const MAIText& screen) {
  if (!screen) {
    MAILog::error("screen parameter must not be nil.");
    return false;
  }
  // Held across both calls, which lock again, so no other thread can change the screen name
  // between storing and sending it. The name stays stored even if the send is then refused.
  std::lock_guard lock(mutex_);
  setAppScreen(screen);
  return sendView();
}

bool MAITrackerImpl::sendEvent(const MAIText& category, const MAIText& action, const MAIText& label,
                               const platform::Value& value) {
  std::lock_guard lock(mutex_);
  if (!admit(false)) return false;
  state_->setEventParameters(category, action, label, value);
  return buildAndQueue("event");
}

// Builds all hits first and queues them afterwards, so a failure at any item leaves nothing half
// sent. The whole transaction costs one credit and one count: with 3 items, trackCount_ grows by 1
// and hitCount_ by 4 when sampled. A null transaction is found only after admit(), so it has
// already used its credit.
bool MAITrackerImpl::sendTransaction(const std::shared_ptr<MAITransaction>& transaction) {
  std::lock_guard lock(mutex_);
  if (!admit(false)) return false;
  if (!transaction) {
    MAILog::error("transaction must not be nil.");
    return false;
  }
  std::vector<MAIParameters> items;
  for (const auto& item : transaction->items()) {
    // Items share the model's item fields, so each hit must be built before the next item
    // overwrites them.
    state_->setItemParameters(*item, *transaction);
    std::optional<MAIParameters> hit = MAIHitBuilder::hitWithType("item", state_->model());
    if (!hit) return false;
    items.push_back(std::move(*hit));
  }
  state_->setTransactionParameters(*transaction);
  std::optional<MAIParameters> tran = MAIHitBuilder::hitWithType("tran", state_->model());
  if (!tran) return false;
  if (state_->sampled()) {
    // Items go ahead of their transaction, in the order the transaction lists them.
    for (const MAIParameters& item : items) queueDispatch(item);
    updateAdParameters();
    queueDispatch(*tran);
  }
  return true;
}

bool MAITrackerImpl::sendExceptionDescription(bool isFatal, const MAIText& description) {
  std::lock_guard lock(mutex_);
  if (!admit(false)) return false;
  state_->setExceptionParameters(description, isFatal);
  return buildAndQueue("exception");
}

bool MAITrackerImpl::sendException(bool isFatal, const platform::Exception& exception) {
  return sendExceptionDescription(
      isFatal, MAIExceptionParser::exceptionDescription(exception, kExceptionDescriptionLength));
}

// Joins the parts into one line: domain "net", code 5 and description "timeout" give "net 5:
// timeout".
bool MAITrackerImpl::sendException(bool isFatal, const MAIError& error) {
  return sendExceptionDescription(
      isFatal, fmt::format("{} {}: {}", error.domain, error.code, error.description));
}

bool MAITrackerImpl::sendTiming(const MAIText& category, double seconds, const MAIText& name,
                                const MAIText& label) {
  std::lock_guard lock(mutex_);
  if (!admit(false)) return false;
  // The state takes the name first and the category third, unlike this method. Both have the same
  // type, so a swap would compile unnoticed.
  state_->setTimingParameters(name, seconds, category, label);
  return buildAndQueue("timing");
}

bool MAITrackerImpl::sendSocial(const MAIText& network, const MAIText& action,
                                const MAIText& target) {
  // These checks come before admit(), so a call refused here is neither counted nor charged a
  // credit. The case with both missing is tested first to give one message that names both.
  if (!network && !action) {
    MAILog::error("Social network and action are both required.");
    return false;
  }
  if (!network) {
    MAILog::error("Social network is required.");
    return false;
  }
  if (!action) {
    MAILog::error("Social action is required.");
    return false;
  }
  std::lock_guard lock(mutex_);
  if (!admit(false)) return false;
  state_->setSocialParameters(network, action, target);
  return buildAndQueue("social");
}

bool MAITrackerImpl::send(const MAIText& hitType, const platform::Value::Dictionary& params) {
  if (!hitType || hitType->empty()) {
    MAILog::error("Bad or missing track type.");
    return false;
  }
  std::lock_guard lock(mutex_);
  // No screen name is asked for here, whatever the type, even for "appview".
  if (!admit(false)) return false;
  // Entries the model refuses are left out; the hit still goes.
  state_->model().setFromDictionary(params, true);
  return buildAndQueue(*hitType);
}

// Bypasses admit(): setting a field costs no credit and is not counted, and only closing the
// tracker stops it. The value is not marked temporary, unlike those of send().
bool MAITrackerImpl::set(const std::string& key, const platform::Value& value) {
  std::lock_guard lock(mutex_);
  if (!dispatcher_) {
    MAILog::error(kClosed);
    return false;
  }
  return state_->model().setValue(key, value);
}

MAIText MAITrackerImpl::get(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (!dispatcher_) {
    MAILog::error(kClosed);
    return std::nullopt;
  }
  return state_->model().get(key);
}

bool MAITrackerImpl::setCustomDimension(int32_t index, const platform::Value& dimension) {
  if (index < 1) {
    MAILog::error(fmt::format("bad dimension index given: {}. Index must be positive.", index));
    return false;
  }
  // A null passes and is handed to the model as a null; other values must be strings. Index 3
  // becomes the key "&cd3".
  if (!dimension.isNull() && !dimension.isString()) {
    MAILog::error("bad dimension value given (must be NSString).");
    return false;
  }
  std::lock_guard lock(mutex_);
  if (!dispatcher_) {
    MAILog::error(kClosed);
    return false;
  }
  return state_->model().setValue(fmt::format("&cd{}", index), dimension, true);
}

bool MAITrackerImpl::setCustomMetric(int32_t index, const platform::Value& metric) {
  if (index < 1) {
    MAILog::error(fmt::format("bad metric index given: {}. Index must be positive.", index));
    return false;
  }
  if (!metric.isNull() && !metric.isNumber()) {
    MAILog::error("bad metric value given (must be NSNumber).");
    return false;
  }
  std::lock_guard lock(mutex_);
  if (!dispatcher_) {
    MAILog::error(kClosed);
    return false;
  }
  // Metrics are stored as text, so the number 12 at index 2 is set as "12" under "&cm2".
  const platform::Value value =
      metric.isNull() ? platform::Value() : platform::Value(fmt::format("{}", *metric.asInteger()));
  return state_->model().setValue(fmt::format("&cm{}", index), value, true);
}

// Closes once; a second call only logs. The tracker must be owned by a shared_ptr, or
// shared_from_this() throws.
void MAITrackerImpl::close() {
  // Alive until this returns, even when the facade's table held the only reference.
  std::shared_ptr<MAITrackerImpl> self = shared_from_this();
  // Declared after the self reference and so released before it: the mutex is unlocked while the
  // tracker that contains it still exists.
  std::lock_guard lock(mutex_);
  if (!dispatcher_) {
    MAILog::debug("tracker is already closed.");
    return;
  }
  // Dropped before the facade is called, so a call coming back into this tracker from there
  // already finds it closed.
  dispatcher_.reset();
  MAI::sharedInstance().removeTracker(*this);
  observers_.clear();
}

MAIText MAITrackerImpl::trackingId() {
  std::lock_guard lock(mutex_);
  return state_->trackingId();
}

MAIText MAITrackerImpl::appName() {
  std::lock_guard lock(mutex_);
  return state_->appName();
}

// Unlike the version, which may be set to nothing, the name must have text. Both are fixed by the
// first hit handed over, not by the first send, so they stay open while sampling holds every hit
// back.
void MAITrackerImpl::setAppName(const MAIText& name) {
  std::lock_guard lock(mutex_);
  if (!name || name->empty()) {
    MAILog::error("Invalid application name supplied.");
    return;
  }
  if (hitCount_ > 0) {
    MAILog::error("Cannot set application name after tracking calls.");
    return;
  }
  state_->setAppName(name);
}

MAIText MAITrackerImpl::appId() {
  std::lock_guard lock(mutex_);
  return state_->appId();
}

void MAITrackerImpl::setAppId(const MAIText& appId) {
  std::lock_guard lock(mutex_);
  state_->setAppId(appId);
}

MAIText MAITrackerImpl::appVersion() {
  std::lock_guard lock(mutex_);
  return state_->appVersion();
}

void MAITrackerImpl::setAppVersion(const MAIText& version) {
  std::lock_guard lock(mutex_);
  if (hitCount_ > 0) {
    MAILog::error("Cannot set application version after tracking calls.");
    return;
  }
  state_->setAppVersion(version);
}

bool MAITrackerImpl::anonymize() {
  std::lock_guard lock(mutex_);
  return state_->anonymize();
}

void MAITrackerImpl::setAnonymize(bool anonymize) {
  std::lock_guard lock(mutex_);
  state_->setAnonymize(anonymize);
}

bool MAITrackerImpl::useHttps() {
  std::lock_guard lock(mutex_);
  return state_->useHttps();
}

void MAITrackerImpl::setUseHttps(bool useHttps) {
  std::lock_guard lock(mutex_);
  state_->setUseHttps(useHttps);
}

double MAITrackerImpl::sampleRate() {
  std::lock_guard lock(mutex_);
  return state_->sampleRate();
}

void MAITrackerImpl::setSampleRate(double rate) {
  std::lock_guard lock(mutex_);
  state_->setSampleRate(rate);
}

// Needs no lock because the copy is written in the constructor and not changed afterwards.
MAIText MAITrackerImpl::clientId() {
  return clientId_;
}

MAIText MAITrackerImpl::appScreen() {
  std::lock_guard lock(mutex_);
  return state_->appScreen();
}

// Refuses a missing name, so a screen name once set cannot be taken away through this call.
void MAITrackerImpl::setAppScreen(const MAIText& screen) {
  std::lock_guard lock(mutex_);
  if (!screen) {
    MAILog::error("cannot set appScreen to nil.");
    return;
  }
  state_->setAppScreen(screen);
}

MAIText MAITrackerImpl::referrerUrl() {
  std::lock_guard lock(mutex_);
  return state_->referrerUrl();
}

void MAITrackerImpl::setReferrerUrl(const MAIText& url) {
  std::lock_guard lock(mutex_);
  state_->setReferrerUrl(url);
}

MAIText MAITrackerImpl::campaignUrl() {
  std::lock_guard lock(mutex_);
  return state_->campaignUrl();
}

void MAITrackerImpl::setCampaignUrl(const MAIText& url) {
  std::lock_guard lock(mutex_);
  state_->setCampaignUrl(url);
}

bool MAITrackerImpl::sessionStart() {
  std::lock_guard lock(mutex_);
  // An absent marker compares unequal to the text, so it reads as false.
  return state_->sessionControl() == "start";
}

void MAITrackerImpl::setSessionStart(bool start) {
  std::lock_guard lock(mutex_);
  state_->setSessionControl(start ? MAIText("start") : std::nullopt);
}

double MAITrackerImpl::sessionTimeout() {
  std::lock_guard lock(mutex_);
  return sessionTimeout_;
}

void MAITrackerImpl::setSessionTimeout(double seconds) {
  std::lock_guard lock(mutex_);
  sessionTimeout_ = seconds;
}

std::string MAITrackerImpl::httpDispatchUrl() {
  std::lock_guard lock(mutex_);
  return state_->httpDispatchUrl();
}

void MAITrackerImpl::setHttpDispatchUrl(const std::string& url) {
  std::lock_guard lock(mutex_);
  state_->setHttpDispatchUrl(url);
}

std::string MAITrackerImpl::httpsDispatchUrl() {
  std::lock_guard lock(mutex_);
  return state_->httpsDispatchUrl();
}

void MAITrackerImpl::setHttpsDispatchUrl(const std::string& url) {
  std::lock_guard lock(mutex_);
  state_->setHttpsDispatchUrl(url);
}

// Compares the time away with the timeout before overwriting the stored time. With 30 seconds,
// leaving at 100 and returning at 125 continues the session, while returning at 130 starts a new
// one. A timeout of 0 starts one at each activation, and a negative timeout at none.
void MAITrackerImpl::appDidBecomeActive() {
  std::lock_guard lock(mutex_);
  const double time = now();
  if (sessionTimeout_ == 0 || (sessionTimeout_ > 0 && time - lastActiveTime_ >= sessionTimeout_)) {
    state_->setSessionControl("start");
  }
  lastActiveTime_ = time;
}

void MAITrackerImpl::appWillResignActive() {
  std::lock_guard lock(mutex_);
  // Stamped on leaving, so the gap measured on return is the time away and not the time since the
  // previous activation.
  lastActiveTime_ = now();
}

bool MAITrackerImpl::isClosed() {
  std::lock_guard lock(mutex_);
  return dispatcher_ == nullptr;
}

bool MAITrackerImpl::adSdkPresent() {
  std::lock_guard lock(mutex_);
  return adSdkPresent_;
}

void MAITrackerImpl::setAdSdkPresent(bool present) {
  std::lock_guard lock(mutex_);
  adSdkPresent_ = present;
}

// Counts calls that reached admit(), refused ones included, so it can differ from hitCount() in
// either direction.
uint64_t MAITrackerImpl::trackCount() {
  std::lock_guard lock(mutex_);
  return trackCount_;
}

uint64_t MAITrackerImpl::hitCount() {
  std::lock_guard lock(mutex_);
  return hitCount_;
}

// The balance as of the last throttle check. Reading does not refill it, so 10 credits still read
// as 10 after a long pause.
double MAITrackerImpl::trackingCredits() {
  std::lock_guard lock(mutex_);
  return trackingCredits_;
}

// Stays 0 until a call gets as far as the throttle check; a call refused for a missing screen name
// does not move it.
double MAITrackerImpl::lastTrackTime() {
  std::lock_guard lock(mutex_);
  return lastTrackTime_;
}

double MAITrackerImpl::lastActiveTime() {
  std::lock_guard lock(mutex_);
  return lastActiveTime_;
}

}  // namespace tidora
