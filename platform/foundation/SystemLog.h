// The system log the SDKs write their lines to, where the phone had its console log: each line
// goes to stderr, whole, so lines of several threads never mix. Tests put a sink of their own in
// its place to read what was logged.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

class SystemLog {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // Writes `line` (without its end of line) to the sink in force, stderr by default. Lines are
  // delivered one at a time, in the order the calls took the log's lock. Any thread.
  static void write(std::string_view line);

  // Sends every later line to `sink` (an empty one means stderr again) and answers the sink it
  // replaces. The sink runs under the log's lock: it must not write to the log itself. Any
  // thread; meant for tests.
  static Sink setSink(Sink sink);
};

}  // namespace platform
