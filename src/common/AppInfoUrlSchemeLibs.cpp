/*
 * Holds the library that links URL schemes to app names, together with the filter of system apps,
 * and replaces the library when a newer one is offered. Readers go through the instance held by
 * the environment, which loads each set on first use and keeps it under `mutex_`. An update runs
 * from version check to offer, download and install, with one flag for the check and one for the
 * rest, so that neither runs twice at once on an instance. Installing changes the file and the
 * stored version but not a library already in memory. Methods ending in Locked expect the caller
 * to hold `mutex_`.
 */
#include "src/common/AppInfoUrlSchemeLibs.h"

#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ResponseCache.h"
#include "src/common/AppInfoManagerEnvironment.h"
#include "src/common/AppInfoManagerHelper.h"
#include "src/common/CommomURL.h"
#include "src/common/HttpQuestHepler.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace fs = std::filesystem;
using platform::Value;

namespace {

std::mutex g_currentMutex;
// Weak, so it does not keep the instance alive; that is up to whoever holds the returned pointer.
std::weak_ptr<AppInfoUrlSchemeLibs> g_current;

bool isStringOrAbsent(const Value& entry, std::string_view key) {
  return !entry.contains(key) || entry[key].isString();
}

// The library as it stands on disk: the downloaded file when there is one, else the bundle's.
std::optional<fs::path> libraryFile() {
  // The downloaded file wins by merely existing; its version is not compared with that of the
  // bundle's library.
  const fs::path downloaded = AppInfoUrlSchemeLibs::downloadedLibraryPath();
  if (platform::fileExists(downloaded)) return downloaded;
  return platform::Bundle::main().pathForResource("url__proname", "plist");
}

// The library at `path` (from libraryFile). A downloaded one that cannot be read is kept out of
// the way, so that a broken download does not hide the bundle's library for good.
std::optional<Value> readLibrary(const fs::path& path) {
  if (path == AppInfoUrlSchemeLibs::downloadedLibraryPath()) {
    return platform::readStoredFile(path, AppInfoUrlSchemeLibs::kDownloadedLibraryRules,
                                    parseUrlSchemeLibrary);
  }
  const auto bytes = platform::readShippedFile(path);
  return bytes ? parseUrlSchemeLibrary(*bytes) : std::nullopt;
}

// Appends to the whole name, so "a.plist" becomes "a.plist.bak"; replace_extension would drop the
// ".plist".
fs::path withSuffix(const fs::path& path, std::string_view suffix) {
  return fs::path(path.string() + std::string(suffix));
}

}  // namespace

// Both arrays must be present but may be empty, and the entries may lack "url" or "proname". The
// loader below dereferences the array and string pointers without checks and relies on this test.
// The version is not examined here.
bool isValidUrlSchemeLibrary(const Value& library) {
  const Value::Array* list = library["list"].arrayPtr();
  const Value::Array* names = library["unique_appnames"].arrayPtr();
  if (list == nullptr || names == nullptr) return false;
  for (const Value& entry : *list) {
    if (!entry.isDictionary()) return false;
    if (!isStringOrAbsent(entry, "url") || !isStringOrAbsent(entry, "proname")) return false;
  }
  for (const Value& name : *names) {
    if (!name.isString()) return false;
  }
  return true;
}

std::optional<Value> parseUrlSchemeLibrary(std::span<const uint8_t> bytes) {
  auto library = platform::parsePropertyList(bytes);
  if (!library || !isValidUrlSchemeLibrary(*library)) return std::nullopt;
  return library;
}

// Gives nullopt unless the answer is a JSON object with a "version" above zero and a "url". The
// version is kept both as text and as a number. An empty "url" passes here and is turned away
// later by update(offer).
std::optional<UrlSchemeLibraryOffer> parseUrlSchemeLibraryOffer(
    const platform::HttpResponse& response) {
  if (!response.succeeded()) return std::nullopt;
  const auto answer = platform::parseJson(response.bodyString());
  if (!answer || !answer->isDictionary()) return std::nullopt;
  const auto version = (*answer)["version"].asString();
  const auto url = (*answer)["url"].asString();
  if (!version || !url || version->empty()) return std::nullopt;
  const int64_t value = platform::longLongValue(*version);
  if (value <= 0) return std::nullopt;
  return UrlSchemeLibraryOffer{*version, value, *url};
}

std::shared_ptr<AppInfoUrlSchemeLibs> AppInfoUrlSchemeLibs::create() {
  // The object has to be owned by a shared_ptr, because the update steps call shared_from_this().
  return std::shared_ptr<AppInfoUrlSchemeLibs>(new AppInfoUrlSchemeLibs());
}

std::shared_ptr<AppInfoUrlSchemeLibs> AppInfoUrlSchemeLibs::findCurrentInstance() {
  // One lock covers both the lookup and the creation, so two threads cannot each make an instance.
  std::lock_guard lock(g_currentMutex);
  if (auto live = g_current.lock()) return live;
  auto made = create();
  g_current = made;
  return made;
}

AppInfoUrlSchemeLibs::~AppInfoUrlSchemeLibs() = default;

