/*
 * Keeps each session body until the server has accepted it: a body is stored on disk, or in memory
 * when that fails, then posted as a task tagged with its identifier. The task starts on the main
 * run loop, and its outcome hops back to the serial queue, where the running list, the index and
 * the in-memory bodies are changed. Success removes the stored body and sets off another pass over
 * the unsent ones; failure or cancel leaves it for a later pass. A return of the network also
 * starts such a pass.
 */
#include "sdk/wendle/WendleDataSender.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "sdk/wendle/WendleImpl.h"
#include "sdk/wendle/WendleNetworkUtil.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {
namespace {

// Ends the key that dataKeyForApiKey builds, so another number here gives the same API key a
// different data key.
constexpr int kAgentVersion = 120;

void log(WendleUtil::LogMark mark, const std::string& line) {
  WendleUtil::log(mark, line);
}

}  // namespace

// --- WendleDataSenderBase ------------------------------------------------------------------------

WendleDataSenderBase::WendleDataSenderBase(platform::SerialQueue& queue, bool backgroundSupported)
    : queue_(queue), backgroundSupported_(backgroundSupported) {}

// The observer goes first, so no network notice arrives during the teardown. Nothing here may call
// shared_from_this, as the last owner is already gone; cancelTasks therefore hands the main thread
// the tasks alone, not the sender.
WendleDataSenderBase::~WendleDataSenderBase() {
  networkObserver_ = {};
  cancelTasks();
}

void WendleDataSenderBase::initialize() {
  // Needs a shared_ptr to own the object already, so this cannot run from the constructor. The
  // sender holds the observer, and a strong pointer in its callback would form a cycle that keeps
  // the sender alive.
  std::weak_ptr<WendleDataSenderBase> weak = weak_from_this();
  networkObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      WendleNetworkUtil::kNetworkStatusChangedNotification, nullptr,
      [weak](const platform::Notification& notification) {
        if (auto self = weak.lock()) self->networkStatusChanged(notification);
      });
}

void WendleDataSenderBase::registerNewTask(const std::shared_ptr<WendleHttpAsyncTask>& task) {
  if (!task) return;
  startBackgroundTaskTrackingIfNeeded();
  runningTasks_.push_back(task);
}

void WendleDataSenderBase::unregisterTask(const std::shared_ptr<WendleHttpAsyncTask>& task,
                                          bool completedSuccessfuly) {
  if (!task) return;
  std::erase(runningTasks_, task);
  // The new pass comes back through queue_.async, so the check below sees only the tasks left now.
  // When the last upload succeeds, the background task is ended first, and a block sent again
  // afterwards begins a new one.
  if (completedSuccessfuly) performRetransmitNotSentBlocks();
  if (runningTasks_.empty()) {
    didCompleteAllTasks();
    stopBackgroundTasksTracking();
  }
}

void WendleDataSenderBase::cancelTasks() {
  // The list is emptied at once, before the main thread cancels anything, so a cancel reported
  // later finds no entry left to erase.
  std::vector<std::shared_ptr<WendleHttpAsyncTask>> tasks = std::exchange(runningTasks_, {});
  if (tasks.empty()) return;
  // A connection is the main loop's to cancel.
  platform::runOnMain([tasks = std::move(tasks)] {
    for (const auto& task : tasks) task->cancelTask();
  });
}

std::vector<std::string> WendleDataSenderBase::runningTags() const {
  std::vector<std::string> tags;
  for (const auto& task : runningTasks_) {
    if (!task->tag().empty()) tags.push_back(task->tag());
  }
  return tags;
}

void WendleDataSenderBase::startBackgroundTaskTrackingIfNeeded() {
  if (!backgroundSupported_ || backgroundTaskHeld_) return;
  log(WendleUtil::kLevel2, "Wendle: start background task");
  // Set before the hop to the main thread, so a second upload registered before that closure runs
  // does not begin a second background task.
  backgroundTaskHeld_ = true;
  platform::runOnMain([self = shared_from_this()] {
    self->backgroundTask_ = platform::ui::Application::shared().beginBackgroundTask(
        [] { log(WendleUtil::kLevel2, "Wendle: expiration handler reached"); });
  });
}

