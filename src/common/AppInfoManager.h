// AppInfoManager: which apps of the URL-scheme library are installed. The check asks, on a thread
// of its own, whether one of each app's URL schemes opens, and keeps the answer for a day in
// Documents/"ampvale_charge_rank_srv_data_cache_installed_apps"; an expired list is still
// answered while its replacement is being built.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"

namespace tidora {

inline constexpr std::string_view kInstalledAppsFile =
    "ampvale_charge_rank_srv_data_cache_installed_apps";
// How it is kept: one list of apps, far under the bound.
inline constexpr platform::StoredFileRules kInstalledAppsFileRules = {
    "installed apps", 32 << 20, platform::LinkAtPath::kFollow};

class AppInfoManager : public std::enable_shared_from_this<AppInfoManager> {
 public:
  // The live instance, or a new one when none is alive (see AppInfoManagerEnvironment, which
  // keeps it alive). Any thread.
  static std::shared_ptr<AppInfoManager> findCurrentInstance();

  AppInfoManager(const AppInfoManager&) = delete;
  AppInfoManager& operator=(const AppInfoManager&) = delete;

  // The installed library entries. Reads the file on first use and starts a check when the
  // list is missing or more than a day old (or stamped ahead of now). With a file, answers its list
  // (nullopt when its "list" is no array) and sets *stillChecking to false; before the first check
  // ever finished, answers what the running check found so far (nullopt when none runs) and sets
  // *stillChecking to true. Any thread.
  std::optional<platform::Value::Array> getInstalledApps(bool* stillChecking = nullptr);
  // Starts a check on a new thread unless one runs; it finishes on the main loop, where the
  // list is stored with the time and written to the file. Any thread.
  void startLoadInstalledApps();
  // Reads the file when nothing is loaded and starts a check when the list is expired.
  void tryUpdate();
  bool isRuning() const;
  // (Re)reads the installed-app file; a missing or damaged file leaves nothing loaded.
  void loadCache();

  static std::filesystem::path filePath();

 protected:
  AppInfoManager() = default;

 private:
  static std::shared_ptr<AppInfoManager> create();
  bool isExpiredLocked() const;
  void finishCheck();

  mutable std::recursive_mutex mutex_;
  std::optional<platform::Value> appInfoDict_;
  int status_ = 0;
  std::optional<platform::Value::Array> checkIngAppList_;
};

}  // namespace tidora
