// A stop signal during a command: each long command ends its work where it is as the app would
// end it (an app running ended, a clean's fill file removed), says in one line what was stopped
// and what was kept, and exits 3. The commands run in a child process on fake figures: the fill
// finds no room above its reserve, and the boost's claim only says that it began and waits.
#include "app/CommandStop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/CommandChildSupport.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/ProgramRunTestSupport.h"
#include "app/RequestWaitNotice.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/WebView.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicate.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/clean/MemBooster.h"
#include "src/clean/StorageHelper.h"
#include "tools/peers/AdServerPeer.h"
#include "tools/peers/HostsTable.h"
#include "tools/peers/LocalPeers.h"

namespace tidora::app {
namespace {

constexpr char kChildVariable[] = "TIDORA_STOP_CHILD";
constexpr uint64_t kMiB = 1024ull * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;

// Said by the child once its work is under way.
constexpr char kFillOpen[] = "the fill file is open";
constexpr char kClaiming[] = "the boost claims";
constexpr char kInChatApp[] = "the message waits in the chat app";

void announce(const char* what) {
  const std::string line = std::string(what) + "\n";
  [[maybe_unused]] const ssize_t wrote = write(STDOUT_FILENO, line.data(), line.size());
}

// Says that the claim began, then holds nothing until the process ends.
class SilentClaimer : public MemoryClaimer {
 public:
  ClaimResult claimAndHold(uint64_t, double, const KeepClaiming&) override {
    announce(kClaiming);
    static std::promise<void> never;
    static std::once_flag once;
    std::call_once(once, [] { never.get_future().wait(); });
    return {ClaimEnd::Refused, 0};
  }
};

struct ChildCase {
  const char* name;
  const char* command;  // as the stop's line names it
  int (*run)();
};

const ChildCase kChildren[] = {
    {"clean", "clean", [] { return runClean(); }},
    {"clean --screen", "clean", [] { return runCleanScreen("", "shown"); }},
    {"boost", "boost", [] { return runBoost(); }},
    {"boost --screen", "boost", [] { return runBoostScreen("", "hidden"); }},
    {"launch --url", "launch",
     [] {
       LaunchArguments launch;
       launch.url = "vantrel-ktidora://boostnow";
       return runLaunch(launch);
     }},
    {"update", "update", [] { return runUpdate(""); }},
    {"natter --clipboard", "natter",
     [] {
       NatterArguments natter;
       natter.link = "https://example.test/tidora";
       natter.clipboard = "copied";
       return runNatter(natter);
     }},
    // The stop comes while the message waits in the chat app, the user's copied text set aside
    // for it until the app comes back.
    {"natter in the chat app", "natter",
     [] {
       const platform::ObserverToken inChatApp =
           platform::NotificationCenter::defaultCenter().addObserver(
               platform::ui::kApplicationDidEnterBackgroundNotification, nullptr,
               [](const platform::Notification&) {
                 if (!NTCommunicate::hasKeptGeneralPasteboardItems()) return;
                 announce(kInChatApp);
                 while (StopSignals::caught() == 0) poll(nullptr, 0, 10);
                 // The loop's turn that sees the stop, before the chat app answers.
                 platform::RunLoop::main().runFor(0);
               });
       NatterArguments natter;
       natter.systemVersion = "7.0";  // the message goes on the general pasteboard
       natter.link = "https://example.test/tidora";
       natter.clipboard = "copied";
       return runNatter(natter);
     }},
    // A later run that copies nothing of its own.
    {"natter", "natter",
     [] {
       NatterArguments natter;
       natter.link = "https://example.test/tidora";
       return runNatter(natter);
     }},
};

TEST(CommandStopTest, EachLongCommandEndsItsWorkSaysWhatWasKeptAndExits3) {
  struct Case {
    const char* child;
    int signal;
    const char* ready;  // the line after which the child is told to stop
    const char* said;   // its last line
  };
  const Case cases[] = {
      {"clean", SIGTERM, kFillOpen,
       "tidora clean: stopped by SIGTERM; the fill file was removed and nothing was kept\n"},
      {"clean --screen", SIGINT, kFillOpen,
       "tidora clean: stopped by SIGINT; the app was ended as the system ends it, the fill file "
       "was removed and nothing was kept\n"},
      {"boost", SIGINT, kClaiming,
       "tidora boost: stopped by SIGINT; the memory the boost claimed was given back and nothing "
       "was kept\n"},
      {"boost --screen", SIGTERM, kClaiming,
       "tidora boost: stopped by SIGTERM; the app was ended as the system ends it, the memory the "
       "boost claimed was given back and nothing was kept\n"},
      {"launch --url", SIGINT, kClaiming,
       "tidora launch: stopped by SIGINT; the app was ended as the system ends it, the memory the "
       "boost claimed was given back and nothing was kept\n"},
      // A host that holds its answer: the wait is said, then the stop ends it.
      {"update", SIGTERM, "waiting for GET ",
       "tidora update: stopped by SIGTERM; the app was closed (its launch record saved) and the "
       "requests under way were dropped\n"},
      {"natter in the chat app", SIGTERM, kInChatApp,
       "tidora natter: stopped by SIGTERM; the items copied before the send were put back on the "
       "general pasteboard and what it had saved stays\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child);
    testing::PeersPlace place;
    if (std::string(c.child) == "update") {
      place.peers.maker().setTimeoutDelay(600);
      place.peers.maker().setFaultEverywhere(platform::PeerFault::Timeout);
    }
    ASSERT_TRUE(place.ready());

    testing::SelfChild child(
        "CommandStopChild.Runs",
        {"TIDORA_HOSTS=" + place.hosts, std::string(kChildVariable) + "=" + c.child});
    ASSERT_TRUE(child.started());
    const bool underWay = child.readUntil(c.ready);
    child.signal(c.signal);
    const int status = child.end();
    const std::string& out = child.out;
    ASSERT_TRUE(underWay) << out;

    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), kExitStopped) << out;
    EXPECT_TRUE(out.ends_with(c.said)) << out;
    EXPECT_EQ(out.find("stopped by"), out.rfind("stopped by")) << out;
    EXPECT_FALSE(platform::fileExists(StorageHelper::getTempFilePath()));
    if (std::string(c.child) == "natter in the chat app") {
      EXPECT_EQ(platform::Pasteboard::general()->string(), "copied");
    }
  }
}

// Where a send keeps the user's items until they are put back.
std::filesystem::path deviceFolderKeep() {
  return platform::Pasteboard::filePath("natter_kept");
}

// Each way a terminal stops a run, sent to the whole group while the message holds the general
// pasteboard, puts the user's copied text back. A terminal that closed takes the run's readers
// with it: the ending still runs to its end, and the lines it says to nobody fail nothing.
TEST(CommandStopTest, EachStopFromTheTerminalPutsTheCopiedTextBack) {
  struct Case {
    int signal;
    bool readerGone;  // the output's reader ended before the signal
  };
  const Case cases[] = {{SIGHUP, false}, {SIGINT, false}, {SIGTERM, false}, {SIGHUP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << stopSignalName(c.signal) << " " << c.readerGone);
    const platform::testing::ScopedSandbox sandbox;
    testing::SelfChild child("CommandStopChild.Runs",
                             {std::string(kChildVariable) + "=natter in the chat app"}, true);
    ASSERT_TRUE(child.started());
    const bool inChatApp = child.readUntil(kInChatApp);
    const bool keptAside = platform::fileExists(deviceFolderKeep());
    if (c.readerGone) child.closeOutput();
    child.signal(c.signal);
    const int status = child.end();
    const std::string& out = child.out;
    ASSERT_TRUE(inChatApp) << out;

    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), kExitStopped) << out;
    if (!c.readerGone) {
      EXPECT_TRUE(out.ends_with("tidora natter: stopped by " +
                                std::string(stopSignalName(c.signal)) +
                                "; the items copied before the send were put back on the general "
                                "pasteboard and what it had saved stays\n"))
          << out;
    }
    EXPECT_EQ(platform::Pasteboard::general()->string(), "copied");
    EXPECT_TRUE(keptAside);
    EXPECT_FALSE(platform::fileExists(deviceFolderKeep()));
  }
}

