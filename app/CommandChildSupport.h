// For tests that run a command in a child process, to stop it with a signal: the test program
// runs itself again, filtered to one test that runs the command, in the same home and device
// folder, with its standard output and error on a pipe the parent reads. Test programs only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "tools/peers/LocalPeers.h"

extern char** environ;

namespace tidora::app::testing {

// How long a child may take to get going, or to end once told.
inline constexpr int kChildPatienceMillis = 60'000;

// This test program again, running only the test `filter` with the environment of this one but
// for TIDORA_HOME and TIDORA_DEVICE_DIR (this process's sandbox) and `variables` ("NAME=value",
// each replacing one of the same name), its output and error on the pipe end `out`. With
// `ownGroup` it leads a process group of its own, with the stop signals handled by default, so
// that a signal for the group reaches it and what it starts, as a terminal's does. Answers its
// pid, or -1 when it cannot be started.
inline pid_t spawnSelf(const std::string& filter, std::vector<std::string> variables, int out,
                       bool ownGroup = false) {
  variables.push_back("TIDORA_HOME=" + platform::Sandbox::home().string());
  variables.push_back("TIDORA_DEVICE_DIR=" + platform::Sandbox::deviceFolder().string());
  platform::testing::ChildEnvironment environment(std::move(variables));
  std::string self = "/proc/self/exe";
  std::string gtestFilter = "--gtest_filter=" + filter;
  char* argv[] = {self.data(), gtestFilter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownGroup) {
    sigset_t byDefault;
    sigemptyset(&byDefault);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&byDefault, signal);
    posix_spawnattr_setsigdefault(&attributes, &byDefault);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  }
  pid_t child = 0;
  const int failed =
      posix_spawn(&child, "/proc/self/exe", &actions, &attributes, argv, environment.envp());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : child;
}

// Stores remote switches with the storage module shown in this process's sandbox, so that a
// launch there asks the service for none and opens on the storage screen. False when they cannot
// be written.
inline bool storeSwitchesWithTheStorageModule() {
  return platform::writeFileAtomically(
      platform::Sandbox::documents() / "remote_cfg.cfg",
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                  "<key>i.s.a</key><true/><key>i.s.c</key><true/></dict></plist>"));
}

// Where a child's command meets the services: a sandbox of its own, the local peers running and
// named in a host table at `hosts`, and the remote switches stored with the storage module (a
// launch there opens on the storage screen, so the memory screen never scans). Set the peers'
// faults before ready().
struct PeersPlace {
  const platform::testing::ScopedSandbox sandbox;
  platform::LocalPeers peers;
  const std::string hosts = (platform::Sandbox::home() / "hosts.plist").string();

  // False when the peers do not run or the files cannot be written.
  bool ready() {
    return peers.isRunning() && peers.writeHostsPlist(hosts) && storeSwitchesWithTheStorageModule();
  }
};

// Reads `fd` into `text` until it holds `line` (true) or the pipe ends or stays quiet too long;
// an empty `line` reads to the end.
inline bool readUntil(int fd, std::string& text, std::string_view line) {
  char buffer[4096];
  while (line.empty() || text.find(line) == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, kChildPatienceMillis) <= 0) return false;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    text.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

// A run of this test program as a child (spawnSelf, same arguments), its output and error on a
// pipe this side reads into `out`. The child is always waited for: one still there when this goes
// (a failed assertion) is killed first, so that no test leaves a child behind.
class SelfChild {
 public:
  SelfChild(const std::string& filter, std::vector<std::string> variables, bool ownGroup = false)
      : ownGroup_(ownGroup) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = spawnSelf(filter, std::move(variables), fds[1], ownGroup);
    close(fds[1]);
    fd_ = fds[0];
  }
  ~SelfChild() {
    closeOutput();
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  SelfChild(const SelfChild&) = delete;
  SelfChild& operator=(const SelfChild&) = delete;

  bool started() const { return pid_ > 0; }
  // The reading end of its output, -1 once closed.
  int output() const { return fd_; }
  // Reads its output until `out` holds `line` (readUntil: an empty `line` reads to the end).
  bool readUntil(std::string_view line) { return fd_ >= 0 && testing::readUntil(fd_, out, line); }
  // Sends `signal` to the child, or to its whole group when it leads one, as a terminal does.
  void signal(int signal) const {
    if (pid_ > 0) kill(ownGroup_ ? -pid_ : pid_, signal);
  }
  // Its reader goes away, as a closed terminal's does.
  void closeOutput() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Reads the rest of its output, unless its reader went, and waits for it to end: its wait
  // status, or -1 when it was not started.
  int end() {
    readUntil("");
    closeOutput();
    int status = -1;
    if (pid_ <= 0 || waited_) return -1;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    waited_ = true;
    return status;
  }

  std::string out;

 private:
  const bool ownGroup_;
  pid_t pid_ = -1;
  int fd_ = -1;
  bool waited_ = false;
};

}  // namespace tidora::app::testing
