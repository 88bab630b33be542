/*
 * Answers questions about the one device object from two outside sources, the current profile and
 * the first battery, fetched anew on each query so that no copy can go stale. The object itself
 * keeps just the orientation, the request count and the monitoring switch. A turn arrives through
 * setOrientation, which stores the new value and then announces it.
 */
#include "platform/ui/Device.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/PowerSupply.h"

namespace platform::ui {

Device& Device::currentDevice() {
  static Device device;
  return device;
}

std::string Device::name() const {
  return DeviceProfile::current().deviceName;
}

std::string Device::model() const {
  return DeviceProfile::current().modelName;
}

std::string Device::systemName() const {
  return DeviceProfile::current().systemName;
}

std::string Device::systemVersion() const {
  return DeviceProfile::current().systemVersion;
}

UserInterfaceIdiom Device::userInterfaceIdiom() const {
  return DeviceProfile::current().tablet ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone;
}

bool Device::isMultitaskingSupported() const {
  return DeviceProfile::current().multitaskingSupported;
}

void Device::endGeneratingDeviceOrientationNotifications() {
  // Stopping at zero keeps a surplus end from cancelling a later begin: end then begin leaves 1,
  // not 0.
  if (orientationRequests_ > 0) --orientationRequests_;
}

BatteryState Device::batteryState() const {
  if (!batteryMonitoringEnabled_) return BatteryState::Unknown;
  const std::optional<BatteryReading> battery = PowerSupply::firstBattery();
  if (!battery) return BatteryState::Unknown;
  // The match is exact, case included, so "charging" falls through to Unknown.
  if (battery->status == "Discharging" || battery->status == "Not charging") {
    return BatteryState::Unplugged;
  }
  if (battery->status == "Charging") return BatteryState::Charging;
  if (battery->status == "Full") return BatteryState::Full;
  return BatteryState::Unknown;
}

float Device::batteryLevel() const {
  if (!batteryMonitoringEnabled_) return -1;
  const std::optional<BatteryReading> battery = PowerSupply::firstBattery();
  if (!battery || !battery->capacity) return -1;
  // The capacity is a percentage: 25 gives 0.25.
  return static_cast<float>(*battery->capacity) / 100.0f;
}

void Device::reset() {
  orientation_ = DeviceOrientation::Portrait;
  orientationRequests_ = 0;
  batteryMonitoringEnabled_ = false;
}

bool Device::setOrientation(DeviceOrientation orientation) {
  if (orientation == orientation_) return false;
  // Stored before the post, so an observer that asks for orientation() gets the new value.
  orientation_ = orientation;
  NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification, this);
  return true;
}

}  // namespace platform::ui
