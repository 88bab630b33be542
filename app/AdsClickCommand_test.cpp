// `tidora ads click` against the ad server's peer: the click rule's URL with the click signal the
// peer decodes, the ping's end, and the pings that fail with one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "sdk/ads/SignalTestSupport.h"
#include "sdk/ads/VZASharedStatistics.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora::app {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class AdsClickCommandTest : public tidora::testing::SignalWorld {
 protected:
  void SetUp() override {
    SignalWorld::SetUp();
    ASSERT_TRUE(peer_.isRunning());
    for (const auto& [role, url] : peer_.hostRoles()) {
      platform::HostRoles::shared().setOverride(role, url);
    }
    platform::ui::Application::shared().reset();
  }
  void TearDown() override {
    platform::ui::Application::shared().reset();
    VZASharedStatistics::releaseSharedStatistics();
    for (const auto& [role, url] : peer_.hostRoles()) {
      platform::HostRoles::shared().clearOverride(role);
    }
    SignalWorld::TearDown();
  }

  struct Run {
    int status;
    std::string out, err;
  };
  static Run click(const std::string& url) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runAdsClick(url);
    Run run{status, ::testing::internal::GetCapturedStdout(),
            ::testing::internal::GetCapturedStderr()};
    return run;
  }

  platform::AdServerPeer peer_;
};

TEST_F(AdsClickCommandTest, AnAdServerClickCarriesTheSignalThePeerDecodes) {
  const std::string base = peer_.baseUrl();
  const Run run = click(base + "/c/aclk?ai=peer-banner&sa=l&adurl=" + base + "/landing");
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(run.err, "");
  // The ping follows the click on to the ad's landing page, as a browser would.
  const std::vector<platform::AdServerRequest> taken = peer_.requests();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1].path, "/landing");
  const std::string pinged = base + "/c/aclk?" + taken[0].rawQuery;
  EXPECT_EQ(run.out, "Click URL: " + pinged + "\nPing reached: " + base + "/landing\n");
  // The signal goes before the destination, which the server reads to the end.
  EXPECT_TRUE(contains(taken[0].rawQuery, "ai=peer-banner&sa=l&ms=")) << taken[0].rawQuery;
  EXPECT_TRUE(taken[0].rawQuery.ends_with("&adurl=" + base + "/landing")) << taken[0].rawQuery;
  // One keyed signal in 256 cannot be enciphered and goes as "7"; any other one decodes.
  if (!contains(taken[0].rawQuery, "&ms=7&")) {
    EXPECT_TRUE(contains(taken[0].line, " ms{")) << taken[0].line;
  }
}

TEST_F(AdsClickCommandTest, EachPingEndsAsItsServerAnswered) {
  const std::string base = peer_.baseUrl();
  struct Case {
    std::string clicked;
    int status;
    std::string out;  // after the click URL line
    std::string err;
  };
  const std::vector<Case> cases = {
      // Not the ad server's click: the URL goes out as it came, with no signal.
      {base + "/t/redirect-http", kExitDone, "Ping reached: " + base + "/t/landed\n", ""},
      {base + "/c/redirect-scheme?ai=", kExitDone, "Ping reached: zozapeer://ping/landed\n", ""},
      {base + "/t/404", kExitFailed, "", "tidora: the ping failed: the server answered HTTP 404\n"},
      {base + "/t/204", kExitFailed, "", "tidora: the ping failed: the server answered HTTP 204\n"},
      {"about:blank", kExitFailed, "",
       "tidora: the ping failed: no request could be made for its address\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clicked);
    const Run run = click(c.clicked);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "Click URL: " + c.clicked + "\n" + c.out);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(click("not a url").status, kExitUsage);
}

}  // namespace
}  // namespace tidora::app
