/*
 * Drives IFAccelerometer in two ways: by calling accelerateWithX directly, to check the offset and
 * angle arithmetic, and through samples scripted into MotionManager while the main run loop runs,
 * to check rounding, timing and the observer calls. In the scripted tests each reading that counts
 * moves both offsets up by one point from (1, 1), so the final offset tells how many got through.
 */
#include "src/clean/IFAccelerometer.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/MotionManager.h"
#include "src/clean/CleanTestSupport.h"

namespace tidora {
namespace {

using platform::ui::Acceleration;
using platform::ui::MotionManager;

class RecordingObserver : public IFAccelerometerDelegate {
 public:
  void accelerateWithAngle(float radians) override { angles.push_back(radians); }
  std::vector<float> angles;
};

class IFAccelerometerTest : public testing::CleanTest {
 protected:
  // The samples are set through a static call and do not belong to one accelerometer, so they are
  // cleared after each test.
  void TearDown() override {
    MotionManager::setSamples({});
    CleanTest::TearDown();
  }

  // With 512 MiB the device falls outside the largest memory class, where addOberser and
  // removeObserver do nothing.
  void useSmallDevice() {
    fake_->setMemory(platform::FakeSystemSource::memoryWith(512 * kMiB, 100 * kMiB));
  }

  // The accelerometer holds only a weak pointer, so this member is what keeps the observer alive.
  std::shared_ptr<RecordingObserver> observer_ = std::make_shared<RecordingObserver>();
};

struct Reading {
  float x;
  float y;
};

// The offsets are those after the last reading. `angles` has one entry for each reading that
// reached the observer, so it can be shorter than `readings`.
struct StepCase {
  std::string name;
  std::vector<Reading> readings;
  float offsetX;
  float offsetY;
  std::vector<float> angles;
};

void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name;
}

class IFAccelerometerStepTest : public IFAccelerometerTest,
                                public ::testing::WithParamInterface<StepCase> {};

TEST_P(IFAccelerometerStepTest, OffsetsAndAngles) {
  const StepCase& c = GetParam();
  IFAccelerometer accelerometer;
  // This takes effect only on the largest memory class, so the cases rely on the fixture's default
  // device being one.
  accelerometer.addOberser(observer_);
  for (const Reading& r : c.readings) accelerometer.accelerateWithX(r.x, r.y, -0.5f, 0);

  EXPECT_FLOAT_EQ(accelerometer.offset().x, c.offsetX);
  EXPECT_FLOAT_EQ(accelerometer.offset().y, c.offsetY);
  // Stops the test on a different count, as the loop below would otherwise index past the recorded
  // angles.
  ASSERT_EQ(observer_->angles.size(), c.angles.size());
  for (size_t i = 0; i < c.angles.size(); ++i) {
    EXPECT_NEAR(observer_->angles[i], c.angles[i], 1e-4) << "angle " << i;
  }
}

// The angle is x offset / y offset / 6, less whole steps of pi/4. In AngleFoldsIntoAQuarterTurn, 2
// / 0.3 / 6 is 1.1111, and less 0.7854 that leaves 0.3257. In ZeroYOffsetGivesNoAngle the y offset
// goes 1, 0, -0.5 and the x offset 1, 2, 3, so the second reading gives -1, folded to -0.2146.
INSTANTIATE_TEST_SUITE_P(
    Readings, IFAccelerometerStepTest,
    ::testing::Values(
        // Offsets start at (1, 1); targets are (10x, -10y).
        StepCase{"FirstReadingMovesOnePoint", {{0.5f, -0.5f}}, 2, 2, {1.0f / 6}},
        StepCase{"SuddenTiltCreepsOnePointPerReading",
                 {{0.5f, -0.5f}, {0.52f, -0.52f}, {0.54f, -0.54f}},
                 4,
                 4,
                 {1.0f / 6, 1.0f / 6, 1.0f / 6}},
        StepCase{"NearTargetIsReachedAtOnce", {{0.15f, -0.15f}}, 1.5f, 1.5f, {1.0f / 6}},
        StepCase{"BothCloseToLastIsIgnored", {{0.5f, -0.5f}, {0.505f, -0.495f}}, 2, 2, {1.0f / 6}},
        StepCase{
            "OneCloseToLastIsNotEnough", {{0.5f, -0.5f}, {0.505f, -0.1f}}, 3, 1, {1.0f / 6, 0.5f}},
        StepCase{"StillDeviceAtStartIsIgnored", {{0.005f, 0.005f}}, 1, 1, {}},
        StepCase{"FullTiltInXIsIgnored", {{1.0f, -0.5f}}, 1, 1, {}},
        StepCase{"FullTiltInYIsIgnored", {{0.2f, -1.0f}}, 1, 1, {}},
        // The first reading lands the y offset on 0: no angle, and the reading is not
        // remembered, so the same reading counts again and moves the offset past 0.
        StepCase{"ZeroYOffsetGivesNoAngle", {{0.3f, 0.05f}, {0.3f, 0.05f}}, 3, -0.5f, {-0.214602f}},
        StepCase{"AngleFoldsIntoAQuarterTurn", {{0.2f, -0.03f}}, 2, 0.3f, {0.325696f}},
        StepCase{"NegativeAngleFoldsToo",
                 {{-0.2f, -0.03f}, {-0.22f, -0.033f}, {-0.24f, -0.036f}},
                 -2,
                 0.36f,
                 {0.0f, -0.505051f, -0.140528f}}),
    [](const auto& info) { return info.param.name; });

TEST_F(IFAccelerometerTest, ScriptedTiltReachesTheObserverTenTimesASecond) {
  MotionManager::setSamples({{0.5, -0.5, -0.7}, {0.6, -0.6, -0.5}, {0.7, -0.7, -0.1}});
  IFAccelerometer accelerometer;
  accelerometer.addOberser(observer_);

  // Updates are 0.1 s apart and each run ends halfway between two of them: 0.15 s covers one, 0.35
  // s in all covers three.
  platform::RunLoop::main().runFor(0.15);
  EXPECT_EQ(observer_->angles.size(), 1u);
  platform::RunLoop::main().runFor(0.2);
  EXPECT_EQ(observer_->angles.size(), 3u);
  EXPECT_FLOAT_EQ(accelerometer.offset().x, 4);
  EXPECT_FLOAT_EQ(accelerometer.offset().y, 4);
}

TEST_F(IFAccelerometerTest, ReadingsRoundedToOneAreIgnored) {
  // Flat on the table, upright, and a value that rounds up to 1.000 at three decimals; only the
  // last reading is a tilt.
  MotionManager::setSamples({{0, 0, -1},
                             {0.0004, 0.9996, 0.02},
                             {0.9998, 0.1, 0.1},
                             {0.3, -0.4, 0.0004},
                             {0.5, -0.5, -0.7}});
  IFAccelerometer accelerometer;
  accelerometer.addOberser(observer_);
  platform::RunLoop::main().runFor(0.55);

  // The fourth and fifth samples get through, with targets (3, 4) and (5, 5), so both offsets go
  // 1, 2, 3.
  ASSERT_EQ(observer_->angles.size(), 2u);
  EXPECT_FLOAT_EQ(accelerometer.offset().x, 3);
  EXPECT_FLOAT_EQ(accelerometer.offset().y, 3);
}

TEST_F(IFAccelerometerTest, SmallDeviceIgnoresTheObserverCalls) {
  useSmallDevice();
  MotionManager::setSamples({{0.5, -0.5, -0.7}, {0.6, -0.6, -0.5}});
  IFAccelerometer accelerometer;
  accelerometer.addOberser(observer_);
  // The constructor started the updates, so the offsets move to 3 even though the observer was
  // never registered.
  platform::RunLoop::main().runFor(0.3);
  EXPECT_TRUE(observer_->angles.empty());

  // The updates that creation started keep running: removing the observer does not stop them.
  MotionManager::setSamples({{0.5, -0.5, -0.7}, {0.6, -0.6, -0.5}, {0.7, -0.7, -0.1}});
  // Restarts the updates with the new script. Its first sample, 0.5, is 0.1 away from the last
  // reading of 0.6, so it counts.
  accelerometer.startAcceleragte();
  accelerometer.removeObserver();
  EXPECT_TRUE(accelerometer.isUpdating());
  platform::RunLoop::main().runFor(0.15);
  EXPECT_FLOAT_EQ(accelerometer.offset().x, 4);  // two readings before, one now
}

TEST_F(IFAccelerometerTest, RemovingTheObserverStopsTheUpdates) {
  MotionManager::setSamples({{0.5, -0.5, -0.7}, {0.6, -0.6, -0.5}, {0.7, -0.7, -0.1}});
  IFAccelerometer accelerometer;
  accelerometer.addOberser(observer_);
  platform::RunLoop::main().runFor(0.15);
  accelerometer.removeObserver();
  EXPECT_FALSE(accelerometer.isUpdating());
  // Long enough for the two remaining samples, had the updates still been running.
  platform::RunLoop::main().runFor(0.5);
  EXPECT_EQ(observer_->angles.size(), 1u);
  EXPECT_FLOAT_EQ(accelerometer.offset().x, 2);

  // Appearing again starts the script over with the observer back in place.
  accelerometer.addOberser(observer_);
  // removeObserver forgets the observer but keeps the offsets and the last reading, which is why
  // the repeated first sample is dropped here.
  platform::RunLoop::main().runFor(0.15);
  EXPECT_EQ(observer_->angles.size(), 1u);  // the first sample again: too close to the last
  platform::RunLoop::main().runFor(0.1);
  EXPECT_EQ(observer_->angles.size(), 2u);
}

TEST_F(IFAccelerometerTest, GoneObserverIsNotCalled) {
  IFAccelerometer accelerometer;
  accelerometer.addOberser(observer_);
  observer_.reset();
  // The weak pointer no longer locks, so nobody is told, yet the offset still takes its step from
  // 1 to 2.
  accelerometer.accelerateWithX(0.5f, -0.5f, -0.5f, 0);
  EXPECT_FLOAT_EQ(accelerometer.offset().x, 2);
}

// No samples are set, which stands for a device without the sensor: startAcceleragte returns
// early, both from the constructor and from addOberser.
TEST_F(IFAccelerometerTest, NoSensorMeansNoUpdates) {
  IFAccelerometer accelerometer;
  EXPECT_FALSE(accelerometer.isUpdating());
  accelerometer.addOberser(observer_);
  EXPECT_FALSE(accelerometer.isUpdating());
}

}  // namespace
}  // namespace tidora
