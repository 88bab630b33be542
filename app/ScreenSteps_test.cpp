// The name a run prints for what the window shows, and the share picker a run puts away.
#include "app/ScreenSteps.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PennonMicroblogTestSupport.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/ZNShare.h"
#include "publish/ZNShare/ZNSharePopSelectUI.h"
#include "publish/ZNShare/kAppConnectViewController.h"
#include "sdk/ads/VZABrowserController.h"
#include "src/clean/BoostNowViewController.h"
#include "src/clean/NewMemoryCleaningViewController.h"
#include "src/clean/StorageCleanViewController.h"
#include "src/device/ChargePlanEditIntervalViewController.h"
#include "src/device/ChargePlanEditViewController.h"
#include "src/device/DeviceInformationViewController.h"
#include "src/device/SettingViewController.h"

namespace tidora::app {
namespace {

using platform::ui::NavigationController;
using platform::ui::ViewController;

// The main screens have no titles, so each is named by what it is, on top of its navigation or
// as the root itself; any other screen by its title.
TEST(ScreenStepsTest, TheShownScreenIsNamedByTheControllerOnTop) {
  const platform::testing::ScopedSandbox sandbox;
  // The storage screen checks the installed apps on a thread of its own as it loads: the
  // virtual clock lets the test wait for that before the sandbox goes.
  const platform::testing::ScopedVirtualClock clock{1700000000.0};
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setSampleLaptop();
  const platform::ScopedSystemSource source(fake);
  auto titled = std::make_shared<ViewController>();
  titled->setTitle("Settings");
  auto underSettings = std::make_shared<NavigationController>(StorageCleanViewController::create());
  underSettings->setViewControllers({underSettings->topViewController(), titled}, false);

  struct Case {
    std::shared_ptr<ViewController> root;
    const char* name;
  };
  const Case cases[] = {
      {nullptr, ""},
      {std::make_shared<NavigationController>(NewMemoryCleaningViewController::create()),
       "memory-boost screen"},
      {std::make_shared<NavigationController>(StorageCleanViewController::create()),
       "storage-clean screen"},
      {std::make_shared<BoostNowViewController>(), "quick-boost screen"},
      {underSettings, "Settings"},
      {std::make_shared<NavigationController>(DeviceInformationViewController::create()),
       "device-information screen"},
      {std::make_shared<NavigationController>(std::make_shared<SettingViewController>()),
       "settings screen"},
      {std::make_shared<NavigationController>(
           UIViewControllerBase::create<ChargePlanEditViewController>()),
       "plan editor"},
      {std::make_shared<NavigationController>(
           UIViewControllerBase::create<ChargePlanEditIntervalViewController>()),
       "weekday picker"},
      {std::make_shared<ViewController>(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shownScreenName(c.root), c.name);
  }
  platform::RunLoop::main().runUntil([] { return false; }, 1);
}

// A bind puts the account-connect screen straight on the window, over the navigation: while it
// shows, that is what the window shows; once it goes, the screen under it again.
TEST(ScreenStepsTest, TheConnectScreenIsNamedOverTheScreenUnderIt) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock{1700000000.0};
  platform::FakeServer server;
  ASSERT_TRUE(server.isRunning());
  server.route("GET", "/api-gw/oauth2/authorize", [](const platform::FakeRequest&) {
    platform::FakeResponse page = platform::FakeResponse::text("<p>login</p>");
    page.contentType = "text/html";
    return page;
  });
  const tidora::testing::PenRolesAtServer roles(server.baseUrl());
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  auto root = std::make_shared<NavigationController>(std::make_shared<SettingViewController>());
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  EXPECT_EQ(shownScreenName(root), "settings screen");
  SDKUtility::connect2OpenPlatform(2);
  EXPECT_EQ(shownScreenName(root), "account-connect screen");
  EXPECT_EQ(shownScreenName(nullptr), "");
  // Its back button slides it off the window and fades it out.
  SDKUtility::openPlatformScreen()->backwordButtonAction();
  platform::RunLoop::main().runUntil([] { return false; }, 1);
  EXPECT_EQ(shownScreenName(root), "settings screen");
  SDKUtility::connect2OpenPlatform(2);
  EXPECT_EQ(shownScreenName(root), "account-connect screen");
  SDKUtility::closeOpenPlatform();
  EXPECT_EQ(shownScreenName(root), "settings screen");
  platform::RunLoop::main().runUntil([] { return false; }, 1);
  window->setHidden(true);
}

// An ad's click opens the ads library's browser over the screens: while it shows, the window
// shows it over the screen under it; once Done took it away, that screen again.
TEST(ScreenStepsTest, TheInAppBrowserIsNamedOverTheScreenUnderIt) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock{1700000000.0};
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  auto root = std::make_shared<NavigationController>(std::make_shared<SettingViewController>());
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  EXPECT_EQ(windowScreenName(root), "settings screen");

