/*
 * Holds the process-wide Wendle and MAI clients and implements two kinds of them: SDK clients that
 * forward calls, and recording clients that apply the rules locally and store the result. A caller
 * obtains the installed client through current() or sharedInstance(), which create the SDK version
 * on first use, and for MAI then asks it for a tracker that takes the hits. One mutex guards both
 * installed pointers, while each recording object has its own mutex for its data. In the recording
 * Wendle client the order of calls matters, because starting a session freezes the app version and
 * key.
 */
#include "publish/QVStat/QVStatAnalytics.h"

#include <fmt/core.h>

#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/SystemLog.h"
#include "sdk/analytics/MAI.h"
#include "sdk/wendle/Wendle.h"

namespace tidora {
namespace {

// Guards both pointers below, but only while they are read or swapped. Callers receive their own
// shared_ptr, so calls on a client run outside this lock.
std::mutex g_clientsMutex;
std::shared_ptr<WendleClient> g_wendle;
std::shared_ptr<MAIClient> g_mai;

// The clients' log lines go to the debug log as the SDKs' console lines did, and are kept for
// tests.
void logTo(std::vector<std::string>& lines, std::string line) {
  // Logged first, because the next statement moves the text out of `line`. The function takes no
  // lock; callers hold the mutex that guards `lines`.
  platform::debugLog(line);
  lines.push_back(std::move(line));
}

}  // namespace

std::shared_ptr<WendleClient> WendleClient::current() {
  std::lock_guard lock(g_clientsMutex);
  if (!g_wendle) g_wendle = std::make_shared<WendleSdkClient>();
  return g_wendle;
}

void WendleClient::install(std::shared_ptr<WendleClient> client) {
  std::lock_guard lock(g_clientsMutex);
  // Null is replaced here at once, so a reset creates a fresh SDK client instead of bringing back
  // an earlier one.
  g_wendle = client ? std::move(client) : std::make_shared<WendleSdkClient>();
}

std::shared_ptr<MAIClient> MAIClient::sharedInstance() {
  std::lock_guard lock(g_clientsMutex);
  if (!g_mai) g_mai = std::make_shared<MAISdkClient>();
  return g_mai;
}

void MAIClient::install(std::shared_ptr<MAIClient> client) {
  std::lock_guard lock(g_clientsMutex);
  g_mai = client ? std::move(client) : std::make_shared<MAISdkClient>();
}

// --- MAISdkClient -------------------------------------------------------------------------------

std::shared_ptr<MAIClientTracker> MAISdkClient::trackerWithTrackingId(
    const std::string& trackingId) {
  std::shared_ptr<MAITracker> tracker = MAI::sharedInstance().trackerWithTrackingId(trackingId);
  // A null from the SDK is passed on instead of being wrapped, because the wrapper's methods
  // dereference tracker_ without checking it.
  if (!tracker) return nullptr;
  return std::make_shared<MAISdkTracker>(std::move(tracker));
}

void MAISdkTracker::setAppId(const std::string& appId) {
  tracker_->setAppId(appId);
}

bool MAISdkTracker::sendView(const std::optional<std::string>& screenName) {
  return tracker_->sendView(screenName);
}

bool MAISdkTracker::sendEventWithCategory(const std::optional<std::string>& category,
                                          const std::optional<std::string>& action,
                                          const std::optional<std::string>& label,
                                          const platform::Value& value) {
  return tracker_->sendEvent(category, action, label, value);
}

// --- WendleSdkClient ----------------------------------------------------------------------------

void WendleSdkClient::setAppVersion(const std::string& version) {
  Wendle::setAppVersion(version);
}

void WendleSdkClient::startSession(const std::string& apiKey) {
  Wendle::startSession(apiKey);
}

void WendleSdkClient::logEvent(const std::string& name) {
  Wendle::logEvent(name);
}

void WendleSdkClient::logEvent(const std::string& name,
                               const platform::Value::Dictionary& parameters) {
  Wendle::logEvent(name, platform::Value(parameters));
}

// --- RecordingWendleClient ----------------------------------------------------------------------

void RecordingWendleClient::setAppVersion(const std::string& version) {
  std::lock_guard lock(mutex_);
  // Presence of the optional marks a started session, so even a session started with an empty key
  // blocks later versions.
  if (sessionApiKey_) {
    log("Wendle: the app version can only be set before the session starts; ignored");
    return;
  }
  // Before the session the last version wins: "1.0_1" followed by "2.0_7" leaves "2.0_7".
  appVersion_ = version;
}

void RecordingWendleClient::startSession(const std::string& apiKey) {
  std::lock_guard lock(mutex_);
  if (sessionApiKey_) {
    log("Wendle: a session has already started; ignored");
    return;
  }
  sessionApiKey_ = apiKey;
}

void RecordingWendleClient::logEvent(const std::string& name) {
  std::lock_guard lock(mutex_);
  // No session is required here, so events logged before startSession() are kept too. nullopt
  // keeps this form distinct from an event given an empty dictionary.
  events_.push_back({name, std::nullopt});
}

void RecordingWendleClient::logEvent(const std::string& name,
                                     const platform::Value::Dictionary& parameters) {
  std::lock_guard lock(mutex_);
  events_.push_back({name, parameters});
}

std::optional<std::string> RecordingWendleClient::sessionApiKey() const {
  std::lock_guard lock(mutex_);
  return sessionApiKey_;
}

std::string RecordingWendleClient::appVersion() const {
  std::lock_guard lock(mutex_);
  return appVersion_;
}

std::vector<RecordedWendleEvent> RecordingWendleClient::events() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can read it while other threads go on
  // logging.
  return events_;
}

