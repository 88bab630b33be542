/*
 * Chooses the device table the app reads and keeps it up to date from the server. A kept copy in
 * the documents folder is preferred and the bundle's table is the fallback. The launch check
 * settles the stored version, asks the server for its number, and downloads the table to a
 * temporary file if that number is greater. Only a download that parses is renamed over the kept
 * copy, after which the stored version moves on. The version in the user defaults and the kept
 * file therefore have to change together.
 */
#include "src/device/DeviceInfoDataSource.h"

#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "src/common/CommomURL.h"
#include "src/common/ZNApp.h"
#include "src/device/DeviceTableCheck.h"

namespace tidora {
namespace {

using platform::Value;

platform::UserDefaults& defaults() {
  return platform::UserDefaults::standard();
}

int64_t storedVersion() {
  return defaults().integerForKey(DeviceInfoDataSource::kLocalVersionKey);
}

void storeVersion(int64_t version) {
  defaults().setInteger(DeviceInfoDataSource::kLocalVersionKey, version);
  defaults().synchronize();
}

void forgetVersion() {
  defaults().remove(DeviceInfoDataSource::kLocalVersionKey);
  defaults().synchronize();
}

}  // namespace

DeviceInfoDataSource& DeviceInfoDataSource::sharedSingleton() {
  // Allocated once and never deleted, so the reference stays valid until the process ends and the
  // destructor does not run for this instance.
  static DeviceInfoDataSource* const instance = new DeviceInfoDataSource();
  return *instance;
}

DeviceInfoDataSource::DeviceInfoDataSource(LaunchCount launchCount)
    : launchCount_(std::move(launchCount)) {}

DeviceInfoDataSource::~DeviceInfoDataSource() {
  // The delayed check, the request's delegate and the download's callbacks all hold a plain
  // pointer to this object, so each is detached before it goes away.
  platform::RunLoop::main().cancel(this);
  if (auto request = versionRequest_.lock()) request->setDelegate(nullptr);
  if (download_) download_->cancel();
}

Value DeviceInfoDataSource::bundleDeviceFile() {
  const auto path = platform::Bundle::main().pathForResource("device", "plist");
  if (!path) return Value();
  return platform::readShippedPropertyList(*path).value_or(Value());
}

int64_t DeviceInfoDataSource::tableVersionOf(const Value& bundleFile) {
  // A missing or non-integer entry counts as 0, which setInitialLastest_versionLocal treats as no
  // version at all.
  return bundleFile["version"]["d.v.l"].asInteger().value_or(0);
}

Value DeviceInfoDataSource::getDeviceDataDictionary() const {
  const std::filesystem::path kept = keptFilePath();
  if (isPlistFileExists(kept)) {
    // A copy of the server's table: a damaged one is fetched again (the version is forgotten)
    // and replaced. One that cannot be used is said and left as it is.
    const platform::StoredFile stored = platform::openStoredFile(kept, kKeptFileRules);
    std::optional<Value> table =
        stored.read() ? platform::parsePropertyList(stored.bytes) : std::nullopt;
    // An empty dictionary is treated like a damaged table, so the bundle's models are used rather
    // than none.
    if (table && table->isDictionary() && table->size() > 0) return std::move(*table);
    // Forgetting the number is what brings the file back: with 5 in the bundle and 8 both stored
    // and on the server, the next check stores 5 again, finds 5 < 8 and downloads.
    forgetVersion();
  }
  return bundleDeviceFile()["deviceData"];
}

bool DeviceInfoDataSource::isFirstLaunchOfThisVersion() const {
  // A launch counter passed to the constructor takes precedence over the app's own count.
  const uint32_t count = launchCount_ ? launchCount_() : ZNApp::currentApp().launchCount();
  return count == 1;
}

void DeviceInfoDataSource::setInitialLastest_versionLocal() {
  if (isFirstLaunchOfThisVersion()) {
    // File and number go together. If 12 stayed stored after its table was deleted, a server still
    // at 12 would not count as newer and the table would not be fetched again.
    deleteDeviceDataFileFromDocument();
    forgetVersion();
  }
  // Runs after the reset above, so a first launch ends up with the bundle's version, while a later
  // launch keeps a positive stored one.
  if (storedVersion() <= 0) storeVersion(tableVersionOf(bundleDeviceFile()));
}

void DeviceInfoDataSource::getRemoteVersionInServer() {
  setInitialLastest_versionLocal();
  // A first launch stops after settling the local version and works from the bundle's table; the
  // server is asked from a later launch on.
  if (isFirstLaunchOfThisVersion() || !checkNetQuality()) return;
  const std::string url = CommomURL::sharedMyURL().get_DeviceData_Version_Url();
  if (url.find("://") == std::string::npos) return;
  auto request = httpRequestWithASI::create();
  request->setURL(url);
  request->setDelegate(this);
  request->setTag(kVersionRequestTag);
  // Must not own the request: the destructor locks this reference and clears the delegate only if
  // the request still exists.
  versionRequest_ = request;
  request->start();
}

void DeviceInfoDataSource::scheduleLaunchCheck() {
  // Passing this as the task's owner lets the destructor cancel the check before its delay is
  // over.
  platform::RunLoop::main().postAfter(this, kLaunchCheckDelay,
                                      [this] { getRemoteVersionInServer(); });
}

void DeviceInfoDataSource::requestFinished(kHttpRequest& request) {
  const std::optional<std::string> body = request.responseStringWithUtf8();
  if (!body || request.tag() != kVersionRequestTag) return;
  // An error page that happens to be JSON is no announcement of a table.
  const int status = request.responseStatusCode();
  if (status < 200 || status > 299) return;
  // An odd answer neither starts a download nor changes remoteVersion.
  const std::optional<int32_t> version = parseDeviceTableVersionReply(*body);
  if (!version) return;
  // Held until the download is in place, when swapInDownloadedTable stores it; until then the
  // stored version still describes the old table.
  remoteVersion_ = *version;
  if (isNeedUpdateDeviceFile(*version)) getRemoteDeviceInfoInServer();
}

// A failed request changes neither version nor table, so a later check starts from the same state.
void DeviceInfoDataSource::requestFailed(kHttpRequest& /*request*/) {}

std::filesystem::path DeviceInfoDataSource::downloadFilePath() const {
  std::filesystem::path path = keptFilePath();
  // Appends to the file name instead of adding a path component, so the download lies beside the
  // kept copy and the final rename stays within one folder.
  path += ".tmp";
  return path;
}

void DeviceInfoDataSource::getRemoteDeviceInfoInServer() {
  const std::filesystem::path temporary = downloadFilePath();
  // Clears a leftover from an earlier attempt, so that it is not taken for the new download.
  platform::removeItem(temporary);
  if (download_) download_->cancel();
  download_ = HttpQuestHepler::Instance().HttpDownloadFile(
      CommomURL::sharedMyURL().get_DeviceData_Dic_Url(), temporary,
      [this](const QuestRequest& request) { DownloadDataSuccessed(request); },
      [this](const QuestRequest&) { DownloadDataFailed(); });
}

void DeviceInfoDataSource::DownloadDataSuccessed(const QuestRequest& /*request*/) {
  download_.reset();
  const std::filesystem::path temporary = downloadFilePath();
  if (!isPlistFileExists(temporary)) return;
  // The download is read as the kept table is: a FIFO or a runaway file is not waited on.
  const platform::StoredFile bytes = platform::openStoredFile(temporary, kKeptFileRules);
  if (bytes.refused()) return;
  // Content that cannot be read or parsed is dropped here, before the kept table or the stored
  // version is touched.
  if (!bytes.read() || !parseDeviceTable(bytes.bytes)) {
    platform::removeItem(temporary);
    return;
  }
  swapInDownloadedTable(temporary);
}

bool DeviceInfoDataSource::swapInDownloadedTable(const std::filesystem::path& downloaded) {
  // The rename replaces the kept copy in one step: a reader sees the old table or the new one,
  // and a failed rename leaves the old one in place. Only then does the version move on, so a
  // failure means the next launch downloads again instead of believing it is up to date.
  if (!platform::replaceFileWith(keptFilePath(), downloaded)) {
    platform::removeItem(downloaded);
    return false;
  }
  storeVersion(remoteVersion_);
  return true;
}

void DeviceInfoDataSource::DownloadDataFailed() {
  download_.reset();
}

bool DeviceInfoDataSource::isNeedUpdateDeviceFile(int64_t version) const {
  // Strictly less: with 7 stored, an answer of 7 or 6 downloads nothing and 8 does.
  return storedVersion() < version;
}

std::filesystem::path DeviceInfoDataSource::GetDownloadRemoteDeviceFilePath() const {
  const std::filesystem::path folder = platform::Sandbox::documents() / "remoteDeviceInfo";
  // Created on demand, so even asking for a path can make the folder, and writers need not prepare
  // it.
  if (!platform::isDirectory(folder)) platform::createDirectories(folder);
  return folder;
}

std::filesystem::path DeviceInfoDataSource::getPlistPath(std::string_view fileName) const {
  return GetDownloadRemoteDeviceFilePath() / fileName;
}

bool DeviceInfoDataSource::isPlistFileExists(const std::filesystem::path& path) {
  return platform::fileExists(path);
}

void DeviceInfoDataSource::deleteDeviceDataFileFromDocument() {
  const std::filesystem::path kept = keptFilePath();
  if (isPlistFileExists(kept)) platform::removeItem(kept);
}

bool DeviceInfoDataSource::writeDeviceDataFromServerToDocument(const Value& table) {
  // Serialized in full before the file is touched, so a table that cannot be expressed as a
  // property list leaves the kept copy alone. The stored version is left to the caller.
  const std::optional<platform::Data> bytes =
      platform::serializePropertyList(table, platform::PlistFormat::Xml);
  if (!bytes) return false;
  return platform::writeFileAtomically(keptFilePath(), *bytes);
}

bool DeviceInfoDataSource::checkNetQuality() {
  // Tells only whether there is a network, not how fast it is or of what kind.
  return platform::Reachability::currentReachabilityStatus() !=
         platform::NetworkStatus::NotReachable;
}

}  // namespace tidora
