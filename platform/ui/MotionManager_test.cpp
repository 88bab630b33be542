/*
 * Plays a short script on a virtual clock and checks which samples arrive and when. The fixture
 * installs the script before each test and empties it afterwards, because it is shared by the
 * whole process. record() collects what a manager delivers, and the tests then run the main loop
 * for chosen spans.
 */
#include "platform/ui/MotionManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"

namespace platform::ui {
namespace {

constexpr double kStart = 1717236000.0;

class MotionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The x values differ, so x alone tells which sample was delivered.
    MotionManager::setSamples({{0.1, -0.5, -0.8}, {0.2, -0.4, -0.8}, {0.3, -0.3, -0.9}});
  }
  void TearDown() override {
    MotionManager::setSamples({});
    RunLoop::main().runUntil([] { return false; }, 0);
  }

  // Starts `manager` with a handler that records each sample's x and its time since kStart.
  void record(MotionManager& manager) {
    manager.startDeviceMotionUpdates([this](const DeviceMotion& motion) {
      xs.push_back(motion.gravity.x);
      times.push_back(motion.timestamp - kStart);
    });
  }

  const platform::testing::ScopedVirtualClock clock_{kStart};
  std::vector<double> xs;
  std::vector<double> times;
};

TEST_F(MotionManagerTest, TheScriptIsPlayedOnceAtTheUpdateInterval) {
  MotionManager manager;
  ASSERT_TRUE(manager.isDeviceMotionAvailable());
  manager.setDeviceMotionUpdateInterval(0.1);
  record(manager);
  EXPECT_TRUE(manager.isDeviceMotionActive());
  // Far longer than the 0.3 seconds the script needs, so a script that started over would show up
  // as extra samples.
  RunLoop::main().runFor(10);
  EXPECT_EQ(xs, (std::vector<double>{0.1, 0.2, 0.3}));
  ASSERT_EQ(times.size(), 3u);
  EXPECT_NEAR(times[0], 0.1, 1e-6);
  EXPECT_NEAR(times[1], 0.2, 1e-6);
  EXPECT_NEAR(times[2], 0.3, 1e-6);
  EXPECT_TRUE(manager.isDeviceMotionActive()) << "quiet, but not stopped";
  ASSERT_TRUE(manager.deviceMotion());
  EXPECT_EQ(manager.deviceMotion()->gravity, (Acceleration{0.3, -0.3, -0.9}));
}

TEST_F(MotionManagerTest, WithoutAScriptThereIsNoMotion) {
  MotionManager::setSamples({});
  MotionManager manager;
  EXPECT_FALSE(manager.isDeviceMotionAvailable());
  EXPECT_FALSE(manager.isAccelerometerAvailable());
  record(manager);
  EXPECT_FALSE(manager.isDeviceMotionActive());
  RunLoop::main().runFor(10);
  EXPECT_TRUE(xs.empty());
}

TEST_F(MotionManagerTest, StoppingEndsTheUpdatesAndStartingReplaysTheScript) {
  MotionManager manager;
  manager.setDeviceMotionUpdateInterval(0.1);
  record(manager);
  // Ends between the first update at 0.1 and the second at 0.2, so exactly one sample has arrived.
  RunLoop::main().runFor(0.15);
  manager.stopDeviceMotionUpdates();
  EXPECT_FALSE(manager.isDeviceMotionActive());
  RunLoop::main().runFor(10);
  EXPECT_EQ(xs, (std::vector<double>{0.1}));
  record(manager);
  RunLoop::main().runFor(10);
  // The leading 0.1 is from the first run; the restart then plays all three samples from the
  // beginning.
  EXPECT_EQ(xs, (std::vector<double>{0.1, 0.1, 0.2, 0.3}));
}

TEST_F(MotionManagerTest, AHandlerMayStopTheUpdates) {
  MotionManager manager;
  int calls = 0;
  manager.startDeviceMotionUpdates([&](const DeviceMotion&) {
    ++calls;
    // Stopping clears the manager's stored handler while this call runs, which works because
    // deliverNext() calls a copy.
    manager.stopDeviceMotionUpdates();
  });
  RunLoop::main().runFor(10);
  EXPECT_EQ(calls, 1);
}

TEST_F(MotionManagerTest, ADestroyedManagerCallsNoMore) {
  auto manager = std::make_unique<MotionManager>();
  record(*manager);
  // At the default interval of 0.01 this lies between the first and second updates, so the manager
  // is destroyed with two samples left.
  RunLoop::main().runFor(0.015);
  manager.reset();
  RunLoop::main().runFor(10);
  EXPECT_EQ(xs, (std::vector<double>{0.1}));
}

TEST_F(MotionManagerTest, AnIntervalOfZeroOrLessIsTheDefault) {
  MotionManager manager;
  manager.setDeviceMotionUpdateInterval(0);
  EXPECT_DOUBLE_EQ(manager.deviceMotionUpdateInterval(), 0.01);
  manager.setDeviceMotionUpdateInterval(-1);
  EXPECT_DOUBLE_EQ(manager.deviceMotionUpdateInterval(), 0.01);
}

}  // namespace
}  // namespace platform::ui
