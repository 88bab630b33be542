// `tidora ads page` against the ad server's peer, as a user runs it: the rich-media page with
// the script the interceptor served, taps that count as a person's, the zig-zag's dialog
// answered each way, and the failures that end it with exit 1.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/AdsPeerCommandTestSupport.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/net/ReachabilityWatcher.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SoundSink.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/SignalLibrary.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora::app {
namespace {

// The peer is the ad server's media host and report endpoint; each test begins with an empty
// pasteboard and leaves one.
class AdsPageCommandTest : public AdsPeerCommandTest {
 protected:
  AdsPageCommandTest() : AdsPeerCommandTest({"adsmedia", "adsreport"}) {}
  void SetUp() override {
    AdsPeerCommandTest::SetUp();
    platform::Pasteboard::resetForTesting();
  }
  void TearDown() override {
    AdsPeerCommandTest::TearDown();
    platform::Pasteboard::resetForTesting();
  }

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
      {"shown",
       false,
       {},
       std::nullopt,
       {"Creative note: peer rich-media ad rich-media\n", interception + "served ",
        "Page loaded: " + adPage + "\n"},
       0},
      {"scripts missing",
       true,
       {},
       std::nullopt,
       {interception + "failed: status 404\n", "Page loaded: " + adPage + "\n"},
       0},
      {"taps",
       false,
       {{100, 25}, {500, 25}},
       std::nullopt,
       {"Page loaded", "Tap at 100,25: touched yes\n",
        "Tap at 500,25: nothing there to take it; touched yes\n"},
       0},
      {"zig-zag",
       false,
       {},
       "OK",
       {"Page loaded", "Dialog: Creative Info\npeer rich-media ad rich-media\n",
        "Button: OK\nButton: Copy\nButton: Report\n", "Answered: OK\n"},
       0},
      {"copy",
       false,
       {},
       "Copy",
       {"Dialog: Creative Info", "Answered: Copy\n", "Pasteboard: peer rich-media ad rich-media\n"},
       0},
      {"report",
       false,
       {},
       "Report",
       {"Dialog: Creative Info", "Answered: Report\n",
        "Report sent to " + peer_.baseUrl() + "/s/reportAd\n"},
       1},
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

// A copy the pasteboard did not take is no copy: the run says why and fails, rather than showing
// what the pasteboard held before.
TEST_F(AdsPageCommandTest, ACopyThePasteboardDidNotTakeFailsTheRun) {
  ASSERT_TRUE(platform::Pasteboard::general()->setString("the user's text"));
  const std::filesystem::path lock =
      platform::Pasteboard::lockFilePath(platform::Pasteboard::kGeneralName);
  auto holder = platform::LockedFile::open(lock, O_RDWR);
  ASSERT_TRUE(holder);
  platform::Pasteboard::setLimitsForTesting({.lockWaitSeconds = 0.05});
  ::testing::internal::CaptureStderr();
  const PageRun run = page(peer_.adUrl("rich-media"), {}, "Copy");
  const std::string err = ::testing::internal::GetCapturedStderr();
  platform::Pasteboard::setLimitsForTesting({});
  EXPECT_EQ(run.status, kExitFailed) << run.out;
  EXPECT_EQ(err,
            "tidora: the dialog's text was not copied: the general pasteboard cannot be "
            "written: the lock " +
                lock.string() + " stayed with another holder for 0.05 s\n");
  holder.reset();
  EXPECT_EQ(platform::Pasteboard::general()->string(), "the user's text");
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

TEST_F(AdsPageCommandTest, TheCommandsPageIsJudgedByTheLibrarysDelegate) {
  const std::string base = peer_.baseUrl();
  const std::string adPage = peer_.adUrl("commands");
  platform::ui::SoundSink::shared().reset();
  // The links of the page: mail, messages, phone, and a jump within the page.
  const PageRun run = page(adPage, {{160, 80}, {160, 130}, {160, 180}, {160, 230}}, std::nullopt);
  platform::ui::SoundSink::shared().reset();
  RecordTouchSignal(0, 0, 0);
  ASSERT_EQ(run.status, kExitDone) << run.out;

  // Each command, with what it did, as one run of lines.
  const std::vector<std::string> told = {
      "Decision: " + adPage + ": allowed\n",
      "Command: click {\"u\":\"" + base +
          "/c/commands?ai=peer-commands&sa=l\"}\n"
          "  pinging " +
          base + "/c/commands?ai=peer-commands&sa=l&ms=",
      "Command: httpTrack {\"u\":\"" + base +
          "/t/commands?slot=commands\"}\n"
          "  pinging " +
          base + "/t/commands?slot=commands\n",
      "Command: touch {\"td\":\"120\",\"tx\":\"12\",\"ty\":\"34\"}\n"
      "  touch recorded: 12,34 for 120\n",
      "Command: canOpenURLs "
      "{\"urls\":\"tel:+15550100,mailto:ads@127.0.0.1,zozapeer-nobody://x\"}\n"
      "  reply: ZOZA_DeliverEvent('openableURLs', {\"mailto:ads@127.0.0.1\":true,"
      "\"tel:+15550100\":true,\"zozapeer-nobody://x\":false});\n",
      "Command: log {\"string\":\"the peer's commands page says hello\"}\n"
      "  logged: the peer's commands page says hello\n",
      "Command: vibrate {}\n  vibrated\n",
      "Command: open {\"a\":\"browser\",\"o\":\"p\",\"u\":\"" + base +
          "/landing\"}\n"
          "  opener asked: openNotification " +
          base + "/landing {",
      "Command: close {}\n  nothing: ",
      "Command: peerHello {\"from\":\"commands\"}\n  posted for its observers on a later turn\n",
      "Posted: peerHello {\"from\":\"commands\"}\n",
      "Decision: vmsg://peer/vibrate: refused\n",
      "  opener asked: openEmailComposer mailto:ads@127.0.0.1?subject=peer\n",
      "  opener asked: openSmsComposer sms:+15550100\n",
      "  opener asked: openApp tel:+15550100\n",
      "Decision: " + adPage + "#details: refused\n",
      "Ping ended: " + base + "/c/commands?ai=peer-commands&sa=l&ms=",
      "Ping ended: " + base + "/t/commands?slot=commands (HTTP 200)\n",
  };
  for (const std::string& lines : told) {
    EXPECT_NE(run.out.find(lines), std::string::npos) << "no \"" << lines << "\" in:\n" << run.out;
  }
  // A page's commands and jumps never load, and announce nothing else.
  EXPECT_EQ(run.out.find(": allowed\n", run.out.find("Page loaded")), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Posted: webViewDidFailLoad"), std::string::npos) << run.out;

  // The click reached the peer with the click signal, which it decoded (or with "7", as one
  // keyed signal in 256 that cannot be enciphered goes).
  bool clickSignalled = false;
  for (const platform::AdServerRequest& request : peer_.requests()) {
    if (request.path != "/c/commands") continue;
    clickSignalled = request.line.find(" ms{") != std::string::npos ||
                     request.rawQuery.ends_with("&ms=7") ||
                     request.rawQuery.find("&ms=7&") != std::string::npos;
  }
  EXPECT_TRUE(clickSignalled);
}

// Each ping the page sends is told as its tracker ended it: one sent on to another scheme got
// there, though its download was stopped before any status; a refused one failed.
TEST_F(AdsPageCommandTest, TellsEachPingAsItsTrackerEndedIt) {
  const std::string base = peer_.baseUrl();
  const PageRun run = page(peer_.adUrl("ping-ends"), {}, std::nullopt);
  ASSERT_EQ(run.status, kExitDone) << run.out;
  expectInOrder(
      run.out,
      {"Page loaded: ", "Ping ended: " + base + "/t/impression?slot=ping-ends&by=page (HTTP 200)\n",
       "Ping ended: zozapeer://ping/landed (sent on to another scheme)\n",
       "Ping to " + base + "/t/404?slot=ping-ends&by=page failed: the server answered HTTP 404\n"});
  EXPECT_EQ(run.out.find("no answer"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tidora::app
