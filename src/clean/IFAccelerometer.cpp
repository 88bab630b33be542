#include "src/clean/IFAccelerometer.h"

#include <fmt/printf.h>

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "src/clean/BeatUsers.h"

namespace tidora {
namespace {

constexpr double kUpdateInterval = 0.1;
constexpr double kQuarterPi = std::numbers::pi / 4;

// The value as "%.3f" prints it, read back: the readings are compared at that precision.
float roundedToThousandths(double value) {
  const std::string text = fmt::sprintf("%.3f", value);
  float rounded = 0;
  std::from_chars(text.data(), text.data() + text.size(), rounded);
  return rounded;
}

// `current` moved to `target`, but by one point at most.
float stepToward(float current, float target) {
  if (target - current > 1) return current + 1;
  if (current - target > 1) return current - 1;
  return target;
}

// Only the largest memory class sways: smaller devices spend no time on it.
bool isLargestMemoryClass() {
  return BeatUsers::getHardwardSize() == 0;
}

}  // namespace

IFAccelerometer& IFAccelerometer::shareAccelerometer() {
  static IFAccelerometer instance;
  return instance;
}

IFAccelerometer::IFAccelerometer() {
  startAcceleragte();
}

IFAccelerometer::~IFAccelerometer() {
  stopAccelerate();
}

void IFAccelerometer::startAcceleragte() {
  if (!motionManager_.isAccelerometerAvailable()) return;
  motionManager_.setDeviceMotionUpdateInterval(kUpdateInterval);
  // The manager stops its updates before it goes, so `this` outlives every handler call.
  motionManager_.startDeviceMotionUpdates(
      [this](const platform::ui::DeviceMotion& motion) { handleMotion(motion); });
}

void IFAccelerometer::stopAccelerate() {
  motionManager_.stopDeviceMotionUpdates();
}

void IFAccelerometer::addOberser(std::weak_ptr<IFAccelerometerDelegate> observer) {
  if (!isLargestMemoryClass()) return;
  delegate_ = std::move(observer);
  startAcceleragte();
}

void IFAccelerometer::removeObserver() {
  if (!isLargestMemoryClass()) return;
  delegate_.reset();
  stopAccelerate();
}

void IFAccelerometer::handleMotion(const platform::ui::DeviceMotion& motion) {
  const float x = roundedToThousandths(motion.gravity.x);
  const float y = roundedToThousandths(motion.gravity.y);
  const float z = roundedToThousandths(motion.gravity.z);
  // A device lying flat or standing upright has no tilt worth showing.
  if (std::fabs(x) >= 1 || std::fabs(y) >= 1 || std::fabs(z) >= 1) return;
  accelerateWithX(x, y, z, motion.timestamp);
}

void IFAccelerometer::accelerateWithX(float x, float y, float /*z*/, double /*timeInterval*/) {
  float angle = 0;
  {
    std::lock_guard lock(mutex_);
    if (std::fabs(lastX_ - x) < 0.01 && std::fabs(lastY_ - y) < 0.01) return;
    if (std::fabs(x) >= 1 || std::fabs(y) >= 1) return;
    offsetX_ = stepToward(offsetX_, static_cast<float>(x * 20 * 0.5));
    offsetY_ = stepToward(offsetY_, static_cast<float>(y * -20 * 0.5));
    // No angle can be had from a zero y offset; this reading is not remembered either, so the
    // same tilt moves the offset on at the next one.
    if (offsetY_ == 0) return;
    lastX_ = x;
    lastY_ = y;
    const float a = offsetX_ / offsetY_ / 6;
    // Folded into one quarter turn either side, so the picture never swings far.
    const double k = std::trunc(a / kQuarterPi);
    angle = static_cast<float>(a - k * kQuarterPi);
  }
  // Told outside the lock: the observer may start an animation that runs the loop.
  if (auto delegate = delegate_.lock()) delegate->accelerateWithAngle(angle);
}

platform::ui::Point IFAccelerometer::offset() const {
  std::lock_guard lock(mutex_);
  return {offsetX_, offsetY_};
}

}  // namespace tidora
