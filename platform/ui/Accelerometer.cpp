/*
 * Passes gravity readings from a motion manager to a single delegate: setting one starts the
 * updates, clearing it stops them, and deliver hands each sample to whoever is the delegate at
 * that moment.
 */
#include "platform/ui/Accelerometer.h"

namespace platform::ui {

Accelerometer& Accelerometer::sharedAccelerometer() {
  static Accelerometer accelerometer;
  return accelerometer;
}

void Accelerometer::setDelegate(AccelerometerDelegate* delegate) {
  delegate_ = delegate;
  if (!delegate_) {
    motion_.stopDeviceMotionUpdates();
    return;
  }
  // Updates under way are left alone, so a new delegate continues the script instead of restarting
  // it.
  if (motion_.isDeviceMotionActive()) return;
  motion_.startDeviceMotionUpdates([this](const DeviceMotion& motion) { deliver(motion); });
}

void Accelerometer::reset() {
  delegate_ = nullptr;
  motion_.stopDeviceMotionUpdates();
  motion_.setDeviceMotionUpdateInterval(0);
}

void Accelerometer::deliver(const DeviceMotion& motion) {
  if (delegate_) delegate_->accelerometer(*this, motion.gravity, motion.timestamp);
}

}  // namespace platform::ui
