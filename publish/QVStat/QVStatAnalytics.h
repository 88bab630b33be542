// The two analytics clients the statistics facade mirrors every tracking call to: Wendle (a
// session and named events) and Marquo Analytics (one tracker sending screen views and event
// hits). The facade talks to them only through these interfaces.
//
// The clients installed by default are the SDKs themselves: WendleSdkClient calls the
// session-analytics SDK's class Wendle, MAISdkClient the hit-analytics SDK's facade MAI, whose
// tracker it wraps. The recording clients below keep the clients' rules (one
// session per process, an app version only before it, no tracker for an empty id, no view hit
// without a name) and remember what they were asked, but send nothing anywhere; tests install
// fresh ones to observe the facade.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace tidora {

// The facade's view of the Wendle SDK, whose operations are class calls: one installed instance.
class WendleClient {
 public:
  virtual ~WendleClient() = default;

  // The installed client; a WendleSdkClient until install() is called. Never null. Any thread.
  static std::shared_ptr<WendleClient> current();
  // Installs `client` for the whole process; nullptr installs the SDK's client again. Any
  // thread; callers holding the previous client keep using it.
  static void install(std::shared_ptr<WendleClient> client);

  // Stores the version the session started afterwards reports; ignored (with a log line) once a
  // session exists.
  virtual void setAppVersion(const std::string& version) = 0;
  // Starts the process's one session with `apiKey`; only the first call has an effect, later
  // ones are ignored with a log line.
  virtual void startSession(const std::string& apiKey) = 0;
  // Records a named event, with or without parameters, in the current session.
  virtual void logEvent(const std::string& name) = 0;
  virtual void logEvent(const std::string& name, const platform::Value::Dictionary& parameters) = 0;
};

// The tracker of one tracking id; hits carry the app id set last.
class MAIClientTracker {
 public:
  virtual ~MAIClientTracker() = default;

  // Stores the app id that later hits carry.
  virtual void setAppId(const std::string& appId) = 0;
  // Sets the screen name and sends a screen-view hit. A missing name is refused with a log
  // line: returns false and sends nothing.
  virtual bool sendView(const std::optional<std::string>& screenName) = 0;
  // Queues an event hit; `value` is a number. Returns false when the hit was not queued.
  virtual bool sendEventWithCategory(const std::optional<std::string>& category,
                                     const std::optional<std::string>& action,
                                     const std::optional<std::string>& label,
                                     const platform::Value& value) = 0;
};

// The Marquo Analytics client.
class MAIClient {
 public:
  virtual ~MAIClient() = default;

  // The client singleton; an MAISdkClient until install() is called. Never null. Any thread.
  static std::shared_ptr<MAIClient> sharedInstance();
  // Installs `client` as the singleton; nullptr installs the SDK's client again.
  static void install(std::shared_ptr<MAIClient> client);

  // The tracker of `trackingId` (surrounding white space trimmed), made on the first request;
  // the same tracker for later requests of the same id. nullptr, with a log line, for an empty
  // id. Any thread.
  virtual std::shared_ptr<MAIClientTracker> trackerWithTrackingId(
      const std::string& trackingId) = 0;
};

// The session-analytics SDK: each call goes to the SDK's class of the same name.
class WendleSdkClient final : public WendleClient {
 public:
  void setAppVersion(const std::string& version) override;
  void startSession(const std::string& apiKey) override;
  void logEvent(const std::string& name) override;
  void logEvent(const std::string& name, const platform::Value::Dictionary& parameters) override;
};

// The hit-analytics SDK: trackers of its facade, each call passed to the SDK's tracker (an event
// without a value of its own carries the number the facade gives).
class MAISdkClient final : public MAIClient {
 public:
  std::shared_ptr<MAIClientTracker> trackerWithTrackingId(const std::string& trackingId) override;
};

class MAITracker;

class MAISdkTracker final : public MAIClientTracker {
 public:
  explicit MAISdkTracker(std::shared_ptr<MAITracker> tracker) : tracker_(std::move(tracker)) {}
  void setAppId(const std::string& appId) override;
  bool sendView(const std::optional<std::string>& screenName) override;
  bool sendEventWithCategory(const std::optional<std::string>& category,
                             const std::optional<std::string>& action,
                             const std::optional<std::string>& label,
                             const platform::Value& value) override;
  const std::shared_ptr<MAITracker>& sdkTracker() const { return tracker_; }

