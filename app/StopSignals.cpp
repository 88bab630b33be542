#include "app/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/ExitCodes.h"

namespace tidora::app {
namespace {

// Set by the handler, so only sig_atomic_t: the signal noted, and whether someone took it.
volatile std::sig_atomic_t g_caught = 0;
volatile std::sig_atomic_t g_taken = 0;
volatile std::sig_atomic_t g_wakeFd = -1;
// When the noted signal came, in nanoseconds of the monotonic clock.
std::atomic<int64_t> g_caughtAt{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "read and written by the handler");
// Whether aside lines are closed, and how many are being said right now. Sequentially
// consistent: a sayer that counts itself and then finds them open is seen by the closer.
std::atomic<bool> g_asideClosed{false};
std::atomic<int> g_asideSaying{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read and written by the handler");
// Main thread only.
int g_depth = 0;
bool g_ignoring = false;

// The command a second signal's line names, with its length; written on the main thread while
// no signal is noted.
char g_command[64] = {};
volatile std::sig_atomic_t g_commandLength = 0;

// Appends `text` to the line at `end`, within `last`; answers the new end.
char* append(char* end, const char* last, std::string_view text) {
  const size_t room = static_cast<size_t>(last - end);
  const size_t length = std::min(text.size(), room);
  std::memcpy(end, text.data(), length);
  return end + length;
}

// A second one: the user wants out now, whatever the ending still does, and whatever the
// handling before the first (re-raising into an inherited "ignore" would change nothing). Only
// async-signal-safe calls: the line is made on the stack and written at once, and the process
// ends without its exit handlers.
[[noreturn]] void endAtOnce(int signal) {
  StopSignals::closeAside();
  char line[256];
  const char* last = line + sizeof line;
  char* end = append(line, last, "tidora");
  if (g_commandLength > 0) {
    end = append(end, last, " ");
    end = append(end, last, std::string_view(g_command, static_cast<size_t>(g_commandLength)));
  }
  end = append(end, last, ": stopped by a second ");
  end = append(end, last, stopSignalName(signal));
  end = append(end, last,
               "; the ending under way was cut short, so what it had not saved yet is lost\n");
  // A signal handler may call no printing function; the line is all our own words.
  [[maybe_unused]] const ssize_t wrote =
      write(STDERR_FILENO, line, static_cast<size_t>(end - line));  // printing-door: signal-safe
  _exit(kExitStopped);
}

int64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void noteStopSignal(int signal) {
  const int64_t now = monotonicNanoseconds();
  if (g_caught != 0) {
    // The same signal again at once is the same stop, sent twice: timeout(1) and service
    // managers signal the process and then its group. No time yet: another thread is noting
    // that first one right now.
    const int64_t firstAt = g_caughtAt.load();
    if (g_caught == signal && (firstAt == 0 || now - firstAt < kOneStopNanoseconds)) return;
    endAtOnce(signal);
  }
  g_caughtAt.store(now);
  g_caught = signal;
  // The ending still prints: to a reader that is gone, that must neither end the process
  // (SIGPIPE) nor fail.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  muteGoneOutputs();
  if (g_wakeFd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t wrote = write(g_wakeFd, &byte, 1);
  }
}

}  // namespace

const char* stopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "SIGTERM";
  }
}

void addStopSignals(sigset_t& set) {
  for (const int signal : kStopSignals) sigaddset(&set, signal);
}

void muteGoneOutputs() {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    pollfd output{fd, POLLOUT, 0};
    if (poll(&output, 1, 0) != 1 || (output.revents & (POLLERR | POLLHUP)) == 0) continue;
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) continue;
    dup2(nowhere, fd);
    close(nowhere);
  }
}

StopSignals::StopSignals() {
  if (g_depth == 0) {
    g_caught = 0;
    g_taken = 0;
    g_caughtAt.store(0);
    g_asideClosed.store(false);
  }
  struct sigaction stop {};
  stop.sa_handler = noteStopSignal;
  sigemptyset(&stop.sa_mask);
  // The others wait while the handler runs, so a second signal sees the first noted.
  addStopSignals(stop.sa_mask);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &stop, &former_[i]);
  }
  ++g_depth;
}

StopSignals::~StopSignals() {
  --g_depth;
  if (g_ignoring) return;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &former_[i], nullptr);
  }
}

int StopSignals::caught() {
  return g_caught;
}

int StopSignals::take() {
  if (g_caught != 0) g_taken = 1;
  return g_caught;
}

bool StopSignals::taken() {
  return g_taken != 0;
}

int StopSignals::depth() {
  return g_depth;
}

void StopSignals::setWakeDescriptor(int fd) {
  g_wakeFd = fd;
}

void StopSignals::ignoreFromNow() {
  g_ignoring = true;
  for (const int signal : kStopSignals) std::signal(signal, SIG_IGN);
}

void StopSignals::setCommandName(std::string_view command) {
  const size_t length = std::min(command.size(), sizeof g_command - 1);
  g_commandLength = 0;
  std::memcpy(g_command, command.data(), length);
  g_commandLength = static_cast<std::sig_atomic_t>(length);
}

bool StopSignals::sayAside(const std::function<void()>& say) {
  g_asideSaying.fetch_add(1);
  const bool open = !g_asideClosed.load();
  if (open) say();
  g_asideSaying.fetch_sub(1);
  return open;
}

void StopSignals::closeAside() {
  g_asideClosed.store(true);
  const timespec pause{0, 1'000'000};
  for (int64_t waited = 0; g_asideSaying.load() > 0 && waited < kAsideWaitNanoseconds;
       waited += pause.tv_nsec) {
    nanosleep(&pause, nullptr);
  }
}

}  // namespace tidora::app
