// `tidora apps` against the maker's peer in a temporary home: what a first update downloads and
// lists, what a later run shows from the saved files, that a repeated update downloads nothing,
// and the one-line failure when the service cannot be reached.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Reachability.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "src/common/AppInfoTestSupport.h"
#include "src/common/RemoteBlackListHelper.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora::app {
namespace {

platform::ProcessInfo process(pid_t pid, std::string name) {
  platform::ProcessInfo info;
  info.pid = pid;
  info.name = std::move(name);
  info.startTime = platform::Date{1000.0};
  return info;
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class AppsCommandTest : public tidora::testing::AppInfoTest {
 protected:
  void SetUp() override {
    AppInfoTest::SetUp();
    platform::Reachability::setOverride(platform::NetworkStatus::ReachableViaWiFi);
    // The peer's library knows PeerChat and PeerMaps by their schemes and PeerCamera by its
    // process name; the bundle's filter names systemd.
    platform::ui::Application::shared().setInstalledURLSchemes({"peerchat", "peermaps"});
    system_->setProcesses({process(1, "systemd"), process(40, "PeerCamera"), process(60, "bash")});
  }
  void TearDown() override {
    platform::Reachability::setOverride(std::nullopt);
    AppInfoTest::TearDown();
  }

  Outcome run(bool update, std::optional<double> checkLimit = std::nullopt) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runApps(update, checkLimit);
    Outcome result{status, ::testing::internal::GetCapturedStdout(),
                   ::testing::internal::GetCapturedStderr()};
    // Each command is a process of its own: the next one starts with nothing held.
    environment().disposeEnvironment();
    platform::RunLoop::main().runFor(2.0);
    return result;
  }

  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  std::shared_ptr<platform::FakeSystemSource> system_ =
      std::make_shared<platform::FakeSystemSource>();
  platform::ScopedSystemSource systemSource_{system_};
};

TEST_F(AppsCommandTest, UpdateInstallsTheServicesDataAndLaterRunsShowWhatWasSaved) {
  const std::string icons = peer_.baseUrl() + "/datapellam/icons/";

  const Outcome first = run(true);
  EXPECT_EQ(first.status, kExitDone) << first.err;
  EXPECT_TRUE(first.err.empty()) << first.err;
  EXPECT_TRUE(has(first.out, "URL-scheme library: downloaded version 20131201 (was 100)"))
      << first.out;
  EXPECT_TRUE(has(first.out, "Blacklist: downloaded version 2013111204")) << first.out;
  EXPECT_TRUE(has(first.out, "App records: downloaded")) << first.out;
  EXPECT_TRUE(has(first.out, "Running system apps (1):\n  System manager  [systemd pid 1]"))
      << first.out;
  // The records the first loader pass asked for are in the lists of the run that saves them.
  EXPECT_TRUE(has(first.out, "Running apps (1):\n  PeerCamera  [PeerCamera pid 40]  " + icons))
      << first.out;

  const Outcome later = run(false);
  EXPECT_EQ(later.status, kExitDone) << later.err;
  EXPECT_TRUE(has(later.out, "URL-scheme library: version 20131201, 2 entries, downloaded to"))
      << later.out;
  EXPECT_TRUE(has(later.out, "Installed apps of the library (2):")) << later.out;
  EXPECT_TRUE(has(later.out, "(2):\n  PeerChat  " + icons + "peerchat.png\n  PeerMaps  " + icons +
                                 "peermaps.png\n"))
      << later.out;
  EXPECT_TRUE(has(later.out, "Blacklist: version 2013111204, downloaded to " +
                                 RemoteBlackListHelper::downloadedBundle().string()))
      << later.out;

  const Outcome again = run(true);
  EXPECT_EQ(again.status, kExitDone) << again.err;
  for (const char* line :
       {"URL-scheme library: nothing downloaded (the service offers 20131201, 20131201 is "
        "installed)",
        "Blacklist: nothing downloaded (the service offers 2013111204, 2013111204 is installed)",
        "App records: nothing downloaded"}) {
    EXPECT_TRUE(has(again.out, line)) << line << "\n" << again.out;
  }
}

TEST_F(AppsCommandTest, AnUpdateThatFetchesRecordsListsEachInstalledAppOnce) {
  // PeerChat's record is held from an earlier launch, PeerMaps' is fetched by this one.
  platform::Value::Dictionary chat;
  for (const char* key : {"id", "en", "Cn", "tw", "lo", "l", "ph", "ti", "p", "u", "gn"}) {
    chat[key] = std::string("PeerChat");
  }
  chat["ou"] = std::string("peerchat");
  chat["time"] = platform::Clock::now().secondsSince1970;
  ASSERT_TRUE(AppInfoCache::WriteSrvDataToCache(
      {{AppInfoCache::getAppInfoLoadUrl(platform::Value::Dictionary{{"proname", "PeerChat"}},
                                        std::string("peerchat")),
        chat}}));

  const Outcome update = run(true);
  EXPECT_EQ(update.status, kExitDone) << update.err;
  EXPECT_TRUE(has(update.out, "App records: downloaded")) << update.out;
  const size_t saved = update.out.find("Saved not-running apps");
  ASSERT_NE(saved, std::string::npos) << update.out;
  const std::string savedLine = update.out.substr(saved, update.out.find('\n', saved) - saved);
  EXPECT_TRUE(savedLine.ends_with("(2):")) << update.out;
}

TEST_F(AppsCommandTest, AnUnreachableServiceFailsTheUpdateWithOneLine) {
  // Nothing listens on port 1 of the loopback address.
  for (const std::string& role : platform::HostRoles::shared().roles()) {
    platform::HostRoles::shared().setOverride(role, "http://127.0.0.1:1");
  }

  const Outcome update = run(true);
  EXPECT_EQ(update.status, kExitFailed);
  EXPECT_TRUE(
      has(update.err, "library's version check failed: the maker's service refused the connection"))
      << update.err;
  EXPECT_TRUE(has(update.err, "blacklist's version check")) << update.err;
  EXPECT_EQ(update.err.find('\n'), update.err.size() - 1) << update.err;
  // What the home held still shows.
  EXPECT_TRUE(has(update.out, "URL-scheme library: version 100")) << update.out;
  EXPECT_TRUE(has(update.out, "Blacklist: version 2013111203")) << update.out;
}

// Each version check that offers nothing says why, the library's and the blacklist's alike: the
// status the service answered, a refused connection, a service that never answers (here for 0.5 s).
TEST_F(AppsCommandTest, EachVersionCheckThatOffersNothingSaysWhy) {
  using platform::PeerFault;
  const struct {
    const char* name;
    PeerFault fault;   // on both version checks
    bool unreachable;  // nothing listens where the table sends the app
    std::string why;
  } cases[] = {
      {"500", PeerFault::ServerErrorJson, false,
       "got an answer with status 500 that offers no version"},
      {"404", PeerFault::NotFoundPage, false,
       "got an answer with status 404 that offers no version"},
      {"refused", PeerFault::None, true, "failed: the maker's service refused the connection ("},
      {"time-out", PeerFault::Timeout, false,
       "failed: the maker's service did not answer in time ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::ScopedSandbox home;
    peer_.setFault(platform::MakerServicePeer::kUrlLibVersion, c.fault);
    peer_.setFault(platform::MakerServicePeer::kBlacklistVersion, c.fault);
    if (c.unreachable) {
      for (const std::string& role : platform::HostRoles::shared().roles()) {
        platform::HostRoles::shared().setOverride(role, "http://127.0.0.1:1");
      }
    }
    const Outcome update = run(true, 0.5);
    peer_.clearFaults();
    peer_.pointRoles(platform::HostRoles::shared());
    EXPECT_EQ(update.status, kExitFailed);
    EXPECT_TRUE(has(update.out, "URL-scheme library: the version check " + c.why)) << update.out;
    EXPECT_TRUE(has(update.out, "Blacklist: the version check " + c.why)) << update.out;
    EXPECT_TRUE(update.err.starts_with("tidora: the library's version check " + c.why))
        << update.err;
    EXPECT_TRUE(has(update.err, "; the blacklist's version check " + c.why)) << update.err;
    EXPECT_EQ(update.err.find('\n'), update.err.size() - 1) << update.err;
  }
}

}  // namespace
}  // namespace tidora::app
