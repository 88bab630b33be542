// `tidora ads show` against the ad server's peer in process: the slot's states, the ad URL, the
// impression ping and the delegate's answer for a served banner and for each reload tick, each
// ad drawn; and the delegate's error for slots whose ad cannot be had. Then what a tap opens, the
// interstitial, the splash over the window (shown, timed out, the window given back) and the
// swipeable banner's overlay tapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/AdsPeerCommandTestSupport.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/net/ReachabilityWatcher.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAInterstitial.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora::app {
namespace {

class AdsShowCommandTest : public AdsPeerCommandTest {
 protected:
  AdsShowCommandTest() : AdsPeerCommandTest({"ads", "adsmedia"}, 1796600000) {}

  struct ShowRun {
    int status = -1;
    std::string out;
    std::string err;
  };
  static ShowRun show(const std::string& slot, int reloads, const std::string& dir,
                      AdsShowAction action = AdsShowAction::kNone,
                      const std::string& splashImage = "") {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runAdsShow(slot, reloads, dir, action, splashImage);
    std::string out = ::testing::internal::GetCapturedStdout();
    return {status, out, ::testing::internal::GetCapturedStderr()};
  }
};

TEST_F(AdsShowCommandTest, ShowsPingsAndDrawsTheServedBannerAndItsReload) {
  const std::string unit(platform::AdServerPeer::kAppAdUnit);
  const std::string adURL = peer_.adUrl(unit);
  const auto shownAd = [&] {
    return std::vector<std::string>{"Slot state: 6 (ad shown)\n", "Ad URL: " + adURL,
                                    "Delegate: adViewDidReceiveAd\n"};
  };
  std::vector<std::string> expected = {"Slot: " + unit + "\n", "Slot state: 2 (requesting)\n"};
  for (const std::string& line : shownAd()) expected.push_back(line);
  expected.push_back("Reload 1: the clock moved 30 s\n");
  for (const std::string& line : shownAd()) expected.push_back(line);

  const ShowRun run = show(unit, 1, sandbox_.path().string());
  EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
  expectInOrder(run.out, expected);
  // Each ad pinged its impression once, and the command says where each ping got.
  EXPECT_EQ(peerHits("/t/impression"), 2u);
  size_t impressions = 0;
  for (size_t at = run.out.find("Impression ping: "); at != std::string::npos;
       at = run.out.find("Impression ping: ", at + 1)) {
    const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
    EXPECT_TRUE(line.ends_with(" reached")) << line;
    impressions += line.find("/t/impression?") != std::string::npos;
  }
  EXPECT_EQ(impressions, 2u);
  for (const char* png : {"ads-show-0.png", "ads-show-1.png"}) {
    EXPECT_GT(std::filesystem::file_size(sandbox_.path() / png), 0u) << png;
  }
}

// Each impression ping is told as the library's tracker ended it: a redirect to another scheme
// has arrived, though the download it stopped kept no HTTP status.
TEST_F(AdsShowCommandTest, EachImpressionPingIsToldAsTheTrackerEndedIt) {
  const std::string base = peer_.baseUrl();
  const ShowRun run = show("ping-ends", 0, "");
  EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
  for (const std::string& line :
       {"Impression ping: " + base + "/t/impression?slot=ping-ends reached\n",
        "Impression ping: " + base + "/t/redirect-scheme?slot=ping-ends reached\n",
        "Impression ping: " + base +
            "/t/404?slot=ping-ends failed: the server answered HTTP 404\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "in:\n" << run.out;
  }
}

// The takeover ad sends the core script's commands from frames of its own: it shows as any
// banner, what it sent is ignored, and the settings stay the core script's.
TEST_F(AdsShowCommandTest, AnAdSendingTheCoreScriptsCommandsShowsAndChangesNothing) {
  const std::string base = peer_.baseUrl();
  const ShowRun run = show("takeover", 0, "");
  EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
  expectInOrder(
      run.out,
      {"Slot: takeover\n", "Slot state: 6 (ad shown)\n", "Ad URL: " + peer_.adUrl("takeover"),
       "Delegate: adViewDidReceiveAd\n",
       "Ignored from a page other than the core script's: setKitConstants (1 time)\n",
       "Ignored from a page other than the core script's: fetchAdLink (10 times)\n",
       "Rich-media interceptor: redirects\n", "  banner: " + base + "/mraid/v3/vz_rich_banner.js\n",
       "  interstitial: " + base + "/mraid/v3/vz_rich_interstitial.js\n",
       "  expanded banner: " + base + "/mraid/v3/vz_rich_expanded_banner.js\n",
       "  bad_ad_report_path: " + base + "/s/reportAd\n", "  as_domains: 127.0.0.1\n"});
  EXPECT_EQ(run.out.find("takeover.invalid"), std::string::npos) << run.out;
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey("as_domains"), "127.0.0.1");
  EXPECT_TRUE(VZAMRAIDInterceptor::isAllowed());
  for (const platform::AdServerRequest& request : peer_.requests()) {
    EXPECT_FALSE(request.path.starts_with("/takeover/")) << request.path;
  }
  // An ad that sends none of them adds nothing of the kind.
  const ShowRun plain = show("banner", 0, "");
  EXPECT_EQ(plain.status, kExitDone) << plain.out << plain.err;
  EXPECT_EQ(plain.out.find("Ignored from"), std::string::npos) << plain.out;
}

TEST_F(AdsShowCommandTest, ASlotWithoutAnAdEndsInTheDelegatesError) {
  struct Case {
    const char* slot;
    const char* answer;  // as the library handed it to the delegate
    const char* why;     // the command's own line
  };
  const Case cases[] = {
      {"cut-500", "Delegate: adView error 3: Request Error: Server error processing the request.\n",
       "error 3: Request Error: Server error processing the request.\n"},
      {"blank", "Delegate: adView error 1: Request Error: No ad to show.\n",
       "error 1: Request Error: No ad to show.\n"},
      // Code 0's text points a developer at a tool's console: the delegate hears it as the
      // library words it, the person reads what happened.
      {"refused",
       "Delegate: adView error 0: Request Error: Invalid ad request parameter(s).  Check the Xcode "
       "console for details.\n",
       "error 0: the ad server refused the request as invalid\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const ShowRun run = show(c.slot, 2, "");
    EXPECT_EQ(run.status, kExitFailed);
    // The reason is one line on the error output.
    EXPECT_EQ(run.err, "tidora: the banner got no ad: " + std::string(c.why));
    // Without a refresh rate no reload is due: the ticks stop at the first.
    expectInOrder(run.out, {"Slot state: 2 (requesting)\n", "Slot state: 7 (failed)\n", c.answer,
                            "Reload 1: no reload is due (no refresh rate)\n"});
    EXPECT_EQ(run.out.find("Reload 2"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Impression ping"), std::string::npos) << run.out;
    resetAds();
  }
}

TEST_F(AdsShowCommandTest, ATapOnTheBannerPingsTheClickAndOpensTheInAppBrowserTillDone) {
  const std::string unit(platform::AdServerPeer::kAppAdUnit);
  const ShowRun run = show(unit, 0, sandbox_.path().string(), AdsShowAction::kTap);
  EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  expectInOrder(run.out, {"Delegate: adViewDidReceiveAd\n", "Delegate: adViewWillPresentScreen\n",
                          "Click ping: " + peer_.baseUrl() + "/t/click?slot=" + unit + " reached\n",
                          "In-app browser: " + peer_.baseUrl() + "/landing\n",
                          "Delegate: adViewWillDismissScreen\n",
                          "Delegate: adViewDidDismissScreen\n", "In-app browser: dismissed\n"});
  // The tap counted once as a click: one click ping, the click URL loaded once in the browser,
  // which the ad server sent on to the landing page.
  EXPECT_EQ(peerHits("/t/click"), 1u);
  EXPECT_EQ(peerHits("/c/aclk"), 1u);
  EXPECT_EQ(peerHits("/landing"), 1u);
  EXPECT_EQ(run.out.find("Impression ping: " + peer_.baseUrl() + "/t/click"), std::string::npos)
      << run.out;
  EXPECT_GT(std::filesystem::file_size(sandbox_.path() / "ads-show-browser.png"), 0u);
}

// The in-app browser is drawn as a person sees it once its page is there, though the page comes
// after the browser is up: the page's text drawn, and the toolbar done loading ("View in Safari"
// no longer dimmed, as it is while the page loads). The landing page's 1.5 s are real ones: the
// run keeps the real time, as a person's does.
TEST_F(AdsShowCommandTest, TheInAppBrowserIsDrawnOnceItsPageIsThere) {
  platform::Clock::install(std::make_shared<platform::OffsetClock>());
  const ShowRun run = show("slow-landing", 0, sandbox_.path().string(), AdsShowAction::kTap);
  EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
  expectInOrder(run.out, {"In-app browser: " + peer_.baseUrl() + "/landing/slow\n",
                          "In-app browser: dismissed\n"});
  std::string error;
  const auto drawn =
      platform::ui::Image::withContentsOfFile(sandbox_.path() / "ads-show-browser.png", &error);
  ASSERT_NE(drawn, nullptr) << error;
  const double scale = drawn->pixelWidth() / 320.0;
  const auto brightest = [&](double x0, double y0, double x1, double y1) {
    int most = 0;
    for (int y = static_cast<int>(y0 * scale); y < static_cast<int>(y1 * scale); ++y) {
      for (int x = static_cast<int>(x0 * scale); x < static_cast<int>(x1 * scale); ++x) {
        const platform::ui::Rgba8 p = drawn->pixelAt(x, y);
        most = std::max(most, std::min({int{p.r}, int{p.g}, int{p.b}}));
      }
    }
    return most;
  };
  const auto darkest = [&](double x0, double y0, double x1, double y1) {
    int least = 255;
    for (int y = static_cast<int>(y0 * scale); y < static_cast<int>(y1 * scale); ++y) {
      for (int x = static_cast<int>(x0 * scale); x < static_cast<int>(x1 * scale); ++x) {
        const platform::ui::Rgba8 p = drawn->pixelAt(x, y);
        least = std::min(least, std::max({int{p.r}, int{p.g}, int{p.b}}));
      }
    }
    return least;
  };
  const double bottom = drawn->pixelHeight() / scale;
  EXPECT_LT(darkest(8, 12, 190, 36), 100) << "the landing page's first line is not drawn";
  EXPECT_GT(brightest(185, bottom - 40, 212, bottom - 4), 230)
      << "\"View in Safari\" is dimmed: the toolbar still shows the page loading";
}

// What the link of each opening banner of the peer opens over the screen, followed and closed.
TEST_F(AdsShowCommandTest, ATapFollowsWhatEachOpeningBannerOpens) {
  const std::string base = peer_.baseUrl();
  struct Case {
    std::string slot;
    AdsShowAction action;
    std::vector<std::string> lines;  // each found after the one before
    std::vector<std::string> drawings;
  };
  const Case cases[] = {
      {"open-webapp",
       AdsShowAction::kTap,
       {"Delegate: adViewWillPresentScreen\n", "Web app: presented\n", "Web app: dismissed\n"},
       {"ads-show-webapp.png"}},
      // A rich-media ad keeps its page; its link, wrapped onto two lines of the 300 x 250 ad,
      // opens over it.
      {"rich-media",
       AdsShowAction::kTap,
       {"Delegate: adViewWillPresentScreen\n", "In-app browser: " + base + "/landing\n",
        "In-app browser: dismissed\n"},
       {"ads-show-browser.png"}},
      // No store sheet here: the product's page on the web, outside the app.
      {"open-store", AdsShowAction::kTap, {"Opened: " + base + "/store\n"}, {}},
      {"open-other", AdsShowAction::kTap, {"Opened: " + base + "/landing\n"}, {}},
      {"open-mailto",
       AdsShowAction::kTap,
       {"Mail composer: to ads@127.0.0.1, subject \"peer banner\"\n", "Mail composer: cancelled\n"},
       {}},
      {"expand",
       AdsShowAction::kExpand,
       {"Delegate: adViewWillPresentScreen\n", "Expanded\n", "Delegate: adViewDidDismissScreen\n",
        "Collapsed\n"},
       // The screen the expansion covers is drawn too, the banner's picture in its place.
       {"ads-show-expanded.png", "ads-show-expanded-behind.png", "ads-show-collapsed.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const ShowRun run = show(c.slot, 0, sandbox_.path().string(), c.action);
    EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    expectInOrder(run.out, c.lines);
    // The tap was one click: its ping went out once, and is told before what opened.
    const std::string ping = "Click ping: " + base + "/t/click?slot=" + c.slot + " reached\n";
    const size_t pinged = run.out.find(ping);
    const auto opened = std::find_if(c.lines.begin(), c.lines.end(), [](const std::string& line) {
      return !line.starts_with("Delegate: ");
    });
    ASSERT_NE(opened, c.lines.end());
    EXPECT_LT(pinged, run.out.find(*opened)) << run.out;
    EXPECT_EQ(run.out.find("Click ping", pinged + 1), std::string::npos) << run.out;
    for (const std::string& png : c.drawings) {
      EXPECT_GT(std::filesystem::file_size(sandbox_.path() / png), 0u) << png;
    }
    // Whatever opened is gone: nothing is left over the next case's screen.
    EXPECT_TRUE(platform::ui::MailComposeViewController::visibleComposers().empty());
    resetAds();
  }
}

// The drawings as a person looks at them: each is the whole window, the screen an expansion
// covers with its title bar too; an ad paints its own ground over the app's green; and an ad the
// server sizes 300 x 250 shows whole on the bottom bar instead of cut to the strip's 50 points.
TEST_F(AdsShowCommandTest, TheDrawingsShowTheWholeWindowAndTheWholeAd) {
  const std::string dir = sandbox_.path().string();
  const auto image = [&](const std::string& name) {
    std::string error;
    std::shared_ptr<platform::ui::Image> read =
        platform::ui::Image::withContentsOfFile(sandbox_.path() / name, &error);
    EXPECT_NE(read, nullptr) << name << ": " << error;
    return read;
  };
  const platform::ui::Rgba8 white{255, 255, 255, 255};
  // A point of the drawing, in points above the bottom bar (49 high).
  const auto aboveBar = [](const platform::ui::Image& drawn, double x, double up) {
    const double scale = drawn.pixelWidth() / 320.0;
    return drawn.pixelAt(static_cast<int>(x * scale),
                         drawn.pixelHeight() - static_cast<int>((49 + up) * scale));
  };

  const ShowRun expanded = show("expand", 0, dir, AdsShowAction::kExpand);
  ASSERT_EQ(expanded.status, kExitDone) << expanded.out << expanded.err;
  const auto first = image("ads-show-0.png");
  ASSERT_NE(first, nullptr);
  for (const char* name :
       {"ads-show-expanded.png", "ads-show-expanded-behind.png", "ads-show-collapsed.png"}) {
    SCOPED_TRACE(name);
    const auto drawn = image(name);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->pixelWidth(), first->pixelWidth());
    EXPECT_EQ(drawn->pixelHeight(), first->pixelHeight());
  }
  const auto behind = image("ads-show-expanded-behind.png");
  ASSERT_NE(behind, nullptr);
  // The title bar, where the first drawing has it.
  EXPECT_EQ(behind->pixelAt(8, 40), first->pixelAt(8, 40));
  EXPECT_NE(first->pixelAt(8, 40), aboveBar(*first, 160, 200)) << "no title bar to compare";
  // The banner's ground, and its picture's while it is expanded.
  EXPECT_EQ(aboveBar(*first, 310, 3), white);
  EXPECT_EQ(aboveBar(*behind, 310, 3), white);

  resetAds();
  const ShowRun rich = show("rich-media", 0, dir);
  ASSERT_EQ(rich.status, kExitDone) << rich.out << rich.err;
  const auto richDrawn = image("ads-show-0.png");
  ASSERT_NE(richDrawn, nullptr);
  // Near the top of the 300 x 250 ad, centred on the bar, and the screen beside it.
  EXPECT_EQ(aboveBar(*richDrawn, 160, 245), white);
  EXPECT_EQ(aboveBar(*richDrawn, 25, 245), white);
  EXPECT_NE(aboveBar(*richDrawn, 5, 245), white);
  EXPECT_NE(aboveBar(*richDrawn, 160, 260), white);
}

// Asked to expand a banner whose link opens something else, the command says what opened,
// closes it and fails; it draws nothing of what the user did not ask for.
TEST_F(AdsShowCommandTest, AnExpansionAskedOfARichMediaAdWithAClickLinkFails) {
  const ShowRun run = show("rich-media", 0, sandbox_.path().string(), AdsShowAction::kExpand);
  EXPECT_EQ(run.status, kExitFailed) << run.out;
  EXPECT_EQ(run.err, "tidora: the tap did not expand the banner: its link opened something else\n");
  expectInOrder(run.out, {"Click ping: " + peer_.baseUrl() + "/t/click?slot=rich-media reached\n",
                          "In-app browser: " + peer_.baseUrl() + "/landing\n",
                          "In-app browser: dismissed\n"});
  EXPECT_EQ(run.out.find("Expanded"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(sandbox_.path() / "ads-show-browser.png"));
}

TEST_F(AdsShowCommandTest, AnExpansionAskedOfABannerThatOpensSomethingElseFails) {
  const ShowRun run = show("open-other", 0, "", AdsShowAction::kExpand);
  EXPECT_EQ(run.status, kExitFailed) << run.out;
  EXPECT_EQ(run.err, "tidora: the tap did not expand the banner: its link opened something else\n");
  EXPECT_NE(run.out.find("Opened: " + peer_.baseUrl() + "/landing\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Expanded"), std::string::npos) << run.out;
}

TEST_F(AdsShowCommandTest, AnInterstitialShowsOnceClosesByItsPageAndRefusesASecondShowing) {
  const ShowRun run =
      show("interstitial", 0, sandbox_.path().string(), AdsShowAction::kInterstitial);
  EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  expectInOrder(
      run.out, {"Slot: interstitial\n", "Interstitial: ready\n",
                "Impression ping: " + peer_.baseUrl() + "/t/impression?slot=interstitial reached\n",
                "Interstitial: presented\n", "Interstitial: dismissed\n",
                "Delegate: interstitial error 6: "});
  // Its impressions went out once, at the presentation.
  EXPECT_EQ(peerHits("/t/impression"), 1u);
  for (const char* png : {"ads-show-interstitial.png", "ads-show-interstitial-closed.png"}) {
    EXPECT_GT(std::filesystem::file_size(sandbox_.path() / png), 0u) << png;
  }

  // A slot without an ad: the delegate's error, and nothing presented.
  const ShowRun empty = show("blank", 0, "", AdsShowAction::kInterstitial);
  EXPECT_EQ(empty.status, kExitFailed);
  EXPECT_EQ(empty.err,
            "tidora: the interstitial got no ad: error 1: Request Error: No ad to show.\n");
  EXPECT_EQ(empty.out.find("Interstitial: presented"), std::string::npos) << empty.out;
}

// A start image of the window's size, as an app's launch image is.
std::string writeSplashImage(const std::filesystem::path& folder) {
  const std::string path = (folder / "start.png").string();
  const double height = platform::DeviceProfile::current().screenHeight;
  auto view = std::make_shared<platform::ui::View>(platform::ui::Rect::make(0, 0, 320, height));
  view->setBackgroundColor(platform::ui::Color::rgb(0xE0, 0x60, 0x20));
  std::string error;
  EXPECT_TRUE(platform::ui::Renderer::renderToPng(*view, path, 1, &error)) << error;
  return path;
}

// The splash: the window covered with the image, then the ad shown and closed, or the time-out
// (code 5) when the ad comes too late; in every case the window comes back as it was. A splash
// keeps the interstitial's time-out for the next one: after "interstitial-timeout" (2.7 s) the
// next splash gives up after 2 s, on the virtual clock.
TEST_F(AdsShowCommandTest, ASplashCoversTheWindowShowsOrTimesOutAndRestoresIt) {
  const std::string image = writeSplashImage(sandbox_.path());
  struct Case {
    std::vector<std::string> earlier;  // slots whose splash ran before, in order
    std::string slot;
    int status;
    std::string err;
    std::vector<std::string> lines;  // each found after the one before
    std::vector<std::string> absent;
    std::vector<std::string> drawings;
    double seconds;  // the virtual time the run took at least; the time-out's next is past it
  };
  // The splash presents the ad as it hears of it, before the publisher does: "will present"
  // may come before "received".
  const std::vector<std::string> shown = {"Splash: covered\n",     "Splash time-out: 5 s\n",
                                          "Status bar: hidden\n",  "Splash: will dismiss\n",
                                          "Splash: did dismiss\n", "Splash: window restored\n",
                                          "Status bar: shown\n"};
  const Case cases[] = {
      {{},
       "interstitial",
       kExitDone,
       "",
       shown,
       {"Splash: timed out"},
       {"interstitial-splash-covered.png", "interstitial-splash-interstitial.png",
        "interstitial-splash-restored.png"},
       0},
      {{},
       "slow",
       kExitFailed,
       "tidora: the splash timed out (code 5)\n",
       {"Splash: covered\n", "Splash time-out: 5 s\n", "Splash: timed out (code 5)\n",
        "Splash: window restored\n", "Status bar: shown\n"},
       {"Splash: received", "Splash: will present"},
       {"slow-splash-covered.png", "slow-splash-restored.png"},
       5},
      {{"interstitial-timeout"},
       "slow",
       kExitFailed,
       "tidora: the splash timed out (code 5)\n",
       {"Splash: covered\n", "Splash time-out: 2 s\n", "Splash: timed out (code 5)\n",
        "Splash: window restored\n"},
       {"Splash: received"},
       {},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot + " after " + std::to_string(c.earlier.size()));
    platform::UserDefaults::standard().remove(kSplashTimeoutDefaultsKey);
    for (const std::string& earlier : c.earlier) {
      const ShowRun run = show(earlier, 0, "", AdsShowAction::kSplash, image);
      EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
      resetAds();
    }
    // The peer holds the slow slot's answer far past the splash's time-out. The request ends by
    // its own time-out, so it holds the clock for the loop's long grace: as long as a stuck
    // thread is waited for is enough here.
    if (c.slot == "slow") platform::RunLoop::main().setSelfLimitedGrace(5);
    const double start = platform::Clock::monotonicNow();
    const ShowRun run = show(c.slot, 0, sandbox_.path().string(), AdsShowAction::kSplash, image);
    const double took = platform::Clock::monotonicNow() - start;
    platform::RunLoop::main().setSelfLimitedGrace(30);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_EQ(run.err, c.err);
    expectInOrder(run.out, c.lines);
    for (const std::string& line : c.absent) {
      EXPECT_EQ(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    if (c.status == kExitDone) {
      // The ad's address, though the slot handed its page to the ad's screen at once.
      EXPECT_NE(run.out.find("Ad URL: " + peer_.adUrl(c.slot) + "&format=interstitial_mb"),
                std::string::npos)
          << run.out;
      for (const char* step : {"Splash: received\n", "Splash: will present\n"}) {
        const size_t at = run.out.find(step);
        EXPECT_LT(run.out.find("Splash: covered\n"), at) << step << run.out;
        EXPECT_LT(at, run.out.find("Splash: will dismiss\n")) << step << run.out;
      }
    }
    for (const std::string& png : c.drawings) {
      EXPECT_GT(std::filesystem::file_size(sandbox_.path() / png), 0u) << png;
    }
    // It gave up at its own time-out: not before, and not at the 5-s default.
    EXPECT_GE(took, c.seconds);
    if (c.seconds == 2) {
      EXPECT_LT(took, 5);
    }
    resetAds();
  }
}

// An image that cannot be had ends the run before any ad is asked for, with the reason.
TEST_F(AdsShowCommandTest, ASplashWithoutAUsableImageAsksForNoAd) {
  const std::filesystem::path damaged = sandbox_.path() / "damaged.png";
  std::ofstream(damaged) << "\x89PNG\r\n\x1a\nthe rest is gone";
  for (const std::filesystem::path& image :
       {sandbox_.path() / "missing.png", damaged, sandbox_.path()}) {
    SCOPED_TRACE(image.string());
    const ShowRun run = show("interstitial", 0, "", AdsShowAction::kSplash, image.string());
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_TRUE(
        run.err.starts_with("tidora: the splash image " + image.string() + " cannot be used: "))
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out.find("Splash: covered"), std::string::npos) << run.out;
  }
  EXPECT_EQ(peerHits("/ad"), 0u);
}

// A stored time-out of 0 turns the splash off: the window stays as it is and the run says why.
TEST_F(AdsShowCommandTest, ASplashTurnedOffByItsStoredTimeOutFailsWithTheReason) {
  const std::string image = writeSplashImage(sandbox_.path());
  platform::UserDefaults::standard().setDouble(kSplashTimeoutDefaultsKey, 0);
  const ShowRun run = show("interstitial", 0, "", AdsShowAction::kSplash, image);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.err,
            "tidora: the splash did not cover the window: the stored time-out "
            "(\"applicationTimeout\") is 0 or less\n");
  EXPECT_EQ(run.out.find("Splash: covered"), std::string::npos) << run.out;
  EXPECT_EQ(peerHits("/ad"), 0u);
  platform::UserDefaults::standard().remove(kSplashTimeoutDefaultsKey);
}

// A swipeable banner's overlay: its link tapped, the command it sent, the swipe delegate's
// event and the overlay's frame on the later turn; the "close" an overlay sends is dropped; an
// ad that suppresses the overlay shows none; a swipeable slot without an overlay fails (code 3).
TEST_F(AdsShowCommandTest, ATapOnTheSwipeableBannersOverlayActivatesAndSizesIt) {
  struct Case {
    std::string slot;
    int status;
    std::vector<std::string> lines;  // each found after the one before
    std::vector<std::string> absent;
    std::string err;
  };
  const std::string sent = "Overlay sent: vmsg://peer/";
  const Case cases[] = {
      // Its page's second link takes it back to the banner's height.
      {"swipe",
       kExitDone,
       {"Overlay frame: 0,0 320x50\n", sent + "setNativeActivationOverlay?a=1&h=20\n",
        "Swipe: activated\n", "Overlay frame: 0,0 320x20\n",
        sent + "setNativeActivationOverlay?a=0&h=50\n", "Swipe: deactivated\n",
        "Overlay frame: 0,0 320x50\n"},
       {},
       ""},
      // Without a size the overlay covers the banner, as it did.
      {"swipe-cover",
       kExitDone,
       {sent + "setNativeActivationOverlay?a=1\n", "Swipe: activated\n",
        "Overlay frame: 0,0 320x50 (unchanged)\n"},
       {},
       ""},
      {"swipe-off",
       kExitDone,
       {sent + "setNativeActivationOverlay?a=0\n", "Swipe: deactivated\n",
        "Overlay frame: 0,0 320x50 (unchanged)\n"},
       {"Swipe: activated"},
       ""},
      {"swipe-close",
       kExitDone,
       {sent + "close\n", "Swipe: the tap made no event\n",
        "Overlay frame: 0,0 320x50 (unchanged)\n"},
       {"Swipe: activated", "Swipe: deactivated", "Delegate: adViewWillDismissScreen"},
       ""},
      {"swipe-suppressed",
       kExitDone,
       {"Delegate: adViewDidReceiveAd\n",
        "Overlay: none shown (the ad suppresses the overlay and the swipe)\n"},
       {"Overlay sent", "Swipe: "},
       ""},
      {"swipe-no-overlay",
       kExitFailed,
       {"Delegate: adView error 3: "},
       {"Overlay frame", "Overlay sent", "Swipe: "},
       "tidora: the banner got no ad: error 3: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const ShowRun run = show(c.slot, 0, sandbox_.path().string(), AdsShowAction::kSwipe);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
      EXPECT_NE(run.err.find("No Activation Overlay URL\n"), std::string::npos) << run.err;
    }
    expectInOrder(run.out, c.lines);
    for (const std::string& line : c.absent) {
      EXPECT_EQ(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    if (c.status == kExitDone) {
      EXPECT_GT(std::filesystem::file_size(sandbox_.path() / (c.slot + "-swipe-before.png")), 0u);
    }
    // Only the page with a way back is tapped twice.
    EXPECT_EQ(std::filesystem::exists(sandbox_.path() / (c.slot + "-swipe-deactivated.png")),
              c.slot == "swipe");
    resetAds();
  }
}

// The slot's keys join the request's only for a slot, and tell where the banner sits: above
// the sample screen's bottom bar, 320 x 50.
TEST_F(AdsShowCommandTest, ParamsAddTheSlotsKeysOnlyForASlot) {
  const auto paramsOf = [](const std::optional<std::string>& slot) {
    ::testing::internal::CaptureStdout();
    const int status = runAdsParams(slot);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, kExitDone);
    const std::optional<platform::Value> parsed = platform::parseJson(out);
    EXPECT_TRUE(parsed && parsed->dictionaryPtr()) << out;
    return parsed && parsed->dictionaryPtr() ? *parsed->dictionaryPtr()
                                             : platform::Value::Dictionary{};
  };
  const platform::Value::Dictionary plain = paramsOf(std::nullopt);
  EXPECT_TRUE(plain.contains("ms"));
  for (const char* key : {"slotname", "ad_frame", "ad_bounds", "ad_pos"}) {
    EXPECT_FALSE(plain.contains(key)) << key;
  }

  const platform::Value::Dictionary slot = paramsOf("cut-500");
  EXPECT_TRUE(slot.contains("ms"));
  ASSERT_TRUE(slot.contains("slotname"));
  EXPECT_EQ(slot.at("slotname").asString(), "cut-500");
  ASSERT_TRUE(slot.contains("ad_frame") && slot.at("ad_frame").dictionaryPtr());
  const platform::Value::Dictionary& frame = *slot.at("ad_frame").dictionaryPtr();
  EXPECT_EQ(frame.at("w").asReal(), 320);
  EXPECT_EQ(frame.at("h").asReal(), 50);
  EXPECT_GT(frame.at("y").asReal().value_or(0), 0);
  EXPECT_TRUE(slot.contains("ad_bounds"));
  EXPECT_TRUE(slot.contains("ad_pos"));
}

}  // namespace
}  // namespace tidora::app
