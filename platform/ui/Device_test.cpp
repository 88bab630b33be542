/*
 * Checks the shared device object against what feeds it: turns played by AppDriver, a replaced
 * device profile, and a temporary directory used as the root of the power supplies. All of this is
 * process-wide state, so the fixtures reset what they touch and the profile test puts back the
 * profile it saved. In the orientation tests an observer notes the status bar's orientation at
 * each post, which lets them check the order of the updates as well as the outcome.
 */
#include "platform/ui/Device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/PowerSupply.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// A screen that turns to every orientation.
class TurningController : public ViewController {
 public:
  bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) const override { return true; }
};

class DeviceOrientationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application::shared().reset();
    Device::currentDevice().reset();
    window_->makeKeyAndVisible();
    // What an observer of the device reads when it hears the change.
    observer_ = NotificationCenter::defaultCenter().addObserver(
        kDeviceOrientationDidChangeNotification, &Device::currentDevice(),
        [this](const Notification&) {
          // Notes the status bar's orientation rather than the device's, so a post sent before the
          // interface had turned would record the old value and fail the comparison.
          heard_.push_back(Application::shared().statusBarOrientation());
        });
  }
  void TearDown() override {
    // The callback captures this fixture, so it has to be gone before heard_ is destroyed.
    observer_.remove();
    window_.reset();
    Application::shared().reset();
    Device::currentDevice().reset();
  }

  std::shared_ptr<Window> window_ = std::make_shared<Window>(Rect{0, 0, 320, 568});
  AppDriver driver_;
  ObserverToken observer_;
  std::vector<InterfaceOrientation> heard_;
};

TEST_F(DeviceOrientationTest, TheStatusBarFollowsTheDeviceWhereAnInterfaceCanTurn) {
  ASSERT_TRUE(window_->setRootViewController(std::make_shared<TurningController>()));
  using D = DeviceOrientation;
  using I = InterfaceOrientation;
  // Played in order: each turn starts where the one before left the device.
  const struct {
    D turnTo;
    // The interface turns against the device to stay upright, so the landscape sides swap:
    // LandscapeLeft for the device is LandscapeRight here.
    I statusBar;
    // Depends on the device's own orientation changing, not on the status bar: FaceUp posts
    // although the bar stays where it was.
    bool posted;
  } turns[] = {
      {D::Portrait, I::Portrait, false},  // held as it already was
      {D::LandscapeLeft, I::LandscapeRight, true},
      {D::LandscapeLeft, I::LandscapeRight, false},
      {D::FaceUp, I::LandscapeRight, true},  // lying flat keeps the interface as it was
      {D::PortraitUpsideDown, I::PortraitUpsideDown, true},
      {D::LandscapeRight, I::LandscapeLeft, true},
      {D::FaceDown, I::LandscapeLeft, true},
      {D::Unknown, I::LandscapeLeft, true},
      {D::LandscapeRight, I::LandscapeLeft, true},  // the interface is there already
      {D::Portrait, I::Portrait, true},
  };
  for (const auto& turn : turns) {
    SCOPED_TRACE(static_cast<int>(turn.turnTo));
    heard_.clear();
    // Read before the turn, because rotate is expected to answer whether the interface changed.
    // For LandscapeLeft after Portrait that is true; for FaceUp after it the bar stays
    // LandscapeRight, so the answer is false even though a post is heard.
    const I before = Application::shared().statusBarOrientation();
    EXPECT_EQ(driver_.rotate(turn.turnTo), turn.statusBar != before);
    EXPECT_EQ(Device::currentDevice().orientation(), turn.turnTo);
    EXPECT_EQ(Application::shared().statusBarOrientation(), turn.statusBar);
    // Comparing the whole vector demands exactly one post, so a second one for the same turn fails
    // too.
    if (turn.posted) {
      // The status bar had turned when the device told its observers.
      EXPECT_EQ(heard_, std::vector<I>{turn.statusBar});
    } else {
      EXPECT_TRUE(heard_.empty());
    }
  }
}

TEST_F(DeviceOrientationTest, APortraitOnlyRootKeepsTheStatusBarWhileTheDeviceTurns) {
  // The toolkit's default controller runs in portrait only.
  ASSERT_TRUE(window_->setRootViewController(std::make_shared<ViewController>()));
  // Each entry differs from the one before, and the first from the upright start, so each turn
  // must post. A repeated entry would leave heard_ empty and fail the last check.
  for (DeviceOrientation turnTo :
       {DeviceOrientation::LandscapeLeft, DeviceOrientation::PortraitUpsideDown,
        DeviceOrientation::LandscapeRight}) {
    SCOPED_TRACE(static_cast<int>(turnTo));
    heard_.clear();
    // False because the interface stayed put; the next check shows that the device turned all the
    // same.
    EXPECT_FALSE(driver_.rotate(turnTo));
    EXPECT_EQ(Device::currentDevice().orientation(), turnTo);
    EXPECT_EQ(Application::shared().statusBarOrientation(), InterfaceOrientation::Portrait);
    EXPECT_EQ(heard_, std::vector<InterfaceOrientation>{InterfaceOrientation::Portrait});
  }

  // Without a root nothing refuses.
  ASSERT_TRUE(window_->setRootViewController(nullptr));
  // The loop left the device in LandscapeRight and the bar in Portrait, so this turn changes both.
  EXPECT_TRUE(driver_.rotate(DeviceOrientation::PortraitUpsideDown));
  EXPECT_EQ(Application::shared().statusBarOrientation(), InterfaceOrientation::PortraitUpsideDown);
}

