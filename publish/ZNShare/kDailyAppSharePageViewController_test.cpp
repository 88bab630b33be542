/*
 * Tests a page that shares a text and a picture on one of three channels, first through its pure
 * helpers (counter, toast texts, request parameters, cache paths) and then through live pages.
 * SharePageTest builds the pages with makePage(), whose callbacks append to vectors that the tests
 * compare. Results are pushed in through SDKUtility's static functions or the page's own login and
 * response methods, and the derived fixtures add a picture server and played services that receive
 * real posts. Picture loads, posts and closing pages advance as a test runs the main loop. The
 * usual order is therefore to store a login, make the page, wait for its picture, press send and
 * run the loop.
 */
#include "publish/ZNShare/kDailyAppSharePageViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Reachability.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextInput.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"
#include "publish/ZNShare/SDKUtility.h"
#include "tools/peers/LirraPeer.h"
#include "tools/peers/PennonPeer.h"
#include "tools/peers/TunoPeer.h"

namespace tidora {
namespace {

using Page = kDailyAppSharePageViewController;
using PageInfo = kDailyAppSharePageUserInfo;

// `times` counts copies, not bytes: a three-byte character repeated 140 times gives 420 bytes but
// still 140 characters. Zero or a negative count gives an empty string.
std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The count is 140 minus the text's UTF-16 units, with links at a flat price, and it may go below
// zero. The label then switches its wording and shows the overshoot without the sign, so -1 reads
// as 1 over.
TEST(SharePageCounter, CountsUtf16UnitsAndLinks) {
  struct Case {
    std::string text;
    int remaining;
    const char* label;
  };
  // In the long link rows the link costs 11, the space 1 and the letters 128, together 140, so 0
  // remain. The two short links cost 11 + 1 + 11 = 23 and leave 117. In the last row "http" is
  // plain text, and 4 + 136 letters also use up the 140.
  const Case cases[] = {
      {"", 140, "还可输入140字"},
      {repeated("a", 140), 0, "还可输入0字"},
      {repeated("a", 141), -1, "已经超过1字"},
      {repeated("字", 140), 0, "还可输入0字"},
      // Outside the basic plane a character is two units.
      {repeated("\xF0\x9F\x98\x80", 70), 0, "还可输入0字"},
      {repeated("\xF0\x9F\x98\x80", 71), -2, "已经超过2字"},
      // A link counts 11 whatever its length, with "s" or without.
      {"https://example.com/" + repeated("p", 200) + " " + repeated("a", 128), 0, "还可输入0字"},
      {"http://example.com/" + repeated("p", 200) + " " + repeated("a", 128), 0, "还可输入0字"},
      {"http://a.b http://c.d", 140 - 11 - 1 - 11, "还可输入117字"},
      // Not a link: no colon after the scheme.
      {"http" + repeated("a", 136), 0, "还可输入0字"},
  };
  for (const Case& c : cases) {
    const int remaining = Page::remainingCount(c.text);
    EXPECT_EQ(remaining, c.remaining) << c.text;
    EXPECT_EQ(Page::counterText(remaining), c.label) << c.text;
  }
}

// Class 2 words the outcome of a post and class 1 that of a login; another class, here 7, gives an
// empty text. The `tuno` flag changes just the network's name at the front, and `refused` adds the
// request to bind again to a failed post.
TEST(SharePageResults, ToastTextPerClassAndNetwork) {
  struct Case {
    int resultClass;
    bool status;
    bool refused;
    bool tuno;
    const char* text;
  };
  const Case cases[] = {
      {2, true, false, false, "微博\n分享成功"},
      {2, false, false, false, "微博\n分享失败"},
      {2, false, true, false, "微博\n分享失败, AcessToken失效！ 请重新绑定"},
      {2, true, false, true, "鹏农空间\n分享成功"},
      {2, false, true, true, "鹏农空间\n分享失败, AcessToken失效！ 请重新绑定"},
      {1, true, false, false, "微博 认证成功"},
      {1, false, false, true, "鹏农空间 认证失败, 请重新绑定"},
      {7, true, false, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Page::resultToast(c.resultClass, c.status, c.refused, c.tuno), c.text)
        << c.resultClass << c.status << c.refused << c.tuno;
  }
}

// The number stored as title counts as no title, so its pair drops out while the url before it and
// the site after it stay. The user's typed words travel as "comment", not as the title.
TEST(SharePageTuno, MissingValuesSkipOnlyTheirOwnPair) {
  PageInfo info;
  info.values.set(std::string(PageInfo::kUrl), "http://site/app");
  info.values.set(std::string(PageInfo::kTitle), 42);  // of another kind: absent
  info.values.set(std::string(PageInfo::kSiteName), "Tidora");
  const PennonParams params = Page::tunoShareParams(info, "typed words");
  std::vector<std::string> pairs;
  // Flattening to "name=value" in entry order makes the comparison cover the order of the
  // parameters as well as their values.
  for (const auto& [name, value] : params.entries()) pairs.push_back(name + "=" + value.text());
  const std::vector<std::string> expected = {"url=http://site/app", "comment=typed words",
                                             "format=json",         "type=4",
                                             "site=Tidora",         "nsmb=1"};
  EXPECT_EQ(pairs, expected);
}

// A name becomes a path inside the cache folder only if it has no directory part and is not empty
// or a dot entry. The name comes with the share's data, so without this rule "../a.jpg" would
// reach a file outside the folder.
TEST(SharePageCache, OnlyPlainFileNamesAreCached) {
  platform::testing::ScopedSandbox sandbox;
  const auto path = Page::getImageLocalCacheFilePath("a.jpg");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, (platform::Sandbox::home() / "Documents/localcache/a.jpg").string());
  // Asking for a path is enough to have the folder in place. sendOn() below relies on this when it
  // opens a file for writing straight after getting its path.
  EXPECT_TRUE(std::filesystem::is_directory(platform::Sandbox::home() / "Documents/localcache"));
  for (const char* name : {"", ".", "..", "../a.jpg", "sub/a.jpg", "/etc/x"}) {
    EXPECT_FALSE(Page::getImageLocalCacheFilePath(name)) << name;
  }
}

std::shared_ptr<platform::ui::Image> sharePagePicture(int width, int height) {
  // The size is widened to size_t before the multiplication, so the product is not computed in
  // int. The pixel word holds alpha, red, green and blue from the high byte down: 0xFF3366CC is
  // read back in the composed picture test as red 0x33, green 0x66, blue 0xCC and alpha 0xFF.
  return platform::ui::Image::withPixels(
      width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0xFF3366CCu));
}

