// The processes this program starts to help it (a display server, the web engine's processes)
// are its own to end, in their order: they must not take the signals meant for the program. A
// terminal's Ctrl-C, Ctrl-\ and Ctrl-Z reach its whole foreground process group, and timeout(1)
// and service managers signal the group too; a helper in the program's group would end at once,
// under a program still using it (the display gone in the middle of a page, the engine's
// complaints on the shared error output), while the program ends its work and says so.
#pragma once

#include <signal.h>

namespace platform {

// Made in the parent around the fork of a helper, left in the child until it execs. While it
// lives, the calling thread takes no asynchronous signal, so that none of the program's handlers
// runs in the child (a copy of the program until it execs); the faults a thread cannot defer
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) still come.
class HelperStart {
 public:
  HelperStart();
  ~HelperStart();
  HelperStart(const HelperStart&) = delete;
  HelperStart& operator=(const HelperStart&) = delete;

  // In the child, between fork and exec: puts it in a session of its own, out of reach of the
  // signals sent to the program's group or terminal, drops what was sent to it meanwhile, gives
  // the signals the program handles their default handling and restores the mask from before
  // the start. Async-signal-safe; every helper the program starts goes through it.
  void enterOwnSession() const;

 private:
  sigset_t former_;
};

}  // namespace platform