std::vector<std::string> RecordingWendleClient::logLines() const {
  std::lock_guard lock(mutex_);
  return logLines_;
}

// Call with mutex_ already held. It does not lock, since std::mutex is not recursive and both
// callers own it at this point.
void RecordingWendleClient::log(std::string line) {
  logTo(logLines_, std::move(line));
}

// --- RecordingMAIClientTracker
// -----------------------------------------------------------------------

RecordingMAIClientTracker::RecordingMAIClientTracker(std::string trackingId, std::string appName,
                                                     std::string appVersion)
    : trackingId_(std::move(trackingId)),
      appName_(std::move(appName)),
      appVersion_(std::move(appVersion)) {}

void RecordingMAIClientTracker::setAppId(const std::string& appId) {
  std::lock_guard lock(mutex_);
  // Each hit copies this value when it is recorded, so a change affects later hits and leaves
  // stored ones alone.
  appId_ = appId;
}

bool RecordingMAIClientTracker::sendView(const std::optional<std::string>& screenName) {
  std::lock_guard lock(mutex_);
  // Only a missing name is refused; an empty string is still recorded as a view.
  if (!screenName) {
    logTo(logLines_, "MAI: a screen view needs a screen name; not sent");
    return false;
  }
  RecordedMAIHit hit;
  hit.kind = RecordedMAIHit::Kind::View;
  hit.appId = appId_;
  hit.screenName = screenName;
  hits_.push_back(std::move(hit));
  return true;
}

bool RecordingMAIClientTracker::sendEventWithCategory(const std::optional<std::string>& category,
                                                      const std::optional<std::string>& action,
                                                      const std::optional<std::string>& label,
                                                      const platform::Value& value) {
  std::lock_guard lock(mutex_);
  // The values follow the field order of RecordedMAIHit, with nullopt standing for screenName. The
  // neighbouring optional strings share one type, so swapping them would still compile.
  hits_.push_back(
      {RecordedMAIHit::Kind::Event, appId_, std::nullopt, category, action, label, value});
  return true;
}

std::string RecordingMAIClientTracker::appId() const {
  std::lock_guard lock(mutex_);
  return appId_;
}

std::vector<RecordedMAIHit> RecordingMAIClientTracker::hits() const {
  std::lock_guard lock(mutex_);
  return hits_;
}

std::vector<std::string> RecordingMAIClientTracker::logLines() const {
  std::lock_guard lock(mutex_);
  return logLines_;
}

// --- RecordingMAIClient
// ------------------------------------------------------------------------------

std::shared_ptr<MAIClientTracker> RecordingMAIClient::trackerWithTrackingId(
    const std::string& trackingId) {
  // Trimmed before the check and the lookup, so " MA-1-01 " and "MA-1-01" share one tracker and an
  // id of only white space counts as empty.
  const std::string id = platform::trimWhitespace(trackingId);
  std::lock_guard lock(mutex_);
  if (id.empty()) {
    logTo(logLines_, "MAI: a tracker needs a tracking id; none made");
    return nullptr;
  }
  // operator[] inserts a null entry for a new id, and the reference lets the code below fill it in
  // place. Empty ids have already returned, so they leave no entry behind.
  auto& tracker = trackers_[id];
  if (!tracker) {
    const platform::Bundle& bundle = platform::Bundle::main();
    tracker = std::make_shared<RecordingMAIClientTracker>(id, bundle.displayName(),
                                                          bundle.shortVersion());
    // Set only while still null, so the first tracker made stays the default however many follow.
    if (!defaultTracker_) defaultTracker_ = tracker;
  }
  return tracker;
}

std::shared_ptr<RecordingMAIClientTracker> RecordingMAIClient::defaultTracker() const {
  std::lock_guard lock(mutex_);
  return defaultTracker_;
}

std::shared_ptr<RecordingMAIClientTracker> RecordingMAIClient::trackerFor(
    const std::string& trackingId) const {
  std::lock_guard lock(mutex_);
  // Uses find, because a lookup must not add an entry, and trims as trackerWithTrackingId() does
  // so that both agree on the key.
  auto it = trackers_.find(platform::trimWhitespace(trackingId));
  return it == trackers_.end() ? nullptr : it->second;
}

std::vector<std::string> RecordingMAIClient::logLines() const {
  std::lock_guard lock(mutex_);
  return logLines_;
}

}  // namespace tidora
