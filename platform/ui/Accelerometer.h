// The device's shared accelerometer, as the older toolkit offered it: one object whose single
// delegate receives each reading. Whoever sets the delegate replaces the one before, so a library
// that wants the readings without taking them from the app remembers the previous delegate and
// hands every reading on (the ads library's gesture readings do).
//
// There is no sensor here: readings come from MotionManager's scripted samples (setSamples), one
// per update interval on the main run loop while a delegate is set, played from the first sample
// when a delegate is set on a quiet accelerometer. Without a script a delegate waits forever.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/MotionManager.h"

namespace platform::ui {

class Accelerometer;

class AccelerometerDelegate {
 public:
  virtual ~AccelerometerDelegate() = default;
  // One reading: acceleration in units of gravity and the reading's time in seconds on the
  // run-loop clock.
  virtual void accelerometer(Accelerometer& accelerometer, const Acceleration& acceleration,
                             double timestamp) = 0;
};

class Accelerometer {
 public:
  Accelerometer(const Accelerometer&) = delete;
  Accelerometer& operator=(const Accelerometer&) = delete;

  // The process's accelerometer; it lives until exit.
  static Accelerometer& sharedAccelerometer();

  // The delegate, not retained: its owner clears it (setDelegate(nullptr)) before it goes.
  AccelerometerDelegate* delegate() const { return delegate_; }
  // Makes `delegate` the receiver of the readings; null stops them. Setting a delegate while a
  // script plays keeps playing it to the new delegate.
  void setDelegate(AccelerometerDelegate* delegate);

  // Seconds between readings, 0.01 by default; values of 0 or less become 0.01. Read when the
  // readings start.
  double updateInterval() const { return motion_.deviceMotionUpdateInterval(); }
  void setUpdateInterval(double seconds) { motion_.setDeviceMotionUpdateInterval(seconds); }

  // No delegate, the default interval and no readings under way. For tests.
  void reset();

 private:
  Accelerometer() = default;
  void deliver(const DeviceMotion& motion);

  AccelerometerDelegate* delegate_ = nullptr;
  MotionManager motion_;
};

}  // namespace platform::ui
