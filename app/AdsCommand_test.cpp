// `tidora ads` when the maker's configuration names the banner kind: the sample screen's strip
// gets a banner of the ads library from the ad server's peer, and the command follows its slot
// (each state, the ad URL, each impression ping, the delegate's answer) before its decision.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/AdsPeerCommandTestSupport.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/OutputPlaceTestSupport.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Value.h"
#include "platform/net/HostRoles.h"
#include "src/common/KAdMgrHelper.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/common/kADView.h"
#include "tools/peers/AdServerPeer.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora::app {
namespace {

class AdsCommandTest : public AdsPeerCommandTest {
 protected:
  AdsCommandTest() : AdsPeerCommandTest({"ads", "adsmedia"}) {}

  void SetUp() override {
    AdsPeerCommandTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(maker_.isRunning());
    maker_.pointRoles(platform::HostRoles::shared());
    maker_.setAdConfig(platform::Value::Dictionary{{"e", true}, {"t", kAdKindBanner}});
  }
  void TearDown() override {
    if (!IsSkipped()) {
      for (const std::string& role : platform::MakerServicePeer::hostRoles()) {
        platform::HostRoles::shared().clearOverride(role);
      }
      KAdMgrHelper::resetInstance();
    }
    AdsPeerCommandTest::TearDown();
  }

  struct Run {
    int status = -1;
    std::string out;
    std::string err;
  };
  static Run ads(const std::string& screenshot = "", bool tap = false) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runAds(screenshot, tap, false);
    std::string out = ::testing::internal::GetCapturedStdout();
    return {status, out, ::testing::internal::GetCapturedStderr()};
  }

  platform::MakerServicePeer maker_;
};