void WendleDataSenderBase::stopBackgroundTasksTracking() {
  if (!backgroundSupported_ || !backgroundTaskHeld_) return;
  log(WendleUtil::kLevel2, "Wendle: stop background task");
  backgroundTaskHeld_ = false;
  // This closure reads the id that the begin closure stored, so the two must run in the order they
  // were posted.
  platform::runOnMain([self = shared_from_this()] {
    platform::ui::Application::shared().endBackgroundTask(self->backgroundTask_);
    self->backgroundTask_ = platform::ui::kBackgroundTaskInvalid;
  });
}

void WendleDataSenderBase::networkStatusChanged(const platform::Notification&) {
  const bool reachable = WendleNetworkUtil::isNetworkReachable();
  log(WendleUtil::kLevel2,
      fmt::format("WendleSession: networkStatusChanged to {} reachable", reachable ? "" : "not"));
  if (!reachable) return;
  queue_.async([self = shared_from_this()] { self->performRetransmitNotSentBlocks(); });
}

void WendleDataSenderBase::performRetransmitNotSentBlocks() {
  // The application's state belongs to the main thread; the retransmission to the queue.
  platform::runOnMain([self = shared_from_this()] {
    if (platform::ui::Application::shared().applicationState() ==
        platform::ui::ApplicationState::Background) {
      log(WendleUtil::kLevel2, "Wendle: application is in background, skipping sending data.");
      return;
    }
    // The state is checked on the main thread, then the work returns to the queue, where the
    // running list and the index are used. In the background the pass is dropped, not postponed:
    // the blocks wait for the next trigger.
    self->queue_.async([self] { self->retransmitNotSentBlocks(); });
  });
}

// --- WendleDataSender ----------------------------------------------------------------------------

WendleDataSender::WendleDataSender(platform::SerialQueue& queue, ApiKeySource apiKey,
                                   bool backgroundSupported)
    : WendleDataSenderBase(queue, backgroundSupported), apiKey_(std::move(apiKey)) {}

std::shared_ptr<WendleDataSender> WendleDataSender::create(platform::SerialQueue& queue,
                                                           ApiKeySource apiKey,
                                                           bool backgroundSupported) {
  std::shared_ptr<WendleDataSender> sender(
      new WendleDataSender(queue, std::move(apiKey), backgroundSupported));
  // The order matters: initialize needs the shared_ptr made above, and retransmitNotSentBlocks
  // reads index_, which must be set up for the data key first. That last call picks up blocks
  // stored earlier under the same key.
  sender->initialize();
  sender->index_ = WendleDataSenderIndex::instantiatedIndex(sender->dataKey());
  sender->index_->setupForCurrentDataKey(sender->dataKey());
  sender->retransmitNotSentBlocks();
  return sender;
}

namespace {
std::mutex gInstanceMutex;
std::shared_ptr<WendleDataSender> gInstance;
}  // namespace

std::shared_ptr<WendleDataSender> WendleDataSender::instance() {
  std::lock_guard lock(gInstanceMutex);
  if (!gInstance) {
    WendleImpl& impl = WendleImpl::instance();
    // Below system 4.0 the session model has no queue and calls from wherever it runs; the
    // sender's hops still need one.
    static platform::SerialQueue ownQueue("com.Wendle.Analytics.Sender");
    platform::SerialQueue& queue = impl.queue() ? *impl.queue() : ownQueue;
    gInstance = create(
        queue, [] { return WendleImpl::instance().apiKey(); }, impl.isBackgroundSupported());
  }
  return gInstance;
}

size_t WendleDataSender::uploadsInFlight() {
  std::shared_ptr<WendleDataSender> sender;
  {
    // The pointer is copied and the lock released before the wait on the queue. A queue block that
    // calls instance() needs this lock, so holding it through sync would leave the two waiting for
    // each other. With no sender made yet the count is 0, and none is created.
    std::lock_guard lock(gInstanceMutex);
    sender = gInstance;
  }
  if (!sender) return 0;
  size_t count = 0;
  sender->queue().sync([&] { count = sender->runningTaskCount(); });
  return count;
}

