// `tidora ads script` against the ad server's peer, as a user runs it: each slot's answer and
// the constants the peer's core script publishes, the stored script reused within the hour and
// checked after it, and each way the peer's script fails, with and without a stored copy.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AdsPeerCommandTestSupport.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/net/ReachabilityWatcher.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora::app {
namespace {

// The core script's hourly check runs on the virtual clock; the peer dates its files by the real one.
class AdsScriptCommandTest : public AdsPeerCommandTest {
 protected:
  AdsScriptCommandTest() : AdsPeerCommandTest({"ads", "adsmedia"}) {}

  struct ScriptRun {
    int status = -1;
    std::string out;
    std::string err;
  };
  static ScriptRun script(const std::vector<std::string>& slots,
                          double waitSeconds = kAdsScriptWaitSeconds) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runAdsScript(slots, waitSeconds);
    std::string out = ::testing::internal::GetCapturedStdout();
    return {status, out, ::testing::internal::GetCapturedStderr()};
  }
  // The core script's requests the peer took, each with how it answered.
  std::vector<int> scriptRequests() const {
    std::vector<int> statuses;
    for (const platform::AdServerRequest& request : peer_.requests()) {
      if (request.path == platform::AdServerPeer::kCoreScriptPath) {
        statuses.push_back(request.answeredStatus);
      }
    }
    return statuses;
  }
};

TEST_F(AdsScriptCommandTest, AnswersEachSlotThenReusesTheScriptWithinTheHour) {
  const std::string base = peer_.baseUrl();
  const std::string unit(platform::AdServerPeer::kAppAdUnit);
  const std::vector<std::string> answered = {
      "Core script: " + base + "/vz-base-v17.js\n",
      "Slot " + unit + ": id 1, fetchAdLink\n",
      "  request_id: 1\n  request_scenario: online_request\n",
      "  url: " + base + "/ad?slotname=" + unit + "&ms=",
      "Slot refused: id 2, fetchAdLink\n  errors: ",
      "  request_id: 2\n",
      "Kit constants:\n",
      "  as_domains: 127.0.0.1\n",
      "  bad_ad_report_path: " + base + "/s/reportAd\n",
      "  mraid_banner_path: " + base + "/mraid/v3/vz_rich_banner.js\n",
      "  mraid_disable_redirect: 0\n",
      "Rich-media interceptor: redirects\n",
      "  banner: " + base + "/mraid/v3/vz_rich_banner.js\n",
      "  interstitial: " + base + "/mraid/v3/vz_rich_interstitial.js\n",
      "  expanded banner: " + base + "/mraid/v3/vz_rich_expanded_banner.js\n",
      "User defaults:\n  bad_ad_report_path: " + base + "/s/reportAd\n  as_domains: 127.0.0.1\n",
  };
  const ScriptRun first = script({unit, "refused"});
  EXPECT_EQ(first.status, kExitDone) << first.err;
  expectInOrder(first.out, answered);
  EXPECT_EQ(scriptRequests(), std::vector<int>{200});

  // Within the hour the stored script serves without a word to the server; each run is a
  // process of its own, so the ids begin again.
  clock_->advance(3000);
  const ScriptRun second = script({unit, "refused"});
  EXPECT_EQ(second.status, kExitDone) << second.err;
  expectInOrder(second.out, answered);
  EXPECT_EQ(scriptRequests(), std::vector<int>{200});

  // Past it the script is checked, and the server's "not modified" keeps the stored text.
  clock_->advance(700);
  const ScriptRun third = script({unit});
  EXPECT_EQ(third.status, kExitDone) << third.err;
  expectInOrder(third.out, {"Slot " + unit + ": id 1, fetchAdLink\n", "  url: ",
                            "Kit constants:\n"});
  EXPECT_EQ(scriptRequests(), (std::vector<int>{200, 304}));
}