fs::path AppInfoUrlSchemeLibs::downloadedLibraryPath() {
  return AppInfoManagerHelper::GetDownloadDir() / kUrlSchemeLibraryFile;
}

// --- Reading -------------------------------------------------------------------------------

void AppInfoUrlSchemeLibs::loadLibraryLocked() {
  // Only success is remembered. After a missing or invalid file the next call tries again.
  if (loadLocalLib_) return;
  const auto path = libraryFile();
  if (!path) return;
  auto library = readLibrary(*path);
  if (!library) return;
  // The keys are complete before either member is set, so the library and its names become
  // available together. "Camera.app" is stored as "camera".
  std::set<std::string> keys;
  for (const Value& name : *(*library)["unique_appnames"].arrayPtr()) {
    keys.insert(AppInfoManagerHelper::toAppKey(*name.stringPtr()));
  }
  loadLocalLib_ = std::move(library);
  uniqueNoUrlAppNames_ = std::move(keys);
}

std::optional<Value> AppInfoUrlSchemeLibs::findloadLocalLib() {
  std::lock_guard lock(mutex_);
  loadLibraryLocked();
  return loadLocalLib_;
}

std::optional<std::set<std::string>> AppInfoUrlSchemeLibs::findUniqueNoUrlAppNames() {
  std::lock_guard lock(mutex_);
  loadLibraryLocked();
  return uniqueNoUrlAppNames_;
}

void AppInfoUrlSchemeLibs::loadSystemAppsLocked() {
  if (systemApps_) return;
  const auto filter = AppInfoManagerHelper::loadProc_System_Filter_lib();
  // Unlike the library, a missing filter is remembered as an empty dictionary and not looked for
  // again by this instance.
  systemApps_ = filter ? *filter->dictionaryPtr() : Value::Dictionary{};
}

Value::Dictionary AppInfoUrlSchemeLibs::findSystemApps() {
  std::lock_guard lock(mutex_);
  loadSystemAppsLocked();
  return *systemApps_;
}

// The mark is set on the entry held in memory, so later results of findSystemApps() carry it too.
// An unknown name, or an entry that is no dictionary, gives nullopt and changes nothing.
std::optional<Value> AppInfoUrlSchemeLibs::markSystemApp(const std::string& processName) {
  std::lock_guard lock(mutex_);
  loadSystemAppsLocked();
  const auto it = systemApps_->find(processName);
  if (it == systemApps_->end() || !it->second.isDictionary()) return std::nullopt;
  it->second.set("sys", "1");
  return it->second;
}

std::optional<Value> AppInfoUrlSchemeLibs::_loadLocalLib() {
  return AppInfoManagerEnvironment::sharedSingleton()
      .findAppInfoUrlSchemeLibs()
      ->findloadLocalLib();
}

std::optional<Value::Array> AppInfoUrlSchemeLibs::loadProc_Url_Libs() {
  const auto library = _loadLocalLib();
  if (!library) return std::nullopt;
  const Value::Array* list = (*library)["list"].arrayPtr();
  if (list == nullptr) return std::nullopt;
  return *list;
}

// Groups the entries by app key, so "Maps" and "maps.app" share the key "maps". Within a group the
// order of the library is kept.
std::map<std::string, Value::Array> AppInfoUrlSchemeLibs::loadProc_Url_Libs_Dict() {
  std::map<std::string, Value::Array> grouped;
  const auto list = loadProc_Url_Libs();
  if (!list) return grouped;
  for (const Value& entry : *list) {
    const Value& name = entry["proname"];
    // The helper rejects only missing values and empty strings, so the type check is still needed
    // before stringPtr() is dereferenced.
    if (AppInfoManagerHelper::ZNNilOrEmpty(name) || !name.isString()) continue;
    grouped[AppInfoManagerHelper::toAppKey(*name.stringPtr())].push_back(entry);
  }
  return grouped;
}

std::optional<std::set<std::string>> AppInfoUrlSchemeLibs::loadUniqeNoUrlAppNames() {
  return AppInfoManagerEnvironment::sharedSingleton()
      .findAppInfoUrlSchemeLibs()
      ->findUniqueNoUrlAppNames();
}

Value::Dictionary AppInfoUrlSchemeLibs::loadSystemApps() {
  return AppInfoManagerEnvironment::sharedSingleton().findAppInfoUrlSchemeLibs()->findSystemApps();
}

// --- Updating ------------------------------------------------------------------------------

bool AppInfoUrlSchemeLibs::isCheckVersionIng() const {
  std::lock_guard lock(mutex_);
  return isCheckVersionIng_;
}

bool AppInfoUrlSchemeLibs::isUpdateing() const {
  std::lock_guard lock(mutex_);
  return isUpdateing_;
}

void AppInfoUrlSchemeLibs::update() {
  if (isUpdateing()) return;
  checkVersion();
}

void AppInfoUrlSchemeLibs::releaseLater() {
  // The callback does nothing; its captured pointer keeps the instance alive for one more second.
  platform::performAfterDelay(nullptr, 1.0, [self = shared_from_this()] {});
}

