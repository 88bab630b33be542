// `tidora ads show` on slots whose ad server answers a mediation configuration, against the ad
// server's peer in process with its test adapters: each network the waterfall asked, in the
// configuration's order, with the exit code and duration it ended with (as the waterfall's ping
// carries them, or from the slot's statistics when the configuration pings nothing), the pings'
// outcomes and the delegate's answer. Then a search banner's style and ad.
#include <gtest/gtest.h>
#include <poll.h>

#include <cstddef>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/AdsPeerCommandTestSupport.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZAMAdManager.h"
#include "sdk/ads/VZAMAdNetworkConnectorImpl.h"
#include "sdk/ads/VZAMConfig.h"
#include "sdk/ads/VZAMToVZAGlue.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "tools/peers/AdServerPeer.h"
#include "tools/peers/PeerTestAdapters.h"

namespace tidora::app {
namespace {

// A network line as the command prints it.
struct NetworkLine {
  std::string nid;
  std::string adapter;
  std::string exitCode;
  std::string duration;
};

std::vector<NetworkLine> networkLines(const std::string& out) {
  static const std::regex line(R"(Network (\S+) \(([^)]*)\): exit code (\S+), (\S+) ms)");
  std::vector<NetworkLine> lines;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
       ++it) {
    lines.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4]});
  }
  return lines;
}

std::string joined(const std::vector<NetworkLine>& lines, std::string NetworkLine::*field) {
  std::string text;
  for (const NetworkLine& line : lines) text += (text.empty() ? "" : ",") + line.*field;
  return text;
}

// The banner in `view`'s tree, or null.
std::shared_ptr<VZABannerView> bannerIn(const std::shared_ptr<platform::ui::View>& view) {
  if (!view) return nullptr;
  if (auto banner = std::dynamic_pointer_cast<VZABannerView>(view)) return banner;
  for (const auto& subview : view->subviews()) {
    if (auto banner = bannerIn(subview)) return banner;
  }
  return nullptr;
}

// Moves the virtual clock past a network's time-out as soon as the waterfall asks the network
// `nid` of the key window's banner: the network's own answer comes in real seconds, which a
// virtual clock would otherwise wait out, as the loop waits for work in flight. Looks on every
// turn of the main loop while installed, once for each connector that asks it (a reload asks
// anew).
class TimeOutNetwork final : public platform::PollSource {
 public:
  TimeOutNetwork(std::string nid, double timeOutSeconds)
      : nid_(std::move(nid)), seconds_(timeOutSeconds) {
    platform::RunLoop::main().addPollSource(this);
  }
  ~TimeOutNetwork() override { platform::RunLoop::main().removePollSource(this); }
  TimeOutNetwork(const TimeOutNetwork&) = delete;
  TimeOutNetwork& operator=(const TimeOutNetwork&) = delete;

  double prepare(std::vector<pollfd>&) override { return 0.01; }
  void dispatch(const std::vector<pollfd>&) override {
    const auto banner = bannerIn(platform::ui::Window::keyWindow());
    const auto slot = banner ? banner->objectPrivate() : nullptr;
    const auto glue = slot ? slot->adMediationGlue() : nullptr;
    const auto manager = glue ? glue->mediationManager() : nullptr;
    const auto asked = manager ? manager->requestingConnector() : nullptr;
    if (!asked || !asked->networkConfig() || asked->networkConfig()->nid() != nid_) return;
    if (advancedFor_.lock() == asked) return;
    advancedFor_ = asked;
    auto* clock = dynamic_cast<platform::VirtualClock*>(&platform::Clock::current());
    if (clock) clock->advance(seconds_);
  }

 private:
  std::string nid_;
  double seconds_;
  std::weak_ptr<VZAMAdNetworkConnectorImpl> advancedFor_;
};

class AdsMediationCommandTest : public AdsPeerCommandTest {
 protected:
  // The pings go to the "adsping" role, the test adapters ask the "ads" one.
  AdsMediationCommandTest()
      : AdsPeerCommandTest({"ads", "adsmedia", "adsstatic", "adsping", "adsreport"}, 1796600000) {}
  void TearDown() override {
    AdsPeerCommandTest::TearDown();
    unregisterPeerTestAdapters();
  }

  struct ShowRun {
    int status = -1;
    std::string out;
    std::string err;
  };
  static ShowRun show(const std::string& slot, const std::optional<AdsSearch>& search = {},
                      int reloads = 0, AdsShowAction action = AdsShowAction::kNone) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runAdsShow(slot, reloads, "", action, "", search);
    std::string out = ::testing::internal::GetCapturedStdout();
    return {status, out, ::testing::internal::GetCapturedStderr()};
  }
};

