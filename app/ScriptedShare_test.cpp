// The scripted share that docs/sharing.md gives (scripts/share.txt), played as a user plays it:
// the maker's peer and the social peer's services named in one host table, a login of each
// network stored by its command, then one launch that boosts and shares the result to Lirra
// Microblog, Tuno Zone and Pennon Microblog from the result screen. Each post reaches the
// service the table names, with the boost's text. The boost runs on fake memory figures and
// claims nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/SocialPeerTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Reachability.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "publish/ZNShare/ZNShareHostTestSupport.h"
#include "src/clean/MemBooster.h"
#include "src/clean/MemoryClaimer.h"
#include "src/common/ZNAppShareHost.h"
#include "tools/peers/LocalPeers.h"

namespace tidora::app {
namespace {

constexpr uint64_t kScriptedShareGiB = 1024ull * 1024 * 1024;

// Claims nothing, but the machine then has 2 GiB more free: the boost has a result to share.
class ScriptedShareClaimer : public MemoryClaimer {
 public:
  explicit ScriptedShareClaimer(std::shared_ptr<platform::FakeSystemSource> fake)
      : fake_(std::move(fake)) {}
  ClaimResult claimAndHold(uint64_t bytes, double, const KeepClaiming&) override {
    fake_->setMemory(
        platform::FakeSystemSource::memoryWith(8 * kScriptedShareGiB, 4 * kScriptedShareGiB));
    return {ClaimEnd::Held, bytes};
  }

 private:
  std::shared_ptr<platform::FakeSystemSource> fake_;
};

class ScriptedShareTest : public ::testing::Test {
 protected:
  ScriptedShareTest() {
    fake_->setSampleLaptop();
    fake_->setMemory(
        platform::FakeSystemSource::memoryWith(8 * kScriptedShareGiB, 2 * kScriptedShareGiB));
    MemBooster::sharedInstance().setClaimer(std::make_shared<ScriptedShareClaimer>(fake_));
    platform::Reachability::setOverride(platform::NetworkStatus::ReachableViaWiFi);
    // Only a Simplified Chinese picker offers the three networks.
    platform::Bundle::setLanguage("zh-Hans");
  }
  ~ScriptedShareTest() override {
    platform::HostRoles::setNamedTable({});
    platform::HostRoles::shared().reload();
    platform::Bundle::setLanguage("");
    platform::Reachability::setOverride(std::nullopt);
    MemBooster::sharedInstance().setClaimer(nullptr);
    platform::ui::Application::shared().reset();
  }

  const platform::testing::ScopedSandbox sandbox_;
  const tidora::testing::ScopedShareHost shareHost_{appShareHost()};
  platform::testing::ScopedTempDir files_;
  std::shared_ptr<platform::FakeSystemSource> fake_ =
      std::make_shared<platform::FakeSystemSource>();
  const platform::ScopedSystemSource source_{fake_};
};

TEST_F(ScriptedShareTest, OneLaunchBoostsAndSharesTheResultToEachNetworksPeer) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  platform::LocalPeers maker;
  SocialServices social;
  const platform::LirraPeer& lirra = social.lirra;
  const platform::TunoPeer& tuno = social.tuno;
  const platform::PennonPeer& pennon = social.pennon;
  ASSERT_TRUE(maker.isRunning() && social.running());
  const std::filesystem::path table = files_ / "hosts.plist";
  ASSERT_TRUE(maker.writeHostsPlist(table));
  ASSERT_TRUE(social.writeTable(table));
  platform::HostRoles::setNamedTable(table);
  platform::HostRoles::shared().reload();

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  LirraArguments lirraLogin;
  lirraLogin.account = "mira";
  TunoArguments tunoLogin;
  tunoLogin.account = "mira";
  PennonArguments pennonLogin;
  pennonLogin.account = "mira";
  const std::vector<int> logins = {runLirraLogin(lirraLogin), runTunoLogin(tunoLogin),
                                   runPennonLogin(pennonLogin)};
  platform::ui::Application::shared().reset();
  LaunchArguments launch;
  launch.scriptPath = platform::testing::sourcePath("scripts/share.txt").string();
  launch.screenshotDir = (files_ / "shots").string();
  const int status = runLaunch(launch);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(logins, std::vector<int>(3, kExitDone)) << err;
  ASSERT_EQ(status, kExitDone) << err << out;
  // The result's text, as the page carries it to every network.
  const std::string result = "2048MB";
  const std::vector<platform::LirraPost> posts = lirra.posts();
  ASSERT_EQ(posts.size(), 1u) << out;
  EXPECT_NE(posts[0].text.find(result), std::string::npos) << posts[0].text;
  EXPECT_TRUE(posts[0].picture.has_value());
  const auto postsOf = [](const auto& calls) {
    size_t count = 0;
    for (const auto& call : calls) count += call.method == "POST" ? 1 : 0;
    return count;
  };
  EXPECT_EQ(postsOf(tuno.calls()), 1u) << out;
  EXPECT_EQ(postsOf(pennon.calls()), 1u) << out;
  // The launch prints each request; Pennon's address carries its token and open id.
  for (const std::string& secret :
       {lirra.tokenFor("mira"), tuno.tokenFor("mira"), tuno.openIdFor("mira"),
        pennon.tokenFor("mira"), pennon.openIdFor("mira")}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(err.find(secret), std::string::npos) << secret;
  }
  for (const char* shot : {"03-result.png", "05-lirra-page.png", "06-tuno-page.png",
                           "07-pennon-page.png", "08-shared.png"}) {
    EXPECT_TRUE(std::filesystem::exists(files_ / "shots" / shot)) << shot;
  }
}

}  // namespace
}  // namespace tidora::app