void AppInfoUrlSchemeLibs::checkVersion() {
  {
    // Testing and setting the flag under one lock lets only one of several callers start the
    // request.
    std::lock_guard lock(mutex_);
    if (isCheckVersionIng_) return;
    isCheckVersionIng_ = true;
  }
  std::string url = CommomURL::sharedMyURL().get_URL_CHEK_LAST_VER();
  // Puts the app version in place of the first "%@"; an address without it is used as it is.
  if (const size_t at = url.find("%@"); at != std::string::npos) {
    url.replace(at, 2, ZNApp::sharedInstance().appInternalVersion());
  }
  // The check and the package download (through HttpQuestHepler) both go through the home's
  // response cache.
  platform::HttpRequest request = platform::HttpRequest::get(url);
  request.responseCache = platform::ResponseCache::shared();
  platform::HttpClient::shared().start(
      std::move(request), [self = shared_from_this()](platform::HttpResponse response) {
        const auto offer = parseUrlSchemeLibraryOffer(response);
        {
          // The flag is cleared for a failed answer as well, or no further check could start. The
          // lock ends with this block because update() takes `mutex_` itself.
          std::lock_guard lock(self->mutex_);
          self->isCheckVersionIng_ = false;
        }
        if (offer) self->update(*offer);
        self->releaseLater();
      });
}

// The version stored by install() comes first, then the one inside the library file. Where neither
// gives a version the result is 0, so that an offer with a positive number counts as newer.
int64_t AppInfoUrlSchemeLibs::installedVersion() {
  if (const auto stored =
          platform::UserDefaults::standard().stringForKey(kUrlSchemeLibraryVersionKey);
      stored && !stored->empty()) {
    return platform::longLongValue(*stored);
  }
  const auto path = libraryFile();
  if (!path) return 0;
  const auto library = *path == downloadedLibraryPath() ? readLibrary(*path)
                                                        : platform::readShippedPropertyList(*path);
  if (!library) return 0;
  const auto version = (*library)["version"].asString();
  return version && !version->empty() ? platform::longLongValue(*version) : 0;
}

void AppInfoUrlSchemeLibs::update(const UrlSchemeLibraryOffer& offer) {
  if (offer.version <= 0 || offer.url.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (isUpdateing_) return;
  }
  // An equal version is not fetched again: with 100 installed, an offer of 100 stops here and 101
  // goes on. The files are read without holding the lock, so the flag has to be tested again
  // before it is set.
  if (offer.version <= installedVersion()) return;
  {
    std::lock_guard lock(mutex_);
    if (isUpdateing_) return;
    isUpdateing_ = true;
  }
  download(offer);
}

void AppInfoUrlSchemeLibs::download(const UrlSchemeLibraryOffer& offer) {
  const fs::path package = AppInfoManagerHelper::GetDownloadDir() / kUrlSchemeLibraryPackage;
  // Clears away a package left by an earlier attempt, such as one that could not be unpacked.
  platform::removeItem(package);
  auto self = shared_from_this();
  HttpQuestHepler::Instance().HttpDownloadFile(
      offer.url, package,
      [self, package](const QuestRequest&) {
        self->install(package);
        self->releaseLater();
      },
      [self](const QuestRequest&) {
        {
          std::lock_guard lock(self->mutex_);
          self->isUpdateing_ = false;
        }
        self->releaseLater();
      });
}

void AppInfoUrlSchemeLibs::install(const fs::path& package) {
  const fs::path library = downloadedLibraryPath();
  const fs::path backup = withSuffix(library, ".bak");
  // The present library is moved aside, not deleted, so it can come back if the new one turns out
  // to be unusable. An older backup is removed first to free the name.
  if (platform::fileExists(library)) {
    platform::removeItem(backup);
    platform::moveItem(library, backup);
  }
  if (AppInfoManagerHelper::extractPkg(package, library)) platform::removeItem(package);

  std::optional<Value> installed;
  // The result is judged by reading the file back from disk, so a failed extraction and an invalid
  // library end in the same branch below.
  if (const platform::StoredFile read = platform::openStoredFile(library, kDownloadedLibraryRules);
      read.read()) {
    installed = parseUrlSchemeLibrary(read.bytes);
  }
  if (installed) {
    if (const auto version = (*installed)["version"].asString(); version && !version->empty()) {
      auto& defaults = platform::UserDefaults::standard();
      // Stored only after the library has parsed; a version saved earlier would make later checks
      // refuse the same offer although it was never installed.
      defaults.setString(kUrlSchemeLibraryVersionKey, *version);
      defaults.synchronize();
    }
  } else {
    // Without a backup no downloaded file remains, and libraryFile() falls back to the bundle's
    // library.
    platform::removeItem(library);
    if (platform::fileExists(backup)) platform::moveItem(backup, library);
  }
  // Cleared last, when the files are in their final place, so that another update cannot start in
  // the middle of the moves.
  std::lock_guard lock(mutex_);
  isUpdateing_ = false;
}

}  // namespace tidora