 private:
  const std::shared_ptr<MAITracker> tracker_;
};

// One event Wendle was asked to log.
struct RecordedWendleEvent {
  std::string name;
  std::optional<platform::Value::Dictionary> parameters;  // empty for logEvent(name)
  friend bool operator==(const RecordedWendleEvent&, const RecordedWendleEvent&) = default;
};

// A Wendle client that remembers instead of sending. Thread-safe.
class RecordingWendleClient final : public WendleClient {
 public:
  RecordingWendleClient() = default;
  RecordingWendleClient(const RecordingWendleClient&) = delete;
  RecordingWendleClient& operator=(const RecordingWendleClient&) = delete;

  void setAppVersion(const std::string& version) override;
  void startSession(const std::string& apiKey) override;
  void logEvent(const std::string& name) override;
  void logEvent(const std::string& name, const platform::Value::Dictionary& parameters) override;

  // The key of the session, nullopt before startSession().
  std::optional<std::string> sessionApiKey() const;
  // The app version stored before the session ("" when none).
  std::string appVersion() const;
  std::vector<RecordedWendleEvent> events() const;
  // The lines the client would have logged for ignored calls.
  std::vector<std::string> logLines() const;

 private:
  void log(std::string line);

  mutable std::mutex mutex_;
  std::optional<std::string> sessionApiKey_;
  std::string appVersion_;
  std::vector<RecordedWendleEvent> events_;
  std::vector<std::string> logLines_;
};

// One hit a tracker sent.
struct RecordedMAIHit {
  enum class Kind { View, Event };
  Kind kind = Kind::Event;
  std::string appId;                      // the app id when the hit was sent
  std::optional<std::string> screenName;  // views
  std::optional<std::string> category;    // events
  std::optional<std::string> action;
  std::optional<std::string> label;
  platform::Value value;
  friend bool operator==(const RecordedMAIHit&, const RecordedMAIHit&) = default;
};

// A tracker that remembers its hits. Thread-safe.
class RecordingMAIClientTracker final : public MAIClientTracker {
 public:
  // `appName` and `appVersion` are what the tracker reports itself as (the bundle's name and
  // short version).
  RecordingMAIClientTracker(std::string trackingId, std::string appName, std::string appVersion);
  RecordingMAIClientTracker(const RecordingMAIClientTracker&) = delete;
  RecordingMAIClientTracker& operator=(const RecordingMAIClientTracker&) = delete;

  void setAppId(const std::string& appId) override;
  bool sendView(const std::optional<std::string>& screenName) override;
  bool sendEventWithCategory(const std::optional<std::string>& category,
                             const std::optional<std::string>& action,
                             const std::optional<std::string>& label,
                             const platform::Value& value) override;

  const std::string& trackingId() const { return trackingId_; }
  const std::string& appName() const { return appName_; }
  const std::string& appVersion() const { return appVersion_; }
  std::string appId() const;
  std::vector<RecordedMAIHit> hits() const;
  std::vector<std::string> logLines() const;

 private:
  const std::string trackingId_;
  const std::string appName_;
  const std::string appVersion_;
  mutable std::mutex mutex_;
  std::string appId_;
  std::vector<RecordedMAIHit> hits_;
  std::vector<std::string> logLines_;
};

// A Marquo Analytics client that makes recording trackers. Thread-safe.
class RecordingMAIClient final : public MAIClient {
 public:
  RecordingMAIClient() = default;
  RecordingMAIClient(const RecordingMAIClient&) = delete;
  RecordingMAIClient& operator=(const RecordingMAIClient&) = delete;

  std::shared_ptr<MAIClientTracker> trackerWithTrackingId(const std::string& trackingId) override;

  // The first tracker made, or nullptr.
  std::shared_ptr<RecordingMAIClientTracker> defaultTracker() const;
  // The tracker of an already requested (trimmed) id, or nullptr.
  std::shared_ptr<RecordingMAIClientTracker> trackerFor(const std::string& trackingId) const;
  std::vector<std::string> logLines() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<RecordingMAIClientTracker>> trackers_;
  std::shared_ptr<RecordingMAIClientTracker> defaultTracker_;
  std::vector<std::string> logLines_;
};

}  // namespace tidora
