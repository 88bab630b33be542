// The app as the shell makes it, launched against the maker's peer on 127.0.0.1 in a sandbox, on
// fake machine figures: what the main screens' bar buttons open.
#include "app/AppShell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/SettingsStandIn.h"
#include "app/ViewTaps.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Value.h"
#include "platform/net/HostRoles.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PresentedDialog.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNCommon/TDNavigationBar.h"
#include "src/clean/MainScreenHooks.h"
#include "src/clean/MemBooster.h"
#include "src/clean/NewMemoryCleaningViewController.h"
#include "src/clean/StorageCleanViewController.h"
#include "src/common/IntroductionEulaView.h"
#include "src/common/RemoteSwitchConfig.h"
#include "platform/foundation/UserDefaults.h"
#include "src/device/DeviceInformationViewController.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora::app {
namespace {

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
// A push slides in over a third of a second; the device screen then loads its figures.
constexpr double kPushSeconds = 1.0;

// Claims nothing, whatever a boost asks for.
class NoClaimer : public MemoryClaimer {
 public:
  ClaimResult claimAndHold(uint64_t, double, const KeepClaiming&) override {
    return {ClaimEnd::Refused, 0};
  }
};

class AppShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_->setSampleLaptop();
    // A third of the memory in use: the memory screen, if it scans, finds nothing to boost.
    fake_->setMemory(platform::FakeSystemSource::memoryWith(12 * kGiB, 8 * kGiB));
    MemBooster::sharedInstance().setClaimer(std::make_shared<NoClaimer>());
    peer_.pointRoles(platform::HostRoles::shared());
    // Stored switches with the storage module: the launch asks for none and waits for none.
    RemoteSwitchConfigManager& switches = RemoteSwitchConfigManager::sharedSingleton();
    switches.saveToCurrentConfig(platform::Value::Dictionary{{"i.s.a", true}, {"i.s.c", true}});
    switches.loadCurrentConfig();
    platform::ui::Application::shared().reset();
  }

  void TearDown() override {
    dismissDialogs();
    if (delegate_) {
      if (platform::ui::Application::shared().isRunning()) driver_.terminate();
      platform::RunLoop::main().runUntil(
          [this] { return !delegate_->isFinishingLaunchingInBackground(); }, 10);
    }
    // The storage screen's blacklist check and the loop's pending work end before the sandbox.
    platform::RunLoop::main().runUntil([] { return false; }, 1);
    platform::ui::Application::shared().reset();
    delegate_.reset();
    NewMemoryCleaningViewController::setSettingsFactory({});
    NewMemoryCleaningViewController::setDeviceFactory({});
    StorageCleanViewController::setSettingsFactory({});
    StorageCleanViewController::setDeviceFactory({});
    MainScreenHooks::reset();
    QVStat::releaseSharedInstance();
    platform::HostRoles::shared().clearOverrides();
  }

  // The regular launch, with the network-heavy services that do not matter here left out.
  void launch() {
    AppDelegate::Screens screens = appScreens();
    screens.loadAppLists = [] {};
    delegate_ = makeAppDelegate(std::move(screens));
    driver_.launch();
    platform::RunLoop::main().runFor(0.5);
  }

  static void dismissDialogs() {
    while (!platform::ui::PresentedDialog::visible().empty()) {
      platform::ui::PresentedDialog::visible().back()->dismissWithClickedButtonIndex(0, false);
    }
  }

  std::shared_ptr<platform::ui::NavigationController> shownNavigation() {
    return std::dynamic_pointer_cast<platform::ui::NavigationController>(
        delegate_->window()->rootViewController());
  }

  // Taps the left (device) or right (settings) button of the bar the shown main screen set up.
  bool tapBarButton(bool left) {
    auto navigation = shownNavigation();
    if (!navigation) return false;
    auto bar = NavigationBarConfig::barOf(*navigation->topViewController());
    if (!bar) return false;
    for (const auto& subview : bar->subviews()) {
      auto content = std::dynamic_pointer_cast<TDNavigationBar>(subview);
      if (!content) continue;
      auto& window = *delegate_->window();
      auto& button = left ? *content->leftButton() : *content->rightButton();
      const bool tapped = tap(window, button);
      platform::RunLoop::main().runFor(kPushSeconds);
      return tapped;
    }
    return false;
  }

  const platform::testing::ScopedSandbox sandbox_;
  // The scan, the pushes and the device screen's figures take seconds of the app's time only.
  const platform::testing::ScopedVirtualClock clock_{1800000000.0};
  std::shared_ptr<platform::FakeSystemSource> fake_ =
      std::make_shared<platform::FakeSystemSource>();
  const platform::ScopedSystemSource source_{fake_};
  platform::MakerServicePeer peer_;
  std::shared_ptr<AppDelegate> delegate_;
  platform::ui::AppDriver driver_{platform::ui::Application::shared()};
};

// Each main screen's bar opens the device-information screen on the left and the settings on the
// right, over the screen it was tapped on; their own bars lead back to it.
TEST_F(AppShellTest, TheMainScreensBarButtonsOpenTheDeviceAndSettingsScreens) {
  struct Case {
    bool memoryScreen;
    bool left;
  };
  const Case cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.memoryScreen ? "memory" : "storage") << " screen, "
                                      << (c.left ? "device" : "settings") << " button");
    launch();
    platform::UserDefaults::standard().setBool(IntroductionEulaView::kUserAcceptedEulaKey, true);
    if (c.memoryScreen) {
      // Its bar's buttons wait for the scan's end.
      delegate_->switchToMemBoost();
      platform::RunLoop::main().runFor(NewMemoryCleaningViewController::kScanSeconds + 2);
    }
    auto navigation = shownNavigation();
    ASSERT_TRUE(navigation);
    auto mainScreen = navigation->topViewController();
    ASSERT_TRUE(tapBarButton(c.left));
    auto opened = navigation->topViewController();
    ASSERT_NE(opened, mainScreen);
    if (c.left) {
      EXPECT_TRUE(std::dynamic_pointer_cast<DeviceInformationViewController>(opened));
      // Its figures fade in over the bar first.
      platform::RunLoop::main().runFor(DeviceInformationViewController::kDiskBarDelay + 2.5);
    } else {
      EXPECT_TRUE(std::dynamic_pointer_cast<SettingsStandIn>(opened));
    }
    // Its bar's back button, on the left, leads back, once an alert the app put up meanwhile
    // (the live message, the rating prompt) is answered.
    dismissDialogs();
    ASSERT_TRUE(tapBarButton(true));
    EXPECT_EQ(navigation->topViewController(), mainScreen);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tidora::app