TEST_F(DeviceOrientationTest, TheStatusBarTurnsInAFixedTimeAndStartsUprightAfterAReset) {
  EXPECT_DOUBLE_EQ(Application::shared().statusBarOrientationAnimationDuration(), 0.3);
  // Moves the bar without turning the device, which SetUp left upright; the last check expects it
  // to be upright still.
  Application::shared().setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
  Application::shared().reset();
  EXPECT_EQ(Application::shared().statusBarOrientation(), InterfaceOrientation::Portrait);
  EXPECT_EQ(Device::currentDevice().orientation(), DeviceOrientation::Portrait);
}

TEST(DeviceProfileReadingTest, TheDeviceTellsWhatTheProfileSays) {
  // A copy, so it keeps the starting values while the current profile is replaced.
  const DeviceProfile saved = DeviceProfile::current();
  // Starting from the saved values leaves the fields not set below unchanged, which the
  // systemVersion check relies on.
  DeviceProfile profile = saved;
  profile.deviceName = "Ann's iPad";
  profile.modelName = "iPad";
  profile.tablet = true;
  profile.multitaskingSupported = false;
  DeviceProfile::setCurrent(profile);
  // Taken once and used across both profile changes, so the checks would catch a device that
  // remembered earlier answers.
  const Device& device = Device::currentDevice();
  // These are EXPECT and not ASSERT because a failed ASSERT would leave the test before the saved
  // profile is put back.
  EXPECT_EQ(device.name(), "Ann's iPad");
  EXPECT_EQ(device.model(), "iPad");
  EXPECT_EQ(device.systemVersion(), saved.systemVersion);
  EXPECT_EQ(device.userInterfaceIdiom(), UserInterfaceIdiom::Pad);
  EXPECT_FALSE(device.isMultitaskingSupported());

  DeviceProfile::setCurrent(saved);
  EXPECT_EQ(device.name(), saved.deviceName);
  // This and the next check need the profile the tests start with to be a phone's with
  // multitasking on.
  EXPECT_EQ(device.userInterfaceIdiom(), UserInterfaceIdiom::Phone);
  EXPECT_TRUE(device.isMultitaskingSupported());
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

// The battery as the device object reads it from the machine's power supplies.
class DeviceBatteryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Device::currentDevice().reset();
    PowerSupply::setRootForTesting(supplies_.path());
  }
  void TearDown() override {
    // Done here because supplies_ is destroyed after TearDown, and the root must not still name
    // its directory by then.
    PowerSupply::setRootForTesting({});
    Device::currentDevice().reset();
  }

  platform::testing::ScopedTempDir supplies_;
};

TEST_F(DeviceBatteryTest, StateAndLevelOnlyWhileMonitoring) {
  Device& device = Device::currentDevice();
  EXPECT_FALSE(device.isBatteryMonitoringEnabled());
  // With monitoring on and the directory still empty, the two answers below come from the missing
  // battery and not from the switch.
  device.setBatteryMonitoringEnabled(true);
  EXPECT_EQ(device.batteryState(), BatteryState::Unknown) << "no battery";
  EXPECT_EQ(device.batteryLevel(), -1.0f);

  supplies_.write("BAT0/type", "Battery\n");
  supplies_.write("BAT0/capacity", "25\n");
  // The last row differs from "Charging" only in its first letter and pins down that case counts.
  const std::pair<std::string, BatteryState> states[] = {
      {"Discharging", BatteryState::Unplugged}, {"Not charging", BatteryState::Unplugged},
      {"Charging", BatteryState::Charging},     {"Full", BatteryState::Full},
      {"Unknown", BatteryState::Unknown},       {"charging", BatteryState::Unknown},
  };
  for (const auto& [status, state] : states) {
    // Rewriting the file between calls shows that the status is read again each time. The newline
    // must be gone by the time batteryState compares it, or no row would match.
    supplies_.write("BAT0/status", status + "\n");
    EXPECT_EQ(device.batteryState(), state) << status;
  }
  // The status is still "charging" here, which reads as Unknown, so the level does not depend on a
  // recognised state.
  EXPECT_FLOAT_EQ(device.batteryLevel(), 0.25f);

  // The battery's files are still in place, so the switch alone accounts for the answers below.
  device.setBatteryMonitoringEnabled(false);
  EXPECT_EQ(device.batteryState(), BatteryState::Unknown);
  EXPECT_EQ(device.batteryLevel(), -1.0f);
}

TEST_F(DeviceBatteryTest, ResetTurnsMonitoringAndOrientationRequestsOff) {
  Device& device = Device::currentDevice();
  device.setBatteryMonitoringEnabled(true);
  // Brings the count to 1 with no matching end, so only the reset can bring it back to zero.
  device.beginGeneratingDeviceOrientationNotifications();
  EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
  device.reset();
  EXPECT_FALSE(device.isBatteryMonitoringEnabled());
  EXPECT_FALSE(device.isGeneratingDeviceOrientationNotifications());
}

}  // namespace
}  // namespace platform::ui
