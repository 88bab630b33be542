#pragma once
// How a peer program waits for Ctrl-C, SIGTERM or SIGHUP. The peers' servers answer on threads of
// their own, and a signal meant for the process may land on any thread that does not block it: a
// handler that only sets a flag then leaves the main thread asleep in pause() for good, and a
// signal that comes between the flag's check and pause() is lost the same way. So the main thread
// blocks the stop signals before it starts a server (every thread it starts inherits the block) and
// takes them with sigwait, which cannot miss one that came early.

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/foundation/PrintedLine.h"

namespace platform {

inline sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // A closed terminal's hangup stops the peer as Ctrl-C does: its ending (the lines it owes)
  // still runs.
  sigaddset(&set, SIGHUP);
  return set;
}

// First thing in main(), before any server starts.
inline void holdStopSignals() {
  const sigset_t set = stopSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Returns the signal that asked the program to stop.
inline int waitForStopSignal() {
  const sigset_t set = stopSignalSet();
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  return signal;
}

// The last step of a peer program before it serves: prints `lines` (its base URLs, which whoever
// started it reads as the sign that it is ready) in one piece and waits for the stop signal, which
// it returns. Whoever reads them may call at once, and a request that came before the program's
// line sinks and observers were set would go unprinted: everything that prints what a request
// brings, and the host table, are set before this, and nothing that serves is set after.
inline int sayReadyAndWaitForStopSignal(const std::string& lines) {
  printLines(stdout, lines);
  return waitForStopSignal();
}

}  // namespace platform
