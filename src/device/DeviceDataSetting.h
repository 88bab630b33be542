// Brings the device-model table in use back in line with the app bundle after an upgrade that
// ships a newer "device.plist". The framework object reaches it through
// ZNApp::resetDeviceDataInfomation() once installDeviceDataReset() has set the hook.
#pragma once

namespace tidora {

class DeviceDataSetting {
 public:
  DeviceDataSetting() = delete;

  // When the bundle's table version is greater than the stored "device_lastest_localVersion":
  // stores the bundle's version and, only when a kept copy exists, replaces that copy with the
  // bundle's "deviceData". Otherwise changes nothing; a missing bundle file changes nothing.
  // Main thread.
  static void resetDeviceDataInfo();

  // Sets ZNApp's device-data hook to resetDeviceDataInfo. Main thread, during launch.
  static void installDeviceDataReset();
};

}  // namespace tidora
