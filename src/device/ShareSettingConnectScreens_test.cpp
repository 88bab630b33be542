// The share settings and a compose page each log in through an account-connect screen of their
// own: the settings through SDKUtility's slot, the page through the screen it holds. Both may be
// up at once; each login ends only its own screen. The screens start the web engine, so these
// tests run in a program of their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/ZNShareHostTestSupport.h"
#include "publish/ZNShare/kAppConnectViewController.h"
#include "publish/ZNShare/kDailyAppSharePageViewController.h"
#include "src/device/ShareSettingViewController.h"

namespace tidora {
namespace {

using Page = kDailyAppSharePageViewController;

class ConnectScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    ASSERT_TRUE(server_.isRunning());
    // The screens load their login pages from loopback.
    platform::HostRoles::shared().setOverride(std::string(LMEngine::kHostRole), server_.baseUrl());
    platform::Reachability::setOverride(platform::NetworkStatus::ReachableViaWiFi);
    platform::ui::Application::shared().reset();
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    SDKUtility::closeOpenPlatform();
    platform::Reachability::setOverride(std::nullopt);
    platform::HostRoles::shared().clearOverride(LMEngine::kHostRole);
    platform::ui::Application::shared().reset();
  }

  // A Lirra Microblog page without a login, on the window, as a share operation shows it.
  std::shared_ptr<Page> showPage() {
    kDailyAppSharePageUserInfo info;
    info.values.set(std::string(kDailyAppSharePageUserInfo::kMicroblogClass), Page::kChannelLirra);
    info.values.set(std::string(kDailyAppSharePageUserInfo::kBodyText), "freed");
    auto page = Page::create(
        std::move(info),
        [this](int status, const std::shared_ptr<void>&) { statuses_.push_back(status); }, nullptr);
    page->setToastSink([](const std::string&) {});
    window_->addSubview(page->view());
    return page;
  }

  bool onWindow(const std::shared_ptr<kAppConnectViewController>& screen) const {
    return screen->isViewLoaded() && screen->view()->superview() == window_;
  }

  platform::testing::ScopedSandbox sandbox_;
  const testing::ScopedShareHost host_;
  platform::FakeServer server_;
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  std::vector<int> statuses_;
};

// The settings bind an account (the slot's screen) while a compose page logs in (its own
// screen): opening the page's login leaves the settings' screen up, and the login of either
// screen's engine takes only that screen away. Without a key window both go on the first one.
TEST_F(ConnectScreensTest, EachLoginEndsOnlyItsOwnScreen) {
  struct Case {
    const char* what;
    bool pageLogsIn;
    bool keyWindow;
  };
  for (const Case& c :
       {Case{"the page's login", true, true}, Case{"the settings' login", false, true},
        Case{"the page's login, no key window", true, false}}) {
    SCOPED_TRACE(c.what);
    if (!c.keyWindow) platform::ui::Application::shared().setKeyWindow(nullptr);
    auto settings = ShareSettingViewController::create();
    settings->view();  // it hears the results from now on

    SDKUtility::connect2OpenPlatform(kAppConnectViewController::kTypeLirraMicroblog);
    const auto settingsScreen = SDKUtility::openPlatformScreen();
    ASSERT_NE(settingsScreen, nullptr);
    const auto page = showPage();
    page->sendMicroblogging();
    const auto pageScreen = page->connectVC();
    ASSERT_NE(pageScreen, nullptr) << "no login opened";
    EXPECT_NE(pageScreen, settingsScreen);
    EXPECT_EQ(SDKUtility::openPlatformScreen(), settingsScreen);
    EXPECT_TRUE(onWindow(settingsScreen));
    EXPECT_TRUE(onWindow(pageScreen));

    const auto& ended = c.pageLogsIn ? pageScreen : settingsScreen;
    const auto engine = std::dynamic_pointer_cast<LMEngine>(ended->client());
    ASSERT_NE(engine, nullptr);
    engine->engineDidLogIn(*engine);

    EXPECT_EQ(onWindow(pageScreen), !c.pageLogsIn);
    EXPECT_EQ(onWindow(settingsScreen), c.pageLogsIn);
    EXPECT_EQ(SDKUtility::openPlatformScreen() == settingsScreen, c.pageLogsIn);
    EXPECT_TRUE(statuses_.empty()) << "a login leaves the page up";

    // The page's screen goes with the page.
    page->backwordButtonAction();
    EXPECT_FALSE(onWindow(pageScreen));
    EXPECT_EQ(page->connectVC(), nullptr);
    EXPECT_EQ(statuses_, std::vector<int>{Page::kStatusBack});
    statuses_.clear();
    SDKUtility::closeOpenPlatform();
    window_->makeKeyAndVisible();
  }
}

}  // namespace
}  // namespace tidora