// A page on the main loop's virtual clock in a sandbox home, with the network up, its toasts and
// statuses recorded.
class SharePageTest : public ::testing::Test {
 protected:
  SharePageTest() {
    platform::Reachability::setOverride(platform::NetworkStatus::ReachableViaWiFi);
  }
  // The override is static and outlives the fixture, so it is cleared here; otherwise tests that
  // run later in the same process would inherit this network state.
  ~SharePageTest() override { platform::Reachability::setOverride(std::nullopt); }

  // Values already in `info` are kept, except that body text, title and image are overwritten by
  // the arguments. Channel 0 stores no channel at all, which is how a page without a channel is
  // made. A test that wants the picture loaded by address or name must pass a null image, since
  // the default is a 4 by 4 picture.
  std::shared_ptr<Page> makePage(int channel, std::string text = "hello",
                                 std::shared_ptr<platform::ui::Image> image = sharePagePicture(4,
                                                                                               4),
                                 PageInfo info = {}) {
    if (channel) info.values.set(std::string(PageInfo::kMicroblogClass), channel);
    info.values.set(std::string(PageInfo::kBodyText), std::move(text));
    info.values.set(std::string(PageInfo::kTitle), "Share");
    info.image = std::move(image);
    auto page = Page::create(
        std::move(info),
        [this](int status, const std::shared_ptr<void>&) { statuses_.push_back(status); }, nullptr);
    // The sinks are set before view() is called, so a toast or login request made while the view
    // is being built would be recorded too. They capture the fixture, so a page must not report
    // after the fixture is gone.
    page->setToastSink([this](const std::string& text) { toasts_.push_back(text); });
    page->setConnectScreen([this](int channel) { connects_.push_back(channel); }, {});
    page->view();
    return page;
  }

  // Once the token key is removed the page has no session, as the send button test shows.
  // logInToPennon() further down stores just the token and the open id, and its posts still go
  // out.
  static void storePennonMicroblogLogin() {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(PenSdkOauth::kTokenKey, "tok");
    defaults.setString(PenSdkOauth::kOpenIdKey, "oid");
    defaults.setString(PenSdkOauth::kExpireDateKey, "7200");
  }

  static void storeTunoLogin() {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(Page::kTunoTokenKey, "tunotok");
    defaults.setString(Page::kTunoOpenIdKey, "tunoid");
  }

  // "Loaded" means that the load has ended, not that it brought a picture: a failed download
  // satisfies the condition too. Tests that need a picture must check previewImage() afterwards.
  void waitForPicture(const Page& page) {
    platform::RunLoop::main().runUntil([&] { return page.previewImageIsLoaded(); }, 30);
  }

  platform::testing::ScopedSandbox sandbox_;
  // Login expiry times in the tests are given relative to this start, for example 1700000000 +
  // 3600 for a login that is good for one more hour.
  platform::testing::ScopedVirtualClock clock_{1700000000};
  // Status codes the page reported, in order: 0 for sent, 1 for leaving with the back button, 2
  // for a failed post. Logins add nothing here.
  std::vector<int> statuses_;
  std::vector<std::string> toasts_;
  // Channels for which the page asked to open a login screen, in order.
  std::vector<int> connects_;
};

// With a session the button needs both a count of zero or more and a finished picture. Without one
// neither matters, since a press then leads to the login and not to a post.
TEST_F(SharePageTest, SendButtonFollowsSessionCountAndPicture) {
  struct Case {
    bool session;
    int length;
    bool pictureLoaded;
    bool enabled;
  };
  const Case cases[] = {
      {true, 140, true, true},  {true, 141, true, false}, {true, 10, false, false},
      {false, 141, true, true}, {false, 10, false, true},
  };
  for (const Case& c : cases) {
    // The cases share one home, so a token stored by an earlier case would still count as a
    // session here. Removing the token alone is enough to end it.
    platform::UserDefaults::standard().remove(PenSdkOauth::kTokenKey);
    if (c.session) storePennonMicroblogLogin();
    PageInfo info;
    // A picture address still loading keeps the picture unloaded until the loop runs.
    if (!c.pictureLoaded) info.values.set(std::string(PageInfo::kImageUrl), "file:///nowhere.png");
    auto page = makePage(2, repeated("a", c.length),
                         c.pictureLoaded ? sharePagePicture(4, 4) : nullptr, info);
    // This is checked before the loop has run, while the file address of the unloaded cases is
    // still pending. Waiting first would end the load and turn the button on.
    EXPECT_EQ(page->confirmButton()->isEnabled(), c.enabled)
        << c.session << " " << c.length << " " << c.pictureLoaded;
    EXPECT_EQ(page->confirmButton()->titleForState(platform::ui::kControlStateNormal), "发送");
    waitForPicture(*page);
  }
}

// The text is 60 over the count, yet the press asks for a login on channel 2 and not for a shorter
// text. No status is reported and no spinner is left turning, as nothing was sent.
TEST_F(SharePageTest, PressingSendWithoutSessionOpensTheLogin) {
  auto page = makePage(2, repeated("a", 200));
  page->sendMicroblogging();
  EXPECT_EQ(connects_, std::vector<int>{2});
  EXPECT_TRUE(statuses_.empty());
  EXPECT_FALSE(page->activityView()->isAnimating());
}

TEST_F(SharePageTest, WithoutNetworkOnlyTheTipShows) {
  storePennonMicroblogLogin();
  auto page = makePage(2);
  // The network goes away after the page is made, and a login is stored, so the press is stopped
  // by the missing network and not by a missing session. The button stays on so that the user can
  // press again later.
  platform::Reachability::setOverride(platform::NetworkStatus::NotReachable);
  page->sendMicroblogging();
  EXPECT_EQ(toasts_.size(), 1u);
  EXPECT_TRUE(connects_.empty());
  EXPECT_TRUE(statuses_.empty());
  EXPECT_TRUE(page->confirmButton()->isEnabled());
}

