// The device the app runs on, as the toolkit's device object told it: the user's name for it,
// its model and system, whether it is a phone or a tablet, whether it runs apps in the
// background (all from the device profile, platform/system/DeviceProfile.h, read again on every
// call so that a test's profile shows at once), and which way up it is held.
//
// The orientation is the user's: the system plays it (AppDriver::rotate). Each change is posted
// as kDeviceOrientationDidChangeNotification on the default notification centre, with the device
// object as the object, so screens that lay themselves out by hand follow the device. The device
// is held upright (portrait) until it is turned.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/ui/Orientation.h"

namespace platform::ui {

inline constexpr char kDeviceOrientationDidChangeNotification[] =
    "UIDeviceOrientationDidChangeNotification";

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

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

  // Holds the device upright again, without a notification. For tests and for the command line
  // between runs.
  void reset() { orientation_ = DeviceOrientation::Portrait; }

 private:
  friend class AppDriver;
  Device() = default;

  // The device is turned: a change of orientation is posted; the same orientation again is not.
  // Answers whether it changed.
  bool setOrientation(DeviceOrientation orientation);

  DeviceOrientation orientation_ = DeviceOrientation::Portrait;
};

}  // namespace platform::ui
