// `tidora launch` without a script, as a process: it runs until it is told to stop, then ends
// the app as the system does, its clean's fill file going with it, and exits 0.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/Commands.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "src/clean/MemBooster.h"
#include "src/clean/SandboxLock.h"
#include "src/clean/StorageHelper.h"
#include "tools/peers/LocalPeers.h"

extern char** environ;

namespace tidora::app {
namespace {

// The child's exit status when its launch exited 0: a run that found no test, or skipped it,
// exits 0 and must not pass for one.
constexpr int kChildDone = 42;
constexpr char kChildVariable[] = "TIDORA_LAUNCH_CHILD";
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
// How long the child may take to get going, or to end once told.
constexpr int kPatienceMillis = 60'000;

// Claims nothing, whatever the boost asks for.
class NoClaimer : public MemoryClaimer {
 public:
  ClaimResult claimAndHold(uint64_t, double, const KeepClaiming&) override {
    return {ClaimEnd::Refused, 0};
  }
};

// This test program again, running only LaunchChildProcess.Runs in the same home and device
// folder against `hosts`, with its output on the pipe `out`; answers its pid.
pid_t spawnChild(const std::string& hosts, int out) {
  std::vector<std::string> env = {"TIDORA_HOME=" + platform::Sandbox::home().string(),
                                  "TIDORA_DEVICE_DIR=" + platform::Sandbox::deviceFolder().string(),
                                  "TIDORA_HOSTS=" + hosts, std::string(kChildVariable) + "=1"};
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view name(*entry);
    if (!name.starts_with("TIDORA_HOME=") && !name.starts_with("TIDORA_DEVICE_DIR=") &&
        !name.starts_with("TIDORA_HOSTS=")) {
      env.emplace_back(*entry);
    }
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=LaunchChildProcess.Runs";
  char* argv[] = {self.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  pid_t child = 0;
  const int failed = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : child;
}

// Reads `fd` into `text` until it holds `line` (true) or the pipe ends or stays quiet too long;
// an empty `line` reads to the end.
bool readUntil(int fd, std::string& text, std::string_view line) {
  char buffer[4096];
  while (line.empty() || text.find(line) == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, kPatienceMillis) <= 0) return false;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    text.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

TEST(LaunchCommandTest, APlainLaunchRunsUntilSigtermThenEndsTheAppAndExitsZero) {
  const platform::testing::ScopedSandbox sandbox;
  platform::LocalPeers peers;
  ASSERT_TRUE(peers.isRunning());
  const std::string hosts = (platform::Sandbox::home() / "hosts.plist").string();
  ASSERT_TRUE(peers.writeHostsPlist(hosts));
  // Stored switches with the storage module: the launch asks for none and opens on the storage
  // screen, so the memory screen never scans.
  ASSERT_TRUE(platform::writeFileAtomically(
      platform::Sandbox::documents() / "remote_cfg.cfg",
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                  "<key>i.s.a</key><true/><key>i.s.c</key><true/></dict></plist>")));

  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  const pid_t child = spawnChild(hosts, pipeFds[1]);
  close(pipeFds[1]);
  ASSERT_GT(child, 0);
  std::string out;
  const bool running = readUntil(pipeFds[0], out, "the app runs until Ctrl-C (SIGINT) or SIGTERM");
  if (running) {
    // The fill file of the child's clean, once the launch has cleared any left behind.
    ASSERT_TRUE(platform::writeFileAtomically(StorageHelper::getTempFilePath(), "filled"));
  }
  kill(child, SIGTERM);
  readUntil(pipeFds[0], out, "");
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(running) << out;

  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), kChildDone) << out;
  EXPECT_NE(out.find("SIGTERM: the system ends the app"), std::string::npos) << out;
  EXPECT_NE(out.find("the app is not running"), std::string::npos) << out;
  EXPECT_NE(out.find("] ended"), std::string::npos) << out;
  EXPECT_FALSE(platform::fileExists(StorageHelper::getTempFilePath()));
}

// Runs only as the child of the test above, on fake memory figures that a boost could not act
// on anyway, holding the clean lock as a clean under way does.
TEST(LaunchChildProcess, Runs) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "the child of another test";
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setSampleLaptop();
  fake->setMemory(platform::FakeSystemSource::memoryWith(8 * kGiB, 6 * kGiB));
  const platform::ScopedSystemSource source(fake);
  MemBooster::sharedInstance().setClaimer(std::make_shared<NoClaimer>());
  // A clean of this process under way, as far as its fill file and lock tell.
  const SandboxLock cleaning = SandboxLock::tryAcquire(StorageHelper::kCleanLockName);
  ASSERT_EQ(cleaning.state(), SandboxLock::State::kHeld);
  const int code = runLaunch({});
  std::fflush(nullptr);
  std::_Exit(code == 0 ? kChildDone : code);
}

}  // namespace
}  // namespace tidora::app
