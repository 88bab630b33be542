// Takes every hit the trackers make, keeps it in the hit store with a fresh cache buster "z", and
// sends the stored hits to the collection service one at a time, oldest first: on a repeating
// timer of the dispatch interval (> 0), as soon as each is stored (0), or only when dispatch() is
// called (< 0). A transient failure is tried again at once, six attempts in all; a failure that
// shows the network or the host to be gone suspends sending; hits older than 30 days are dropped
// unsent; an opted-out user's hits are neither stored nor sent. The dispatcher also keeps the
// install's client id and the opt-out flag as properties of the store.
//
// While suspended, a reachability checker watches the host of the hit that failed. Sending
// resumes at once when the checker reports the host reachable after it was not; and as a
// reachable network says nothing of a collector that is down, it is also tried again every
// dispatch period (the facade's period when sending is immediate, the next dispatch() call when
// it is manual).
//
// One per process, made by the facade on the main thread. queueDispatch() may be called on any
// thread: hits reach the store on the main thread, through a background hop that dispatch()
// requests take too, in the order they were made, so all store work happens there and a
// dispatch finds the hits queued before it. Every step takes the dispatcher's recursive lock.
// Identities held by std::shared_ptr: make them with the factories.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "sdk/analytics/MAIDataStore.h"
#include "sdk/analytics/MAIError.h"
#include "sdk/analytics/MAIModel.h"
#include "sdk/analytics/MAIReachabilityChecker.h"
#include "sdk/analytics/MAIRequestBuilder.h"
#include "sdk/analytics/MAIURLConnection.h"

namespace platform {
class Timer;
}

