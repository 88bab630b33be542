// `tidora update` against the maker's peer in a temporary home with the app's own znapp.info and
// host table: a first run installs the remote configuration and the live message, sets the user
// defaults, finds the newer version and draws the message; a second shows no message; a manifest
// that does not come fails the run with one line that says why, and is not asked for again within
// its entry's interval.
#include <gtest/gtest.h>

#include <string>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "src/common/LightUpdate.h"
#include "src/common/ZNApp.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora::app {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class UpdateCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.isRunning());
    // The app's own identity file and host table, whose addresses must reach the peer.
    for (const char* file : {"znapp.info", "hosts.plist", "Info.plist"}) {
      const auto bytes =
          platform::readFileString(platform::testing::sourcePath("resources") / file);
      ASSERT_TRUE(bytes) << file;
      bundle_.write(file, *bytes);
    }
    platform::Bundle::setMainPath(bundle_.path());
    platform::HostRoles::shared().reload();
    peer_.pointRoles(platform::HostRoles::shared());
    platform::Reachability::setOverride(platform::NetworkStatus::ReachableViaWiFi);
    platform::UserDefaults::standard().setString(
        std::string(platform::MakerServicePeer::kRemoteConfigRemovedKey), "old");
  }
  void TearDown() override {
    platform::Reachability::setOverride(std::nullopt);
    platform::HostRoles::shared().clearOverrides();
    platform::Bundle::setMainPath({});
    platform::HostRoles::shared().reload();
    platform::ui::Application::shared().reset();
  }

  Outcome run(const std::string& screenshot) { return run(screenshot, update_); }
  Outcome run(const std::string& screenshot, LightUpdate& update) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Each run is a process of its own: a framework object of its own.
    ZNApp app;
    app.setLightUpdate(&update);
    const int status = runUpdate(screenshot, app);
    return {status, ::testing::internal::GetCapturedStdout(),
            ::testing::internal::GetCapturedStderr()};
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  platform::testing::ScopedTempDir bundle_;
  platform::testing::ScopedTempDir out_;
  platform::MakerServicePeer peer_;
  LightUpdate update_;
};

TEST_F(UpdateCommandTest, AFirstRunInstallsAndShowsTheMessageASecondShowsNone) {
  const std::string png = (out_.path() / "update.png").string();
  const Outcome first = run(png);
  EXPECT_EQ(first.status, kExitDone) << first.err;
  EXPECT_TRUE(first.err.empty()) << first.err;
  for (const std::string& expected :
       {"Hot update: 2 check-list entries\n  remoteconfig  " + peer_.baseUrl() +
            "/znapp/lightupdate/remoteconfig.plist\n    manifest 1.0.0.1: processed\n",
        std::string("      filter: @@{$(documents)/livemessage}@@.version < '1.0.0.1'\n"
                    "      held; installed\n      package version: 1.0.0.1\n"),
        std::string("User defaults: removed znapp.peer.retired; set znapp.peer.greeting\n"),
        std::string("Live message 1_0_0_1: \"Peer notice\": \"A message from the maker's "
                    "peer.\"\n  buttons: [Cancel] [OK], which opens http://127.0.0.1/\n"),
        std::string("Newer version: 99.0.0: \"A newer peer build.\" at http://127.0.0.1/\n"),
        "Drawn to " + png + "\n"}) {
    EXPECT_TRUE(has(first.out, expected)) << expected << "\n--- in ---\n" << first.out;
  }
  auto& defaults = platform::UserDefaults::standard();
  EXPECT_TRUE(defaults.object(platform::MakerServicePeer::kRemoteConfigRemovedKey).isNull());
  EXPECT_EQ(defaults.stringForKey(platform::MakerServicePeer::kRemoteConfigAddedKey),
            "set by the maker's peer");
  const auto bytes = platform::readFileString(png);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->starts_with("\x89PNG"));

  // Past the hot update's floor, within the entries' own interval.
  clock_->advance(LightUpdate::kPassFloorSeconds + 1);
  const Outcome second = run(png);
  EXPECT_EQ(second.status, kExitDone) << second.err;
  EXPECT_TRUE(has(second.out,
                  "    not checked: checked less than 3600 s ago; manifest version "
                  "1.0.0.1 processed\n"))
      << second.out;
  EXPECT_TRUE(has(second.out, "Live message: none (the delivered one was already shown)\n"))
      << second.out;
  EXPECT_TRUE(has(second.out, "Drawn to " + png + " (no live message is up)\n")) << second.out;
}

