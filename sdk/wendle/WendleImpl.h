// The one object through which the SDK's public class reaches sessions. It owns the current
// WendleSession, the API key and the start time of the session being made, and the serial
// queue "com.Wendle.Analytics.Session": every session operation is queued there and sent, when
// it runs, to the session current at that moment, so all session work, file writes and body
// building happen off the caller's thread, one at a time, in call order. A pause is wrapped in
// a background task so that it (and its upload) can finish after the app has left the
// foreground.
//
// The operations may be called from any thread (the main thread in this app); the getters wait
// for the queue, except from work already running on it, which they never block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "sdk/wendle/WendleErrorObject.h"

namespace tidora {

class WendleSession;

class WendleImpl {
 public:
  static constexpr const char* kQueueName = "com.Wendle.Analytics.Session";

  // The process's object, made on first use; it lives until the process ends.
  static WendleImpl& instance();
  WendleImpl(const WendleImpl&) = delete;
  WendleImpl& operator=(const WendleImpl&) = delete;

  // Takes `apiKey` and now as the next session's key and start, then on the queue archives the
  // current session and makes the next one: with a key, from the old session (which hands over
  // its remaining pending events) or, the first time, as a new session that revives one left by
  // a dead process; without a key the current session is dropped.
  void setupForApiKey(std::optional<std::string> apiKey);
  // The next session's start becomes now.
  void resetStartDate();

  // Queues `operation` for the session current when it runs; nothing happens without one.
  void forward(std::function<void(WendleSession&)> operation);

  // The session operations, each queued as forward() does.
  void setLatitude(double latitude, double longitude, float horizontalAccuracy,
                   float verticalAccuracy);
  void setEventLoggingEnabled(bool enabled);
  void setUserID(std::optional<std::string> userID);
  void setSessionReportsOnCloseEnabled(bool enabled);
  void setSessionReportsOnPauseEnabled(bool enabled);
  void setCrashReportingEnabled(bool enabled);
  void maybeIncrementPageView();
  void setGenderAsString(std::optional<std::string> gender);
  void setAgeInYears(int32_t years);
  void setPushToken(std::optional<std::string> token);
  void recordEvent(std::optional<std::string> name,
                   std::optional<platform::Value::Dictionary> parameters, bool timed = false);
  void endTimedEvent(std::string name, std::optional<platform::Value::Dictionary> parameters);
  void recordError(std::optional<std::string> errorID, std::optional<std::string> message,
                   std::optional<platform::Exception> exception,
                   std::optional<platform::Data> liveReport);
  void recordError(std::optional<std::string> errorID, std::optional<std::string> message,
                   std::optional<WendleErrorObject> error,
                   std::optional<platform::Data> liveReport);
  void recordError(std::optional<std::string> errorID, std::optional<std::string> message,
                   std::optional<std::string> exceptionString, int32_t errorType,
                   std::optional<platform::Data> liveReport);
  void recordPurchaseItem(platform::Value item);
  // With background support, begins a background task here (call it on the main thread), queues
  // the pause and ends the task on the main loop once the pause has run.
  void pauseSession();
  void markSessionAsResuming();
  void resumeSession();
  void endSession();
  void sendSessionsToServerForCreateSession();

  // The current session's values, read on the queue; 0 (or none) without a session.
  double latitude();
  double longitude();
  float accuracy();
  int32_t gender();
  std::optional<platform::Date> age();
  int32_t pageViewCount();
  std::optional<platform::Date> pauseTime();

  std::optional<std::string> apiKey() const;
  void setApiKey(std::optional<std::string> apiKey);
  platform::Date startTime() const;
  void setStartTime(platform::Date startTime);
  // The device multitasks and the application begins background tasks: always here.
  bool isBackgroundSupported() const { return backgroundSupported_; }
  // The serial queue; null below system version 4.0, where everything runs on the caller's
  // thread.
  platform::SerialQueue* queue() { return queue_.get(); }
  // True when called from work running on the queue (or always, without a queue).
  bool isOnQueue() const;

  // A background task whose expiration only logs: 0 below system version 4.0, else a task.
  // Main thread.
  static platform::ui::BackgroundTaskIdentifier registerBackgoundTask();
  // Ends a valid task. Main thread.
  static void unregisterBackgoundTask(platform::ui::BackgroundTaskIdentifier task);

  // Waits until everything queued so far has run. Not from the queue's own work.
  void waitUntilIdle();
  // Drops the current session and clears the key after the queue has drained (tests).
  void resetForTesting();

 private:
  WendleImpl();
  // Runs `read` on the queue (at once from the queue's own work) and answers its result.
  template <class T>
  T readOnQueue(std::function<T(const WendleSession&)> read, T none);
  void makeNextSession(const std::optional<std::string>& apiKey, platform::Date startTime);

  std::unique_ptr<platform::SerialQueue> queue_;
  bool backgroundSupported_ = true;
  mutable std::mutex mutex_;
  std::optional<std::string> apiKey_;
  platform::Date startTime_;
  // Touched only on the queue.
  std::shared_ptr<WendleSession> session_;
};

}  // namespace tidora
