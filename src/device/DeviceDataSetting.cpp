/*
 * Brings a kept device table up to the bundle's by comparing version numbers, then rewriting the
 * file through DeviceInfoDataSource's helpers.
 */
#include "src/device/DeviceDataSetting.h"

#include "platform/foundation/UserDefaults.h"
#include "src/common/ZNApp.h"
#include "src/device/DeviceInfoDataSource.h"

namespace tidora {

void DeviceDataSetting::resetDeviceDataInfo() {
  const platform::Value bundleFile = DeviceInfoDataSource::bundleDeviceFile();
  if (!bundleFile.isDictionary()) return;
  const int64_t bundleVersion = DeviceInfoDataSource::tableVersionOf(bundleFile);
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  // Equal versions stop here too: with 7 stored, a bundle at 7 changes nothing and one at 8 goes
  // on.
  if (defaults.integerForKey(DeviceInfoDataSource::kLocalVersionKey) >= bundleVersion) return;

  defaults.setInteger(DeviceInfoDataSource::kLocalVersionKey, bundleVersion);
  defaults.synchronize();
  DeviceInfoDataSource& source = DeviceInfoDataSource::sharedSingleton();
  const std::filesystem::path kept = source.getPlistPath(DeviceInfoDataSource::kKeptFileName);
  // With no kept copy, getDeviceDataDictionary reads the bundle itself, so there is nothing to
  // replace.
  if (!DeviceInfoDataSource::isPlistFileExists(kept)) return;
  // Written over in one step, so the screen never reads a half-written table.
  source.writeDeviceDataFromServerToDocument(bundleFile["deviceData"]);
}

void DeviceDataSetting::installDeviceDataReset() {
  ZNApp::currentApp().setDeviceDataReset(&DeviceDataSetting::resetDeviceDataInfo);
}

}  // namespace tidora
