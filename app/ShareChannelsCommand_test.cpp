// `tidora share` as a new user meets it, on a home of its own, against the services played in
// process: each kind of channel (a web channel through its login and post, the chat app, the
// short message, the browser) ends 0 with what its peer got or the address it opened; without
// network the shares that need one end 3 with the toast; the milestone cards show the buttons of
// their language and share on each; and what cannot be shared is refused with a reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebView.h"
#include "publish/ZNCommon/kAppToastView.h"
#include "src/clean/AsyncReportResultHelper.h"

namespace tidora::app {
namespace {

struct ShareChannelsRun {
  int status;
  std::string out;
  std::string err;
  bool says(std::string_view piece) const { return out.find(piece) != std::string::npos; }
  // Whether the pieces come in this order.
  bool saysInOrder(const std::vector<std::string>& pieces) const {
    size_t at = 0;
    for (const std::string& piece : pieces) {
      at = out.find(piece, at);
      if (at == std::string::npos) return false;
      at += piece.size();
    }
    return true;
  }
};

// One language and one home for a test; the app's state is put back after it.
class ShareChannelsFixture {
 protected:
  ~ShareChannelsFixture() {
    // A toast still fading runs on its own thread over the app's window.
    platform::RunLoop::main().runUntil([] { return kAppToastView::sharedeInstance().isIdle(); },
                                       30);
    platform::ui::Application::shared().reset();
    platform::Bundle::setLanguage("");
  }

  static ShareChannelsRun share(const std::string& language, ShareRunArguments arguments) {
    platform::Bundle::setLanguage(language);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runShare(arguments);
    return {status, ::testing::internal::GetCapturedStdout(),
            ::testing::internal::GetCapturedStderr()};
  }

