// Ctrl-C (SIGINT), SIGTERM and a closed terminal's SIGHUP caught for a command's run instead of
// ending the process at once, so that the command can end its work as the app would and say so
// (CommandStop.h). Main thread, but for StopSignals::caught().
#pragma once

#include <signal.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string_view>

namespace tidora::app {

// How soon the same signal again is the same stop: far sooner than a person presses Ctrl-C
// again, far later than a sender that signals the process and its group one after the other.
inline constexpr int64_t kOneStopNanoseconds = 500'000'000;

// The signals that stop a command: SIGINT, SIGTERM and SIGHUP.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// "SIGINT", "SIGTERM" or "SIGHUP".
const char* stopSignalName(int signal);

// Adds every stop signal to `set`.
void addStopSignals(sigset_t& set);

// Points standard output and error whose reader is gone (a terminal hung up, a pipe's reader
// ended) at /dev/null, so that the lines an ending still says cost nothing and fail nothing.
// Async-signal-safe.
void muteGoneOutputs();

// While an object lives, the stop signals are noted instead of ending the process; the handling
// from before comes back when it ends. Objects nest and share one note, which the outermost one
// clears when it is made: code that turns a stop into an ending of its own (the launch script's
// runner) makes an inner one and takes the signal. A second signal while one is noted ends the
// process at once, whatever the handling from before (a shell ignores SIGINT for a job it starts
// in the background): one line on the error output ("tidora launch: stopped by a second SIGINT;
// ...") and exit code kExitStopped. The same signal again within kOneStopNanoseconds of the first
// is that first stop, sent twice (to the process, then to its group), not a second one. Once a
// stop is noted, SIGPIPE is ignored and outputs whose reader is gone are muted (muteGoneOutputs):
// closing a terminal takes its readers with it, and the ending must still run to its end.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal noted, 0 while none came. Any thread.
  static int caught();
  // The signal noted, 0 for none, which the caller now ends the run for: nobody else acts on it
  // any more (see taken).
  static int take();
  static bool taken();
  // How many objects are in force now.
  static int depth();
  // A descriptor the handler writes a byte to when it notes a signal, to wake a loop that
  // polls it; -1 for none.
  static void setWakeDescriptor(int fd);
  // Ignores the stop signals for the rest of the process's life, for a process that is ending now
  // and has said why or whose result is decided: the objects' end no longer brings back the
  // handling from before.
  static void ignoreFromNow();
  // The command a second signal's line names ("launch", "wendle status"; at most 63 bytes are
  // kept); "" names none.
  static void setCommandName(std::string_view command);

  // A line said off the main thread while a command runs (the requests it waits for) comes
  // before the stop line or not at all: the stop line is the run's last, whoever else still
  // talks. `say` runs unless closeAside came first; answers whether it ran. Any thread; one that
  // says aside blocks the stop signals, so that the handler never waits on its own thread.
  static bool sayAside(const std::function<void()>& say);
  // No aside line from now on; waits for one being said, at most kAsideWaitNanoseconds (a
  // terminal held by Ctrl-S must not hold the stop). Async-signal-safe. The outermost object's
  // making opens them again.
  static void closeAside();
  static constexpr int64_t kAsideWaitNanoseconds = 2'000'000'000;

 private:
  struct sigaction former_[std::size(kStopSignals)]{};
};

}  // namespace tidora::app