// A run killed while its message holds the general pasteboard cannot put the user's items back;
// they were kept in the device folder first, and the next run puts them back, unless the user
// copied something since, which stays.
TEST(CommandStopTest, TheCopiedTextOfAKilledSendComesBackAtTheNextRun) {
  struct Case {
    const char* copiedSince;  // "" for nothing
    const char* onPasteboard;
    const char* said;
  };
  const Case cases[] = {
      {"", "copied",
       "The items copied before an earlier run's send, which ended before it put them back, are "
       "on the general pasteboard again\n"},
      {"later", "later",
       "The general pasteboard keeps what was copied since an earlier run's send\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copiedSince);
    const platform::testing::ScopedSandbox sandbox;
    testing::SelfChild killed("CommandStopChild.Runs",
                              {std::string(kChildVariable) + "=natter in the chat app"});
    ASSERT_TRUE(killed.started());
    const bool inChatApp = killed.readUntil(kInChatApp);
    killed.signal(SIGKILL);
    killed.closeOutput();
    killed.end();
    ASSERT_TRUE(inChatApp) << killed.out;
    ASSERT_NE(platform::Pasteboard::general()->string(), "copied") << "the message holds it";
    if (*c.copiedSince) {
      ASSERT_TRUE(platform::Pasteboard::general()->setString(c.copiedSince));
    }

    testing::SelfChild next("CommandStopChild.Runs", {std::string(kChildVariable) + "=natter"});
    ASSERT_TRUE(next.started());
    const int status = next.end();
    const std::string& nextOut = next.out;
    ASSERT_TRUE(WIFEXITED(status)) << nextOut;
    EXPECT_EQ(WEXITSTATUS(status), 0) << nextOut;
    EXPECT_NE(nextOut.find(c.said), std::string::npos) << nextOut;
    EXPECT_EQ(platform::Pasteboard::general()->string(), c.onPasteboard);
    EXPECT_FALSE(platform::fileExists(deviceFolderKeep()));
  }
}

// A process the run started, by its pid and its start time, which no later process of the same
// pid shares.
struct Started {
  pid_t pid;
  std::string name;
  std::string startTime;
};

// Field `index` (from 1) of /proc/<pid>/stat; "" when there is no such process.
std::string statField(pid_t pid, int index) {
  const std::string stat =
      platform::readFileString("/proc/" + std::to_string(pid) + "/stat").value_or("");
  // The name, field 2, is in parentheses and may hold spaces: count from its end.
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return "";
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string field;
  for (int at = 3; at <= index && fields >> field; ++at) {
    if (at == index) return field;
  }
  return "";
}

// Adds to `seen` each child of process `pid` it lacks, and renames those that ran a program of
// their own since (a child forked, then exec'ed).
void noteChildren(pid_t pid, std::vector<Started>& seen) {
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child = 0; children >> child;) {
      std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
      std::string name;
      std::getline(comm, name);
      const auto known =
          std::find_if(seen.begin(), seen.end(), [&](const Started& s) { return s.pid == child; });
      if (known != seen.end()) {
        known->name = name;
      } else {
        seen.push_back({child, name, statField(child, 22)});
      }
    }
  }
}

