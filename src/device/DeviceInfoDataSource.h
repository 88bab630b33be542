// The device-model table: which copy the device information screen reads (the one downloaded
// from the maker's service and kept in Documents/"remoteDeviceInfo", else the bundle's
// "device.plist"), the version of the table in use (user default "device_lastest_localVersion"),
// and the update check that the app starts once per launch.
//
// A downloaded table replaces the kept one only when it is a usable table (isUsableDeviceTable),
// by one rename, and its version is stored only once that rename succeeded: a failed swap leaves
// the old table and the old version, so the next launch tries again.
//
// Everything here belongs to the main thread: the update check is started from the main run
// loop and both request classes call back there. The table is not cached; every read goes to
// the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"
#include "src/common/HttpQuestHepler.h"
#include "src/common/httpRequestWithASI.h"

namespace tidora {

class DeviceInfoDataSource final : public kHttpRequestDelegate {
 public:
  // User default holding the version of the table in use.
  static constexpr std::string_view kLocalVersionKey = "device_lastest_localVersion";
  // The kept copy, in GetDownloadRemoteDeviceFilePath().
  static constexpr std::string_view kKeptFileName = "deviceRemote.plist";
  // How the kept table is kept: a few hundred models, far under the bound.
  static constexpr platform::StoredFileRules kKeptFileRules = {"device table", 16 << 20,
                                                               platform::LinkAtPath::kFollow};
  // Tag of the version-check request.
  static constexpr int32_t kVersionRequestTag = 1;

  // The process's instance, made on first use; it lives until the process ends. Any thread.
  static DeviceInfoDataSource& sharedSingleton();

  // Tells how often the installed version has been launched; 1 is its first launch.
  using LaunchCount = std::function<uint32_t()>;

  // A data source of its own, for tests: `launchCount` stands in for the framework object's
  // count (ZNApp::launchCount when empty). Requests it started and that have not called back
  // are cut loose (no callback) when it goes. Main thread.
  explicit DeviceInfoDataSource(LaunchCount launchCount = {});
  ~DeviceInfoDataSource() override;
  DeviceInfoDataSource(const DeviceInfoDataSource&) = delete;
  DeviceInfoDataSource& operator=(const DeviceInfoDataSource&) = delete;

  // The model dictionary to use (model string -> model entry): the kept copy when it reads as a
  // dictionary with at least one model; else the bundle's "device.plist" "deviceData", after
  // dropping the stored version when a kept copy exists but is unreadable or empty (so the next
  // check compares against the bundle's version). Null when neither can be read.
  platform::Value getDeviceDataDictionary() const;

  // The update entry point, called once per launch: seeds the stored version, then, unless this
  // is the first launch of the installed version or the network is down, asks the service for
  // the current table version; a newer one is downloaded. Reports nothing.
  void getRemoteVersionInServer();

  // What the app does at launch: runs getRemoteVersionInServer() kLaunchCheckDelay seconds
  // later on the main run loop, so the check stays out of the way of the first screen. The
  // call is dropped if this source goes first. Main thread.
  static constexpr double kLaunchCheckDelay = 5.0;
  void scheduleLaunchCheck();

  // On the first launch of the installed version forgets the kept copy and the stored version;
  // then stores the bundle's table version when no positive version is stored.
  void setInitialLastest_versionLocal();

  // Starts the download of the table into the kept copy's name + ".tmp" (a file left there is
  // removed first). The result arrives in DownloadDataSuccessed or DownloadDataFailed.
  void getRemoteDeviceInfoInServer();

  // The version check's callbacks. A 2xx answer whose body is a JSON object records its "d.v"
  // in remoteVersion() and, when the stored version is smaller, starts the download; any other
  // answer, and a failure, is ignored.
  void requestFinished(kHttpRequest& request) override;
  void requestFailed(kHttpRequest& request) override;

  // The download's callbacks. On success the temporary file becomes the kept copy when it is a
  // usable table, and remoteVersion() is stored as the version in use; otherwise the temporary
  // file is removed and the kept copy and version stay. A failure changes nothing.
  void DownloadDataSuccessed(const QuestRequest& request);
  void DownloadDataFailed();

  // True when the stored version is smaller than `version`.
  bool isNeedUpdateDeviceFile(int64_t version) const;

  // Documents/"remoteDeviceInfo", made with its parents when missing.
  std::filesystem::path GetDownloadRemoteDeviceFilePath() const;
  // That folder / `fileName`.
  std::filesystem::path getPlistPath(std::string_view fileName) const;
  static bool isPlistFileExists(const std::filesystem::path& path);
  // Removes the kept copy; a missing file or an error is ignored.
  void deleteDeviceDataFileFromDocument();
  // Replaces the kept copy with `table`, written whole and atomically. False when it could not
  // be written (the previous copy then stays).
  bool writeDeviceDataFromServerToDocument(const platform::Value& table);
  // True when the network is reachable in any way.
  static bool checkNetQuality();

  // The bundle's "device.plist" (a dictionary with "deviceData" and "version"); null when it is
  // missing or unreadable. Any thread.
  static platform::Value bundleDeviceFile();
  // The table version of such a file, "version" / "d.v.l"; 0 when absent.
  static int64_t tableVersionOf(const platform::Value& bundleFile);

  // True while a version check or a table download started here has not called back yet.
  bool isUpdating() const { return !versionRequest_.expired() || download_ != nullptr; }

  // The version the service announced in the last answer of this run; 0 until then.
  int32_t remoteVersion() const { return remoteVersion_; }

 private:
  std::filesystem::path keptFilePath() const { return getPlistPath(kKeptFileName); }
  std::filesystem::path downloadFilePath() const;
  // Moves the downloaded file over the kept copy in one rename and then stores the version.
  bool swapInDownloadedTable(const std::filesystem::path& downloaded);

  bool isFirstLaunchOfThisVersion() const;

  const LaunchCount launchCount_;
  int32_t remoteVersion_ = 0;
  std::weak_ptr<httpRequestWithASI> versionRequest_;
  HttpQuestHepler::Operation download_;
};

}  // namespace tidora
