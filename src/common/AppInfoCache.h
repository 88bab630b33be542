// AppInfoCache: the information record of each known app (names, icon URL, its own URL schemes,
// ordering values), fetched from the maker's app-data service under a key made of the app's
// process name and URL scheme, held in memory and saved to
// Documents/"ampvale_charge_rank_srv_data_cache_file_name". A record is good for a day; a
// negative one (the service knows nothing of the app) for 47 hours.
//
// Lookups come from the app-list loader's thread and answer only what the cache holds; missing
// or stale records are fetched on the main loop and saved 3 seconds after they arrive. While
// the storage clean fills the disk, writes are stopped for the whole process; records that
// arrive meanwhile are saved when writes resume.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpResponse.h"

namespace tidora {

inline constexpr std::string_view kAppInfoCacheFile =
    "ampvale_charge_rank_srv_data_cache_file_name";
// How it is kept: the records of the apps asked about, far under the bound.
inline constexpr platform::StoredFileRules kAppInfoCacheFileRules = {
    "app information", 32 << 20, platform::LinkAtPath::kFollow};

// The information record in a response body: a JSON object whose required keys ("id", "en",
// "Cn", "tw", "lo", "ou", "l", "ph", "ti", "p", "u", "gn") all hold text. nullopt for anything
// else.
std::optional<platform::Value> parseAppInfoRecord(std::string_view body);

// The stored records in the app-info file's bytes: its dictionary, or an empty one for a
// damaged file, so the next save writes a good one over it. Records that could not be saved
// again are left out.
platform::Value::Dictionary parseAppInfoCacheFile(std::span<const uint8_t> bytes);

class AppInfoCache : public std::enable_shared_from_this<AppInfoCache> {
 public:
  // The live instance, or a new one (reading the file) when none is alive; see
  // AppInfoManagerEnvironment, which keeps it alive. Any thread.
  static std::shared_ptr<AppInfoCache> findCurrentInstance();

  AppInfoCache(const AppInfoCache&) = delete;
  AppInfoCache& operator=(const AppInfoCache&) = delete;
  ~AppInfoCache();

  // The record under `key`, or nullopt when there is none or it is negative. A missing record,
  // or one a day old (a negative one 47 hours old), is fetched: at once on the calling thread
  // when `synchronous` and the record is missing or negative (then the fetched one answers),
  // else on the main loop while the old record answers. Any thread.
  std::optional<platform::Value> cacheDataWithKey(const std::string& key, bool synchronous = false);

  // The key of the app of library entry `entry` ("proname"), with the URL scheme found for it or
  // without one: the lower-case MD5 of "energyrank__<proname in lower case>" or of
  // "energyrank__<proname>__<scheme with "://" as "@@">", followed by ".json".
  static std::string getAppInfoLoadUrl(const platform::Value& entry,
                                       const std::optional<std::string>& scheme);
  // The record's URL: the app-data base URL ("/datapellam/") followed by the key.
  static std::string recordUrl(const std::string& key);

  // Stops and resumes writes of the app-info file for the whole process, whichever instance is
  // asked (the storage clean asks while no cache may be alive). Resuming saves the records
  // that arrived while writes were stopped. Main thread.
  void stopFileOperation() { stopWrites(); }
  void startFileOperation() { resumeWrites(); }
  static void stopWrites();
  static void resumeWrites();
  static bool isWritingStopped();

  // Writes every record to the file unless writes are stopped; a stopped save is done when
  // writes resume. Any thread.
  void save();

  // Takes a fetched response for `url` as the record under the URL's last path component:
  // a 2xx answer with a record (parseAppInfoRecord) is stored with its arrival time and a save
  // is scheduled 3 seconds later. Main thread.
  void parseRequest(const platform::HttpResponse& response, const std::string& url);

  // The records of the app-info file; empty when it is missing or damaged.
  static platform::Value::Dictionary LoadSrvDataFromCache();
  // Writes `records` over the app-info file in one atomic step (nothing for an empty set). A
  // write that fails leaves the previous file whole. True when the file holds `records`.
  static bool WriteSrvDataToCache(const platform::Value::Dictionary& records);
  static std::filesystem::path filePath();

 protected:
  AppInfoCache();

 private:
  static std::shared_ptr<AppInfoCache> create();
  void dwonload(const std::string& url);
  void storeLocked(platform::Value record, const std::string& key);

  mutable std::recursive_mutex mutex_;
  platform::Value::Dictionary appInfoCache_;
  bool isDirty_ = false;
  std::set<std::string> fetching_;  // URLs whose fetch has not ended yet
};

}  // namespace tidora
