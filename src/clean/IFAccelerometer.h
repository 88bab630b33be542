// The tilt source of the two main screens: reads the device's gravity ten times a second, keeps a
// smoothed pair of tilt offsets (at most one point of movement per reading), and turns them into
// a small angle for the one screen that observes it while it is on screen. Only devices of the
// largest memory class (BeatUsers::getHardwardSize() 0) sway; on the others the observer calls
// are ignored.
//
// Main thread: the motion updates arrive on the main run loop; the object's lock only keeps two
// offset steps from interleaving.
#pragma once

#include <memory>
#include <mutex>

#include "platform/ui/Geometry.h"
#include "platform/ui/MotionManager.h"

namespace tidora {

// The observer of the tilt. Not retained by the accelerometer.
class IFAccelerometerDelegate {
 public:
  virtual ~IFAccelerometerDelegate() = default;
  // The tilt as an angle in radians, strictly between -pi/4 and pi/4. Main thread.
  virtual void accelerateWithAngle(float radians) {}
};

class IFAccelerometer {
 public:
  // The process's accelerometer, made on first use (from any thread, once); making it starts the
  // motion updates. Lives until the process ends.
  static IFAccelerometer& shareAccelerometer();

  // A fresh accelerometer with offsets (1, 1) and its updates started. The app uses
  // shareAccelerometer(); tests make their own.
  IFAccelerometer();
  // Stops the updates.
  ~IFAccelerometer();
  IFAccelerometer(const IFAccelerometer&) = delete;
  IFAccelerometer& operator=(const IFAccelerometer&) = delete;

  // Starts device-motion updates every 0.1 s on the main run loop when the device has the
  // sensor (restarting them when they run); otherwise does nothing.
  void startAcceleragte();
  // Stops the updates; harmless when they are not running.
  void stopAccelerate();

  // On a device of the largest memory class, makes `observer` the one observer (not retained)
  // and starts the updates; on any other device does nothing. The screens call it when they
  // appear.
  void addOberser(std::weak_ptr<IFAccelerometerDelegate> observer);
  // On a device of the largest memory class, forgets the observer and stops the updates; on any
  // other device does nothing. The screens call it when they disappear.
  void removeObserver();

  // One reading of the motion handler, gravity already rounded to three decimals: moves each
  // offset towards ten times the tilt (x to 10x, y to -10y) by at most one point and, unless
  // the y offset lands on 0, tells the observer the angle. Readings that barely differ from the
  // last one that reached the observer (both by less than 0.01), and readings of 1 or more in x
  // or y, change nothing. `z` and `timeInterval` are not used.
  void accelerateWithX(float x, float y, float z, double timeInterval);

  // The current tilt offsets in points, (1, 1) at start.
  platform::ui::Point offset() const;
  // True while device-motion updates run.
  bool isUpdating() const { return motionManager_.isDeviceMotionActive(); }

 private:
  // The device-motion handler: rounds the gravity to three decimals and passes readings of a
  // device that is not lying flat or upright (every component below 1) to accelerateWithX.
  void handleMotion(const platform::ui::DeviceMotion& motion);

  platform::ui::MotionManager motionManager_;
  std::weak_ptr<IFAccelerometerDelegate> delegate_;
  mutable std::recursive_mutex mutex_;
  float offsetX_ = 1;  // guarded by mutex_
  float offsetY_ = 1;  // guarded by mutex_
  // The gravity of the last reading that ended with a y offset other than 0. There is one
  // accelerometer in the app, so this is the one pair the process keeps.
  float lastX_ = 0;  // guarded by mutex_
  float lastY_ = 0;  // guarded by mutex_
};

}  // namespace tidora