// Without a channel there is no service to send to, so a press reports 0 at once, whatever the
// text's length. Such a report does not mark the page as having reported, which is why the second
// press adds another 0 where a page with a channel would stay silent.
TEST_F(SharePageTest, PageWithoutChannelReportsSentAndStays) {
  auto page = makePage(0, repeated("a", 300));
  EXPECT_EQ(page->iShareToType(), 0);
  EXPECT_TRUE(page->confirmButton()->isEnabled());
  page->sendMicroblogging();
  page->sendMicroblogging();
  EXPECT_EQ(statuses_, (std::vector<int>{0, 0}));
  EXPECT_FALSE(page->hasReported());
}

// Results arrive through static functions that take no page, so the live page has to be listening
// for them. A post's result gives one toast and one status and ends the page's part; a login's
// result gives just the toast.
TEST_F(SharePageTest, ResultsToastAndReportOneStatus) {
  struct Case {
    int channel;
    bool post;
    bool success;
    bool refusedToken;
    const char* toast;
    std::vector<int> statuses;
  };
  const Case cases[] = {
      {2, true, true, false, "微博\n分享成功", {0}},
      // A failed post is the caller's to know.
      {2, true, false, false, "微博\n分享失败", {2}},
      {2, true, false, true, "微博\n分享失败, AcessToken失效！ 请重新绑定", {2}},
      {3, true, false, true, "鹏农空间\n分享失败, AcessToken失效！ 请重新绑定", {2}},
      {3, true, true, false, "鹏农空间\n分享成功", {0}},
      // Logins keep the page, whichever network logged in.
      {2, false, true, false, "微博 认证成功", {}},
      {3, false, false, false, "鹏农空间 认证失败, 请重新绑定", {}},
  };
  for (const Case& c : cases) {
    // Both logins are stored anew for each case because a refused token case removes their keys,
    // and the cases share one home.
    storePennonMicroblogLogin();
    storeTunoLogin();
    statuses_.clear();
    toasts_.clear();
    auto page = makePage(c.channel);
    // The page was made while the login was still stored, so what it read earlier is now out of
    // date. The checks on the session after the result show that the page does not go on using a
    // token it kept in memory.
    if (c.refusedToken) {
      // The clients forget a refused login before they report it.
      for (std::string_view key :
           {PenSdkOauth::kTokenKey, PenSdkOauth::kOpenIdKey, PenSdkOauth::kExpireDateKey,
            Page::kTunoTokenKey, Page::kTunoOpenIdKey}) {
        platform::UserDefaults::standard().remove(key);
      }
    }
    if (c.post && c.success) {
      SDKUtility::sendMicroblogSuccessWithData();
    } else if (c.post) {
      SDKUtility::sendMicroblogFailedWithError(
          nullptr, c.refusedToken ? std::optional(platform::Error(
                                        std::string(SDKUtility::kAccessTokenRefusedDomain),
                                        SDKUtility::kAccessTokenRefusedCode))
                                  : std::nullopt);
    } else if (c.success) {
      SDKUtility::authMicroblogSuccessWithData();
    } else {
      SDKUtility::authMicroblogFailedWithError();
    }
    EXPECT_EQ(toasts_, std::vector<std::string>{c.toast}) << c.toast;
    EXPECT_EQ(statuses_, c.statuses) << c.toast;
    if (c.refusedToken) {
      const bool sessionLeft = c.channel == 2
                                   ? page->pennonMicroblogAuth()->accessToken().has_value()
                                   : page->pennonZoneOAuth()->isSessionValid();
      EXPECT_FALSE(sessionLeft) << c.toast;
    }
    // A second result finds the page gone: nothing more is told.
    SDKUtility::sendMicroblogSuccessWithData();
    // Login cases are left out because their page is still open, and the extra result is then the
    // first post result it gets, not a repeated one.
    if (c.post) {
      EXPECT_EQ(statuses_, c.statuses) << c.toast;
    }
    // Gives the closing page time to leave before the next case makes its own.
    platform::RunLoop::main().runFor(1);
  }
}

// Without a session the button is on for any text, as pressing it logs in; once a login has
// given the page a session, a text over the count cannot be sent any more.
TEST_F(SharePageTest, AfterALoginTheSendButtonFollowsTheCount) {
  struct Case {
    int channel;
    std::string text;
    bool loggedIn;  // the login's result: a session now, or still none
    bool enabled;
  };
  // 150 characters take 450 bytes but count as 150 units, 10 over the limit. A count of bytes
  // would also fail this text, while the 140 letter row pins the exact boundary.
  const std::string cjk = repeated("内", 150);
  const Case cases[] = {
      {1, repeated("x", 300), true, false},
      {2, repeated("x", 300), true, false},
      {3, repeated("x", 300), true, false},
      {2, cjk, true, false},
      {3, cjk, true, false},
      {2, repeated("x", 140), true, true},
      // A failed login leaves the page without a session: pressing logs in again.
      {2, repeated("x", 300), false, true},
      {3, repeated("x", 300), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "channel " << c.channel << ", " << c.text.size()
                                      << " bytes, logged in " << c.loggedIn);
    // A home of its own for each case: a login left by the case before would give the page a
    // session from the start, and the button would then be off for a long text before any login
    // took place.
    const platform::testing::ScopedSandbox home;
    auto page = makePage(c.channel, c.text);
    ASSERT_TRUE(page->confirmButton()->isEnabled());
    if (!c.loggedIn) {
      SDKUtility::authMicroblogFailedWithError();
    } else if (c.channel == Page::kChannelLirra) {
      // This engine is not the page's own. It leaves the login in the keychain, as a login screen
      // would, and the page has to pick it up from there when the success result arrives.
      const auto engine = Page::makeLirraMicroblogEngine(LMRegistration::fromBundle());
      engine->setUserID("2094837165");
      engine->setAccessToken("LT0123456789");
      engine->setExpireTime(1700000000 + 3600);
      engine->saveAuthorizeDataToKeychain();
      SDKUtility::authMicroblogSuccessWithData();
    } else if (c.channel == Page::kChannelPennonMicroblog) {
      storePennonMicroblogLogin();
      SDKUtility::authMicroblogSuccessWithData();
    } else {
      // On this channel the login lives in the page's own OAuth object, so the test fills that
      // object and calls the page's login callback directly, with no stored keys and no SDKUtility
      // result.
      page->pennonZoneOAuth()->setAccessToken("tunotok");
      page->pennonZoneOAuth()->setOpenId("tunoid");
      page->pennonDidLogin();
    }
    // Nothing in the text changed since the first check, so a difference comes from the login
    // alone. The page must work out the button's state again when a login ends, not just when the
    // text is edited.
    EXPECT_EQ(page->confirmButton()->isEnabled(), c.enabled);
    EXPECT_FALSE(page->activityView()->isAnimating());
  }
}