void WendleDataSender::resetForTesting() {
  std::shared_ptr<WendleDataSender> dropped;  // let go once the lock is released
  // Locals are destroyed in reverse order, so the lock must be declared after `dropped`; the
  // sender's destructor, if this was its last owner, then runs with the mutex free.
  std::lock_guard lock(gInstanceMutex);
  dropped = std::move(gInstance);
}

std::shared_ptr<WendleDataSender> WendleDataSender::self() {
  return std::static_pointer_cast<WendleDataSender>(shared_from_this());
}

std::string WendleDataSender::dataKeyForApiKey(const std::optional<std::string>& apiKey) {
  // A missing key hashes to 0 and gives "Data_0_120"; a key whose hash is 12345 gives
  // "Data_12345_120".
  const uint32_t hash = apiKey ? WendleUtil::stringHash(*apiKey) : 0;
  return fmt::format("Data_{}_{}", hash, kAgentVersion);
}

void WendleDataSender::sendSessionsData(const std::optional<platform::Data>& body) {
  WendleUtil::guarded([&] {
    // Storing comes before sending, so a body whose upload fails can still be found again. If it
    // cannot be stored, a fresh identifier and a copy in pending_ take the place of the file.
    std::optional<std::string> identifier = storeData(body);
    if (!identifier && body) {
      identifier = WendleUtil::generateCFUUID();
      pending_.push_back({*identifier, *body});
      log(WendleUtil::kLevel2,
          fmt::format("Wendle: block [{}] kept in memory: its file cannot be written",
                      *identifier));
    }
    // With no room for another upload the body simply stays stored or pending, and a later
    // retransmitNotSentBlocks sends it.
    if (hasOngoingTasksWindow()) sendData(body, identifier.value_or(""));
  });
}

std::optional<std::string> WendleDataSender::storeData(const std::optional<platform::Data>& body) {
  const auto block = WendleDataSenderBlockInfo::initWithData(body);
  // The empty result tells sendSessionsData to keep the body in memory.
  if (!block) return std::nullopt;
  index_->addBlockInfo(block, dataKey());
  return block->identifier();
}

void WendleDataSender::sendData(const std::optional<platform::Data>& body,
                                const std::string& identifier) {
  log(WendleUtil::kLevel3,
      fmt::format("WendleDataSender: start upload data with id [{}]", identifier));
  if (!body) {
    log(WendleUtil::kLevel3, "WendleDataSender: attempt to send zero size data");
    return;
  }
  auto task = WendleHttpAsyncTask::sendMethod(
      "POST", WendleNetworkUtil::serverURL(), body,
      WendleHttpAsyncTask::HeaderFields{{"content-type", "application/octet-stream"}}, self(),
      false);
  // Tagging and registering come before the start. The tag is how a successful answer finds the
  // block to remove, and retransmitNotSentBlocks skips identifiers on the running list, so a block
  // under way is not posted twice.
  task->setTag(identifier);
  registerNewTask(task);
  platform::runOnMain([task] { task->startInRunLoop(platform::RunLoop::main()); });
}

void WendleDataSender::removeStoredDataWithIdentifier(const std::string& identifier) {
  if (identifier.empty()) return;
  // The caller knows only the identifier, not whether the body went to disk or to memory, so both
  // places are cleared.
  index_->removeBlockInfoWithIdentifier(identifier, dataKey());
  std::erase_if(pending_,
                [&](const PendingBlock& block) { return block.identifier == identifier; });
}

