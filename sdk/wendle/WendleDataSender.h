// The SDK's persistent uploader. Every upload body a session builds is first kept as a block file
// listed in the sender's index (WendleDataSenderIndex.h), then posted to the collection host's
// "/wsa.do" as application/octet-stream. A block goes only when the host answers 200 to 299;
// any other answer, a time-out or a dropped connection keeps it for a later try: when the
// sender is made, after every successful upload and whenever the network becomes reachable
// again (the last two only while the app is not in the background). At most nine uploads run
// at once, one background task covers them, and when the last one ends the index keeps only
// the newest 50 blocks.
//
// A body whose block file cannot be written is kept in memory as a pending block under an
// identifier of its own and retransmitted like a stored one until it is answered with success,
// so a full or broken disk does not lose it at its first failed upload.
//
// Threads: the sender's own work (its index, its files, its list of running uploads) runs on the
// queue it was made with, the SDK's session queue; so does every public operation unless its
// comment names another thread. Uploads run on the main run loop, and their outcomes and the
// network notifications hop back to the queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "sdk/wendle/WendleDataSenderIndex.h"
#include "sdk/wendle/WendleHttpAsyncTask.h"

namespace tidora {

// The running uploads, the background task that covers them and the network watch. The two
// steps that depend on what is stored are the sender's.
class WendleDataSenderBase : public WendleHttpAsyncTaskDelegate,
                             public std::enable_shared_from_this<WendleDataSenderBase> {
 public:
  static constexpr size_t kMaxRunningTasks = 9;

  ~WendleDataSenderBase() override;
  WendleDataSenderBase(const WendleDataSenderBase&) = delete;
  WendleDataSenderBase& operator=(const WendleDataSenderBase&) = delete;

  // True while fewer than kMaxRunningTasks uploads run.
  bool hasOngoingTasksWindow() const { return runningTasks_.size() < kMaxRunningTasks; }
  // Keeps `task` as running; the first one begins the background task. Null is ignored.
  void registerNewTask(const std::shared_ptr<WendleHttpAsyncTask>& task);
  // Forgets `task`; after a success the waiting blocks are sent again (unless in the
  // background); once none runs, didCompleteAllTasks and the background task ends.
  void unregisterTask(const std::shared_ptr<WendleHttpAsyncTask>& task, bool completedSuccessfuly);
  // Cancels every running upload (no outcome follows) and forgets them.
  void cancelTasks();
  size_t runningTaskCount() const { return runningTasks_.size(); }
  std::vector<std::string> runningTags() const;

  void startBackgroundTaskTrackingIfNeeded();
  void stopBackgroundTasksTracking();
  // Main thread: when the network is reachable, queues performRetransmitNotSentBlocks.
  void networkStatusChanged(const platform::Notification& notification);
  // Retransmits unless the application is in the background (read on the main thread).
  void performRetransmitNotSentBlocks();

  virtual void retransmitNotSentBlocks() = 0;
  virtual void didCompleteAllTasks() = 0;

  platform::SerialQueue& queue() const { return queue_; }

 protected:
  // `backgroundSupported`: whether uploads are covered by a background task.
  WendleDataSenderBase(platform::SerialQueue& queue, bool backgroundSupported);
  // Observes the network notification; called by the maker once the object is shared.
  void initialize();

 private:
  platform::SerialQueue& queue_;
  const bool backgroundSupported_;
  std::vector<std::shared_ptr<WendleHttpAsyncTask>> runningTasks_;
  bool backgroundTaskHeld_ = false;
  // Main thread only: the task itself is begun and ended there.
  platform::ui::BackgroundTaskIdentifier backgroundTask_ = platform::ui::kBackgroundTaskInvalid;
  platform::ObserverToken networkObserver_;
};

class WendleDataSender final : public WendleDataSenderBase {
 public:
  // Where the data key's API key comes from: the session queue object's, read at each use.
  using ApiKeySource = std::function<std::optional<std::string>()>;

  // The process's sender, made on first use under a lock on the session queue object's queue
  // and API key: the session model asks for it on that queue. It lives until the process ends.
  static std::shared_ptr<WendleDataSender> instance();
  // How many uploads of the process's sender run; 0 before it is made. Any thread but the
  // queue's own work: it waits for the queue.
  static size_t uploadsInFlight();
  // Drops the process's sender, so that the next one loads the index of the home then in use;
  // uploads under way keep the old one until they end (tests).
  static void resetForTesting();

  // A sender working on `queue`: loads the index (listing again the block files of an index
  // that cannot be read), deletes the blocks of other data keys and sends what is left. Call it
  // on `queue`.
  static std::shared_ptr<WendleDataSender> create(platform::SerialQueue& queue, ApiKeySource apiKey,
                                                  bool backgroundSupported = true);

  // "Data_<hash>_120": the unsigned FNV-1a hash of the API key in decimal (0 without a key) and
  // the agent version. Blocks stored under another key are deleted at start-up. Any thread.
  static std::string dataKeyForApiKey(const std::optional<std::string>& apiKey);
  std::string dataKey() const { return dataKeyForApiKey(apiKey_()); }

  // Stores `body` and, while fewer than nine uploads run, posts it. A body that cannot be
  // stored is kept in memory and posted all the same; nullopt adds an empty block and posts
  // nothing.
  void sendSessionsData(const std::optional<platform::Data>& body);
  // Writes a block file for `body` and lists it under the data key; nullopt when the file
  // cannot be written.
  std::optional<std::string> storeData(const std::optional<platform::Data>& body);
  // Posts one body tagged with `identifier`; nothing for nullopt.
  void sendData(const std::optional<platform::Data>& body, const std::string& identifier);
  // Drops the block (its file and index entry, or its pending copy).
  void removeStoredDataWithIdentifier(const std::string& identifier);
  // Whether any upload was ever answered with success.
  bool everSentReportSuccessfully() const { return index_->sentReportSuccessfully(); }

  void retransmitNotSentBlocks() override;
  void didCompleteAllTasks() override;

  // Main thread: each outcome hops to the queue.
  void requestSuccessful(WendleHttpAsyncTask& task, const WendleHTTPResponse& response) override;
  void requestDidFail(WendleHttpAsyncTask& task, const WendleHTTPResponse& response) override;
  void requestDidCancel(WendleHttpAsyncTask& task, const WendleHTTPResponse& response) override;
  void requestSuccessComplete(const std::shared_ptr<WendleHttpAsyncTask>& task,
                              const WendleHTTPResponse& response);

  const WendleDataSenderIndex& index() const { return *index_; }
  // The identifiers of the bodies kept in memory only, oldest first.
  std::vector<std::string> pendingIdentifiers() const;

 private:
  struct PendingBlock {
    std::string identifier;
    platform::Data body;
  };

  WendleDataSender(platform::SerialQueue& queue, ApiKeySource apiKey, bool backgroundSupported);
  std::shared_ptr<WendleDataSender> self();

  const ApiKeySource apiKey_;
  std::shared_ptr<WendleDataSenderIndex> index_;
  std::vector<PendingBlock> pending_;
};

}  // namespace tidora
