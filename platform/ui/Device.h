// The device the app runs on, as the toolkit's device object told it: the user's name for it,
// its model and system, whether it is a phone or a tablet, whether it runs apps in the
// background (all from the device profile, platform/system/DeviceProfile.h, read again on every
// call so that a test's profile shows at once), and which way up it is held.
//
// The orientation is the user's: the system plays it (AppDriver::rotate). Each change is posted
// as kDeviceOrientationDidChangeNotification on the default notification centre, with the device
// object as the object, so screens that lay themselves out by hand follow the device. The device
// is held upright (portrait) until it is turned. Whether code wants those changes is a count of
// begin and end calls: the orientation readers of the ads library answer the orientation only
// while someone has asked for the notifications.
//
// The battery is read from the machine's power supplies (platform/system/PowerSupply.h), and only
// while battery monitoring is switched on, as on the phone: off, the state is unknown and the
// level -1. A machine without a battery reads the same.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/ui/Orientation.h"

namespace platform::ui {

inline constexpr char kDeviceOrientationDidChangeNotification[] =
    "UIDeviceOrientationDidChangeNotification";

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

// The toolkit's numbers: unknown 0, on battery 1, charging 2, full 3.
enum class BatteryState { Unknown = 0, Unplugged = 1, Charging = 2, Full = 3 };

class Device {
 public:
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // The process's device; it lives until exit.
  static Device& currentDevice();

  // The name the user gave the device ("Ann's iPhone").
  std::string name() const;
  // The model's name ("iPhone"), which does not tell generations apart.
  std::string model() const;
  std::string systemName() const;
  std::string systemVersion() const;
  UserInterfaceIdiom userInterfaceIdiom() const;
  bool isMultitaskingSupported() const;

  DeviceOrientation orientation() const { return orientation_; }

  // Asks for orientation notifications, and takes one such request back; calls nest. Ending
  // more often than begun is harmless.
  void beginGeneratingDeviceOrientationNotifications() { ++orientationRequests_; }
  void endGeneratingDeviceOrientationNotifications();
  // True while more begin calls than end calls have been made.
  bool isGeneratingDeviceOrientationNotifications() const { return orientationRequests_ > 0; }

  // The battery-monitoring switch, off by default.
  bool isBatteryMonitoringEnabled() const { return batteryMonitoringEnabled_; }
  void setBatteryMonitoringEnabled(bool enabled) { batteryMonitoringEnabled_ = enabled; }
  // The first battery's state: "Discharging" and "Not charging" are on battery, "Charging" and
  // "Full" say so, anything else is unknown; unknown too while monitoring is off or when the
  // machine has no battery.
  BatteryState batteryState() const;
  // The first battery's charge from 0 to 1; -1 while monitoring is off, when the machine has no
  // battery or when its capacity cannot be read.
  float batteryLevel() const;

  // Holds the device upright again, without a notification, with monitoring and orientation
  // notifications off. For tests and for the command line between runs.
  void reset();

 private:
  friend class AppDriver;
  Device() = default;

  // The device is turned: a change of orientation is posted; the same orientation again is not.
  // Answers whether it changed.
  bool setOrientation(DeviceOrientation orientation);

  DeviceOrientation orientation_ = DeviceOrientation::Portrait;
  int orientationRequests_ = 0;
  bool batteryMonitoringEnabled_ = false;
};

}  // namespace platform::ui