TEST_F(SharePageTest, OnlyThatSystemTurnsTheStatusBarDarkWhileThePageShows) {
  using platform::ui::Application;
  using platform::ui::StatusBarStyle;
  // Profile and status bar style belong to the whole process, so both are saved here and put back
  // after the loop. The checks inside are EXPECTs, which do not leave the function, so the
  // restoring lines are reached even when one fails.
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  const StatusBarStyle savedStyle = Application::shared().statusBarStyle();
  const struct {
    const char* version;
    StatusBarStyle shown, left;
  } cases[] = {
      {"7.1", StatusBarStyle::Default, StatusBarStyle::LightContent},
      {"6.1", StatusBarStyle::BlackOpaque, StatusBarStyle::BlackOpaque},
      {"8.0", StatusBarStyle::BlackOpaque, StatusBarStyle::BlackOpaque},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    platform::DeviceProfile profile = saved;
    profile.systemVersion = c.version;
    platform::DeviceProfile::setCurrent(profile);
    // Starting from BlackOpaque shows whether the page touched the style. On 7.1 leaving sets
    // LightContent and does not bring back the style from before the page; on 6.1 and 8.0 the
    // style is never changed.
    Application::shared().setStatusBarStyle(StatusBarStyle::BlackOpaque);
    auto page = makePage(2);
    EXPECT_EQ(Application::shared().statusBarStyle(), c.shown);
    page->backwordButtonAction();
    EXPECT_EQ(Application::shared().statusBarStyle(), c.left);
  }
  platform::DeviceProfile::setCurrent(saved);
  Application::shared().setStatusBarStyle(savedStyle);
}

TEST_F(SharePageTest, APageLetGoOnAnotherThreadIsDestroyedOnTheMainThread) {
  std::shared_ptr<Page> page = makePage(2);
  // The page alone holds its view, so the view lives exactly as long as the page's object.
  std::weak_ptr<platform::ui::View> view = page->view();
  // The page is moved into the thread, so the reset there drops the last reference, and join()
  // makes sure that has happened before the check. The view must still be alive then, because the
  // destruction is handed to the main loop.
  std::thread([held = std::move(page)]() mutable { held.reset(); }).join();
  EXPECT_FALSE(view.expired()) << "destroyed on the thread that let go";
  // Running for no time handles what is already queued without moving the clock on, so the
  // destruction must have been queued for now and not for later.
  platform::RunLoop::main().runFor(0);
  EXPECT_TRUE(view.expired());
}

// Going back counts as the page's one report, with status 1. The failure that comes in afterwards
// and the second press on back must add nothing, or the caller would be told two outcomes for one
// share.
TEST_F(SharePageTest, BackDuringAPostReportsOneAndTheLateResultIsIgnored) {
  storePennonMicroblogLogin();
  auto page = makePage(2);
  page->backwordButtonAction();
  EXPECT_EQ(statuses_, std::vector<int>{1});
  SDKUtility::sendMicroblogFailedWithError(nullptr, std::nullopt);
  page->backwordButtonAction();
  EXPECT_EQ(statuses_, std::vector<int>{1});
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(page->view()->superview(), nullptr);
  // Once the page is gone a result reaches nobody.
  std::weak_ptr<Page> gone = page;
  page.reset();
  // The test's pointer was the last owner: neither the recording callbacks nor the registration
  // for results keeps the page alive. The success sent next must then cope with having no
  // listener.
  EXPECT_TRUE(gone.expired());
  SDKUtility::sendMicroblogSuccessWithData();
  EXPECT_EQ(statuses_, std::vector<int>{1});
}

TEST_F(SharePageTest, RefusedTunoTokenForgetsTheLoginAndFailsThePost) {
  struct Case {
    int64_t code;
    bool refused;
  };
  // The refused codes are single values and not a range: -9031 lies between -9033 and -9030 and
  // still keeps the login. Code 0 also fails the post, because the return code of 1 already marks
  // the answer as an error.
  for (const Case& c : {Case{-9035, true}, Case{-9033, true}, Case{-9030, true}, Case{-9031, false},
                        Case{0, false}}) {
    storeTunoLogin();
    toasts_.clear();
    statuses_.clear();
    auto page = makePage(3);
    ASSERT_TRUE(page->pennonZoneOAuth()->isSessionValid());
    APIResponse response;
    response.retCode = 1;
    response.errorCode = c.code;
    page->addTopicResponse(response);
    EXPECT_EQ(statuses_, std::vector<int>{2}) << c.code;
    // A refusal has to clear both places, the stored keys and the OAuth object in memory. If the
    // stored token stayed, the next page would start with the refused login and fail again.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(Page::kTunoTokenKey).has_value(),
              !c.refused)
        << c.code;
    EXPECT_EQ(page->pennonZoneOAuth()->isSessionValid(), !c.refused) << c.code;
    ASSERT_EQ(toasts_.size(), 1u);
    EXPECT_EQ(toasts_[0].find("AcessToken") != std::string::npos, c.refused) << c.code;
    platform::RunLoop::main().runFor(1);
  }
}

