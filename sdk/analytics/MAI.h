// The hit-analytics SDK's entry point: one per process, owning the process's dispatcher and the
// trackers, one per tracking id (trimmed), the first made being the default. It passes the
// settings of the whole SDK to the dispatcher (opt-out, client id, interval, a manual dispatch)
// and holds the debug flag and the uncaught-exception switch.
//
// A dispatcher that cannot be made (the store does not open, or the attempt was off the main
// thread) is tried again at every call that needs it; meanwhile such calls log and answer their
// neutral result, and the app runs without analytics. Any thread; a recursive lock.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "sdk/analytics/MAIDispatcher.h"
#include "sdk/analytics/MAITracker.h"

namespace tidora {

class MAITrackerState;

class MAI {
 public:
  static constexpr double kDispatchInterval = 120.0;

  // Makes trackers; MAITrackerImpl unless a test replaces it.
  using TrackerFactory = std::function<std::shared_ptr<MAITracker>(
      std::shared_ptr<MAIDispatcher> dispatcher, const std::string& trackingId,
      const std::string& appName, const MAIText& appVersion)>;

  static MAI& sharedInstance();
  MAI(const MAI&) = delete;
  MAI& operator=(const MAI&) = delete;

  // The tracker of `trackingId` (trimmed), made on first asking; null after logging for an
  // empty id, without a dispatcher, or without an application name or identifier.
  std::shared_ptr<MAITracker> trackerWithTrackingId(const std::string& trackingId);
  std::shared_ptr<MAITracker> defaultTracker();
  void setDefaultTracker(std::shared_ptr<MAITracker> tracker);
  // Drops `tracker` when the table holds that very tracker under its id.
  void removeTracker(MAITracker& tracker);

  static bool debug();
  static void setDebug(bool debug);
  bool trackUncaughtExceptions();
  // Installs the SDK's uncaught-exception handler, or removes it.
  void setTrackUncaughtExceptions(bool track);

  void dispatch();
  bool optOut();
  void setOptOut(bool optOut);
  std::optional<std::string> clientId();
  double dispatchInterval();
  void setDispatchInterval(double interval);
  std::shared_ptr<MAIDispatcher> dispatcher();
  void setDispatcher(std::shared_ptr<MAIDispatcher> dispatcher);
  // A tracker renewed its ad-join id.
  void updateVuDozParameters(MAITrackerState& state);
  std::optional<platform::Value> vuDozParameters();
  void setVuDozInfo(std::optional<platform::Value> info);
  void setTrackerFactory(TrackerFactory factory);
  size_t trackerCount();

  // Whether hits are on their way to the store or a request is in flight, as the app's end waits
  // for; false when the facade was never made (asking does not make it). Any thread.
  static bool hasWorkInFlight();

  // Drops every tracker and the dispatcher (its timer and request stopped).
  void reset();
  // The end of a run: the dispatcher's store is closed (MAIDispatcher::closeStore), so the hits
  // it keeps are in the store's file itself; work that comes later opens it again. Does nothing
  // when the facade was never made (asking does not make it). Main thread.
  static void closeStore();

  // The hit store's file in the Library folder; nullopt when there is none.
  static std::optional<std::filesystem::path> dataStorePath();
  // Makes the dispatcher when there is none; false with `error` when it cannot be made.
  bool createDispatcher(MAIError* error = nullptr);

 private:
  MAI();
  // The dispatcher, made when missing; null after logging `what` with the error.
  std::shared_ptr<MAIDispatcher> requireDispatcher(const char* what);

  std::recursive_mutex mutex_;
  std::shared_ptr<MAIDispatcher> dispatcher_;
  std::map<std::string, std::shared_ptr<MAITracker>> trackers_;
  std::weak_ptr<MAITracker> defaultTracker_;
  bool trackUncaughtExceptions_ = false;
  std::optional<platform::Value> vuDozInfo_;
  TrackerFactory trackerFactory_;
};

}  // namespace tidora