bool sawNamed(const std::vector<Started>& seen, std::string_view name) {
  return std::any_of(seen.begin(), seen.end(),
                     [&](const Started& s) { return s.name.starts_with(name); });
}

// Still there: the same process (by its start time), running or ended but not reaped by the
// process that started it.
bool stillThere(const Started& process) {
  return !process.startTime.empty() && statField(process.pid, 22) == process.startTime;
}

// A stop as a terminal sends it, to the whole process group of a command that runs in a session
// of its own (as under `setsid`), at several moments of its page's start, or sent twice at once
// (to the process, then to its group, as timeout(1) and service managers do): each command that
// shows a page ends with exit 3 and its stop line alone on the error output, nothing from the
// display or the engine, and what it printed before stays printed. The helpers it started (its
// private Xvfb, the engine's processes) took no signal themselves: the command ended them and
// waited for their end, so none is left, and the error output, which they share, is read to its
// end. A suite of its own: each run starts a display and the engine, which take seconds.
TEST(PageStopTest, AStopToTheGroupAtAnyMomentOfAPageEndsWithItsLineAlone) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  platform::AdServerPeer adServer;
  ASSERT_TRUE(adServer.isRunning());
  const platform::testing::ScopedTempDir dir;
  const std::filesystem::path adHosts = dir.path() / "ad-hosts.plist";
  ASSERT_TRUE(adServer.writeHostsPlist(adHosts));
  // A report address that takes the connection and never answers: `ads page` ends on its own
  // soon after its page loads, but waiting for this report it keeps its page and engine up until
  // the stop comes, however slowly a loaded machine lets the test look at it.
  const int silentReport = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silentReport, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t addressSize = sizeof address;
  ASSERT_EQ(bind(silentReport, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silentReport, 8), 0);
  ASSERT_EQ(getsockname(silentReport, reinterpret_cast<sockaddr*>(&address), &addressSize), 0);
  ASSERT_TRUE(platform::addRolesToHostsTable(
      adHosts, {{"adsreport", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port))}}));

  enum class Moment { kDisplayUp, kEngineUp, kPageLine };
  enum class Sent { kGroup, kTwice };
  struct Case {
    std::vector<std::string> args;
    const char* command;  // as the line names it
    Moment moment;
    Sent sent;
    const char* pageLine = "";  // the command's line once its page shows
  };
  const Case cases[] = {
      {{"lirra", "login"}, "lirra login", Moment::kDisplayUp, Sent::kGroup},
      {{"tuno", "login"}, "tuno login", Moment::kEngineUp, Sent::kGroup},
      {{"pennon", "login"}, "pennon login", Moment::kPageLine, Sent::kTwice, "Login page: "},
      {{"share", "compose", "--channel", "lirra", "--text", "hi"},
       "share compose",
       Moment::kPageLine,
       Sent::kGroup,
       "Page: "},
      {{"share", "compose", "--channel", "pennon", "--text", "hi"},
       "share compose",
       Moment::kEngineUp,
       Sent::kTwice},
      {{"ads", "page", adServer.adUrl("rich-media"), "--zigzag", "--report"},
       "ads page",
       Moment::kPageLine,
       Sent::kGroup,
       "Answered: Report"},
  };
  for (const Case& c : cases) {
    const size_t index = static_cast<size_t>(&c - cases);
    SCOPED_TRACE(::testing::Message() << "case " << index << ": " << c.command);
    const std::string name = "run" + std::to_string(index);
    const std::filesystem::path root = dir.makeFolder(name);
    tidora::testing::RunPlace place;
    // The social services played in process; the ad server's roles at the peer. A private
    // display, and a process group of the run's own.
    place.unset = {"DISPLAY", "TIDORA_HOSTS"};
    if (c.args[0] == "ads") place.set = {"TIDORA_HOSTS=" + adHosts.string()};
    place.ownSession = true;
    int errFds[2];
    ASSERT_EQ(pipe2(errFds, O_CLOEXEC), 0);
    const pid_t child =
        tidora::testing::startTidora(c.args, root / "home", dir.makeFolder(name + "-user"),
                                     root / "device", root, place, errFds[1]);
    close(errFds[1]);
    ASSERT_GT(child, 0);

    std::vector<Started> helpers;
    auto reached = [&] {
      switch (c.moment) {
        case Moment::kDisplayUp:
          return sawNamed(helpers, "Xvfb");
        case Moment::kEngineUp:
          return sawNamed(helpers, "WebKitWebProces");
        case Moment::kPageLine:
          return platform::readFileString(root / "out").value_or("").find(c.pageLine) !=
                 std::string::npos;
      }
      return false;
    };
    const auto patience =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testing::kChildPatienceMillis);
    bool atMoment = false;
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && std::chrono::steady_clock::now() < patience) {
      noteChildren(child, helpers);
      atMoment = reached();
      if (atMoment) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ended = waitpid(child, &status, WNOHANG);
    }
    const std::string printedBefore = platform::readFileString(root / "out").value_or("");
    if (ended == 0) {
      if (c.sent == Sent::kTwice) kill(child, SIGINT);
      kill(-child, SIGINT);
    }
    std::string err;
    testing::readUntil(errFds[0], err, "");
    close(errFds[0]);
    if (ended == 0) waitpid(child, &status, 0);
    const std::string out = platform::readFileString(root / "out").value_or("");
    ASSERT_TRUE(atMoment) << "the moment never came:\n" << out << err;
    ASSERT_TRUE(WIFEXITED(status)) << out << err;
    EXPECT_EQ(WEXITSTATUS(status), kExitStopped) << out << err;
    EXPECT_EQ(
        err, "tidora " + std::string(c.command) + ": stopped by SIGINT; what it had saved stays\n");
    EXPECT_TRUE(out.starts_with(printedBefore)) << printedBefore << "\n---\n" << out;
    for (const Started& helper : helpers) {
      EXPECT_FALSE(stillThere(helper)) << helper.name << " " << helper.pid << " was left behind";
    }
  }
  close(silentReport);
}

