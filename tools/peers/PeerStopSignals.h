#pragma once
// How a peer program waits for Ctrl-C or SIGTERM. The peers' servers answer on threads of their
// own, and a signal meant for the process may land on any thread that does not block it: a
// handler that only sets a flag then leaves the main thread asleep in pause() for good, and a
// signal that comes between the flag's check and pause() is lost the same way. So the main thread
// blocks both signals before it starts a server (every thread it starts inherits the block) and
// takes them with sigwait, which cannot miss one that came early.

#include <pthread.h>

#include <csignal>

namespace platform {

inline sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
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

}  // namespace platform
