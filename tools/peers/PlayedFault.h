// The state every service played on loopback keeps for its faults and its printed lines, safe
// under the server's threads, and how a service's table of faults is read by name.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/PrintedLine.h"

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

// Where a played service sends the line it makes for each request it answered, as printedText
// shows a line (every credential in it cut, whatever part of the request the line shows, and
// every control byte written as "\xHH": a line break a client escaped into a field would
// otherwise print a line of its own, which reads as another request). Any thread; a line is
// handed to one sink at a time, in the order the requests ended.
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
    if (!sink_) return;
    sink_(printedText(makeLine(), kPrintedLineCharacters));
  }

 private:
  std::mutex mutex_;
  Sink sink_;
};

// A played service's table of faults is a range of entries with a `fault` and its `name` as a
// command's --fault takes it, `Fault::None` among them. The name of `fault`; "none" for one not
// in the table.
template <class Fault, class Entries>
std::string_view playedFaultName(const Entries& entries, Fault fault) {
  for (const auto& entry : entries) {
    if (entry.fault == fault) return entry.name;
  }
  return "none";
}

// The fault of that name, None excepted; nullopt for any other text.
template <class Fault, class Entries>
std::optional<Fault> playedFaultNamed(const Entries& entries, std::string_view name) {
  for (const auto& entry : entries) {
    if (entry.fault != Fault::None && entry.name == name) return entry.fault;
  }
  return std::nullopt;
}

// Every fault of the table but None, in its order.
template <class Fault, class Entries>
std::vector<Fault> playedFaultsOf(const Entries& entries) {
  std::vector<Fault> all;
  for (const auto& entry : entries) {
    if (entry.fault != Fault::None) all.push_back(entry.fault);
  }
  return all;
}

}  // namespace platform
