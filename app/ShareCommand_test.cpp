// `tidora share compose` as a new user meets it, on a home of its own, for each network: the
// first share logs in on the page and then sends, the second sends with the account kept; a post
// the service refuses ends with status 2, and a text over the limit can only be left (status 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebView.h"

namespace tidora::app {
namespace {

class ShareCommandTest : public ::testing::Test {
 protected:
  // The lines are checked in an English run, whatever the environment says.
  ShareCommandTest() { platform::Bundle::setLanguage("en"); }
  ~ShareCommandTest() override {
    platform::ui::Application::shared().reset();
    platform::Bundle::setLanguage("");
  }

  struct ShareRun {
    int status;
    std::string out;
    std::string err;
    bool says(std::string_view piece) const { return out.find(piece) != std::string::npos; }
  };
  static ShareRun compose(const ShareArguments& arguments) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runShareCompose(arguments);
    return {status, ::testing::internal::GetCapturedStdout(),
            ::testing::internal::GetCapturedStderr()};
  }

  const platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTempDir files_;
};

TEST_F(ShareCommandTest, EachNetworkLogsInOnThePageThenSharesWithTheKeptAccount) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  struct Case {
    const char* channel;
    const char* post;
    const char* toast;
  };
  for (const Case& c :
       {Case{"lirra", "service: POST /3/posts/upload.json 200", "微博\\n分享成功"},
        Case{"pennon", "platform: POST /api/p/add_pic 200", "微博\\n分享成功"},
        Case{"tuno", "platform: POST /share/post_share 200", "鹏农空间\\n分享成功"}}) {
    ShareArguments arguments;
    arguments.channel = c.channel;
    arguments.text = "hello http://example.com";
    arguments.account = "mira";
    arguments.screenshotDir = (files_ / c.channel).string();
    const ShareRun first = compose(arguments);
    EXPECT_EQ(first.status, kExitDone) << first.out << first.err;
    for (const char* line :
         {"No account: the login opened", "Typed \"mira\"", c.post, "report: class 1 status YES",
          "report: class 2 status YES", c.toast, "status 0"}) {
      EXPECT_TRUE(first.says(line)) << c.channel << ": " << line << "\n" << first.out;
    }
    for (const char* name :
         {"share-1-page.png", "share-2-login.png", "share-3-logged-in.png", "share-4-sent.png"}) {
      EXPECT_TRUE(platform::ui::Image::withContentsOfFile(files_ / c.channel / name))
          << c.channel << " " << name;
    }

    // The kept account's share draws the same steps under the same numbers, the login's left
    // out.
    const std::filesystem::path kept = files_ / (std::string(c.channel) + "-kept");
    arguments.screenshotDir = kept.string();
    const ShareRun second = compose(arguments);
    EXPECT_EQ(second.status, kExitDone) << second.out << second.err;
    EXPECT_FALSE(second.says("No account")) << second.out;
    EXPECT_TRUE(second.says(c.post)) << second.out;
    EXPECT_TRUE(second.says("status 0")) << second.out;
    std::vector<std::string> drawn;
    for (const auto& entry : std::filesystem::directory_iterator(kept)) {
      drawn.push_back(entry.path().filename().string());
    }
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<std::string>{"share-1-page.png", "share-4-sent.png"}));
  }
}

