// The stand-in for the phone's motion sensors. There are none here, so device motion is
// available only while a script supplies gravity samples (setSamples, process-wide: it stands
// for the device being tilted). A manager that starts updates plays the script from its first
// sample, one sample per update interval on the main run loop (so a virtual clock drives it),
// and goes quiet after the last one until it is started again.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Timer.h"

namespace platform::ui {

// A vector in units of the earth's gravity, in the device's axes.
struct Acceleration {
  double x = 0;
  double y = 0;
  double z = 0;
  friend bool operator==(const Acceleration&, const Acceleration&) = default;
};

struct DeviceMotion {
  Acceleration gravity;
  Acceleration userAcceleration;  // always zero: the scripts describe tilt only
  double timestamp = 0;           // seconds on the run-loop clock
};

class MotionManager {
 public:
  using DeviceMotionHandler = std::function<void(const DeviceMotion&)>;

  MotionManager();
  // Stops the updates.
  ~MotionManager();
  MotionManager(const MotionManager&) = delete;
  MotionManager& operator=(const MotionManager&) = delete;

  // The gravity script of the device, for every manager started after this call; empty means
  // the device has no motion sensors (the default).
  static void setSamples(std::vector<Acceleration> gravity);
  static std::vector<Acceleration> samples();

  // True while the script has samples.
  bool isDeviceMotionAvailable() const;
  bool isAccelerometerAvailable() const { return isDeviceMotionAvailable(); }

  // Seconds between updates, 0.01 by default; values of 0 or less become 0.01. Read when the
  // updates start.
  double deviceMotionUpdateInterval() const { return interval_; }
  void setDeviceMotionUpdateInterval(double seconds);

  // Starts delivering the script to `handler` on the main loop, the first sample one interval
  // from now. Does nothing when motion is not available. Starting again restarts the script
  // with the new handler.
  void startDeviceMotionUpdates(DeviceMotionHandler handler);
  // Stops the updates; no handler call follows. Harmless when not started.
  void stopDeviceMotionUpdates();
  // True from a start on an available device until the stop.
  bool isDeviceMotionActive() const { return active_; }
  // The last sample delivered since the start, if any.
  std::optional<DeviceMotion> deviceMotion() const { return last_; }

 private:
  void deliverNext();

  double interval_ = 0.01;
  bool active_ = false;
  std::vector<Acceleration> script_;
  size_t next_ = 0;
  DeviceMotionHandler handler_;
  std::optional<DeviceMotion> last_;
  std::shared_ptr<Timer> timer_;
  // What the timer reaches; it lives as long as the manager.
  std::shared_ptr<MotionManager*> self_;
};

}  // namespace platform::ui