// The token and open id are set on the object alone; it is pennonDidLogin() that writes them to
// the user defaults, so a later page can find them. A login gives a toast but no status, as
// nothing has been shared yet.
TEST_F(SharePageTest, TunoLoginIsStoredAndReported) {
  auto page = makePage(3);
  EXPECT_FALSE(page->pennonZoneOAuth()->isSessionValid());
  EXPECT_EQ(page->permissions(), (std::vector<std::string>{"read_basic_userinfo", "post_share"}));
  page->pennonZoneOAuth()->setAccessToken("t1");
  page->pennonZoneOAuth()->setOpenId("o1");
  page->pennonDidLogin();
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(Page::kTunoTokenKey), "t1");
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(Page::kTunoOpenIdKey), "o1");
  EXPECT_EQ(toasts_, std::vector<std::string>{"鹏农空间 认证成功"});
  EXPECT_TRUE(statuses_.empty());
}

// The grey ground follows the keyboard; the white box stops a margin above it and keeps that size
// when the keyboard leaves, instead of filling the page down to its bottom.
TEST_F(SharePageTest, TextBoxStopsAboveTheKeyboardAndKeepsItsSizeWhenItLeaves) {
  // One page goes through all three notifications, so the order of the cases matters. Showing at
  // 352 puts the box bottom at 344 and the frame change to 300 moves it to 292. Hiding brings back
  // 344, the size from the show, and not 292 from the change just before it.
  auto page = makePage(2);
  const double top = page->bodyTextViewParent()->frame().origin.y;
  const double textY = page->bodyTextView()->frame().origin.y;
  struct Case {
    const char* name;
    double keyboardY;
    double boxBottom;  // on the page
  };
  for (const Case& c : {Case{platform::ui::kKeyboardWillShowNotification, 352, 352 - 8},
                        Case{platform::ui::kKeyboardWillChangeFrameNotification, 300, 300 - 8},
                        Case{platform::ui::kKeyboardWillHideNotification, 568, 352 - 8}}) {
    platform::Value frame = platform::Value::Dictionary{};
    frame.set("x", 0);
    frame.set("y", c.keyboardY);
    frame.set("width", 320);
    frame.set("height", 216);
    platform::Value info = platform::Value::Dictionary{};
    info.set(platform::ui::kKeyboardFrameEndUserInfoKey, frame);
    info.set(platform::ui::kKeyboardAnimationDurationUserInfoKey, 0.25);
    info.set(platform::ui::kKeyboardAnimationCurveUserInfoKey, 7);
    platform::NotificationCenter::defaultCenter().post(c.name, nullptr, info);
    // The frames are read straight after the post, without running the loop, so they must have
    // their final values at once even though the notification carries an animation time.
    EXPECT_EQ(page->bodyTextViewParent()->frame().size.height, c.keyboardY - top) << c.name;
    // The box's own frame is relative to the grey ground, so its bounds are converted to the
    // page's view before being compared with keyboard positions.
    const platform::ui::Rect box =
        page->bodyTextView()->convertRect(page->bodyTextView()->bounds(), page->view().get());
    EXPECT_EQ(box.maxY(), c.boxBottom) << c.name;
    // Only the height may follow the keyboard. If the top moved as well, the first line of text
    // would jump each time the keyboard changed.
    EXPECT_EQ(box.origin.y, top + textY) << c.name;
  }
}

TEST_F(SharePageTest, PreviewFillsTheScreenAndComesBack) {
  auto page = makePage(2, "x", sharePagePicture(100, 50));
  const auto& area = page->wantToFullScreenScrollView();
  // `area` refers to the live view, so the small frame has to be copied now to have something to
  // compare with after the way back.
  const platform::ui::Rect small = area->frame();
  // The same call switches both ways: the first one enlarges the preview and the second one
  // returns it to its old frame.
  page->wantToFullScrennDisplayPreview();
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(area->frame().size, (platform::ui::Size{320, 568}));
  EXPECT_EQ(area->frame().origin, (platform::ui::Point{0, 0}));
  // The shown picture sits in the middle of the screen.
  EXPECT_EQ(page->wantToFullScreenDisplay()->frame().origin, (platform::ui::Point{110, 259}));
  // While the picture covers the screen, the back and send buttons must not take touches; they get
  // them back once the preview is small again.
  EXPECT_FALSE(page->backwordButton()->isUserInteractionEnabled());
  EXPECT_FALSE(page->confirmButton()->isUserInteractionEnabled());
  page->wantToFullScrennDisplayPreview();
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(area->frame().origin, small.origin);
  EXPECT_EQ(area->frame().size, small.size);
  EXPECT_TRUE(page->backwordButton()->isUserInteractionEnabled());
  EXPECT_TRUE(page->confirmButton()->isUserInteractionEnabled());
}

// ---- Pictures ----

class SharePagePictureTest : public SharePageTest {
 protected:
  PageInfo infoFor(std::string name, std::string url) {
    PageInfo info;
    info.values.set(std::string(PageInfo::kImageName), std::move(name));
    info.values.set(std::string(PageInfo::kImageUrl), std::move(url));
    return info;
  }
  static std::filesystem::path cacheFile(const std::string& name) {
    // Builds the path by hand and not through the page, which gives no path for some of the names
    // used in these tests.
    return platform::Sandbox::home() / "Documents/localcache" / name;
  }

  platform::FakeServer server_;
};

TEST_F(SharePagePictureTest, DownloadsOnceAndThenReadsTheCache) {
  // The bytes go into a string because the fake response takes its body as text. The string keeps
  // its length, so zero bytes inside the PNG do not cut it short.
  const std::string png = [] {
    const platform::Data bytes = sharePagePicture(8, 6)->pngData();
    return std::string(bytes.begin(), bytes.end());
  }();
  server_.route("GET", "/p.png", [&](const platform::FakeRequest&) {
    platform::FakeResponse answer = platform::FakeResponse::text(png);
    answer.contentType = "image/png";
    return answer;
  });
  auto page = makePage(2, "x", nullptr, infoFor("p.png", server_.url("/p.png")));
  waitForPicture(*page);
  ASSERT_TRUE(page->previewImage());
  EXPECT_EQ(page->previewImage()->size().width, 8);
  EXPECT_TRUE(std::filesystem::is_regular_file(cacheFile("p.png")));
  EXPECT_TRUE(page->_getShareImage());

  // The second page has the same image name and address. The request count staying at 1 shows that
  // its picture came from the file the first page stored under that name.
  auto second = makePage(2, "x", nullptr, infoFor("p.png", server_.url("/p.png")));
  waitForPicture(*second);
  ASSERT_TRUE(second->previewImage());
  EXPECT_EQ(server_.requestCount(), 1u);
}

