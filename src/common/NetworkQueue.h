// A request queue over the platform's HTTP client: requests run in the order they were added,
// at most a fixed number at a time, and every callback of a request arrives on the main run
// loop. The app's two request objects stand on it: the shared queue of httpRequestWithASI
// (four at a time) and the one-at-a-time queue of HttpQuestHepler.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/net/HttpClient.h"

namespace tidora {

class NetworkQueue {
 public:
  // Called on the main loop when the request is handed to the network, before any other
  // callback of it.
  using Started = std::function<void()>;
  using Completion = platform::HttpCompletion;

  // A request added to the queue. Cancelling drops it from the queue, or stops it when it runs;
  // its completion then runs with a response whose error is HttpError::Cancelled.
  class Operation {
   public:
    ~Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    // Exact on the main thread, where the callbacks run: a response that has not been handed
    // over by then never is. Cancelling twice, or after the completion ran, does nothing. Any
    // thread.
    void cancel();
    bool isCancelled() const;

   private:
    friend class NetworkQueue;
    Operation() = default;
    struct Shared;
    std::shared_ptr<Shared> shared_;
  };

  // A queue that runs at most `maxConcurrent` requests at once (at least 1) through `client`,
  // which must outlive the queue's requests.
  explicit NetworkQueue(int maxConcurrent,
                        platform::HttpClient& client = platform::HttpClient::shared());
  // Cancels everything queued or running; their completions still run, as cancelled.
  ~NetworkQueue();
  NetworkQueue(const NetworkQueue&) = delete;
  NetworkQueue& operator=(const NetworkQueue&) = delete;

  // Queues `request`. When its turn comes, `started` runs on the main loop and the request is
  // sent; `completion` runs exactly once on the main loop with the response (a failed one
  // included), and only then does the next queued request get its turn. A request cancelled
  // first, before or after it started, gets a response with HttpError::Cancelled instead (and
  // `started` only if it had started). Never calls back inline. Any thread.
  std::shared_ptr<Operation> add(platform::HttpRequest request, Started started,
                                 Completion completion);

  // Cancels every queued and running request. Any thread.
  void cancelAllOperations();

  // Requests added and not yet ended (queued or running). Any thread.
  size_t operationCount() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tidora
