// `tidora ads fetch` against the ad server's peer, as a user runs it: what the slot is told of
// each steering header, then the overlay and the ad, or the error with exit 1.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/ReachabilityWatcher.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/FakeConnectionFactory.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora::app {
namespace {

// A home of the test's own and the peer; the ads library's shared state begun afresh and let go
// at the end (an invalid-request error reads the request's whole parameter dictionary).
class AdsFetchCommandTest : public ::testing::Test {
 protected:
  AdsFetchCommandTest() {
    platform::ReachabilityWatcher::setOverrideForTesting(platform::ReachabilityFlags::kReachable);
    resetAds();
  }
  ~AdsFetchCommandTest() override {
    resetAds();
    platform::ReachabilityWatcher::setOverrideForTesting(std::nullopt);
  }
  static void resetAds() { tidora::testing::resetAdsSharedState(); }

  struct AdsFetchRun {
    int status = -1;
    std::string out;
    std::string err;
  };
  static AdsFetchRun fetch(const std::string& url, const std::optional<std::string>& overlay) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runAdsFetch(url, overlay);
    std::string out = ::testing::internal::GetCapturedStdout();
    return {status, std::move(out), ::testing::internal::GetCapturedStderr()};
  }

  platform::testing::ScopedSandbox sandbox_;
  // The peer dates its answers by the real clock.
  platform::testing::ScopedVirtualClock clock_{static_cast<double>(std::time(nullptr))};
  platform::AdServerPeer peer_;
};

TEST_F(AdsFetchCommandTest, PrintsWhatTheSlotIsToldThenTheAdOrTheError) {
  ASSERT_TRUE(peer_.isRunning());
  const std::string base = peer_.baseUrl();
  const std::string unit(platform::AdServerPeer::kAppAdUnit);
  struct Case {
    std::string slot;
    std::optional<std::string> overlay;
    int status;
    std::vector<std::string> lines;  // each found after the one before
  };
  const Case cases[] = {
      {unit,
       std::nullopt,
       kExitDone,
       {"Tracking URLs: " + base + "/t/impression?slot=" + unit + " " + base +
            "/t/view?slot=" + unit + "\n",
        "Manual tracking URLs: " + base + "/t/manual?slot=" + unit + "\n",
        "Click tracking URLs: " + base + "/t/click?slot=" + unit + "\n", "Refresh rate: 30 s\n",
        "Mediating: no\n", "Creative note: peer banner " + unit + "\n", "Ad size: 320x50\n",
        "Scrolling and activation overlay disabled: no\n", "Ad from " + peer_.adUrl(unit) + ":\n",
        "/c/aclk?ai=peer-" + unit,
        // The shown ad's tracking pings, in the order the response named them.
        "Tracking ping reached: " + base + "/t/impression?slot=" + unit + "\n",
        "Tracking ping reached: " + base + "/t/view?slot=" + unit + "\n"}},
      {"swipe",
       base + "/overlay/swipe",
       kExitDone,
       {"Ad size: 320x50\n", "Activation overlay from " + base + "/overlay/swipe:\n",
        "<title>overlay swipe</title>", "<span id=\"state\">Swipe to open</span>",
        "Ad from " + peer_.adUrl("swipe") + ":\n"}},
      {"interstitial",
       std::nullopt,
       kExitDone,
       {"Requested orientation: 2 (portrait)\n", "Refresh rate: 0 s\n", "Ad from "}},
      {"redirect",
       std::nullopt,
       kExitDone,
       {"Tracking URLs: " + base + "/t/redirected?slot=redirect\n",
        "Tracking URLs: " + base + "/t/impression?slot=banner",
        "Ad from " + peer_.adUrl("banner")}},
      {"not-utf8",
       std::nullopt,
       kExitDone,
       {"Ad from " + peer_.adUrl("not-utf8") + ":\n(no text)\n"}},
      {"cut-400",
       std::nullopt,
       kExitFailed,
       {"Publisher log: Server rejected ad parameters.  Typically this is because the ad unit ID "
        "is incorrect.\n",
        "Error 0: Request Error: Invalid ad request parameter(s)."}},
      {"cut-500",
       std::nullopt,
       kExitFailed,
       {"Error 3: Request Error: Server error processing the request.\n", "HTTP status 500:"}},
      {"hangup",
       std::nullopt,
       kExitFailed,
       {"Error 2: Request Error: A network error occurred.\n"}},
      {"swipe",
       base + "/overlay/empty",
       kExitFailed,
       {"Error 3: Unable to convert server response (size 0) to Activation Overlay HTML from "
        "server\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot + " " + c.overlay.value_or(""));
    const AdsFetchRun run = fetch(peer_.adUrl(c.slot), c.overlay);
    EXPECT_EQ(run.status, c.status) << run.out;
    size_t from = 0;
    for (const std::string& line : c.lines) {
      const size_t at = run.out.find(line, from);
      EXPECT_NE(at, std::string::npos) << "missing: " << line << "\nin:\n" << run.out;
      if (at != std::string::npos) from = at + line.size();
    }
  }
}

// The library's error stays as it was handed over; the command's own line on the error output
// says what happened, in words a person can act on (code 0's text sends a developer to a
// console this program has none of), and for a transfer that failed, where and how.
TEST_F(AdsFetchCommandTest, TheCommandsOwnLineSaysWhatHappened) {
  struct Case {
    std::string url;
    std::string handed;  // on the output
    std::string told;    // on the error output
  };
  const std::string gone = "http://127.0.0.1:1/ad?slotname=banner";  // nothing listens on port 1
  const Case cases[] = {
      {peer_.adUrl("cut-400"),
       "Error 0: Request Error: Invalid ad request parameter(s).  Check the Xcode console for "
       "details.\n",
       "tidora: the ad fetch ended in error 0: the ad server refused the request as invalid\n"},
      {peer_.adUrl("cut-500"), "Error 3: Request Error: Server error processing the request.\n",
       "tidora: the ad fetch ended in error 3: the ad server at " + peer_.adUrl("cut-500") +
           " answered with status 500, then broke the connection off before its answer was "
           "complete\n"},
      {peer_.adUrl("hangup"), "Error 2: Request Error: A network error occurred.\n",
       "tidora: the ad fetch ended in error 2: the ad server at " + peer_.adUrl("hangup") +
           " broke the connection off before its answer was complete\n"},
      {gone, "Error 2: Request Error: A network error occurred.\n",
       "tidora: the ad fetch ended in error 2: the ad server at " + gone +
           " refused the connection\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const AdsFetchRun run = fetch(c.url, std::nullopt);
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.out.find(c.handed), std::string::npos) << run.out;
    EXPECT_EQ(run.err, c.told);
  }
}

// A slot that never answers ends at the transport's time-out (a minute, played here at once):
// the line says that it timed out, and at which address.
TEST_F(AdsFetchCommandTest, ATimeOutSaysSoAndWhere) {
  tidora::testing::ScopedFakeConnectionFactory connections;
  const std::string url = peer_.adUrl("slow");
  platform::RunLoop::main().post([&connections] {
    ASSERT_EQ(connections->count(), 1u);
    connections->fail(platform::HttpError::Timeout, 0);
  });
  const AdsFetchRun run = fetch(url, std::nullopt);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.out.find("Error 2: Request Error: A network error occurred.\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "tidora: the ad fetch ended in error 2: the ad server at " + url +
                         " did not answer in time\n");
}

}  // namespace
}  // namespace tidora::app