// Four ways to fail: two error statuses, a good status with a body that is no picture, and a
// connection that closes after three bytes while announcing 999999999999. None may leave a cache
// file, or the next page with that name would read the bad data instead of loading again.
TEST_F(SharePagePictureTest, FailedLoadsEndWithoutPictureOrCacheFile) {
  server_.route("GET", "/404", [](const platform::FakeRequest&) {
    return platform::FakeResponse::text("no", 404);
  });
  server_.route("GET", "/500", [](const platform::FakeRequest&) {
    return platform::FakeResponse::text("no", 500);
  });
  server_.route("GET", "/text", [](const platform::FakeRequest&) {
    return platform::FakeResponse::text("not a picture at all");
  });
  server_.route("GET", "/huge", [](const platform::FakeRequest&) {
    platform::FakeResponse answer = platform::FakeResponse::text("abc");
    answer.headers.set("Content-Length", "999999999999");
    answer.hangUp = true;
    return answer;
  });
  for (const char* path : {"/404", "/500", "/text", "/huge"}) {
    // Adding 1 to the path skips its slash, so "/404" gives the plain name "404.png", which the
    // cache would accept. The missing file is therefore due to the failed load and not to a
    // refused name.
    const std::string name = std::string(path + 1) + ".png";
    auto page = makePage(2, "x", nullptr, infoFor(name, server_.url(path)));
    waitForPicture(*page);
    // A failure still has to end the load. The send button of a page with a session waits for this
    // flag and would otherwise stay off for good.
    EXPECT_TRUE(page->previewImageIsLoaded()) << path;
    EXPECT_FALSE(page->previewImage()) << path;
    EXPECT_FALSE(std::filesystem::exists(cacheFile(name))) << path;
    EXPECT_FALSE(page->_getShareImage()) << path;
  }
}

TEST_F(SharePagePictureTest, PictureShownEvenWhereItCannotBeCached) {
  const std::string png = [] {
    const platform::Data bytes = sharePagePicture(5, 5)->pngData();
    return std::string(bytes.begin(), bytes.end());
  }();
  server_.route("GET", "/p.png",
                [&](const platform::FakeRequest&) { return platform::FakeResponse::text(png); });
  // A directory sits where the cache file would go, so writing it fails although the name itself
  // is allowed. The other two names are turned down before a file is opened. In all three cases
  // the download alone has to supply the picture.
  std::filesystem::create_directories(cacheFile("folder.png"));
  for (const char* name : {"folder.png", "../escape.png", ""}) {
    auto page = makePage(2, "x", nullptr, infoFor(name, server_.url("/p.png")));
    waitForPicture(*page);
    EXPECT_TRUE(page->previewImage()) << name;
    EXPECT_TRUE(std::filesystem::is_directory(cacheFile("folder.png")));
  }
  // From Documents/localcache the name "../escape.png" would land in Documents, so that is the
  // place to look for a stray file.
  EXPECT_FALSE(std::filesystem::exists(platform::Sandbox::home() / "Documents/escape.png"));
}

