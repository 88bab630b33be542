// The app as the shell makes it, launched against the maker's peer on 127.0.0.1 in a sandbox, on
// fake machine figures: what the main screens' bar buttons open.
#include "app/AppShell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ScreenSteps.h"
#include "src/device/SettingScreenHooks.h"
#include "src/device/SettingViewController.h"
#include "app/ViewTaps.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/net/HostRoles.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PresentedDialog.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNCommon/TDNavigationBar.h"
#include "src/clean/MainScreenHooks.h"
#include "src/clean/MemBooster.h"
#include "src/clean/NewMemoryCleaningViewController.h"
#include "src/clean/StorageCleanViewController.h"
#include "src/clean/StorageFullAlertView.h"
#include "src/common/IntroductionEulaView.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/device/DeviceInformationViewController.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora::app {
namespace {

constexpr uint64_t kMiB = 1024ull * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;
constexpr uint64_t kDiskTotal = 64 * kGiB;
// A push slides in over a third of a second; the device screen then loads its figures.
constexpr double kPushSeconds = 1.0;

// Claims nothing, whatever a boost asks for.
class NoClaimer : public MemoryClaimer {
 public:
  ClaimResult claimAndHold(uint64_t, double, const KeepClaiming&) override {
    return {ClaimEnd::Refused, 0};
  }
};

// Claims nothing either, but the machine then has `freedBytes` more free memory, as when the
// system has pushed other programs' pages out.
class FreeingClaimer : public MemoryClaimer {
 public:
  FreeingClaimer(std::shared_ptr<platform::FakeSystemSource> fake, uint64_t totalBytes,
                 uint64_t freeAfter)
      : fake_(std::move(fake)), total_(totalBytes), freeAfter_(freeAfter) {}
  ClaimResult claimAndHold(uint64_t bytes, double, const KeepClaiming&) override {
    fake_->setMemory(platform::FakeSystemSource::memoryWith(total_, freeAfter_));
    return {ClaimEnd::Held, bytes};
  }

 private:
  std::shared_ptr<platform::FakeSystemSource> fake_;
  uint64_t total_, freeAfter_;
};

struct ResultCase;

class AppShellTest : public ::testing::Test {
 protected:
  // Launches the app and plays the case's main screen to its result.
  void playToResult(const ResultCase& c);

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
    said_.clear();
  }

  void setFreeDisk(uint64_t freeBytes) {
    platform::DiskInfo disk;
    disk.totalBytes = kDiskTotal;
    disk.freeBytes = freeBytes;
    disk.rawFreeBytes = freeBytes;
    fake_->setDisk(disk);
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
    SettingScreenHooks::reset();
    QVStat::releaseSharedInstance();
    platform::HostRoles::shared().clearOverrides();
  }

  // The regular launch, with the network-heavy services that do not matter here left out, and
  // the main screens' results said into said_.
  void launch() {
    AppDelegate::Screens screens = appScreens();
    screens.loadAppLists = [] {};
    sayScreenResults(screens, [this](const std::string& line) { said_.push_back(line); });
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
  std::vector<std::string> said_;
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
      EXPECT_TRUE(std::dynamic_pointer_cast<SettingViewController>(opened));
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


// What a run says a main screen came to, with its figures.
struct ResultCase {
  bool clean;
  uint64_t freeMemory;      // of 16 GiB
  uint64_t freeAfterBoost;  // 0: the boost frees nothing
  uint64_t gain;            // the free space that the clean adds to 20 GiB
  const char* said;         // the start of the line
};

void AppShellTest::playToResult(const ResultCase& c) {
  fake_->setMemory(platform::FakeSystemSource::memoryWith(16 * kGiB, c.freeMemory));
  if (c.freeAfterBoost) {
    MemBooster::sharedInstance().setClaimer(
        std::make_shared<FreeingClaimer>(fake_, 16 * kGiB, c.freeAfterBoost));
  }
  setFreeDisk(20 * kGiB);
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  defaults.setBool(IntroductionEulaView::kUserAcceptedEulaKey, true);
  // The engine's reserve is far above the fake free space, so the fill file gets no unit and the
  // clean only waits out its time; the storage-full tip was shown today.
  defaults.setInteger("scReserveMB", int64_t{1} << 30);
  defaults.setDate(StorageFullAlertView::kLastShowDateKey, platform::Clock::now());
  launch();
  dismissDialogs();
  if (c.clean) {
    auto screen = std::dynamic_pointer_cast<StorageCleanViewController>(
        shownNavigation()->topViewController());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return screen->phase() == StorageCleanViewController::Phase::kReady; }, 30));
    ASSERT_TRUE(tap(*delegate_->window(), *screen->actionButton()));
    ASSERT_EQ(screen->phase(), StorageCleanViewController::Phase::kCleaning);
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return screen->freeSpaceBeforeCleaning() > 0; }, 5));
    ASSERT_FALSE(screen->cleaner().hadRoomToFill()) << "the clean would fill the real volume";
    setFreeDisk(20 * kGiB + c.gain);
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return screen->phase() == StorageCleanViewController::Phase::kResult; }, 60));
  } else {
    delegate_->switchToMemBoost();
    auto screen = std::dynamic_pointer_cast<NewMemoryCleaningViewController>(
        shownNavigation()->topViewController());
    ASSERT_TRUE(screen);
    platform::RunLoop::main().runFor(NewMemoryCleaningViewController::kScanSeconds + 2);
    if (!screen->canOptimal()) {
      dismissDialogs();
      ASSERT_TRUE(tap(*delegate_->window(), *screen->actionButton()));
      platform::RunLoop::main().runFor(5);
    }
  }
  ASSERT_EQ(said_.size(), 1u) << (said_.empty() ? "nothing said" : said_.back());
  EXPECT_TRUE(said_[0].starts_with(c.said)) << said_[0];
}

// The boost's result, or that none was needed (nothing to boost, or nothing the boost could free).
TEST_F(AppShellTest, TheMemoryBoostsResultIsSaid) {
  const ResultCase cases[] = {
      {false, 12 * kGiB, 0, 0,
       "memory-boost result: no boost needed: used 4.00 GB (25% of the machine), free 12.00 GB"},
      {false, 4 * kGiB, 0, 0, "memory-boost result: no boost needed: used 12.00 GB (75% of"},
      {false, 4 * kGiB, 5 * kGiB, 0, "memory-boost result: freed 1.00 GB: "},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.said);
    playToResult(c);
    TearDown();
    SetUp();
  }
}

// The clean's gain with the free space after it, or that there was nothing to gain.
TEST_F(AppShellTest, TheStorageCleansResultIsSaid) {
  const ResultCase cases[] = {
      {true, 12 * kGiB, 0, 0,
       "storage-clean result: no gain, the disk is in good shape; gain 0.0 MB (0.0 MB shown, "
       "0.0 MB measured); free 20.00 GB of 64.00 GB"},
      {true, 12 * kGiB, 0, 300 * kMiB,
       "storage-clean result: space cleaned in MB; gain 300.0 MB (300.0 MB shown, 300.0 MB "
       "measured); free 20.29 GB"},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.said);
    playToResult(c);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tidora::app
