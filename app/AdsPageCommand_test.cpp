// `tidora ads page` against the ad server's peer, as a user runs it: the rich-media page with
// the script the interceptor served, taps that count as a person's, the zig-zag's dialog
// answered each way, and the failures that end it with exit 1.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/net/ReachabilityWatcher.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "sdk/ads/AdsTestSupport.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora::app {
namespace {

// A home of the test's own, the peer as ad server, media host and report endpoint, and the ads
// library's shared state begun afresh and let go at the end.
class AdsPageCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    ASSERT_TRUE(peer_.isRunning());
    platform::ReachabilityWatcher::setOverrideForTesting(platform::ReachabilityFlags::kReachable);
    resetAds();
    platform::Pasteboard::resetForTesting();
    for (const char* role : kRoles) platform::HostRoles::shared().setOverride(role, peer_.baseUrl());
    VZAMRAIDInterceptor::resetToDefaultPaths();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    for (const char* role : kRoles) platform::HostRoles::shared().clearOverride(role);
    VZAMRAIDInterceptor::resetToDefaultPaths();
    platform::Pasteboard::resetForTesting();
    resetAds();
    platform::ReachabilityWatcher::setOverrideForTesting(std::nullopt);
  }
  static void resetAds() { tidora::testing::resetAdsSharedState(); }

  struct PageRun {
    int status = -1;
    std::string out;
  };
  static PageRun page(const std::string& url, const std::vector<platform::ui::Point>& taps,
                      const std::optional<std::string>& answer, const std::string& png = "") {
    ::testing::internal::CaptureStdout();
    const int status = runAdsPage(url, taps, answer, png);
    return {status, ::testing::internal::GetCapturedStdout()};
  }
  size_t reportsReceived() const {
    size_t count = 0;
    for (const platform::AdServerRequest& request : peer_.requests()) {
      if (request.path == platform::AdServerPeer::kReportPath) ++count;
    }
    return count;
  }

  static constexpr const char* kRoles[] = {"adsmedia", "adsreport"};
  platform::testing::ScopedSandbox sandbox_;
  // The peer dates its answers by the real clock.
  platform::testing::ScopedVirtualClock clock_{static_cast<double>(std::time(nullptr))};
  platform::AdServerPeer peer_;
};

TEST_F(AdsPageCommandTest, ShowsTheRichMediaPageTapsItAndAnswersItsDialog) {
  const std::string adPage = peer_.adUrl("rich-media");
  const std::string script = peer_.baseUrl() + "/mraid/v3/vz_rich_expanded_banner.js";
  const std::string interception = "Interception: page " + adPage + " script " + script + " ";
  struct Case {
    const char* name;
    bool missing;
    std::vector<platform::ui::Point> taps;
    std::optional<std::string> answer;
    std::vector<std::string> lines;  // each found after the one before
    size_t reports;
  };
  const Case cases[] = {
      {"shown", false, {}, std::nullopt,
       {"Creative note: peer rich-media ad rich-media\n", interception + "served ",
        "Page loaded: " + adPage + "\n"}, 0},
      {"scripts missing", true, {}, std::nullopt,
       {interception + "failed: status 404\n", "Page loaded: " + adPage + "\n"}, 0},
      {"taps", false, {{100, 25}, {500, 25}}, std::nullopt,
       {"Page loaded", "Tap at 100,25: touched yes\n",
        "Tap at 500,25: nothing there to take it; touched yes\n"}, 0},
      {"zig-zag", false, {}, "OK",
       {"Page loaded", "Dialog: Creative Info\npeer rich-media ad rich-media\n",
        "Button: OK\nButton: Copy\nButton: Report\n", "Answered: OK\n"}, 0},
      {"copy", false, {}, "Copy",
       {"Dialog: Creative Info", "Answered: Copy\n",
        "Pasteboard: peer rich-media ad rich-media\n"}, 0},
      {"report", false, {}, "Report",
       {"Dialog: Creative Info", "Answered: Report\n",
        "Report sent to " + peer_.baseUrl() + "/s/reportAd\n"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.setRichMediaMissing(c.missing);
    const size_t reportsBefore = reportsReceived();
    const PageRun run = page(adPage, c.taps, c.answer);
    EXPECT_EQ(run.status, kExitDone) << run.out;
    size_t at = 0;
    for (const std::string& line : c.lines) {
      const size_t found = run.out.find(line, at);
      ASSERT_NE(found, std::string::npos) << "no \"" << line << "\" in:\n" << run.out;
      at = found + line.size();
    }
    EXPECT_EQ(reportsReceived() - reportsBefore, c.reports);
    EXPECT_TRUE(platform::ui::AlertView::visibleAlerts().empty());
  }
}

TEST_F(AdsPageCommandTest, DrawsThePageWithTheDialogUp) {
  platform::testing::ScopedTempDir dir;
  const std::string png = (dir.path() / "page.png").string();
  const PageRun run = page(peer_.adUrl("rich-media"), {}, "OK", png);
  EXPECT_EQ(run.status, kExitDone) << run.out;
  EXPECT_NE(run.out.find("Dialog: Creative Info\n"), std::string::npos);
  EXPECT_NE(run.out.find("Drawn to " + png + "\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::file_size(png) > 0);
}

TEST_F(AdsPageCommandTest, AFailedFetchEndsWithExitOneBeforeAnyPage) {
  const PageRun run = page(peer_.adUrl("cut-400"), {{100, 25}}, "OK");
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.out.find("Page loaded"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Tap at"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tidora::app