// With image data in place of an image address, the page downloads the small picture named there
// and draws it into a card of 320 by 480. The cached file is that finished card, not the download.
TEST_F(SharePagePictureTest, ComposedPictureIsDrawnAndCachedAsJpeg) {
  const std::string png = [] {
    const platform::Data bytes = sharePagePicture(50, 50)->pngData();
    return std::string(bytes.begin(), bytes.end());
  }();
  server_.route("GET", "/qr.png",
                [&](const platform::FakeRequest&) { return platform::FakeResponse::text(png); });
  PageInfo info;
  info.values.set(std::string(PageInfo::kImageName), "card.jpg");
  platform::Value data = platform::Value::Dictionary{};
  data.set("u", server_.url("/qr.png"));
  data.set("n", "Tidora");
  data.set("c", "12");
  info.values.set(std::string(PageInfo::kImageData), data);
  auto page = makePage(2, "x", nullptr, info);
  waitForPicture(*page);
  ASSERT_TRUE(page->previewImage());
  EXPECT_EQ(page->previewImage()->size().width, 320);
  EXPECT_EQ(page->previewImage()->size().height, 480);
  std::ifstream cached(cacheFile("card.jpg"), std::ios::binary);
  // The buffer starts as zeros, so a missing or empty cache file fails the checks below. A JPEG
  // file begins with the bytes FF D8, which a PNG stored under the .jpg name would not have.
  char magic[2] = {};
  cached.read(magic, 2);
  EXPECT_EQ(static_cast<unsigned char>(magic[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(magic[1]), 0xD8);
  // The downloaded part lands in the card's middle.
  const auto composed = Page::getMicroblogImageWithQRimage(sharePagePicture(10, 10), {}, {});
  ASSERT_TRUE(composed);
  // The card is composed directly here and not read from the cached JPEG, whose lossy coding could
  // shift the colour. That is why the pixel can be compared exactly; x = 160 is half of the card's
  // width of 320.
  EXPECT_EQ(composed->pixelAt(160, 140), (platform::ui::Rgba8{0x33, 0x66, 0xCC, 0xFF}));
}

TEST_F(SharePagePictureTest, LandscapeShotIsTurnedAndWidePicturesShrink) {
  auto page = makePage(2, "x", sharePagePicture(568, 320));
  ASSERT_TRUE(page->previewImage());
  // The preview picture keeps its width of 568, while the one on display is 320 wide. Turning and
  // fitting apply to the display alone and leave the picture to be shared as it was.
  EXPECT_EQ(page->previewImage()->size().width, 568);
  const auto shown = page->wantToFullScreenDisplay()->image();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->size().width, 320);
  EXPECT_FALSE(Page::resizeImage(nullptr));
  const auto narrow = sharePagePicture(100, 40);
  // These are shared pointers, so the comparison is one of identity: a picture that is narrow
  // enough comes back as the same object, not as a copy.
  EXPECT_EQ(Page::resizeImage(narrow), narrow);
}

// ---- Sending against the played services ----

std::string sharePageParam(const platform::FakeRequest::Params& params, std::string_view name) {
  // The first match wins, and a missing parameter gives an empty string, so a caller cannot tell
  // it from one that was sent empty.
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return {};
}

// Each channel's post, sent from the page with a stored login, as the network's service played on
// loopback receives it; a refusal the service plays instead comes back as status 2.
class SharePageSendTest : public SharePageTest {
 protected:
  // Points the roles at `peer` and stores its login for "mira", as a finished login leaves it.
  static void logInToPennon(platform::PennonPeer& peer) {
    // The roles are shared by the process and now point at this peer, so the caller has to clear
    // them before the peer goes out of scope.
    peer.pointRoles(platform::HostRoles::shared());
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(PenSdkOauth::kTokenKey, peer.tokenFor("mira"));
    defaults.setString(PenSdkOauth::kOpenIdKey, peer.openIdFor("mira"));
  }

  // Sends `text` on `channel` with the login stored, the service playing `fault` (0: none), and
  // answers what the service took as "<path> <account> <text>", or "" for nothing.
  std::string sendOn(int channel, const std::string& text, int fault) {
    PageInfo info;
    info.values.set(std::string(PageInfo::kImageName), "shared.jpg");
    info.values.set(std::string(PageInfo::kUrl), "http://site/app");
    info.values.set(std::string(PageInfo::kAppName), "Tidora 2");
    info.values.set(std::string(PageInfo::kSiteName), "Tidora");
    info.values.set(std::string(PageInfo::kSiteFromUrl), "http://site/app");
    // The page in run() gets neither a picture nor an address, just this name, so the file has to
    // be in the cache before the page is made. The stream below is a temporary and closes at the
    // end of its statement, which leaves a complete file for the page to read.
    const auto cached = Page::getImageLocalCacheFilePath("shared.jpg");
    const platform::Data jpeg = sharePagePicture(6, 6)->jpegData(1.0);
    std::ofstream(*cached, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));
    std::string taken;
    auto& roles = platform::HostRoles::shared();
    if (channel == Page::kChannelLirra) {
      // The peer takes its keys from the same registration that the engine uses, so the app's
      // requests match what the service expects.
      const auto registration = LMRegistration::fromBundle();
      platform::LirraPeer::Options options;
      options.appKey = registration->appKey;
      options.appSecret = registration->appSecret;
      options.sourceKey = registration->sourceKey;
      platform::LirraPeer peer(options);
      // The roles have to point at the peer before run() makes the page and sends, so that the
      // requests go to loopback.
      peer.pointRoles(roles);
      if (fault) peer.setFault(platform::LirraFault::ErrorCode);
      const auto engine = Page::makeLirraMicroblogEngine(registration);
      engine->setUserID(peer.uidFor("mira"));
      engine->setAccessToken(peer.tokenFor("mira"));
      engine->setExpireTime(1700000000 + 3600);
      engine->saveAuthorizeDataToKeychain();
      run(channel, text, info);
      // Posts are joined without a separator, so a second post sent by mistake would lengthen the
      // text and fail the comparison.
      for (const auto& post : peer.posts()) {
        taken += post.path + " " + post.account + " " + post.text + (post.picture ? " pic" : "");
      }
      // Cleared while the peer still exists, so the shared roles never lead to a service that has
      // been torn down.
      platform::LirraPeer::clearRoles(roles);
    } else if (channel == Page::kChannelPennonMicroblog) {
      platform::PennonPeer peer;
      peer.pointRoles(roles);
      if (fault) peer.setFault(platform::PennonFault::Token36);
      auto& defaults = platform::UserDefaults::standard();
      defaults.setString(PenSdkOauth::kTokenKey, peer.tokenFor("mira"));
      defaults.setString(PenSdkOauth::kOpenIdKey, peer.openIdFor("mira"));
      run(channel, text, info);
      for (const auto& call : peer.calls()) {
        taken += call.path + " " + call.account + " " + sharePageParam(call.fields, "content") +
                 (call.files.empty() ? "" : " pic");
      }
      platform::PennonPeer::clearRoles(roles);
    } else {
      platform::TunoPeer peer;
      peer.pointRoles(roles);
      if (fault) peer.setFault(platform::TunoFault::Token);
      auto& defaults = platform::UserDefaults::standard();
      defaults.setString(Page::kTunoTokenKey, peer.tokenFor("mira"));
      defaults.setString(Page::kTunoOpenIdKey, peer.openIdFor("mira"));
      run(channel, text, info);
      // The text travels in "comment" here and in "content" on the Pennon Microblog channel. No
      // picture mark is added for this service.
      for (const auto& call : peer.calls()) {
        taken += call.path + " " + call.account + " " + sharePageParam(call.fields, "comment");
      }
      platform::TunoPeer::clearRoles(roles);
    }
    return taken;
  }

  // Kept apart from sendOn() because ASSERT macros need a function that returns void. A failed
  // assertion ends just this function; sendOn() then goes on to collect the posts and clear the
  // roles.
  void run(int channel, const std::string& text, PageInfo info) {
    auto page = makePage(channel, text, nullptr, std::move(info));
    waitForPicture(*page);
    ASSERT_TRUE(page->confirmButton()->isEnabled());
    page->confirmButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
    // On the Pennon Microblog channel the status may already be there when the press returns. The
    // other channels must not report before the main loop has run.
    EXPECT_TRUE(statuses_.empty() || channel == Page::kChannelPennonMicroblog);
    platform::RunLoop::main().runUntil([&] { return !statuses_.empty(); }, 30);
    platform::RunLoop::main().runFor(1);
  }
};