// A command waiting for a pasteboard's lock that another process keeps ends on a stop signal as
// any command does, instead of waiting on for good.
TEST(CommandStopTest, AWaitForAPasteboardsLockEndsOnASignal) {
  const platform::testing::ScopedSandbox sandbox;
  const std::filesystem::path lock =
      platform::Pasteboard::lockFilePath(platform::Pasteboard::kGeneralName);
  ASSERT_TRUE(platform::createDirectories(lock.parent_path()));
  auto holder = platform::LockedFile::open(lock, O_RDWR | O_CREAT);
  ASSERT_TRUE(holder);

  // The child waits from the moment it opens the lock file: it cannot have the lock meanwhile.
  const int opens = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(opens, 0);
  ASSERT_GE(inotify_add_watch(opens, lock.c_str(), IN_OPEN), 0);
  testing::SelfChild child("CommandStopChild.Runs",
                           {std::string(kChildVariable) + "=natter --clipboard"});
  ASSERT_TRUE(child.started());
  pollfd opened{opens, POLLIN, 0};
  const bool waiting = poll(&opened, 1, testing::kChildPatienceMillis) == 1;
  close(opens);
  child.signal(SIGTERM);
  child.readUntil("");
  // At the pipe's end the child is gone; a child that still waits has kept it open and quiet.
  pollfd end{child.output(), POLLIN, 0};
  char byte = 0;
  const bool ended = poll(&end, 1, 0) == 1 && read(child.output(), &byte, 1) == 0;
  if (!ended) child.signal(SIGKILL);
  const int status = child.end();
  const std::string& out = child.out;
  ASSERT_TRUE(waiting) << out;
  ASSERT_TRUE(ended) << "the child still waits: " << out;
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), kExitStopped) << out;
  EXPECT_TRUE(out.ends_with("tidora natter: stopped by SIGTERM; what it had saved stays\n")) << out;
  EXPECT_EQ(out.find("stopped by"), out.rfind("stopped by")) << out;
  EXPECT_EQ(out.find("Copied"), std::string::npos) << out;
  // The device's front, which the run held while it waited, is let go with it.
  EXPECT_TRUE(platform::DeviceFolder::takeFront(0, nullptr));
}