  // Another screen presented over it is no browser.
  auto other = std::make_shared<ViewController>();
  ASSERT_TRUE(root->presentViewController(other, false));
  EXPECT_EQ(windowScreenName(root), "settings screen");
  other->dismissViewControllerAnimated(false);

  auto browser = std::make_shared<VZABrowserController>();
  browser->presentFromViewController(root->topViewController());
  platform::RunLoop::main().runUntil([] { return false; }, 1);
  EXPECT_EQ(windowScreenName(root), "in-app browser over the settings screen");
  EXPECT_EQ(shownScreenName(root), "settings screen");
  browser->relinquishScreen();
  platform::RunLoop::main().runUntil([] { return false; }, 1);
  EXPECT_EQ(windowScreenName(root), "settings screen");
  EXPECT_EQ(windowScreenName(nullptr), "");
  window->setHidden(true);
}

// The result's figures as the printed line gives them: a share sits against its sign, as on
// the panel and in the ring ("Speed-up 4%"), an amount keeps a space before its unit.
TEST(ScreenStepsTest, TheResultLineWritesSharesAsTheAppDoes) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock{1700000000.0};
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setSampleLaptop();
  const platform::ScopedSystemSource source(fake);
  const auto screen = NewMemoryCleaningViewController::create();
  const std::string line = boostResultLine(*screen);
  EXPECT_NE(line.find("Released 0 MB; "), std::string::npos) << line;
  EXPECT_NE(line.find("%;"), std::string::npos) << line;
  EXPECT_EQ(line.find(" %"), std::string::npos) << line;
  platform::RunLoop::main().runUntil([] { return false; }, 1);
}

// The screens' share shows the pop-up over the window: a run says what it offers, draws it and
// cancels it as a user would, which ends the share with status 1; with no pop-up it says nothing.
TEST(ScreenStepsTest, TheSharePickerIsSaidDrawnAndCancelled) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock{1700000000.0};
  const platform::testing::ScopedTempDir shots;
  platform::Bundle::setLanguage("en");
  platform::ui::Application::shared().reset();
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  window->makeKeyAndVisible();
  Steps steps(shots.path());

  ::testing::internal::CaptureStdout();
  const bool before = closeSharePicker(steps, *window);
  std::vector<int> statuses;
  ZNShare::exshowWithData(
      ZNShareData::dataWithBody("freed"),
      ZNShareShowArgs::argsWithSelectView(window, std::make_shared<ViewController>()),
      [&](const ZNShareResult& result) { statuses.push_back(result.statusCode()); }, nullptr, 2);
  const bool shown = closeSharePicker(steps, *window);
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_FALSE(before);
  EXPECT_TRUE(shown) << out;
  EXPECT_NE(out.find("the share picker offers \"Message\", \"Share Link\", \"Post Text\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("the share picker's cancel button is tapped"), std::string::npos) << out;
  EXPECT_EQ(statuses, std::vector<int>{1}) << out;
  EXPECT_TRUE(std::filesystem::exists(shots.path() / "1-share-picker.png")) << out;
  EXPECT_FALSE(ZNSharePopSelectUI::classPanelView()) << "the picker went with its share";
  platform::ui::Application::shared().reset();
  platform::Bundle::setLanguage("");
}

}  // namespace
}  // namespace tidora::app