// The fault rows expect the same received post as the good ones: the service gets the whole
// request and then refuses the token, so the failure comes from its answer and not from a check in
// the page.
TEST_F(SharePageSendTest, EachChannelPostsToItsServiceAndReportsTheOutcome) {
  struct Case {
    int channel;
    int fault;
    std::string taken;
    std::string toast;
    int status;
  };
  const Case cases[] = {
      {1, 0, "/3/posts/upload.json mira hi there pic", "微博\n分享成功", 0},
      {2, 0, "/api/p/add_pic mira hi there pic", "微博\n分享成功", 0},
      {3, 0, "/share/post_share mira hi there", "鹏农空间\n分享成功", 0},
      {2, 1, "/api/p/add_pic mira hi there pic", "微博\n分享失败, AcessToken失效！ 请重新绑定", 2},
      {3, 1, "/share/post_share mira hi there", "鹏农空间\n分享失败, AcessToken失效！ 请重新绑定",
       2},
  };
  for (const Case& c : cases) {
    statuses_.clear();
    toasts_.clear();
    EXPECT_EQ(sendOn(c.channel, "hi there", c.fault), c.taken) << c.channel << " " << c.fault;
    ASSERT_FALSE(toasts_.empty()) << c.channel << " " << c.fault;
    // The last toast is the outcome; an earlier one would be allowed. The status list, by
    // contrast, must hold exactly one entry.
    EXPECT_EQ(toasts_.back(), c.toast) << c.channel << " " << c.fault;
    EXPECT_EQ(statuses_, std::vector<int>{c.status}) << c.channel << " " << c.fault;
  }
}

// The screens' shares bring their own picture and nothing is cached under its name: the Pennon
// Microblog post, which sends a cached file, carries the picture the page shows rather than
// failing for want of the file.
TEST_F(SharePageSendTest, APennonPostCarriesThePayloadsOwnPictureWhenNothingIsCached) {
  platform::PennonPeer peer;
  auto& roles = platform::HostRoles::shared();
  logInToPennon(peer);
  PageInfo info;
  info.values.set(std::string(PageInfo::kImageName), std::string(PageInfo::kAppSelfDefaultImage));
  const auto cached = Page::getImageLocalCacheFilePath(std::string(Page::kDefaultImageName));
  // Makes sure of the starting point: with a file already cached under this name, the post could
  // succeed without using the page's own picture.
  ASSERT_FALSE(std::filesystem::exists(*cached));

  auto page = makePage(Page::kChannelPennonMicroblog, "hi there", sharePagePicture(6, 6), info);
  waitForPicture(*page);
  page->confirmButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  platform::RunLoop::main().runUntil([&] { return !statuses_.empty(); }, 30);
  const auto calls = peer.calls();
  platform::PennonPeer::clearRoles(roles);

  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, "/api/p/add_pic");
  EXPECT_EQ(sharePageParam(calls[0].fields, "content"), "hi there");
  ASSERT_EQ(calls[0].files.size(), 1u);
  const std::string& bytes = calls[0].files[0].content;
  // The posted bytes are decoded and compared by size, since encoding the picture for the upload
  // need not give the same bytes as another encoding of it.
  const auto posted = platform::ui::Image::withData(platform::Data(bytes.begin(), bytes.end()));
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->size(), (platform::ui::Size{6, 6}));
  EXPECT_EQ(statuses_, std::vector<int>{0});
}

// The screens' shares all name the app's own picture and bring their own: each Pennon Microblog
// post carries the picture of its share, whatever an earlier share or the app's own picture left
// under that name, and leaves no file of its own behind.
TEST_F(SharePageSendTest, EachPennonPostCarriesItsOwnSharesPicture) {
  platform::PennonPeer peer;
  auto& roles = platform::HostRoles::shared();
  logInToPennon(peer);
  // The app's own picture, cached as the page's loader caches it.
  const auto cached = Page::getImageLocalCacheFilePath(std::string(Page::kDefaultImageName));
  // At 5 by 5 the app's own picture differs in size from the three shared ones, so a post that
  // wrongly took the cached file would show up in the size checks.
  const platform::Data own = sharePagePicture(5, 5)->jpegData(1.0);
  std::ofstream(*cached, std::ios::binary)
      .write(reinterpret_cast<const char*>(own.data()), static_cast<std::streamsize>(own.size()));

  // Three different sizes tell the shares apart: if a file from the share before were sent again,
  // its width and height would not match the entry at the same index.
  const platform::ui::Size sizes[] = {{6, 6}, {8, 4}, {3, 7}};
  for (const platform::ui::Size& size : sizes) {
    statuses_.clear();
    PageInfo info;
    info.values.set(std::string(PageInfo::kImageName), std::string(PageInfo::kAppSelfDefaultImage));
    auto page = makePage(
        Page::kChannelPennonMicroblog, "hi there",
        sharePagePicture(static_cast<int>(size.width), static_cast<int>(size.height)), info);
    waitForPicture(*page);
    page->confirmButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
    platform::RunLoop::main().runUntil([&] { return !statuses_.empty(); }, 30);
    EXPECT_EQ(statuses_, std::vector<int>{0});
  }
  // The calls are copied out before the roles are cleared. They are expected in sending order,
  // which holds because each share is waited for before the next one starts.
  const auto calls = peer.calls();
  platform::PennonPeer::clearRoles(roles);

  ASSERT_EQ(calls.size(), std::size(sizes));
  for (size_t i = 0; i < calls.size(); ++i) {
    ASSERT_EQ(calls[i].files.size(), 1u) << i;
    // The service sees the common default name for each post, although the content differs. A file
    // made for a post may therefore live elsewhere but has to keep this name.
    EXPECT_EQ(calls[i].files[0].filename, Page::kDefaultImageName) << i;
    const std::string& bytes = calls[i].files[0].content;
    const auto posted = platform::ui::Image::withData(platform::Data(bytes.begin(), bytes.end()));
    ASSERT_TRUE(posted) << i;
    EXPECT_EQ(posted->size().width, sizes[i].width) << i;
    EXPECT_EQ(posted->size().height, sizes[i].height) << i;
  }
  // The app's own picture stays as it was; the posts' files are gone.
  std::ifstream kept(*cached, std::ios::binary);
  // Comparing the bytes shows that the cached file was not even rewritten with a newly encoded
  // copy of the same picture.
  EXPECT_EQ(platform::Data(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()),
            own);
  // An empty temporary folder shows that the files made for the posts are removed after sending
  // and do not pile up with each share.
  EXPECT_EQ(platform::listDirectory(platform::Sandbox::tmp()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tidora
