// The system log the SDKs write their lines to, where the phone had its console log, and the
// switch that decides whether such developer's lines reach the error output at all. A user sees
// them only when asking for them (TIDORA_DEBUG=1): otherwise the error output carries only what
// went wrong in what the user asked for. A line goes to stderr whole, so lines of several threads
// never mix. Tests put a sink of their own in the log's place to read what was logged.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

class SystemLog {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // Writes `line` (without its end of line), its credentials cut by maskSecrets, to the sink in
  // force; without one, to stderr when isDebugLogging(). Lines are delivered one at a time, in
  // the order the calls took the log's lock. Any thread.
  static void write(std::string_view line);

  // True when a line written now would go somewhere (a sink is set, or isDebugLogging()): a
  // caller whose line costs work to make (masking a long answer's secrets) asks first. Any
  // thread.
  static bool isEnabled();

  // Sends every later line to `sink` (an empty one means stderr again) and answers the sink it
  // replaces. The sink runs under the log's lock: it must not write to the log itself. Any
  // thread; meant for tests.
  static Sink setSink(Sink sink);
};

// True when TIDORA_DEBUG holds anything but "" or "0" (read once, at the first call), or as set
// by setDebugLogging. Any thread.
bool isDebugLogging();
// Replaces what the environment said, for the rest of the process. Any thread; meant for tests.
void setDebugLogging(bool enabled);
// Writes `line` (without its end of line) to stderr, whole but for its credentials (cut by
// maskSecrets), when isDebugLogging(); otherwise nothing. For the notes of code that is no SDK (the
// statistics, the compression helpers). Any thread.
void debugLog(std::string_view line);

}  // namespace platform