  const platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTempDir files_;
};

// The channels that open no web page, under a virtual clock.
class ShareChannelsTest : public ShareChannelsFixture, public ::testing::Test {
 protected:
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
};

TEST_F(ShareChannelsTest, TheEnglishPickersMessageAndBrowserSharesEndSentWithWhatTheyReached) {
  ShareRunArguments arguments;
  arguments.screenshotDir = (files_ / "shots").string();
  const ShareChannelsRun run = share("en", arguments);
  EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  const std::string body = "\"I just freed 512 MB of memory with Tidora. Try it!\"";
  EXPECT_TRUE(run.saysInOrder({
      "The picker offers: \"Message\" (ShortMessage), \"Share Link\" (Facebook), \"Post Text\" "
      "(Twitter)\n",
      "Picked \"Message\"\n",
      "The composer holds " + body + "\n",
      "Tapped the composer's \"Send\"\n",
      "ShortMessage: status 0, the composer held " + body + "\n",
      "Picked \"Share Link\"\n",
      // The store link stays whole inside the sharer's "u=".
      "Facebook: status 0, opened https://sharer.tidora.invalid/sharer/sharer.php?u=https%3A%2F%2F"
      "appstore.tidora.invalid%2Fapp%2Fid783421096%3Fls%3D1%26mt%3D8\n",
      "Picked \"Post Text\"\n",
      "Twitter: status 0, opened https://intent.tidora.invalid/intent/tweet?text=I%20just%20freed"
      "%20512%20MB%20of%20memory%20with%20Tidora.%20Try%20it%21\n",
  })) << run.out;
  for (const char* name : {"share-01-picker.png", "share-02-composer.png"}) {
    EXPECT_TRUE(platform::ui::Image::withContentsOfFile(files_ / "shots" / name)) << name;
  }
}

// The result share speaks of the home's last boost; a home that has never boosted shares the
// sample figures and says they are a sample.
TEST_F(ShareChannelsTest, TheResultShareSpeaksOfTheHomesLastBoostOrSaysItIsASample) {
  struct Case {
    const char* name;
    std::vector<int32_t> boostsMB;  // the boosts the home kept, oldest first
    std::optional<float> speedUp;   // the last one's speed-up, when the home kept it
    std::vector<std::string> lines;
    const char* notSaid;
  };
  const Case cases[] = {
      {"a home that has never boosted",
       {},
       std::nullopt,
       {"The figures are a sample (512 MB freed, 30% faster): this home has never boosted\n",
        "Twitter: status 0, opened https://intent.tidora.invalid/intent/tweet?text=I%20just%20"
        "freed%20512%20MB%20"},
       "this home's last boost"},
      {"a home with kept boosts",
       {300, 734},
       0.5f,
       {"Sharing this home's last boost: 734 MB freed, 50% faster\n",
        "Twitter: status 0, opened https://intent.tidora.invalid/intent/tweet?text=I%20just%20"
        "freed%20734%20MB%20"},
       "sample"},
      {"a home whose boost kept no speed-up",
       {734},
       std::nullopt,
       {"Sharing this home's last boost: 734 MB freed (its speed-up was not kept: the sample 30% "
        "stands for it)\n",
        "Twitter: status 0, opened https://intent.tidora.invalid/intent/tweet?text=I%20just%20"
        "freed%20734%20MB%20"},
       "never boosted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::testing::ScopedSandbox home;
    for (const int32_t mb : c.boostsMB) {
      if (c.speedUp) AsyncReportResultHelper::keepMemoryBoostSpeedUp(*c.speedUp);
      AsyncReportResultHelper::reportMemoryBoostResult(mb, mb, 2.5);
    }
    AsyncReportResultHelper::waitForHistoryWrites();
    ShareRunArguments arguments;
    arguments.to = "Twitter";
    const ShareChannelsRun run = share("en", arguments);
    EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
    EXPECT_TRUE(run.saysInOrder(c.lines)) << run.out;
    EXPECT_FALSE(run.says(c.notSaid)) << run.out;
  }
}

TEST_F(ShareChannelsTest, WithoutNetworkTheSharesThatNeedOneEndThreeWithTheToast) {
  struct Case {
    const char* language;
    const char* to;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"en",
       "",
       {"No network: no service is played\n", "ShortMessage: status 0, the composer held",
        "toast: \"No network connection. Please try again later.\"\n",
        "Facebook: status 3, no network, the toast \"No network connection. Please try again "
        "later.\"\n",
        // Shown again for the next share, not dropped as a repeat.
        "toast: \"No network connection. Please try again later.\"\n",
        "Twitter: status 3, no network, the toast"}},
      {"zh-Hans",
       "PennonMicroblog",
       {"Picked \"Pennon微博\"\n", "toast: \"网络不给力，请检查网络后再试\"\n",
        "PennonMicroblog: status 3, no network, the toast \"网络不给力，请检查网络后再试\"\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ShareRunArguments arguments;
    arguments.offline = true;
    arguments.to = c.to;
    const ShareChannelsRun run = share(c.language, arguments);
    EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
    EXPECT_TRUE(run.saysInOrder(c.lines)) << run.out;
    // No page opened: the checks stopped the share before its operation.
    EXPECT_FALSE(run.says("Page:")) << run.out;
  }
}

TEST_F(ShareChannelsTest, TheCardsButtonsFollowTheLanguageAndEachSharesTheMilestone) {
  ShareRunArguments arguments;
  arguments.milestone = 22;
  arguments.screenshotDir = (files_ / "card").string();
  const ShareChannelsRun english = share("en", arguments);
  EXPECT_EQ(english.status, kExitDone) << english.out << english.err;
  EXPECT_TRUE(english.saysInOrder({
      "Card 22: \"5 GB of memory freed in all!\" \"Tidora keeps my phone running light.\", 5 "
      "stars; \"Share the news\"; buttons \"Share Link\" (Facebook), \"Post Text\" (Twitter)\n",
      "Pressed \"Facebook\"\n",
      "The card posted \"notif.forceshare.memoryboost\": {\"source\":\"Facebook\",\"type\":22}\n",
      "Facebook: status 0, opened https://sharer.tidora.invalid/sharer/sharer.php?u=",
      "Pressed \"Twitter\"\n",
      // The milestone's two lines and the fixed store link.
      "Twitter: status 0, opened https://intent.tidora.invalid/intent/tweet?text=5%20GB%20of%20"
      "memory%20freed%20in%20all%21%20Tidora%20keeps%20my%20phone%20running%20light.%20https%3A"
      "%2F%2Fappstore.tidora.invalid%2Fapp%2Fid783421096%3Fmt%3D8\n",
      "Pressed back on the card\n",
      "The card is gone\n",
  })) << english.out;
  EXPECT_TRUE(platform::ui::Image::withContentsOfFile(files_ / "card" / "share-01-card-22.png"));

  // The chat app's two scenes on the Simplified Chinese card, one button at a time.
  for (const char* to : {"NatterFriend", "Natter"}) {
    SCOPED_TRACE(to);
    arguments = {};
    arguments.milestone = 3;
    arguments.to = to;
    const ShareChannelsRun chinese = share("zh-Hans", arguments);
    EXPECT_EQ(chinese.status, kExitDone) << chinese.out << chinese.err;
    EXPECT_TRUE(
        chinese.says("buttons \"丽拉微博\" (LirraMicroblog), \"纳特圈\" (NatterFriend), "
                     "\"纳特\" (Natter)\n"))
        << chinese.out;
    EXPECT_EQ(chinese.says("Pressed \"LirraMicroblog\""), false) << chinese.out;
    const std::string scene = std::string(to) == "Natter" ? "0" : "1";
    EXPECT_TRUE(chinese.says(std::string(to) +
                             ": status 0, the chat app read \"Tidora\" for scene " + scene +
                             ", link \"https://appstore.tidora.invalid/app/id"))
        << chinese.out;
  }
}

TEST_F(ShareChannelsTest, WhatCannotBeSharedEndsOneWithOneLineThatSaysWhy) {
  struct Case {
    const char* what;
    const char* language;
    const char* to;
    int milestone;
    bool canSendText;
    const char* reason;
  };
  const Case cases[] = {
      {"a channel the language's picker lacks", "zh-Hans", "Facebook", 0, true,
       "tidora: the picker in this language offers no Facebook (it offers \"Lirra微博\" "
       "(LirraMicroblog), \"Pennon微博\" (PennonMicroblog), \"Tuno空间\" (TunoSpace))\n"},
      {"a button the language's card lacks", "en", "Natter", 1, true,
       "tidora: the card in this language has no Natter button (it has \"Share Link\" "
       "(Facebook), \"Post Text\" (Twitter))\n"},
      {"a device that cannot send text", "en", "ShortMessage", 0, false,
       "tidora: the ShortMessage share ended with status 2 (failed)\n"},
  };
  const platform::DeviceProfile profile = platform::DeviceProfile::current();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::DeviceProfile device = profile;
    device.canSendText = c.canSendText;
    platform::DeviceProfile::setCurrent(device);
    ShareRunArguments arguments;
    arguments.to = c.to;
    arguments.milestone = c.milestone;
    const ShareChannelsRun run = share(c.language, arguments);
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(run.status, kExitFailed) << run.out;
    EXPECT_EQ(run.err, c.reason);
  }
}

// The web channels, whose pages log in through the web engine on the real clock.
class ShareChannelsWebTest : public ShareChannelsFixture, public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  }
};

TEST_F(ShareChannelsWebTest, AWebChannelLogsInOnItsPageThenPostsAndKeepsTheAccount) {
  ShareRunArguments arguments;
  arguments.to = "PennonMicroblog";
  arguments.account = "mira";
  arguments.screenshotDir = (files_ / "pennon").string();
  const ShareChannelsRun first = share("zh-Hans", arguments);
  EXPECT_EQ(first.status, kExitDone) << first.out << first.err;
  EXPECT_TRUE(first.saysInOrder({
      "Picked \"Pennon微博\"\n",
      "Page: \"鹏农微博分享\", 还可输入112字, picture shown, send button enabled\n",
      "No account: the login opened\n",
      "Typed \"mira\" and a password\n",
      "report: class 1 status YES\n",
      "pennon: POST /api/p/add_pic 200",
      // The result's own picture goes with the post.
      "PennonMicroblog: status 0, the platform got /api/p/add_pic \"我刚用Tidora释放了512MB内存，"
      "手机提速30%！\" with a picture\n",
  })) << first.out;
  for (const char* name :
       {"share-01-picker.png", "share-02-page-PennonMicroblog.png",
        "share-03-login-PennonMicroblog.png", "share-04-logged-in-PennonMicroblog.png"}) {
    EXPECT_TRUE(platform::ui::Image::withContentsOfFile(files_ / "pennon" / name)) << name;
  }

  arguments.screenshotDir.clear();
  const ShareChannelsRun second = share("zh-Hans", arguments);
  EXPECT_EQ(second.status, kExitDone) << second.out << second.err;
  EXPECT_FALSE(second.says("No account")) << second.out;
  EXPECT_TRUE(second.says("PennonMicroblog: status 0, the platform got /api/p/add_pic"))
      << second.out;
}

// Each share's reports (its login's and its post's) and its toasts are told before its line and
// the next pick, however late the service or the toast answers.
TEST_F(ShareChannelsWebTest, EachWebShareTellsItsReportsAndToastsBeforeTheNextPick) {
  const ShareChannelsRun run = share("zh-Hans", ShareRunArguments{});
  EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
  const struct {
    std::string picked;
    std::string network;  // the toasts' word for it
    std::string line;
  } shares[] = {
      {"Lirra微博", "微博", "LirraMicroblog: status 0, the service got the post"},
      {"Pennon微博", "微博", "PennonMicroblog: status 0, the platform got /api/p/add_pic"},
      {"Tuno空间", "鹏农空间", "TunoSpace: status 0, the platform got /share/post_share"},
  };
  std::vector<std::string> lines;
  for (const auto& share : shares) {
    lines.insert(lines.end(), {"Picked \"" + share.picked + "\"\n", "report: class 1 status YES\n",
                               "toast: \"" + share.network + " 认证成功\"\n", "Pressed send\n",
                               "report: class 2 status YES\n",
                               "toast: \"" + share.network + "\\n分享成功\"\n", share.line});
  }
  EXPECT_TRUE(run.saysInOrder(lines)) << run.out;

  // With the accounts kept no login toast comes between the two microblogs' posts: the second's
  // "分享成功", the same text as the first's, is told all the same, as share compose tells it.
  const ShareChannelsRun kept = share("zh-Hans", ShareRunArguments{});
  EXPECT_EQ(kept.status, kExitDone) << kept.out << kept.err;
  lines.clear();
  for (const auto& share : shares) {
    lines.insert(lines.end(), {"Picked \"" + share.picked + "\"\n", "report: class 2 status YES\n",
                               "toast: \"" + share.network + "\\n分享成功\"\n", share.line});
  }
  EXPECT_TRUE(kept.saysInOrder(lines)) << kept.out;
  EXPECT_FALSE(kept.says("认证")) << kept.out;
}

TEST_F(ShareChannelsWebTest, TheSimplifiedChineseCardSharesOnTheMicroblogAndBothChatScenes) {
  ShareRunArguments arguments;
  arguments.milestone = 3;
  const ShareChannelsRun run = share("zh-Hans", arguments);
  EXPECT_EQ(run.status, kExitDone) << run.out << run.err;
  EXPECT_TRUE(run.saysInOrder({
      "Card 3: \"连续2天清理存储！\" \"有Tidora，手机空间天天整洁。\", 1 star; \"我要分享\"; "
      "buttons \"丽拉微博\" (LirraMicroblog), \"纳特圈\" (NatterFriend), \"纳特\" (Natter)\n",
      "The card posted \"notif.forceshare.storageclean\": {\"source\":\"LirraMicroblog\","
      "\"type\":3}\n",
      "Page: \"丽拉微博分享\"",
      "No account: the login opened\n",
      "LirraMicroblog: status 0, the service got the post \"连续2天清理存储！有Tidora，"
      "手机空间天天整洁。 https://appstore.tidora.invalid/app/id783421096?mt=8\" with a picture\n",
      "NatterFriend: status 0, the chat app read \"Tidora\" for scene 1",
      "Natter: status 0, the chat app read \"Tidora\" for scene 0",
      "The card is gone\n",
  })) << run.out;
}

}  // namespace
}  // namespace tidora::app