TEST_F(AdsScriptCommandTest, ScriptsThatFailEndTheRunOrFallBackOnTheStoredCopy) {
  using platform::AdCoreScriptMode;
  const std::string scriptUrl = peer_.baseUrl() + "/vz-base-v17.js";
  const std::string gone = "http://127.0.0.1:1/vz-base-v17.js";  // nothing listens on port 1

  const struct {
    const char* name;
    AdCoreScriptMode mode;
    bool storedCopy;  // a good script stored an hour and more before
    double waitSeconds;
    int status;
    std::vector<std::string> out;  // each after the one before
    std::string err;
    bool unreachable = false;  // the media host refuses the connection
  } cases[] = {
      // Each failure names its own cause, on the slot's line and on the error output.
      {"404 without a copy",
       AdCoreScriptMode::NotFound,
       false,
       kAdsScriptWaitSeconds,
       kExitFailed,
       {"Slot banner: id none, failed: no core script could be had: the ad server at " + scriptUrl +
        " answered with status 404, and no copy is stored\n"},
       "tidora: slot banner failed: no core script could be had: the ad server at " + scriptUrl +
           " answered with status 404, and no copy is stored\n"},
      {"500 without a copy",
       AdCoreScriptMode::ServerError,
       false,
       kAdsScriptWaitSeconds,
       kExitFailed,
       {"Slot banner: id none, failed: "},
       "tidora: slot banner failed: no core script could be had: the ad server at " + scriptUrl +
           " answered with status 500, and no copy is stored\n"},
      {"refused without a copy",
       AdCoreScriptMode::Ok,
       false,
       kAdsScriptWaitSeconds,
       kExitFailed,
       {"Slot banner: id none, failed: "},
       "tidora: slot banner failed: no core script could be had: the ad server at " + gone +
           " refused the connection, and no copy is stored\n",
       true},
      // The page loads, but without the functions: it counts as failed.
      {"cut short without a copy",
       AdCoreScriptMode::SyntaxError,
       false,
       kAdsScriptWaitSeconds,
       kExitFailed,
       {"Slot banner: id 1, failed: "},
       "tidora: slot banner failed: the core script from " + scriptUrl +
           " ran but did not define its functions (an error in the script stopped it)\n"},
      // The controller waits for ever; the command gives up at its wait, here a second of the
      // virtual clock, which stands still while the script comes.
      {"silent",
       AdCoreScriptMode::Silent,
       false,
       1,
       kExitFailed,
       {"Slot banner: id "},
       "tidora: slot banner had no answer within 1 s\n"},
      {"404 with a copy",
       AdCoreScriptMode::NotFound,
       true,
       kAdsScriptWaitSeconds,
       kExitDone,
       {"Slot banner: id 1, fetchAdLink\n", "Kit constants: none came"},
       ""},
      {"500 with a copy",
       AdCoreScriptMode::ServerError,
       true,
       kAdsScriptWaitSeconds,
       kExitDone,
       {"Slot banner: id 1, fetchAdLink\n", "Kit constants: none came"},
       ""},
      // The good script is the newer text: the stored copy stays and runs.
      {"cut short with a copy",
       AdCoreScriptMode::SyntaxError,
       true,
       kAdsScriptWaitSeconds,
       kExitDone,
       {"Slot banner: id 1, fetchAdLink\n", "  mraid_disable_redirect: 0\n"},
       ""},
      {"without redirects",
       AdCoreScriptMode::NoRedirect,
       false,
       kAdsScriptWaitSeconds,
       kExitDone,
       {"Slot banner: id 1, fetchAdLink\n", "  mraid_disable_redirect: 1\n",
        "Rich-media interceptor: redirects off\n"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::ScopedSandbox home;
    resetAds();
    peer_.setCoreScriptMode(AdCoreScriptMode::Ok);
    if (c.storedCopy) {
      ASSERT_EQ(script({"banner"}).status, kExitDone);
      clock_->advance(3700);
    }
    peer_.setCoreScriptMode(c.mode);
    if (c.unreachable) platform::HostRoles::shared().setOverride("adsmedia", "http://127.0.0.1:1");
    const ScriptRun run = script({"banner"}, c.waitSeconds);
    platform::HostRoles::shared().setOverride("adsmedia", peer_.baseUrl());
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    expectInOrder(run.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_TRUE(run.err.starts_with(c.err)) << run.err << "\nnot:\n" << c.err;
      // One line says why.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
  }
}

// Junk written over the stored script, its date kept: the server answers that the copy is
// current (304), and the copy fails. The run says the copy is at fault, not the server, and the
// next run fetches the script whole and answers.
TEST_F(AdsScriptCommandTest, AStoredCopyThatFailsIsDroppedAndTheNextRunFetchesItWhole) {
  ASSERT_EQ(script({"banner"}).status, kExitDone);
  const std::filesystem::path folder = platform::Sandbox::caches() / "127.0.0.1";
  const std::vector<std::string> names = platform::listDirectory(folder);
  ASSERT_EQ(names.size(), 1u);
  const std::filesystem::path stored = folder / names[0];
  const auto modified = std::filesystem::last_write_time(stored);
  ASSERT_TRUE(platform::writeFileAtomically(stored, std::string("junk over the script")));
  std::filesystem::last_write_time(stored, modified);
  clock_->advance(3700);

  const ScriptRun junk = script({"banner"});
  EXPECT_EQ(junk.status, kExitFailed);
  EXPECT_EQ(junk.err, "tidora: slot banner failed: the stored copy of the core script from " +
                          peer_.baseUrl() +
                          "/vz-base-v17.js ran but did not define its functions; it is dropped, "
                          "and the next run fetches the script whole\n");
  EXPECT_EQ(scriptRequests(), (std::vector<int>{200, 304}));

  const ScriptRun next = script({"banner"});
  EXPECT_EQ(next.status, kExitDone) << next.err;
  expectInOrder(next.out, {"Slot banner: id 1, fetchAdLink\n"});
  EXPECT_EQ(scriptRequests(), (std::vector<int>{200, 304, 200}));
}

// A script may send its constants a while after its answers to the slots (here 300 ms, timed by
// the page): a new home's run waits for them instead of declaring that none came. The page's
// timer is nothing the virtual clock could wait for, so this run keeps the real time.
TEST_F(AdsScriptCommandTest, ConstantsThatComeAfterTheAnswersAreWaitedFor) {
  platform::Clock::install(std::make_shared<platform::OffsetClock>());
  peer_.setCoreScriptMode(platform::AdCoreScriptMode::LateConstants);
  // Downloaded in a new home, then the stored copy within its hour (no request made): the
  // script is asked for its constants both times.
  for (const char* run : {"downloaded", "stored"}) {
    SCOPED_TRACE(run);
    const ScriptRun ran = script({"banner"});
    EXPECT_EQ(ran.status, kExitDone) << ran.out << ran.err;
    EXPECT_EQ(ran.out.find("none came"), std::string::npos) << ran.out;
    expectInOrder(ran.out, {"Slot banner: id 1, fetchAdLink\n", "Kit constants:\n",
                            "  as_domains: 127.0.0.1\n", "  mraid_disable_redirect: 0\n"});
  }
  EXPECT_EQ(scriptRequests(), std::vector<int>{200});
}

// A host that takes the script's request and never answers it holds every slot: the command gives
// up at its wait and names that host. The request holds the virtual clock still, so this run keeps
// the real time, a second of it.
TEST_F(AdsScriptCommandTest, AScriptHostThatNeverAnswersIsNamed) {
  platform::Clock::install(std::make_shared<platform::OffsetClock>());
  platform::FakeServer silent;
  silent.route("GET", "/vz-base-v17.js", [](const platform::FakeRequest&) {
    platform::FakeResponse held;
    held.neverAnswer = true;
    return held;
  });
  platform::HostRoles::shared().setOverride("adsmedia", silent.baseUrl());
  const ScriptRun run = script({"banner", "swipe"}, 1);
  platform::HostRoles::shared().setOverride("adsmedia", peer_.baseUrl());
  EXPECT_EQ(run.status, kExitFailed);
  const std::string why = "the ad server at " + silent.url("/vz-base-v17.js") +
                          " has not answered the core script's download";
  expectInOrder(run.out, {"Slot banner: id none, no answer: " + why + "\n",
                          "Slot swipe: id none, no answer: " + why + "\n"});
  EXPECT_EQ(run.err, "tidora: slot banner had no answer within 1 s: " + why + "\n");
  EXPECT_EQ(silent.requestCount(), 1u);
}

TEST_F(AdsScriptCommandTest, ASlotWithoutANameIsAnInvalidRequest) {
  const ScriptRun run = script({"", "banner"});
  EXPECT_EQ(run.status, kExitDone) << run.err;
  expectInOrder(run.out, {"Slot (no name): id 1, invalidRequest\n  request_id: 1\n",
                          "Slot banner: id 2, fetchAdLink\n"});
}

}  // namespace
}  // namespace tidora::app
