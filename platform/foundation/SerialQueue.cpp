#include "platform/foundation/SerialQueue.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace platform {

struct SerialQueue::State {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> tasks;
  bool holdingActivity = false;  // the queue has work, so it holds a virtual clock still
  bool stopping = false;
  bool exited = false;
  bool noWorker = false;  // the system refused the thread: work runs on the caller
};

namespace {

// The queue whose work the calling thread is running, if any.
thread_local const void* t_currentQueue = nullptr;

}  // namespace

SerialQueue::SerialQueue(std::string name)
    : name_(std::move(name)), state_(std::make_shared<State>()) {
  try {
    worker_ = std::thread([state = state_, name = name_] {
      setCurrentThreadName(name);
      work(state);
    });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "SerialQueue %s: no worker thread (%s); running work on the caller\n",
                 name_.c_str(), e.what());
    state_->noWorker = true;
  }
}

SerialQueue::~SerialQueue() {
  RunLoop::main().cancel(state_.get());
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->cv.notify_all();
  if (!worker_.joinable()) return;
  if (isCurrent()) {
    worker_.detach();
  } else {
    worker_.join();
  }
}

void SerialQueue::work(const std::shared_ptr<State>& state) {
  t_currentQueue = state.get();
  int& held = RunLoop::heldActivityOnThisThread();
  std::unique_lock lock(state->mutex);
  for (;;) {
    if (!state->tasks.empty()) {
      std::function<void()> task = std::move(state->tasks.front());
      state->tasks.pop_front();
      held = 1;  // the queue's hold on the clock; sleepFor on this thread lets it go meanwhile
      lock.unlock();
      task();
      task = nullptr;  // captures die before the queue may count as idle
      lock.lock();
      continue;
    }
    if (state->holdingActivity) {
      state->holdingActivity = false;
      held = 0;
      lock.unlock();
      RunLoop::main().endActivity();
      lock.lock();
      continue;
    }
    if (state->stopping) break;
    state->cv.wait(lock);
  }
  state->exited = true;
}

void SerialQueue::enqueue(State& state, std::function<void()> fn) {
  if (!fn) return;
  {
    std::lock_guard lock(state.mutex);
    if (state.exited) return;
    if (!state.noWorker) {
      state.tasks.push_back(std::move(fn));
      if (!state.holdingActivity) {
        // Taken here, before the worker wakes, so the main loop never sees a gap in which it
        // could move a virtual clock past this work.
        state.holdingActivity = true;
        RunLoop::main().beginActivity();
      }
      state.cv.notify_one();
      return;
    }
  }
  fn();  // no worker thread
}

void SerialQueue::async(std::function<void()> fn) {
  enqueue(*state_, std::move(fn));
}

void SerialQueue::sync(const std::function<void()>& fn) {
  if (!fn) return;
  if (isCurrent() || state_->noWorker) {
    fn();
    return;
  }
  std::mutex mutex;
  std::condition_variable cv;
  bool ran = false;
  async([&] {
    // Signals even if fn throws, so the caller is never left waiting.
    struct Signal {
      std::mutex& mutex;
      std::condition_variable& cv;
      bool& ran;
      ~Signal() {
        std::lock_guard lock(mutex);
        ran = true;
        cv.notify_all();
      }
    } signal{mutex, cv, ran};
    fn();
  });
  std::unique_lock lock(mutex);
  cv.wait(lock, [&] { return ran; });
}

bool SerialQueue::isCurrent() const {
  return t_currentQueue == state_.get();
}

void SerialQueue::asyncAfter(double delaySeconds, std::function<void()> fn) {
  if (!fn) return;
  RunLoop::main().postAfter(state_.get(), delaySeconds,
                            [weak = std::weak_ptr<State>(state_), fn = std::move(fn)]() mutable {
                              if (auto state = weak.lock()) enqueue(*state, std::move(fn));
                            });
}

}  // namespace platform
