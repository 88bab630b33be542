#include "platform/ui/Display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/HelperProcess.h"

namespace platform::ui {
namespace {

// Long enough for a loaded machine; Xvfb is usually up in a few tens of milliseconds.
constexpr int kStartTimeoutMs = 15000;

// A server that has not ended this long after SIGTERM is killed.
constexpr auto kServerEndLimit = std::chrono::seconds(3);

pid_t serverPid = -1;
// The display the process draws on, set once by ensureDisplay on the main thread.
std::string display;

std::optional<std::filesystem::path> findInPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, colon)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

// The web engine's helper processes, children of this one, by the names they give themselves.
bool isWebEngineHelper(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.rfind("WebKit", 0) == 0;
}

// A web process that the engine started just before a command ended would open the display
// only after the server below has gone, and say "cannot open display" on the error output the
// two share. Such helpers end with the app anyway: they go first, without a word.
void endWebEngineHelpers() {
  std::vector<pid_t> helpers;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream children(task.path() / "children");
    pid_t pid = 0;
    while (children >> pid) {
      if (pid != serverPid && isWebEngineHelper(pid)) helpers.push_back(pid);
    }
  }
  for (const pid_t pid : helpers) kill(pid, SIGKILL);
  // The engine's own child watch may reap one first; then it is gone all the same.
  for (const pid_t pid : helpers) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

// Whether `pid`, a child of this process, has ended (and is reaped) within `limit`.
bool endsWithin(pid_t pid, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
    // ECHILD: reaped already, or never ours to wait for; either way nothing is left to wait on.
    if (reaped == pid || (reaped < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void stopServer() {
  if (serverPid <= 0) return;
  endWebEngineHelpers();
  kill(serverPid, SIGTERM);
  // A server stuck on its clients, or stopped, would hold the end of the run for good.
  if (!endsWithin(serverPid, kServerEndLimit)) {
    kill(serverPid, SIGKILL);
    while (waitpid(serverPid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  serverPid = -1;
}

// Reads the display number that Xvfb writes to `fd` once it accepts clients.
std::optional<int> readDisplayNumber(int fd) {
  std::string text;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd pfd{fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[32];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;  // the server exited before it was ready
    text.append(buffer, static_cast<size_t>(got));
    if (text.find('\n') == std::string::npos) continue;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || number < 0) return std::nullopt;
    return static_cast<int>(number);
  }
}

bool startServer(std::string& error) {
  const auto xvfb = findInPath("Xvfb");
  if (!xvfb) {
    error = "DISPLAY is not set and Xvfb is not installed (Debian package xvfb)";
    return false;
  }
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe for Xvfb: ") + std::strerror(errno);
    return false;
  }
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  const std::string fdText = std::to_string(ready[1]);
  const char* argv[] = {"Xvfb",    "-displayfd", fdText.c_str(), "-nolisten", "tcp",
                        "-screen", "0",          "1280x1024x24", nullptr};
  const pid_t parent = getpid();
  pid_t pid = -1;
  int forkErrno = 0;
  {
    const HelperStart start;
    pid = fork();
    forkErrno = errno;
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      start.enterOwnSession();
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      fcntl(ready[1], F_SETFD, 0);
      if (devNull >= 0) {
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
      }
      execv(xvfb->c_str(), const_cast<char* const*>(argv));
      _exit(127);
    }
  }
  close(ready[1]);
  if (devNull >= 0) close(devNull);
  if (pid < 0) {
    close(ready[0]);
    error = std::string("cannot start Xvfb: ") + std::strerror(forkErrno);
    return false;
  }
  serverPid = pid;
  const std::optional<int> number = readDisplayNumber(ready[0]);
  close(ready[0]);
  if (!number) {
    stopServer();
    error = "Xvfb did not come up";
    return false;
  }
  display = ":" + std::to_string(*number);
  std::atexit(stopServer);
  return true;
}

}  // namespace

void endHelperProcesses() {
  endWebEngineHelpers();
  stopServer();
}

bool ensureDisplay(std::string* error) {
  static std::string failure;
  static const bool ok = [] {
    const char* given = std::getenv("DISPLAY");
    if (given != nullptr && *given != '\0') {
      display = given;
      return true;
    }
    return startServer(failure);
  }();
  if (!ok && error) *error = failure;
  return ok;
}

std::string displayName() {
  return display;
}

}  // namespace platform::ui