// Runs only as the child of the test above: the command its variable names, as the tidora
// program runs it.
TEST(CommandStopChild, Runs) {
  const char* name = std::getenv(kChildVariable);
  if (!name) GTEST_SKIP() << "the child of another test";
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setSampleLaptop();
  // 7 of 8 GiB in use: a boost is due.
  fake->setMemory(platform::FakeSystemSource::memoryWith(8 * kGiB, 1 * kGiB));
  // 10 MiB free: below the reserve, so the fill writes nothing into its file.
  fake->setDiskFunction([](const std::filesystem::path&) -> std::optional<platform::DiskInfo> {
    static std::once_flag told;
    if (!platform::isMainThread() && platform::fileExists(StorageHelper::getTempFilePath())) {
      std::call_once(told, [] { announce(kFillOpen); });
    }
    return platform::DiskInfo{.totalBytes = 64 * kGiB, .freeBytes = 10 * kMiB};
  });
  const platform::ScopedSystemSource source(fake);
  MemBooster::sharedInstance().setClaimer(std::make_shared<SilentClaimer>());
  for (const ChildCase& c : kChildren) {
    if (std::string(name) != c.name) continue;
    const RequestWaitNotice waiting;
    CommandStop stop(c.command, "what it had saved stays");
    const int code = stop.finish(c.run());
    std::fflush(nullptr);
    std::_Exit(code);
  }
  FAIL() << "no command " << name;
}