TEST_F(AdsCommandTest, FollowsTheBannersSlotToTheDelegatesAnswerBeforeTheDecision) {
  const std::string unit(kADView::kBannerAdUnitID);
  struct Case {
    const char* name;
    platform::AdCoreScriptMode script;
    std::vector<std::string> lines;  // each found after the one before
    platform::AdServerScenario scenario = platform::AdServerScenario::None;
  };
  const Case cases[] = {
      // First: a script the library once stored would stand in for the failing one.
      {"no script",
       platform::AdCoreScriptMode::ServerError,
       {"Slot state: 1 (failed before the fetch)\n",
        "Delegate: adView error: no banner came: Request Error: A network error occurred.\n",
        "Kind: 2 (a banner of the ads SDK)\n",
        "Decision: no strip: no banner came: error 2: Request Error: A network error occurred.\n"}},
      // The library's code-0 text points at a developer tool's console: the delegate's line keeps
      // it, the decision says what happened.
      {"refused",
       platform::AdCoreScriptMode::Ok,
       {"Delegate: adView error: no banner came: Request Error: Invalid ad request parameter(s).  "
        "Check the Xcode console for details.\n",
        "Decision: no strip: no banner came: error 0: the ad server refused the request as "
        "invalid\n"},
       platform::AdServerScenario::Refused},
      {"served",
       platform::AdCoreScriptMode::Ok,
       {"Slot state: 2 (requesting)\n", "Slot state: 6 (ad shown)\n",
        "Ad URL: " + peer_.adUrl(unit), "Impression ping: " + peer_.baseUrl() + "/t/impression?",
        " reached\n", "Delegate: adViewDidReceiveAd\n", "Kind: 2 (a banner of the ads SDK)\n",
        "Decision: show the strip\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAds();
    KAdMgrHelper::resetInstance();
    peer_.setCoreScriptMode(c.script);
    peer_.setScenario(c.scenario);
    const Run run = ads();
    EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
    expectInOrder(run.out, c.lines);
    if (c.script != platform::AdCoreScriptMode::Ok) {
      EXPECT_EQ(run.out.find("Impression ping"), std::string::npos) << run.out;
    }
  }
}

// The storage-clean switch is printed as read: "unknown" when the maker's service gave no
// switches (and none were stored), never a value the command did not read.
TEST_F(AdsCommandTest, TheStorageCleanSwitchIsUnknownWithoutTheServicesAnswer) {
  const std::string path(platform::MakerServicePeer::kRemoteSwitches);
  const struct {
    platform::PeerFault fault;
    platform::Value switches;
    std::vector<std::string> lines;
  } cases[] = {
      {platform::PeerFault::ServerErrorJson,
       platform::Value::Dictionary{{"i.s.a", true}, {"i.s.c", true}},
       {"Storage-clean module (\"i.s.c\"): unknown\n",
        "Decision: no strip: the storage-clean module's switch (\"i.s.c\") is unknown"}},
      {platform::PeerFault::NotFoundPage,
       platform::Value::Dictionary{{"i.s.a", true}, {"i.s.c", true}},
       {"Storage-clean module (\"i.s.c\"): unknown\n",
        "Decision: no strip: the storage-clean module's switch (\"i.s.c\") is unknown"}},
      {platform::PeerFault::None,
       platform::Value::Dictionary{{"i.s.a", true}, {"i.s.c", false}},
       {"Storage-clean module (\"i.s.c\"): off\n",
        "Decision: no strip: the storage-clean module is switched off (\"i.s.c\")"}},
      {platform::PeerFault::None,
       platform::Value::Dictionary{{"i.s.a", true}, {"i.s.c", true}},
       {"Storage-clean module (\"i.s.c\"): on\n", "Decision: show the strip\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    // Each run asks the service afresh: no switches held or stored.
    RemoteSwitchConfigManager& switches = RemoteSwitchConfigManager::sharedSingleton();
    switches.holdForThisRun(RemoteSwitchConfig{});
    platform::removeItem(RemoteSwitchConfigManager::getConfigFile());
    maker_.setFault(path, c.fault);
    maker_.setRemoteSwitches(c.switches);
    resetAds();
    KAdMgrHelper::resetInstance();
    const Run run = ads();
    EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
    expectInOrder(run.out, c.lines);
  }
  maker_.clearFaults();
}

// A PNG that cannot be written where it was asked is found before the ad is asked for: no
// request reaches the ad server or the maker's service, so no impression is counted for a strip
// nobody was shown.
TEST_F(AdsCommandTest, AScreenshotThatCannotBeWrittenEndsTheRunBeforeTheAdIsAskedFor) {
  ASSERT_TRUE(platform::writeFileAtomically(sandbox_ / "a-file", std::string_view("not a folder")));
  for (const std::string& png : {(sandbox_.path() / "missing/strip.png").string(),
                                 (sandbox_.path() / "a-file/strip.png").string()}) {
    SCOPED_TRACE(png);
    const Run run = ads(png, true);
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_TRUE(run.err.starts_with("tidora: " + png + " cannot be written: ")) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(peer_.requests().empty());
  EXPECT_TRUE(maker_.requests().empty());
}

// A drawing the run makes that could not be written at its step (an immutable file, a folder in
// its place), in the folder of ads show or beside the strip's picture for what a tap opens, ends
// the run before any request: no ad asked for, no impression or click counted.
TEST_F(AdsCommandTest, ADrawingThatCouldNotBeWrittenEndsTheRunBeforeAnyRequest) {
  struct Case {
    const char* command;
    const char* drawing;  // in the folder of the run's drawings
    std::function<Run(const std::filesystem::path& folder)> run;
  };
  const std::vector<Case> cases{
      {"ads show", "ads-show-0.png",
       [](const std::filesystem::path& folder) {
         ::testing::internal::CaptureStdout();
         ::testing::internal::CaptureStderr();
         const int status = runAdsShow(std::string(platform::AdServerPeer::kAppAdUnit), 0,
                                       folder.string(), AdsShowAction::kNone, "");
         std::string out = ::testing::internal::GetCapturedStdout();
         return Run{status, out, ::testing::internal::GetCapturedStderr()};
       }},
      {"ads --tap", "b-browser.png",
       [](const std::filesystem::path& folder) { return ads((folder / "b.png").string(), true); }},
  };
  for (const Case& c : cases) {
    for (const bool immutable : {false, true}) {
      SCOPED_TRACE(std::string(c.command) + (immutable ? ", immutable" : ", a folder"));
      const platform::testing::ScopedTempDir folder;
      const std::filesystem::path drawing = folder / c.drawing;
      std::optional<platform::testing::ScopedImmutable> kept;
      if (!tidora::testing::makeUnreplaceable(drawing, immutable, kept)) continue;
      const Run run = c.run(folder.path());
      EXPECT_EQ(run.status, kExitFailed);
      EXPECT_NE(run.err.find(drawing.string() + " cannot be written: "), std::string::npos)
          << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
  EXPECT_TRUE(peer_.requests().empty());
  EXPECT_TRUE(maker_.requests().empty());
}

// A configuration that could not be had fails the run with one line that names the cause, each in
// its own words: nobody listening, a host whose name resolves nowhere, an error page, a service
// that holds its answer past the request's time-out.
TEST_F(AdsCommandTest, AConfigurationThatCannotBeHadSaysWhy) {
  const std::string path(platform::MakerServicePeer::kAdConfig);
  const struct {
    const char* name;
    std::string service;  // where the table sends the app; the peer when empty
    platform::PeerFault fault;
    std::string why;
  } cases[] = {
      {"refused", "http://127.0.0.1:1", platform::PeerFault::None, "refused the connection"},
      {"missing host", "http://maker.tidora.invalid", platform::PeerFault::None,
       "could not be found: its name did not resolve"},
      {"error page", "", platform::PeerFault::ServerErrorJson, "answered with status 500"},
      {"time-out", "", platform::PeerFault::Timeout, "did not answer in time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetAds();
    KAdMgrHelper::resetInstance();
    if (!c.service.empty()) platform::HostRoles::shared().setOverride("service", c.service);
    maker_.setFault(path, c.fault);
    const Run run = ads();
    maker_.clearFaults();
    maker_.pointRoles(platform::HostRoles::shared());
    EXPECT_EQ(run.status, kExitFailed) << run.out;
    EXPECT_EQ(run.err, "tidora: the ad configuration could not be had: the maker's service at " +
                           (c.service.empty() ? maker_.baseUrl() : c.service) + path + " " + c.why +
                           "\n");
  }
}

// The strip's banner is tapped as the sample screen's own: its click ping, then the in-app
// browser over the screen, drawn beside the strip's drawing and closed with Done.
TEST_F(AdsCommandTest, ATapOnTheStripsBannerOpensTheInAppBrowser) {
  const std::string unit(kADView::kBannerAdUnitID);
  const std::string png = (sandbox_.path() / "strip.png").string();
  const Run run = ads(png, true);
  EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
  expectInOrder(run.out, {"Decision: show the strip\n", "Drawn to " + png + "\n",
                          "Click ping: " + peer_.baseUrl() + "/t/click?slot=" + unit + " reached\n",
                          "In-app browser: " + peer_.baseUrl() + "/landing\n",
                          "Drawn to " + (sandbox_.path() / "strip-browser.png").string() + "\n",
                          "In-app browser: dismissed\n"});
  EXPECT_EQ(peerHits("/t/click"), 1u);
}

}  // namespace
}  // namespace tidora::app