void WendleDataSender::retransmitNotSentBlocks() {
  if (!hasOngoingTasksWindow()) return;
  const std::vector<std::string> running = runningTags();
  const auto isRunning = [&](const std::string& identifier) {
    return std::ranges::find(running, identifier) != running.end();
  };
  for (const auto& block : index_->notSentBlocksForDataKey(dataKey())) {
    if (isRunning(block->identifier())) continue;
    // Asked again for each block because sendData registers a task and may use up the room.
    // Returning leaves the in-memory bodies waiting too, so stored blocks go first.
    if (!hasOngoingTasksWindow()) return;
    WendleUtil::guarded([&] {
      // A block whose data cannot be read gives no body; sendData then logs and returns without
      // registering a task, and the loop moves on.
      const std::optional<platform::Data> body = block->data();
      log(WendleUtil::kLevel3, fmt::format("Wendle: restored data block with id [{}], success: {}",
                                           block->identifier(), body ? "YES" : "NO"));
      sendData(body, block->identifier());
    });
  }
  // Walks a copy, so a change to pending_ during the loop cannot invalidate the iteration.
  for (const PendingBlock& block : std::vector<PendingBlock>(pending_)) {
    if (isRunning(block.identifier)) continue;
    if (!hasOngoingTasksWindow()) return;
    WendleUtil::guarded([&] { sendData(block.body, block.identifier); });
  }
}

void WendleDataSender::didCompleteAllTasks() {
  index_->discardOutdatedBlocksForDataKey(dataKey());
  // Bodies kept in memory obey the same limit, so a disk that stays broken cannot make them
  // grow without end.
  if (pending_.size() > WendleDataSenderIndex::kMaxBlocks) {
    // New bodies are added at the back, so the oldest are dropped: were the limit 10, 13 bodies
    // would lose the first 3. unregisterTask calls this only once no upload is running, so no body
    // is dropped while under way.
    pending_.erase(pending_.begin(),
                   pending_.end() - static_cast<std::ptrdiff_t>(WendleDataSenderIndex::kMaxBlocks));
  }
}

void WendleDataSender::requestSuccessful(WendleHttpAsyncTask& task,
                                         const WendleHTTPResponse& response) {
  // The callback gives only references, so the closure takes a shared pointer to the task and a
  // copy of the response; both must last until the queue gets to them.
  queue().async([self = self(), task = task.shared_from_this(), response] {
    self->requestSuccessComplete(task, response);
  });
}

void WendleDataSender::requestDidFail(WendleHttpAsyncTask& task,
                                      const WendleHTTPResponse& response) {
  queue().async([self = self(), task = task.shared_from_this(), response] {
    const auto& error = response.error();
    log(WendleUtil::kLevel2, fmt::format("WendleSession: Could not connect to server: {}",
                                         error ? error->localizedDescription
                                               : fmt::format("status {}", response.statusCode())));
    // Passing false starts no new pass, so a dead connection does not cause an endless run of
    // retries. The block keeps its place until the network returns, another upload succeeds or a
    // later pass runs.
    self->unregisterTask(task, false);
  });
}

void WendleDataSender::requestDidCancel(WendleHttpAsyncTask& task, const WendleHTTPResponse&) {
  queue().async(
      [self = self(), task = task.shared_from_this()] { self->unregisterTask(task, false); });
}

void WendleDataSender::requestSuccessComplete(const std::shared_ptr<WendleHttpAsyncTask>& task,
                                              const WendleHTTPResponse& response) {
  log(WendleUtil::kLevel2, fmt::format("WendleSession: async http response code: {}, id [{}]",
                                       response.statusCode(), task->tag()));
  index_->setSentReportSuccessfully(true);
  // Removed before the task is unregistered, since that may reach didCompleteAllTasks, whose
  // limits should count unsent bodies only.
  removeStoredDataWithIdentifier(task->tag());
  unregisterTask(task, true);
  const std::optional<std::string> vendor = WendleUtil::getIdentifierForVendor();
  // The stored identifier changes only after a successful upload, and only if the current one
  // exists and differs; a missing one leaves the stored value alone.
  if (vendor && WendleUtil::getStoredIdentifierForVendor() != vendor) {
    WendleUtil::storeIdentifierForVendor(vendor);
  }
}

std::vector<std::string> WendleDataSender::pendingIdentifiers() const {
  std::vector<std::string> identifiers;
  for (const PendingBlock& block : pending_) identifiers.push_back(block.identifier);
  return identifiers;
}

}  // namespace tidora
