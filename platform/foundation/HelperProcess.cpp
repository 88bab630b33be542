#include "platform/foundation/HelperProcess.h"

#include <pthread.h>
#include <unistd.h>

namespace platform {
namespace {

// A fault raised by the thread's own instruction cannot wait: blocked, it would end the process
// without its handler.
constexpr int kSynchronous[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

bool handled(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 ||
         (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

}  // namespace

HelperStart::HelperStart() {
  sigset_t all;
  sigfillset(&all);
  for (const int signal : kSynchronous) sigdelset(&all, signal);
  pthread_sigmask(SIG_BLOCK, &all, &former_);
}

HelperStart::~HelperStart() {
  pthread_sigmask(SIG_SETMASK, &former_, nullptr);
}

void HelperStart::enterOwnSession() const {
  // A child of fork leads no group, so this cannot fail.
  setsid();
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) != 0) continue;
    const bool wasHandled = handled(now);
    if (!wasHandled && sigismember(&pending, signal) != 1) continue;
    // Ignoring a pending signal drops it: it was meant for the program, before this session.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(signal, &ignore, nullptr);
    if (wasHandled) {
      struct sigaction byDefault {};
      byDefault.sa_handler = SIG_DFL;
      sigemptyset(&byDefault.sa_mask);
      sigaction(signal, &byDefault, nullptr);
    } else {
      sigaction(signal, &now, nullptr);
    }
  }
  sigprocmask(SIG_SETMASK, &former_, nullptr);
}

}  // namespace platform
