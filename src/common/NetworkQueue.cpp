/*
 * Runs HTTP requests in order with a limited number in flight. An added operation waits in a list
 * until the main loop launches it; its response frees the place, runs the completion and launches
 * the next. A cancel sets a flag from whichever thread calls it, and the main loop then reports
 * the cancelled response. The queue's mutex guards both lists and the closed flag, while an
 * operation's own mutex guards its task.
 */
#include "src/common/NetworkQueue.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace tidora {

struct NetworkQueue::Operation::Shared {
  platform::HttpRequest request;
  Started started;
  Completion completion;
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::shared_ptr<platform::HttpTask> task;  // set once it runs
  std::weak_ptr<NetworkQueue::State> queue;  // told when a cancel frees a place
  std::atomic<bool> reported{false};

  // Runs the completion unless it already ran: a response and a cancel may race when the
  // cancel comes from another thread. Main thread.
  void report(platform::HttpResponse response) {
    if (reported.exchange(true) || !completion) return;
    completion(std::move(response));
  }
};

struct NetworkQueue::State : std::enable_shared_from_this<State> {
  using OperationPtr = std::shared_ptr<Operation::Shared>;

  // A limit of 0 or less becomes 1; otherwise launch() would never find room.
  State(int max, platform::HttpClient& c) : maxConcurrent(std::max(max, 1)), client(c) {}

  const int maxConcurrent;
  platform::HttpClient& client;
  mutable std::mutex mutex;
  std::deque<OperationPtr> waiting;
  std::vector<OperationPtr> running;
  bool closed = false;

  // Starts waiting operations while there is room. Main thread.
  void launch() {
    while (true) {
      OperationPtr next;
      {
        std::lock_guard lock(mutex);
        if (closed || static_cast<int>(running.size()) >= maxConcurrent) return;
        while (!waiting.empty() && waiting.front()->cancelled) waiting.pop_front();
        if (waiting.empty()) return;
        next = waiting.front();
        waiting.pop_front();
        running.push_back(next);
      }
      if (next->started) next->started();
      // The started callback may itself cancel the operation, which then gives its place back
      // without being sent.
      if (next->cancelled) {
        finish(next);
        continue;
      }
      // A weak reference, so a pending response doesn't keep the queue's state alive. Once the
      // state is gone, the queue's destructor has already cancelled the operation.
      std::weak_ptr<State> weak = weak_from_this();
      auto task = client.start(next->request, [weak, next](platform::HttpResponse response) {
        auto self = weak.lock();
        if (!self) return;
        // The place is freed before the completion runs, and the next launch comes after it, so
        // the next request starts only once this one has reported.
        self->finish(next);
        next->report(std::move(response));
        self->launch();
      });
      // cancel() sets the flag before it reads the task under this mutex. Either it finds the task
      // stored here, or the check below sees its flag, so a cancel can't slip between the two.
      std::lock_guard lock(next->mutex);
      next->task = std::move(task);
      if (next->cancelled) {
        next->task->cancel();
        // A cancelled task never completes, so its place is given back here.
        finish(next);
      }
    }
  }

  void finish(const OperationPtr& operation) {
    std::lock_guard lock(mutex);
    std::erase(running, operation);
  }

  // Asks the main loop to start what can start; also frees places of cancelled operations.
  void scheduleLaunch() {
    std::weak_ptr<State> weak = weak_from_this();
    platform::runOnMain([weak] {
      if (auto self = weak.lock()) {
        self->reapCancelled();
        self->launch();
      }
    });
  }

  void reapCancelled() {
    std::lock_guard lock(mutex);
    std::erase_if(running, [](const OperationPtr& op) { return op->cancelled.load(); });
  }
};

void NetworkQueue::Operation::cancel() {
  if (shared_->cancelled.exchange(true)) return;
  std::shared_ptr<platform::HttpTask> task;
  {
    std::lock_guard lock(shared_->mutex);
    task = shared_->task;
  }
  if (task) task->cancel();
  // Posted, not called, so the completion never runs inside cancel(); the captured pointer keeps
  // the operation alive until then.
  platform::runOnMain([shared = shared_] {
    platform::HttpResponse cancelled;
    cancelled.error = platform::HttpError::Cancelled;
    cancelled.errorMessage = "cancelled";
    cancelled.finalUrl = shared->request.url;
    shared->report(std::move(cancelled));
  });
  if (auto queue = shared_->queue.lock()) queue->scheduleLaunch();
}

bool NetworkQueue::Operation::isCancelled() const {
  return shared_->cancelled.load();
}

NetworkQueue::NetworkQueue(int maxConcurrent, platform::HttpClient& client)
    : state_(std::make_shared<State>(maxConcurrent, client)) {}

NetworkQueue::~NetworkQueue() {
  cancelAllOperations();
  std::lock_guard lock(state_->mutex);
  // Launches already posted to the main loop see this flag and start nothing.
  state_->closed = true;
}

std::shared_ptr<NetworkQueue::Operation> NetworkQueue::add(platform::HttpRequest request,
                                                           Started started, Completion completion) {
  auto shared = std::make_shared<Operation::Shared>();
  shared->request = std::move(request);
  shared->started = std::move(started);
  shared->completion = std::move(completion);
  shared->queue = state_;
  std::shared_ptr<Operation> operation(new Operation());
  operation->shared_ = shared;
  {
    std::lock_guard lock(state_->mutex);
    state_->waiting.push_back(shared);
  }
  state_->scheduleLaunch();
  return operation;
}

void NetworkQueue::cancelAllOperations() {
  std::vector<State::OperationPtr> all;
  {
    std::lock_guard lock(state_->mutex);
    // Copied so that the cancels below run without the queue's mutex held.
    all.assign(state_->waiting.begin(), state_->waiting.end());
    all.insert(all.end(), state_->running.begin(), state_->running.end());
  }
  for (const auto& shared : all) {
    Operation handle;
    handle.shared_ = shared;
    handle.cancel();
  }
}

size_t NetworkQueue::operationCount() const {
  std::lock_guard lock(state_->mutex);
  size_t count = state_->running.size();
  // Cancelled operations still waiting are left out, but a running one counts until its place is
  // freed.
  for (const auto& op : state_->waiting) count += op->cancelled ? 0 : 1;
  return count;
}

}  // namespace tidora