namespace tidora {

class MAIDispatcher : public MAIReachabilityDelegate,
                      public std::enable_shared_from_this<MAIDispatcher> {
 public:
  static constexpr double kStaleHitSeconds = 2592000.0;  // 30 days
  // Retry numbers run 0 to this: six attempts at most.
  static constexpr int kMaxRetryNumber = 5;
  // How often a dispatcher that sends every hit at once tries again while suspended.
  static constexpr double kSuspendedRetrySeconds = 120.0;
  // How many of the oldest hits one fetch reads ahead of the sending.
  static constexpr unsigned kReadAheadHits = 32;

  // Starts one request; the dispatcher's way of reaching the network, which tests may replace.
  using ConnectionStarter = std::function<std::shared_ptr<MAIURLConnection>(
      platform::HttpRequest request, MAIURLConnection::CompletionHandler handler)>;

  // A dispatcher on the store at `path` (null: in memory), or null with `error`: off the main
  // thread (code 1 of the SDK's domain), or when the store or its properties cannot be opened,
  // made or saved.
  static std::shared_ptr<MAIDispatcher> dispatcherWithDatastorePath(
      const std::optional<std::filesystem::path>& path, double dispatchInterval,
      MAIError* error = nullptr);
  // The designated maker. Hits left from an earlier run (numHits >= 1) are sent soon after,
  // unless opted out or manual.
  static std::shared_ptr<MAIDispatcher> create(std::shared_ptr<MAIDataStore> dataStore,
                                               std::string clientId, bool optOut, int64_t numHits,
                                               double dispatchInterval);
  ~MAIDispatcher() override;
  MAIDispatcher(const MAIDispatcher&) = delete;
  MAIDispatcher& operator=(const MAIDispatcher&) = delete;

  // Queues one hit for `url`. Any thread; returns at once. Dropped when opted out.
  void queueDispatch(const MAIParameters& params, const std::string& url);
  // Starts a sending run on a later turn of the main loop; returns at once. While suspended it
  // ends the suspension and tries.
  void dispatch();

  bool optOut();
  // Opting out deletes the stored hits (on the main loop); opting in again sends nothing by itself.
  void setOptOut(bool optOut);
  double dispatchInterval();
  void setDispatchInterval(double interval);
  std::string clientId();

  // Stops the timer and the request in flight: the facade's reset.
  void waitAndRelease();
  // The end of a run: cancels the request in flight (its hit stays stored) and closes the store
  // (MAIDataStore::close), so that every stored hit is in the file itself. Work that comes
  // later opens the store again. Main thread.
  void closeStore();

  // MAIReachabilityDelegate.
  void reachabilityStatusChanged(MAIReachabilityChecker& checker, int status) override;

  // Internal steps, public for the facade's and the tests' use.
  void queueDispatch(MAIParameters params, std::string url, platform::Date timestamp);
  void persistAndDispatch(MAIParameters params, const std::string& url, platform::Date timestamp);
  void saveUpdatedOptOut();
  void createTimer();
  void cancelTimer();
  void cancelDispatch();
  // Sends `hit` (or the next pending one) unless opted out, busy or suspended.
  void initiateDispatch(std::optional<MAIHit> hit, int retryNumber);
  std::optional<MAIHit> nextPendingHit();
  static bool shouldRetry(const std::optional<MAIError>& error, int httpStatus);
  void connectivityLost(const std::string& host);
  void connectivityEstablished();

  const std::shared_ptr<MAIDataStore>& dataStore() const { return dataStore_; }
  MAIRequestBuilder& requestBuilder() { return requestBuilder_; }
  bool isDispatching();
  // Hits queued that have not reached the store (or been dropped) yet, and dispatch requests
  // that have not reached the main loop. Any thread.
  int hitsInTransit() const { return inTransit_.load(); }
  bool isSuspended();
  bool hasTimer();
  uint64_t cacheBuster();
  void setCacheBuster(uint64_t value);
  void setConnectionStarter(ConnectionStarter starter);
  // A name for a stored hit in log lines.
  static std::string hitName(const MAIHit& hit);

 private:
  MAIDispatcher(std::shared_ptr<MAIDataStore> dataStore, std::string clientId, bool optOut,
                double dispatchInterval);
  void internalCreateTimer(double period);
  // The period of the timer while suspended; 0 for none (manual sending).
  double suspendedPeriodLocked() const;
  void endSuspensionLocked();
  void dispatchComplete(MAIHit hit, platform::Date startTime, int retryNumber,
                        const std::optional<platform::HttpResponse>& response,
                        const std::optional<MAIError>& error);
  // A stored hit waiting to be sent, with its parameters once read from the store.
  struct Upcoming {
    MAIHit hit;
    std::optional<MAIParameters> params{};
    // The stored parameters were read and do not make a dictionary.
    bool unreadable = false;
    // The body's unchanging part (MAIRequestBuilder::encodedFields), made ahead of the send.
    std::optional<std::string> fields{};
  };
  // Sends `next` unless opted out, busy or suspended.
  void startDispatchLocked(Upcoming next, int retryNumber);
  // Saves the deletion of `stale` hits found too old to send, and any other change waiting.
  void saveAfterStaleLocked(int stale);
  // The oldest hit still to send; the stale ones before it are marked deleted, counted in
  // `stale`, and left for the caller to save.
  std::optional<Upcoming> takeNextHitLocked(int& stale);
  // Reads the oldest stored hits, the one in flight left out, into upcoming_, with their
  // parameters. False after logging when the store cannot be read.
  bool readAheadLocked();
  // Makes the body's unchanging part of the next hit read ahead, while a request is out.
  void encodeAheadLocked();
  // Puts a hit just stored among those read ahead when it belongs there.
  void noteStoredHitLocked(const MAIHit& hit, const MAIParameters& params);
  // Drops what was read ahead: the next hit is looked up in the store again.
  void forgetReadAheadLocked();

  std::recursive_mutex mutex_;
  std::string clientId_;
  bool optOut_ = false;
  double dispatchInterval_ = 0;
  std::shared_ptr<MAIDataStore> dataStore_;
  MAIRequestBuilder requestBuilder_;
  std::shared_ptr<MAIURLConnection> pendingDispatch_;
  // The hit of pendingDispatch_.
  std::optional<MAIHit> inFlight_;
  // The oldest stored hits after the one in flight, oldest first, read in one fetch while a
  // request is out, so that the next send need not wait for the store. A hit stored since is
  // put in its place when it comes before the last of them or when they are all there are
  // (upcomingIsAll_). Dropped whenever a hit taken from it goes back to waiting in the store
  // (suspension, cancellation) or the hits are deleted for an opt-out.
  std::deque<Upcoming> upcoming_;
  bool upcomingIsAll_ = false;
  std::shared_ptr<MAIReachabilityChecker> reachability_;
  // The checker has told the host unreachable at least once.
  bool sawUnreachable_ = false;
  uint64_t cacheBuster_ = 0;
  std::shared_ptr<platform::Timer> dispatchTimer_;
  ConnectionStarter connectionStarter_;
  std::atomic<int> inTransit_{0};
};

}  // namespace tidora
