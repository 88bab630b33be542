// `tidora launch` as a process told to stop: without a script (from the home screen or by a URL)
// it runs until then and exits 0; with one it stops the script where it is, says so and exits 3.
// Either way the app ends as the system ends it, its clean's fill file going with it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/CommandChildSupport.h"
#include "app/CommandStop.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/RequestWaitNotice.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/ApplicationNotifications.h"
#include "src/clean/MemBooster.h"
#include "src/clean/SandboxLock.h"
#include "src/clean/StorageHelper.h"
#include "tools/peers/LocalPeers.h"

namespace tidora::app {
namespace {

// The child's exit status when its launch exited 0: a run that found no test, or skipped it,
// exits 0 and must not pass for one.
constexpr int kChildDone = 42;
constexpr char kChildVariable[] = "TIDORA_LAUNCH_CHILD";
// The child's --url and --script, when set.
constexpr char kChildUrlVariable[] = "TIDORA_LAUNCH_CHILD_URL";
constexpr char kChildScriptVariable[] = "TIDORA_LAUNCH_CHILD_SCRIPT";
// Set: the child starts with SIGINT and SIGTERM ignored, as a shell starts a job in the
// background.
constexpr char kChildIgnoringVariable[] = "TIDORA_LAUNCH_CHILD_IGNORING";
// Set: the app's end, once a signal has begun it, waits until a second signal ends the process.
constexpr char kChildHeldEndingVariable[] = "TIDORA_LAUNCH_CHILD_HELD_ENDING";
// Said by that child as its ending begins to wait.
constexpr char kEndingHeld[] = "the ending waits for a second signal";
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

// Claims nothing, whatever the boost asks for.
class NoClaimer : public MemoryClaimer {
 public:
  ClaimResult claimAndHold(uint64_t, double, const KeepClaiming&) override {
    return {ClaimEnd::Refused, 0};
  }
};

// How the child of launchChild starts and ends.
struct ChildWay {
  bool ignoring = false;    // with SIGINT and SIGTERM ignored
  bool ownGroup = false;    // leading a process group of its own
  bool heldEnding = false;  // its ending held until a second signal
};

// This test program again, running only LaunchChildProcess.Runs against `hosts`, launched by
// `url` and playing `script` when they are not empty.
testing::SelfChild launchChild(const std::string& hosts, const std::string& url,
                               const std::string& script, ChildWay way = {}) {
  return testing::SelfChild(
      "LaunchChildProcess.Runs",
      {"TIDORA_HOSTS=" + hosts, std::string(kChildVariable) + "=1",
       std::string(kChildUrlVariable) + "=" + url, std::string(kChildScriptVariable) + "=" + script,
       std::string(kChildIgnoringVariable) + "=" + (way.ignoring ? "1" : ""),
       std::string(kChildHeldEndingVariable) + "=" + (way.heldEnding ? "1" : "")},
      way.ownGroup);
}

TEST(LaunchCommandTest, AStopSignalEndsTheAppAsTheSystemDoesAndTheRunSaysHowItEnded) {
  struct Case {
    const char* url;
    const char* script;  // the script's text, "" for none
    int signal;
    const char* ready;  // the line after which the child is told to stop
    int status;         // the child's exit status
    std::vector<const char*> said;
  };
  const Case cases[] = {
      {"", "", SIGTERM, "the app runs until Ctrl-C (SIGINT) or SIGTERM", kChildDone,
       {"launched from the home screen", "SIGTERM: the system ends the app"}},
      // Any URL but the quick boost's launches the app all the same, which takes it only for the
      // status bar.
      {"https://example.invalid/news", "", SIGINT,
       "the app runs until Ctrl-C (SIGINT) or SIGTERM", kChildDone,
       {"launched by https://example.invalid/news",
        "https://example.invalid/news delivered through openURL; the status bar's style: ",
        "SIGINT: the system ends the app"}},
      // A script stops where it is: the run did not do what it was asked.
      {"", "wait 0.1\nwait 600\nbackground\n", SIGTERM, "> wait 600", kExitStopped,
       {"SIGTERM: the system ends the app",
        "tidora launch: stopped by SIGTERM at line 2 (wait 600); the app was ended as the "
        "system ends it and what the app saved stays\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.url << " " << c.script);
    testing::PeersPlace place;
    ASSERT_TRUE(place.ready());
    const std::string& hosts = place.hosts;
    std::string script;
    if (*c.script) {
      script = (platform::Sandbox::home() / "script.txt").string();
      ASSERT_TRUE(platform::writeFileAtomically(script, std::string(c.script)));
    }

    testing::SelfChild child = launchChild(hosts, c.url, script);
    ASSERT_TRUE(child.started());
    const bool running = child.readUntil(c.ready);
    if (running) {
      // The fill file of the child's clean, once the launch has cleared any left behind.
      ASSERT_TRUE(platform::writeFileAtomically(StorageHelper::getTempFilePath(), "filled"));
    }
    child.signal(c.signal);
    const int status = child.end();
    const std::string& out = child.out;
    ASSERT_TRUE(running) << out;

    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << out;
    for (const char* line : c.said) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_NE(out.find("the app is not running"), std::string::npos) << out;
    EXPECT_NE(out.find("] ended"), std::string::npos) << out;
    EXPECT_EQ(out.find("> background"), std::string::npos) << out;
    EXPECT_FALSE(platform::fileExists(StorageHelper::getTempFilePath()));
  }
}

// Each way a terminal stops a run, sent to the whole group as it sends it: Ctrl-C, SIGTERM, and
// the SIGHUP of a terminal that closes. The script stops where it is, the app ends as the system
// ends it, and its usage-statistics records are written before the run exits 3 with its line.
TEST(LaunchCommandTest, EachStopFromTheTerminalEndsTheRunWithItsStatisticsWritten) {
  for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(stopSignalName(signal));
    testing::PeersPlace place;
    ASSERT_TRUE(place.ready());
    const std::string& hosts = place.hosts;
    const std::string script = (platform::Sandbox::home() / "script.txt").string();
    ASSERT_TRUE(platform::writeFileAtomically(script, std::string("wait 600\n")));
    const std::filesystem::path records = platform::Sandbox::documents() / "v5_cache";

    testing::SelfChild child = launchChild(hosts, "", script, {.ownGroup = true});
    ASSERT_TRUE(child.started());
    const bool running = child.readUntil("> wait 600");
    child.signal(signal);
    const int status = child.end();
    const std::string& out = child.out;
    ASSERT_TRUE(running) << out;

    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), kExitStopped) << out;
    EXPECT_TRUE(out.ends_with("tidora launch: stopped by " + std::string(stopSignalName(signal)) +
                              " at line 1 (wait 600); the app was ended as the system ends it "
                              "and what the app saved stays\n"))
        << out;
    EXPECT_FALSE(platform::listDirectory(records).empty()) << out;
  }
}

// A second signal while the first one's ending is under way, with requests out that a service
// holds, ends the run at once, as the docs promise: exit 3 with one line, without the ending's
// "ended", whether the signals' handling before was the default or a background job's "ignore".
TEST(LaunchCommandTest, ASecondSignalEndsThePlainRunAtOnce) {
  struct Case {
    int signal;
    bool ignoredBefore;
    const char* said;
  };
  const Case cases[] = {
      {SIGINT, true,
       "tidora launch: stopped by a second SIGINT; the ending under way was cut short, so what it "
       "had not saved yet is lost\n"},
      {SIGTERM, false,
       "tidora launch: stopped by a second SIGTERM; the ending under way was cut short, so what "
       "it had not saved yet is lost\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    testing::PeersPlace place;
    // The maker's service holds every answer: requests are out when the signals come.
    place.peers.maker().setTimeoutDelay(600);
    place.peers.maker().setFaultEverywhere(platform::PeerFault::Timeout);
    ASSERT_TRUE(place.ready());
    const std::string& hosts = place.hosts;

    // The ending lasts until the second signal, however long a busy machine keeps this side
    // from sending it. Left to the requests it waits for, it could be over first: those out when
    // the first signal came may be none that it waits for, and it gives them a few seconds.
    testing::SelfChild child =
        launchChild(hosts, "", "", {.ignoring = c.ignoredBefore, .heldEnding = true});
    ASSERT_TRUE(child.started());
    const std::string ending = std::string(stopSignalName(c.signal)) + ": the system ends the app";
    const bool held = child.readUntil("the app runs until Ctrl-C (SIGINT) or SIGTERM") &&
                      child.readUntil("waiting for ");
    child.signal(c.signal);
    const bool endingUnderWay = held && child.readUntil(ending) && child.readUntil(kEndingHeld);
    // A person's second signal comes later than the same one sent twice at once.
    std::this_thread::sleep_for(std::chrono::nanoseconds(kOneStopNanoseconds));
    child.signal(c.signal);
    const int status = child.end();
    const std::string& out = child.out;
    ASSERT_TRUE(endingUnderWay) << out;

    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), kExitStopped) << out;
    EXPECT_TRUE(out.ends_with(c.said)) << out;
    EXPECT_EQ(out.find("] ended"), std::string::npos) << out;
  }
}

