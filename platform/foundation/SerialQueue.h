// A named queue that runs its work one item at a time, in the order queued, on a worker thread
// of its own: what the original did with serial dispatch queues. While it has work the queue
// counts as background work in flight, so a virtual clock holds still until its results are
// posted back (see RunLoop.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform {

class SerialQueue {
 public:
  // Starts the worker thread, named after the queue. Any thread.
  explicit SerialQueue(std::string name);
  // Drains, then stops: work already queued (and work that work queues) runs before the
  // destructor returns; delayed work not yet due is dropped. Called from the queue's own work,
  // it cannot wait for itself: the worker then finishes the queue on its own and exits.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& name() const { return name_; }

  // Queues fn to run after everything queued before it. Any thread.
  void async(std::function<void()> fn);

  // Runs fn on the queue and returns once it has run. Called from the queue's own work it runs
  // fn at once (waiting for itself would deadlock). Any thread; it deadlocks as a dispatch
  // queue would if the queue's current work waits for the caller (for instance the main thread
  // calling sync while that work uses runOnMain(fn, true)).
  void sync(const std::function<void()>& fn);

  // True when called from work running on this queue. Any thread.
  bool isCurrent() const;

  // Queues fn after delaySeconds on the installed clock. The delay is kept by the main run loop,
  // so it passes only while the main loop runs (it always does in the app; tests run it with
  // runUntil, stepping a virtual clock). Any thread.
  void asyncAfter(double delaySeconds, std::function<void()> fn);

 private:
  struct State;
  static void work(const std::shared_ptr<State>& state);
  static void enqueue(State& state, std::function<void()> fn);

  const std::string name_;
  const std::shared_ptr<State> state_;
  std::thread worker_;
};

}  // namespace platform