// A PNG that cannot be written where it was asked is found before the app starts: the run asks
// the service nothing and marks nothing shown, so the next run still meets the live message.
TEST_F(UpdateCommandTest, AScreenshotThatCannotBeWrittenEndsTheRunBeforeItStarts) {
  out_.write("a-file", "not a folder");
  for (const std::string& png :
       {(out_.path() / "missing/u.png").string(), (out_.path() / "a-file/u.png").string()}) {
    SCOPED_TRACE(png);
    const Outcome refused = run(png);
    EXPECT_EQ(refused.status, kExitFailed);
    EXPECT_TRUE(refused.err.starts_with("tidora: " + png + " cannot be written: ")) << refused.err;
    EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << refused.err;
    EXPECT_EQ(refused.out, "");
  }
  EXPECT_TRUE(peer_.requests().empty());

  const Outcome next = run("");
  EXPECT_EQ(next.status, kExitDone) << next.err;
  EXPECT_TRUE(has(next.out, "Live message 1_0_0_1: \"Peer notice\"")) << next.out;
}

// Each way a manifest fails to come is named, on the entry's line and on the error output's one
// line: a service that cannot be reached, an error page, an answer cut short.
TEST_F(UpdateCommandTest, EachManifestThatDidNotComeSaysWhy) {
  const std::string manifest = "/znapp/lightupdate/remoteconfig.plist";
  const struct {
    const char* name;
    platform::PeerFault fault;  // on every path of the service
    bool unreachable;           // nothing listens where the table sends the app
    std::string why;
  } cases[] = {
      {"refused", platform::PeerFault::None, true, "the host refused the connection"},
      {"500", platform::PeerFault::ServerErrorJson, false, "the host answered with status 500"},
      {"404", platform::PeerFault::NotFoundPage, false, "the host answered with status 404"},
      {"cut", platform::PeerFault::TruncatedBody, false,
       "the host's answer is no hot-update manifest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::ScopedSandbox home;
    LightUpdate update;
    if (c.unreachable) platform::HostRoles::shared().setOverride("service", "http://127.0.0.1:1");
    peer_.setFaultEverywhere(c.fault);
    const Outcome outcome = run("", update);
    peer_.setFaultEverywhere(platform::PeerFault::None);
    peer_.pointRoles(platform::HostRoles::shared());
    const std::string url = (c.unreachable ? "http://127.0.0.1:1" : peer_.baseUrl()) + manifest;
    EXPECT_EQ(outcome.status, kExitFailed);
    EXPECT_EQ(outcome.err,
              "tidora: the hot update got no manifest from " + url + ": " + c.why + "\n");
    EXPECT_TRUE(has(outcome.out, "  remoteconfig  " + url + "\n    no manifest: " + c.why + "\n"))
        << outcome.out;
  }
}

// A check that got no manifest counts for the entry's interval like any other: a run within it
// checks nothing, says that no manifest was processed, and is no failure.
TEST_F(UpdateCommandTest, AFailedCheckIsNotRepeatedWithinTheEntrysInterval) {
  platform::HostRoles::shared().setOverride("service", "http://127.0.0.1:1");
  const Outcome failed = run("");
  EXPECT_EQ(failed.status, kExitFailed) << failed.out;

  clock_->advance(LightUpdate::kPassFloorSeconds + 1);
  const Outcome within = run("");
  EXPECT_EQ(within.status, kExitDone) << within.err;
  EXPECT_TRUE(has(within.out,
                  "  remoteconfig  http://127.0.0.1:1/znapp/lightupdate/remoteconfig.plist\n"
                  "    not checked: checked less than 3600 s ago; no manifest processed yet\n"))
      << within.out;
}

}  // namespace
}  // namespace tidora::app
