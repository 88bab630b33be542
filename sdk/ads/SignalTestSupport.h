// A sandboxed world for tests of the ads library's signals: a virtual clock, a sandbox home, a
// device profile, reachability flags, a folder of power supplies and a machine of the test's
// choosing, with the signal library, the device object and the accelerometer as new, all put back
// as they were when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/ReachabilityWatcher.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/PowerSupply.h"
#include "platform/system/System.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/Device.h"
#include "platform/ui/MotionManager.h"
#include "sdk/ads/SignalLibrary.h"
#include "sdk/ads/VZAGestureIdUtil.h"

namespace tidora::testing {

inline constexpr double kSignalTestStart = 1717236000.0;

class SignalWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    savedProfile_ = platform::DeviceProfile::current();
    savedSource_ = platform::System::source();
    source_ = std::make_shared<platform::FakeSystemSource>();
    platform::System::setSource(source_);
    platform::PowerSupply::setRootForTesting(supplies_.path());
    platform::ReachabilityWatcher::setOverrideForTesting(platform::ReachabilityFlags::kReachable);
    VZAGestureIdUtil::sharedInstance().setUserDefaults(nullptr);
    resetAll();
  }

  void TearDown() override {
    resetAll();
    platform::ui::MotionManager::setSamples({});
    platform::RunLoop::main().runUntil([] { return false; }, 0);
    platform::ReachabilityWatcher::setOverrideForTesting(std::nullopt);
    platform::PowerSupply::setRootForTesting({});
    platform::System::setSource(savedSource_);
    platform::DeviceProfile::setCurrent(savedProfile_);
  }

  static void resetAll() {
    ResetSignalLibraryForTesting();
    platform::ui::Device::currentDevice().reset();
    platform::ui::Accelerometer::sharedAccelerometer().reset();
  }

  // Changes the device profile for this test.
  template <typename Change>
  void changeProfile(Change change) {
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    change(profile);
    platform::DeviceProfile::setCurrent(profile);
  }

  // A power supply folder: "type", "status" and "capacity" files (an empty text: no file).
  void addSupply(const std::string& name, const std::string& type, const std::string& status,
                 const std::string& capacity) {
    supplies_.write(name + "/type", type + "\n");
    if (!status.empty()) supplies_.write(name + "/status", status + "\n");
    if (!capacity.empty()) supplies_.write(name + "/capacity", capacity + "\n");
  }

  const platform::testing::ScopedVirtualClock clock_{kSignalTestStart};
  const platform::testing::ScopedSandbox sandbox_;
  const platform::testing::ScopedTempDir supplies_;
  std::shared_ptr<platform::FakeSystemSource> source_;

 private:
  platform::DeviceProfile savedProfile_;
  std::shared_ptr<platform::SystemSource> savedSource_;
};

}  // namespace tidora::testing