// A signal that came when the command did not turn the main loop again is still told, once, by
// the command's end; one the command took and ended its run for is not told again. The same
// signal sent twice at once (to the process, then to its group) is one stop, and one after the
// end is ignored.
TEST(CommandStopTest, ASignalNoLoopTurnSawIsToldAtTheEnd) {
  struct Case {
    bool taken;
    bool twice;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    const bool taken = c.taken;
    SCOPED_TRACE(::testing::Message() << "taken " << taken << ", twice " << c.twice);
    ::testing::internal::CaptureStderr();
    int code = 0;
    {
      CommandStop stop("status", "nothing was changed");
      std::raise(SIGINT);
      if (c.twice) std::raise(SIGINT);
      if (taken) StopSignals::take();
      code = stop.finish(kExitDone);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (taken) {
      EXPECT_EQ(code, kExitDone);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(code, kExitStopped);
      EXPECT_EQ(err, "tidora status: stopped by SIGINT; it had ended its work\n");
    }
    // A stop after the result is decided, while the process ends, changes nothing: before, it
    // ended the process by the default handling, its helpers unreaped and its code lost.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    std::raise(SIGINT);
    std::signal(SIGINT, SIG_DFL);
  }
}

// Another signal right after the first is a second stop, sent on purpose: it ends the process at
// once, with its own line, whatever the first one's ending still does.
TEST(CommandStopTest, AnotherSignalRightAfterTheFirstEndsAtOnce) {
  auto twoSignals = [] {
    CommandStop stop("status", "nothing was changed");
    std::raise(SIGINT);
    std::raise(SIGTERM);
    std::_Exit(0);
  };
  EXPECT_EXIT(twoSignals(), ::testing::ExitedWithCode(kExitStopped),
              "^tidora status: stopped by a second SIGTERM; the ending under way was cut short, so "
              "what it had not saved yet is lost\n$");
}

// The stop line is the run's last, whoever else still talks: a thread that keeps saying which
// requests it waits for says nothing once the line is out, whether the loop's turn, the
// command's end or a second signal says it.
TEST(CommandStopTest, NoAsideLineFollowsTheStopLine) {
  enum class Closer { kLoopTurn, kCommandEnd, kSecondSignal };
  const struct {
    Closer closer;
    const char* last;
  } cases[] = {
      {Closer::kLoopTurn, "tidora status: stopped by SIGINT; nothing was changed\n$"},
      {Closer::kCommandEnd, "tidora status: stopped by SIGINT; it had ended its work\n$"},
      {Closer::kSecondSignal,
       "tidora status: stopped by a second SIGTERM; the ending under way was cut short, so what "
       "it had not saved yet is lost\n$"},
  };
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.closer));
    auto run = [closer = c.closer] {
      CommandStop stop("status", "nothing was changed");
      std::atomic<int> tries{0};
      // Blocks the stop signals as the request watcher does, and says lines without a pause.
      sigset_t stops;
      sigemptyset(&stops);
      sigaddset(&stops, SIGINT);
      sigaddset(&stops, SIGTERM);
      pthread_sigmask(SIG_BLOCK, &stops, nullptr);
      std::thread aside([&] {
        for (;;) {
          StopSignals::sayAside(
              [] { [[maybe_unused]] const ssize_t wrote = write(STDERR_FILENO, "aside\n", 6); });
          ++tries;
        }
      });
      aside.detach();
      pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
      while (tries == 0) std::this_thread::yield();
      std::raise(SIGINT);
      switch (closer) {
        case Closer::kLoopTurn:
          platform::RunLoop::main().runUntil([] { return false; }, 30);
          break;
        case Closer::kCommandEnd: {
          const int code = stop.finish(kExitDone);
          // A hundred lines tried after the stop line.
          const int after = tries + 100;
          while (tries < after) std::this_thread::yield();
          std::_Exit(code);
        }
        case Closer::kSecondSignal:
          std::raise(SIGTERM);
          break;
      }
      std::_Exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(kExitStopped), c.last);
  }
  GTEST_FLAG_SET(death_test_style, style);
}

// The line's end names the results a run kept, from the running totals.
TEST(CommandStopTest, TheResultsKeptAreNamed) {
  const platform::testing::ScopedSandbox sandbox;
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  defaults.setInteger(AsyncReportResultHelper::kTotalMemoryMBKey, 100);
  defaults.setInteger(AsyncReportResultHelper::kTotalStorageMBKey, 40);
  const KeptTotals before = KeptTotals::now();
  EXPECT_EQ(keptSince(before), "");
  defaults.setInteger(AsyncReportResultHelper::kTotalMemoryMBKey, 220);
  EXPECT_EQ(keptSince(before),
            "the boost's result (120 MB) was kept in the totals and the history");
  defaults.setInteger(AsyncReportResultHelper::kTotalStorageMBKey, 340);
  EXPECT_EQ(keptSince(before),
            "the boost's result (120 MB) and the clean's gain (300 MB) were kept in the totals and "
            "the history");
}

}  // namespace
}  // namespace tidora::app
