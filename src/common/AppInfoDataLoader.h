// AppInfoDataLoader: builds the app lists the scan screens show. A run merges the running
// processes, the URL-scheme library, the unique names and the system filter, the installed-app
// check and the app-info records into three lists: the running apps (0), the running system
// apps (1) and the installed apps that are not running (2). A run with autoCache set saves them
// to Documents/"appdateloader.plist", from which later loaders read them back without running.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"

namespace tidora {

inline constexpr std::string_view kAppListCacheFile = "appdateloader.plist";
// How it is kept: three lists of apps, far under the bound.
inline constexpr platform::StoredFileRules kAppListCacheFileRules = {
    "app list", 32 << 20, platform::LinkAtPath::kFollow};

// One app of a list: its information record (an app-info record, or the system filter's entry
// of a system app) and the process record of its running process (none in list 2).
struct AppInfoItem {
  platform::Value info;
  std::optional<platform::Value> runningInfo;

  // {"info": ..., "runningInfo": ...}; no "runningInfo" key when there is none.
  platform::Value toDictionary() const;
  // The item of such a dictionary; nullopt when it has no dictionary under "info".
  static std::optional<AppInfoItem> fromDictionary(const platform::Value& dictionary);
};

// The lists of a loader's cache file and when they were made.
struct AppListCache {
  std::vector<AppInfoItem> lists[3];
  std::optional<double> cacheDate;  // seconds since 1970
};

// The lists in the bytes of "appdateloader.plist"; nullopt when they hold no property-list
// dictionary. Elements that are no item are left out. Pure; any thread.
std::optional<AppListCache> parseAppListCacheFile(std::span<const uint8_t> bytes);

class AppInfoDataLoader {
 public:
  enum ListType { kRunningApps = 0, kSystemApps = 1, kNotRunningApps = 2 };

  AppInfoDataLoader() = default;
  // Lets the app-info environment go, so the next user reads the files again.
  ~AppInfoDataLoader();
  AppInfoDataLoader(const AppInfoDataLoader&) = delete;
  AppInfoDataLoader& operator=(const AppInfoDataLoader&) = delete;

  // Whether a run that completes saves its lists to the cache file. False after construction.
  void setAutoCache(bool autoCache) { autoCache_.store(autoCache); }

  // Runs the whole load on the calling thread and returns when it is done; it waits up to 30 s
  // (in one-second sleeps on the installed clock) for the installed-app check. Does nothing
  // while a run is in progress. Holds the loader's lock throughout, so the loader's other
  // calls on other threads wait for the run. Not on the main thread: the installed-app check
  // and the record fetches finish there.
  void start();
  // Asks a running run to end at its next check; it then saves nothing. Any thread.
  void stop() { isNeedStop_.store(true); }
  bool isLoading() const { return isRuning_.load(); }

  // A copy of live list `type`, sorted by compareAppInfo of the items' info when `sort`;
  // nullopt for another type. Any thread.
  std::optional<std::vector<AppInfoItem>> getApps(int type, bool sort);
  // The same of the cached list, reading the cache file first when no cached lists are held
  // (a missing or damaged file gives empty lists, and is tried again next time).
  std::optional<std::vector<AppInfoItem>> getAppsWithCache(int type, bool sort);
  // When the cached lists were made; nullopt until they were made or read.
  std::optional<double> cacheDate() const;

  static std::filesystem::path filePath();

 private:
  void runLocked();
  void loadSystemApps(const std::vector<platform::Value>& processes,
                      const platform::Value::Dictionary& filter);
  void loadRunningApps(const std::vector<platform::Value>& processes,
                       const platform::Value::Dictionary& filter);
  void loadNotRunningApps();
  void treatInstalled(const platform::Value::Array& entries);
  std::optional<platform::Value> getAppInfoByLib(const platform::Value& entry, bool running,
                                                 const std::optional<std::string>& scheme,
                                                 bool uniqueAppName, bool synchronous);
  bool isDuplicateApp(const platform::Value& info);
  bool isDuplicateAppByName(const std::string& name);
  void addApp(platform::Value info, std::optional<platform::Value> runningInfo, int type);
  void makeCache();
  void writeCache();
  void loadCache();

  mutable std::recursive_mutex mutex_;
  std::set<std::string> loadedApps_;
  std::vector<AppInfoItem> lists_[3];
  std::vector<AppInfoItem> cachedLists_[3];
  bool cachedListsHeld_ = false;
  std::optional<double> cacheDate_;
  std::set<std::string> uniqueNames_;

  std::atomic<bool> autoCache_{false};
  std::atomic<bool> isSynchronousRequestRuningInfo_{false};
  std::atomic<bool> isNeedStop_{false};
  std::atomic<bool> isRuning_{false};
};

}  // namespace tidora
