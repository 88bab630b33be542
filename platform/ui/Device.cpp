#include "platform/ui/Device.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/system/DeviceProfile.h"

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

bool Device::setOrientation(DeviceOrientation orientation) {
  if (orientation == orientation_) return false;
  orientation_ = orientation;
  NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification, this);
  return true;
}

}  // namespace platform::ui
