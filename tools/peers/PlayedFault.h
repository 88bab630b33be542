// The state every service played on loopback keeps for its faults and its printed lines, safe
// under the server's threads.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

// The fault a played service answers with: `Fault::None` until set, then the fault set for the
// next `count` requests that can play it (a count of 0 or less: until set again). Any thread.
template <class Fault>
class PlayedFault {
 public:
  void set(Fault fault, int count) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
    count_ = count;
  }
  // The fault for the request at hand, counted off.
  Fault take() {
    std::lock_guard lock(mutex_);
    const Fault fault = fault_;
    if (count_ > 0 && --count_ == 0) fault_ = Fault::None;
    return fault;
  }

 private:
  std::mutex mutex_;
  Fault fault_ = Fault::None;
  int count_ = -1;
};

// Where a played service sends the line it makes for each request it answered. Any thread; a
// line is handed to one sink at a time, in the order the requests ended.
class PlayedLineSink {
 public:
  using Sink = std::function<void(const std::string& line)>;

  void set(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
  }
  // Makes the line only when a sink is set.
  template <class MakeLine>
  void emit(MakeLine&& makeLine) {
    std::lock_guard lock(mutex_);
    if (sink_) sink_(makeLine());
  }

 private:
  std::mutex mutex_;
  Sink sink_;
};

}  // namespace platform