// Runs only as the child of the test above, on fake memory figures that a boost could not act
// on anyway, holding the clean lock as a clean under way does.
TEST(LaunchChildProcess, Runs) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "the child of another test";
  if (const char* ignoring = std::getenv(kChildIgnoringVariable); ignoring && *ignoring) {
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
  }
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setSampleLaptop();
  fake->setMemory(platform::FakeSystemSource::memoryWith(8 * kGiB, 6 * kGiB));
  const platform::ScopedSystemSource source(fake);
  MemBooster::sharedInstance().setClaimer(std::make_shared<NoClaimer>());
  // A clean of this process under way, as far as its fill file and lock tell.
  const SandboxLock cleaning = SandboxLock::tryAcquire(StorageHelper::kCleanLockName);
  ASSERT_EQ(cleaning.state(), SandboxLock::State::kHeld);
  LaunchArguments launch;
  launch.url = std::getenv(kChildUrlVariable) ? std::getenv(kChildUrlVariable) : "";
  launch.scriptPath = std::getenv(kChildScriptVariable) ? std::getenv(kChildScriptVariable) : "";
  // As the program has it: a request held past 2 s is said.
  const RequestWaitNotice waiting;
  platform::ObserverToken heldEnding;
  if (const char* held = std::getenv(kChildHeldEndingVariable); held && *held) {
    heldEnding = platform::NotificationCenter::defaultCenter().addObserver(
        platform::ui::kApplicationWillTerminateNotification, nullptr,
        [](const platform::Notification&) {
          const std::string line = std::string(kEndingHeld) + "\n";
          [[maybe_unused]] const ssize_t wrote = write(STDOUT_FILENO, line.data(), line.size());
          // The second signal ends the process from its handler; a child never told goes on
          // after the parent's patience.
          for (int waited = 0; waited < testing::kChildPatienceMillis; waited += 10) {
            poll(nullptr, 0, 10);
          }
        });
  }
  CommandStop stop("launch", "");
  const int code = stop.finish(runLaunch(launch));
  std::fflush(nullptr);
  std::_Exit(code == 0 ? kChildDone : code);
}

}  // namespace
}  // namespace tidora::app
