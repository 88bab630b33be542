// The shared accelerometer: its one delegate and the scripted readings it receives.
#include "platform/ui/Accelerometer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace platform::ui {
namespace {

// Where the virtual clock starts, in seconds; recorded times are counted from here.
constexpr double kAccelerometerStart = 1717236000.0;

// Keeps the readings in order of arrival, with their times relative to the clock's start, and
// checks that each one names the shared accelerometer as its sender.
class ReadingsDelegate : public AccelerometerDelegate {
 public:
  void accelerometer(Accelerometer& accelerometer, const Acceleration& acceleration,
                     double timestamp) override {
    EXPECT_EQ(&accelerometer, &Accelerometer::sharedAccelerometer());
    readings.push_back(acceleration);
    times.push_back(timestamp - kAccelerometerStart);
  }
  std::vector<Acceleration> readings;
  std::vector<double> times;
};

class AccelerometerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock by hand: this file comes first among its neighbours, and the test support's
    // namespace would hide gtest's from them.
    Clock::install(std::make_shared<VirtualClock>(kAccelerometerStart));
    // The shared object outlives each test, so a delegate or interval from an earlier one is
    // cleared first.
    Accelerometer::sharedAccelerometer().reset();
    MotionManager::setSamples({{0.1, 0.2, -1.0}, {0.3, 0.0, -0.9}});
  }
  void TearDown() override {
    // A delegate local to the test body is already destroyed here, so the pointer to it has to go
    // before the run loop turns below.
    Accelerometer::sharedAccelerometer().reset();
    MotionManager::setSamples({});
    // The condition is never true, so the zero time limit ends this turn; the virtual clock is
    // still installed while it runs.
    RunLoop::main().runUntil([] { return false; }, 0);
    Clock::install(nullptr);
  }
};

TEST_F(AccelerometerTest, ADelegateReceivesTheScriptAtTheInterval) {
  Accelerometer& shared = Accelerometer::sharedAccelerometer();
  // SetUp's reset stored an interval of 0, which reads back as the default.
  EXPECT_DOUBLE_EQ(shared.updateInterval(), 0.01);
  shared.setUpdateInterval(0.5);
  ReadingsDelegate delegate;
  shared.setDelegate(&delegate);
  EXPECT_EQ(shared.delegate(), &delegate);
  // Five seconds would hold ten intervals of 0.5, but the script has two samples: they arrive at
  // 0.5 and 1.0 and nothing follows.
  RunLoop::main().runFor(5);
  EXPECT_EQ(delegate.readings, (std::vector<Acceleration>{{0.1, 0.2, -1.0}, {0.3, 0.0, -0.9}}));
  ASSERT_EQ(delegate.times.size(), 2u);
  EXPECT_NEAR(delegate.times[0], 0.5, 1e-6);
  EXPECT_NEAR(delegate.times[1], 1.0, 1e-6);
}

TEST_F(AccelerometerTest, ANewDelegateTakesOverTheReadings) {
  Accelerometer& shared = Accelerometer::sharedAccelerometer();
  shared.setUpdateInterval(1);
  ReadingsDelegate first, second;
  shared.setDelegate(&first);
  // With an interval of 1 only the tick at 1 falls within 1.5 seconds; the second sample is due at
  // 2, after the switch.
  RunLoop::main().runFor(1.5);
  shared.setDelegate(&second);
  RunLoop::main().runFor(5);
  EXPECT_EQ(first.readings.size(), 1u);
  EXPECT_EQ(second.readings, (std::vector<Acceleration>{{0.3, 0.0, -0.9}}))
      << "the script plays on to the new delegate";
}

TEST_F(AccelerometerTest, NoDelegateOrNoScriptMeansNoReadings) {
  Accelerometer& shared = Accelerometer::sharedAccelerometer();
  ReadingsDelegate delegate;
  // Set and cleared before the loop turns, so not even the first sample may get out.
  shared.setDelegate(&delegate);
  shared.setDelegate(nullptr);
  RunLoop::main().runFor(5);
  EXPECT_TRUE(delegate.readings.empty());

  MotionManager::setSamples({});
  shared.setDelegate(&delegate);
  RunLoop::main().runFor(5);
  EXPECT_TRUE(delegate.readings.empty());
}

}  // namespace
}  // namespace platform::ui