TEST_F(AdsMediationCommandTest, PrintsEachNetworkAskedWithItsExitCodeAndTheWaterfallsPings) {
  struct Case {
    std::string slot;
    platform::AdServerScenario scenario = platform::AdServerScenario::None;
    std::vector<NetworkLine> networks;  // the durations are checked against the ping's
    std::string ping;                   // the waterfall's ping path; "" for none
    std::string answer;                 // the delegate's line
    int status;
  };
  const std::string unit(platform::AdServerPeer::kAppAdUnit);
  const Case cases[] = {
      // No network names a registered class: both end with code 4, and the pass pings no fill.
      {"mediation-no-adapters",
       platform::AdServerScenario::None,
       {{"1", "no adapter", "4", ""}, {"2", "no adapter", "4", ""}},
       "/nofill",
       "Delegate: adView error 9: ",
       kExitFailed},
      {"mediation-builtin-then-custom",
       platform::AdServerScenario::None,
       {{"11", "VZAMAdapterRuvoruViRuzIro", "1", ""}, {"12", "VZAMAdapterCustomEvents", "0", ""}},
       "/imp",
       "Delegate: adViewDidReceiveAd",
       kExitDone},
      // Every exit code, in order: no adapter, no fill, an error, a time-out, an ad.
      {unit,
       platform::AdServerScenario::Waterfall,
       {{"81", "no adapter", "4", ""},
        {"82", "VZAMAdapterRuvoruViRuzIro", "1", ""},
        {"83", "VZAMAdapterCustomEvents", "2", ""},
        {"84", "VZAMAdapterRuvoruViRuzIro", "3", ""},
        {"85", "VZAMAdapterRuvoruViRuzIro", "0", ""}},
       "/imp",
       "Delegate: adViewDidReceiveAd",
       kExitDone},
      // The configuration pings nothing: the codes come from the slot's statistics.
      {"mediation-imp-empty",
       platform::AdServerScenario::None,
       {{"51", "PeerTestAdapter", "0", ""}},
       "",
       "Delegate: adViewDidReceiveAd",
       kExitDone},
      // A banner slot meets an interstitial configuration: no network is asked.
      {"mediation-type-mismatch",
       platform::AdServerScenario::None,
       {},
       "",
       "Delegate: adView error 10: ",
       kExitFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    peer_.setScenario(c.scenario);
    const size_t pingsBefore = peer_.mediationPings().size();
    // The waterfall's fourth network answers after 3 real seconds, past its 1-second time-out.
    std::optional<TimeOutNetwork> timeOut;
    if (c.scenario == platform::AdServerScenario::Waterfall) timeOut.emplace("84", 1.0);
    const ShowRun run = show(c.slot);
    timeOut.reset();
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    expectInOrder(run.out, {"Slot: " + c.slot + "\n",
                            ", " + std::to_string(c.networks.size()) + " asked\n", c.answer});

    const std::vector<NetworkLine> printed = networkLines(run.out);
    ASSERT_EQ(printed.size(), c.networks.size()) << run.out;
    for (size_t i = 0; i < printed.size(); ++i) {
      EXPECT_EQ(printed[i].nid, c.networks[i].nid);
      EXPECT_EQ(printed[i].adapter, c.networks[i].adapter);
      EXPECT_EQ(printed[i].exitCode, c.networks[i].exitCode);
      EXPECT_NE(printed[i].duration, "?") << run.out;
    }

    const std::vector<platform::AdServerMediationPing> pings = peer_.mediationPings();
    std::vector<platform::AdServerMediationPing> fresh(pings.begin() + pingsBefore, pings.end());
    if (c.ping.empty()) {
      EXPECT_TRUE(fresh.empty()) << run.out;
      EXPECT_EQ(run.out.find("Mediation ping: "), std::string::npos) << run.out;
      continue;
    }
    ASSERT_EQ(fresh.size(), 1u) << run.out;
    // What the command printed is what the ping carried, and the ping was seen to arrive.
    EXPECT_EQ(fresh[0].field("xec"), joined(printed, &NetworkLine::exitCode));
    EXPECT_EQ(fresh[0].field("adt"), joined(printed, &NetworkLine::duration));
    const std::regex reached("Mediation ping: " + peer_.baseUrl() + c.ping +
                             "\\?\\S*xec=\\S* reached\n");
    EXPECT_TRUE(std::regex_search(run.out, reached)) << run.out;
    // Only the waterfall's own ping is called so: the ad a network showed pings as any ad does.
    EXPECT_EQ(run.out.find("Mediation ping: "), run.out.rfind("Mediation ping: ")) << run.out;
    if (c.scenario == platform::AdServerScenario::Waterfall) {
      EXPECT_NE(run.out.find("Impression ping: " + peer_.baseUrl() +
                             "/t/impression?slot=mediated-banner reached\n"),
                std::string::npos)
          << run.out;
    }
  }
}

// A reload runs the waterfall again: what it prints is its own pass, as its own ping carries it,
// not the first load's.
TEST_F(AdsMediationCommandTest, AReloadPrintsItsOwnPassOfTheWaterfall) {
  peer_.setScenario(platform::AdServerScenario::Waterfall);
  std::optional<TimeOutNetwork> timeOut;
  timeOut.emplace("84", 1.0);
  const size_t pingsBefore = peer_.mediationPings().size();
  const ShowRun run = show(std::string(platform::AdServerPeer::kAppAdUnit), {}, 1);
  timeOut.reset();
  ASSERT_EQ(run.status, kExitDone) << run.out << run.err;

  const size_t reload = run.out.find("Reload 1: ");
  ASSERT_NE(reload, std::string::npos) << run.out;
  const std::vector<std::string> passes = {run.out.substr(0, reload), run.out.substr(reload)};
  const std::vector<platform::AdServerMediationPing> pings = peer_.mediationPings();
  ASSERT_EQ(pings.size() - pingsBefore, passes.size()) << run.out;
  for (size_t i = 0; i < passes.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<NetworkLine> printed = networkLines(passes[i]);
    ASSERT_EQ(printed.size(), 5u) << passes[i];
    const platform::AdServerMediationPing& ping = pings[pingsBefore + i];
    EXPECT_EQ(joined(printed, &NetworkLine::exitCode), "4,1,2,3,0");
    EXPECT_EQ(ping.field("xec"), "4,1,2,3,0");
    EXPECT_EQ(ping.field("adt"), joined(printed, &NetworkLine::duration)) << passes[i];
    EXPECT_NE(passes[i].find("Mediation ping: " + peer_.baseUrl() + "/imp?"), std::string::npos)
        << passes[i];
  }
}

// A mediated banner is tapped where it shows, on its network's view: the network tells the
// library of the click (the waterfall's click ping goes out) and leaves the app for its address.
TEST_F(AdsMediationCommandTest, ATapOnAMediatedBannerGoesToItsNetworksView) {
  const std::string base = peer_.baseUrl();
  const ShowRun run = show("mediation", {}, 0, AdsShowAction::kTap);
  EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  expectInOrder(run.out,
                {"Ad URL: none (the mediated network's view", "Delegate: adViewDidReceiveAd\n",
                 "Delegate: adViewWillLeaveApplication\n",
                 "Mediation ping: " + base + "/clk?ad_ref=mediation&", " reached\n",
                 "Opened: " + base + "/c/aclk?ai=peer-peer-ad&"});
  EXPECT_EQ(peerHits("/clk"), 1u);
}

TEST_F(AdsMediationCommandTest, ASearchBannerSendsItsQueryAndColoursAndShowsTheirAd) {
  const ShowRun run = show("search", AdsSearch{"running shoes", {{"background", 0xffeecc}}});
  EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
  // The style is printed before the banner asks for its ad.
  expectInOrder(run.out, {"Search style:\n", "  bgcolor: #ffeecc\n", "  q: running shoes\n",
                          "Slot state: 2 (requesting)\n", "Delegate: adViewDidReceiveAd\n"});
  // The ad server got the same keys.
  bool asked = false;
  for (const platform::AdServerRequest& request : peer_.requests()) {
    if (request.path != "/srch/ad") continue;
    asked = true;
    std::optional<std::string> q;
    std::optional<std::string> bgcolor;
    for (const auto& [key, value] : request.query) {
      if (key == "q") q = value;
      if (key == "bgcolor") bgcolor = value;
    }
    EXPECT_EQ(q, "running shoes");
    EXPECT_EQ(bgcolor, "#ffeecc");
  }
  EXPECT_TRUE(asked) << run.out;
}

TEST(AdsSearchColorTest, ReadsNameAndColourOrSaysWhy) {
  struct Case {
    const char* text;
    std::optional<unsigned> rgb;  // none: refused
    const char* why;              // a part of the reason
  };
  const Case cases[] = {
      {"background=#ffeecc", 0xffeecc, ""},
      {"border=#0A0b0C", 0x0a0b0c, ""},
      {"gradientto=#000000", 0x000000, ""},
      {"Background=#ffeecc", std::nullopt, "no colour is called \"Background\""},
      {"background=#ffeec", std::nullopt, "is not a colour"},
      {"background=#ffeecc ", std::nullopt, "is not a colour"},
      {"background=#-fffff", std::nullopt, "is not a colour"},
      {"background=#0x1234", std::nullopt, "is not a colour"},
      {"background=", std::nullopt, "is not a colour"},
      {"background", std::nullopt, "is not NAME=#rrggbb"},
      {"", std::nullopt, "is not NAME=#rrggbb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const std::optional<AdsSearchColor> color = parseAdsSearchColor(c.text, &why);
    ASSERT_EQ(color.has_value(), c.rgb.has_value()) << why;
    if (color) {
      EXPECT_EQ(color->rgb, *c.rgb);
      EXPECT_EQ(color->name, std::string(c.text).substr(0, std::string(c.text).find('=')));
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      EXPECT_EQ(why.find('\n'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tidora::app