TEST_F(ShareCommandTest, RefusedPostsAndOverlongTextsEndWithTheirStatus) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  ShareArguments arguments;
  arguments.channel = "tuno";
  arguments.text = "hello";
  arguments.account = "mira";
  const ShareRun first = compose(arguments);
  ASSERT_EQ(first.status, kExitDone) << first.out << first.err;

  arguments.fault = "token";
  const ShareRun refused = compose(arguments);
  EXPECT_EQ(refused.status, kExitFailed);
  EXPECT_TRUE(refused.says("鹏农空间\\n分享失败, AcessToken失效！ 请重新绑定")) << refused.out;
  EXPECT_TRUE(refused.says("status 2")) << refused.out;
  EXPECT_EQ(refused.err,
            "tidora: the page delivered status 2: the post failed: the platform no longer takes "
            "the login's token; log in again (AccessToken invalid 10101): the platform refused "
            "the login's token (pennonErrDomain -9035)\n");

  // A failed post whose client gives a reason says it in words.
  ShareArguments lirra = arguments;
  lirra.channel = "lirra";
  lirra.fault.clear();
  ASSERT_EQ(compose(lirra).status, kExitDone);
  lirra.fault = "empty";
  const ShareRun unreadable = compose(lirra);
  EXPECT_EQ(unreadable.status, kExitFailed);
  const std::string reason = "the service's answer could not be read (MicroblogSDKErrorDomain 101)";
  EXPECT_TRUE(unreadable.says("report: class 2 status NO error: " + reason + "\n"))
      << unreadable.out;
  EXPECT_EQ(unreadable.err,
            "tidora: the page delivered status 2: the post failed: " + reason + "\n");

  // The refused token is forgotten: the next share logs in again.
  arguments.fault.clear();
  const ShareRun again = compose(arguments);
  EXPECT_TRUE(again.says("No account: the login opened")) << again.out;
  EXPECT_TRUE(again.says("status 0")) << again.out;

  arguments.text = std::string(141, 'a');
  const ShareRun overlong = compose(arguments);
  EXPECT_EQ(overlong.status, kExitFailed);
  EXPECT_TRUE(overlong.says("已经超过1字")) << overlong.out;
  EXPECT_TRUE(overlong.says("The send button is disabled: pressed back")) << overlong.out;
  EXPECT_TRUE(overlong.says("status 1")) << overlong.out;
  EXPECT_EQ(overlong.err, "tidora: the page delivered status 1: it was left without a post\n");
}

// On a new home the button is on for a text over the count, since pressing it logs in; once
// logged in, the page refuses that text as it does with a kept account.
TEST_F(ShareCommandTest, AnOverlongTextIsNotSentAfterTheLoginItStarted) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  struct Case {
    const char* channel;
    std::string text;
    const char* counter;
  };
  std::string cjk;
  for (int i = 0; i < 150; ++i) cjk += "内";
  for (const Case& c :
       {Case{"lirra", std::string(300, 'x'), "已经超过160字"}, Case{"pennon", cjk, "已经超过10字"},
        Case{"tuno", std::string(300, 'x'), "已经超过160字"}}) {
    SCOPED_TRACE(c.channel);
    const platform::testing::ScopedSandbox home;
    ShareArguments arguments;
    arguments.channel = c.channel;
    arguments.text = c.text;
    arguments.account = "mira";
    const ShareRun run = compose(arguments);
    EXPECT_EQ(run.status, kExitFailed) << run.out << run.err;
    for (const char* line : {c.counter, "send button enabled", "report: class 1 status YES",
                             "The send button is disabled: pressed back", "status 1"}) {
      EXPECT_TRUE(run.says(line)) << line << "\n" << run.out;
    }
    EXPECT_FALSE(run.says("POST /3/posts/") || run.says("POST /api/p/add_pic") ||
                 run.says("POST /share/post_share"))
        << run.out;
    EXPECT_EQ(run.err, "tidora: the page delivered status 1: it was left without a post\n");
  }
}

// An empty text is refused on every network before any page opens or service hears of it.
TEST_F(ShareCommandTest, AnEmptyTextSendsNothing) {
  for (const char* channel : {"lirra", "pennon", "tuno"}) {
    SCOPED_TRACE(channel);
    ShareArguments arguments;
    arguments.channel = channel;
    arguments.account = "mira";
    const ShareRun empty = compose(arguments);
    EXPECT_EQ(empty.status, kExitFailed);
    EXPECT_EQ(empty.err, "tidora: nothing was sent: the share needs a text\n");
    EXPECT_EQ(empty.out, "");
  }
}

}  // namespace
}  // namespace tidora::app
