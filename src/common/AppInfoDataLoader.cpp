/*
 * Builds three app lists in one pass under the loader's lock and keeps a second set of them that
 * goes to and from a property-list file. Processes in the system filter get their record from the
 * URL-scheme library; other apps get theirs from the app-info cache, by a key made of name and
 * scheme. What a run has already taken is remembered in one set of ids and names, which keeps an
 * app from being listed twice. Running apps must be handled before installed ones, so that a
 * running app claims its id first and stays out of the list of apps not running.
 */
#include "src/common/AppInfoDataLoader.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Thread.h"
#include "src/common/AppInfoCache.h"
#include "src/common/AppInfoManager.h"
#include "src/common/AppInfoManagerEnvironment.h"
#include "src/common/AppInfoManagerHelper.h"
#include "src/common/AppInfoUrlSchemeLibs.h"

namespace tidora {
using platform::Value;

namespace {

// How long a run waits for the installed-app check, and its polling step.
constexpr double kInstalledWaitLimit = 30;
constexpr double kPollStep = 1;

// Indexed by ListType, and also the keys inside the saved file: changing the order or spelling
// makes files already saved load into the wrong list or not at all.
constexpr const char* kListKeys[3] = {"runningAppsCache", "systemAppsCache", "notRunningAppsCache"};

bool isListType(int type) {
  return type >= 0 && type < 3;
}

// No answer and an empty list both count as 0; a caller that must tell them apart tests the
// optional itself.
size_t countOf(const std::optional<Value::Array>& list) {
  return list ? list->size() : 0;
}

// Only Ascending counts as "less", which gives std::stable_sort the strict ordering it requires.
// Items that compare equal keep the order in which the run added them.
std::vector<AppInfoItem> sortedCopy(const std::vector<AppInfoItem>& list, bool sort) {
  std::vector<AppInfoItem> copy = list;
  if (sort) {
    std::stable_sort(copy.begin(), copy.end(), [](const AppInfoItem& a, const AppInfoItem& b) {
      return compareAppInfo(a.info, b.info) == ComparisonResult::Ascending;
    });
  }
  return copy;
}

}  // namespace

Value AppInfoItem::toDictionary() const {
  Value::Dictionary dictionary{{"info", info}};
  if (runningInfo) dictionary["runningInfo"] = *runningInfo;
  return dictionary;
}

std::optional<AppInfoItem> AppInfoItem::fromDictionary(const Value& dictionary) {
  const Value& info = dictionary["info"];
  if (!info.isDictionary()) return std::nullopt;
  AppInfoItem item{info, std::nullopt};
  // A "runningInfo" of another type is dropped while the item itself is kept; only a bad "info"
  // costs the whole item.
  if (dictionary["runningInfo"].isDictionary()) item.runningInfo = dictionary["runningInfo"];
  return item;
}

std::optional<AppListCache> parseAppListCacheFile(std::span<const uint8_t> bytes) {
  const auto stored = platform::parsePropertyList(bytes);
  if (!stored || !stored->isDictionary()) return std::nullopt;
  AppListCache cache;
  for (int type = 0; type < 3; ++type) {
    const Value::Array* list = (*stored)[kListKeys[type]].arrayPtr();
    // A list that is absent or not an array stays empty, and the other lists are still read.
    if (list == nullptr) continue;
    for (const Value& element : *list) {
      if (auto item = AppInfoItem::fromDictionary(element)) cache.lists[type].push_back(*item);
    }
  }
  cache.cacheDate = (*stored)["cacheDate"].asReal();
  return cache;
}

AppInfoDataLoader::~AppInfoDataLoader() {
  AppInfoManagerEnvironment::sharedSingleton().disposeEnvironment();
}

std::filesystem::path AppInfoDataLoader::filePath() {
  return AppInfoManagerHelper::getCachePath(kAppListCacheFile);
}

// --- The run ---------------------------------------------------------------------------------

void AppInfoDataLoader::start() {
  // Held for the whole run. The helpers called below lock the same mutex again on this thread, so
  // it has to be recursive.
  std::lock_guard lock(mutex_);
  if (isRuning_.exchange(true)) return;
  // stop() sets this flag without taking the lock, which is how it reaches a run that holds the
  // lock. Clearing it here means that a stop asked for before the run began does not end it.
  isNeedStop_.store(false);
  runLocked();
  isRuning_.store(false);
}

void AppInfoDataLoader::runLocked() {
  loadedApps_.clear();
  lists_[kRunningApps].clear();
  lists_[kSystemApps].clear();

  const Value::Dictionary filter = AppInfoUrlSchemeLibs::loadSystemApps();
  uniqueNames_ = AppInfoUrlSchemeLibs::loadUniqeNoUrlAppNames().value_or(std::set<std::string>{});

  // The processes by name, in the order of their names.
  std::map<std::string, Value> byName;
  const Value processes = AppInfoManagerHelper::getRunningProcesses();
  if (const Value::Array* list = processes.arrayPtr()) {
    for (const Value& process : *list) {
      // Processes that share a name collapse into one, the last in the process list winning; those
      // without a name share the empty one.
      byName[process["ProcessName"].asString().value_or("")] = process;
    }
  }
  std::vector<Value> ordered;
  for (auto& [name, process] : byName) ordered.push_back(std::move(process));

  loadSystemApps(ordered, filter);
  loadRunningApps(ordered, filter);
  if (!isNeedStop_.load()) loadNotRunningApps();
  // Comes last and tests the stop flag again, so that a run cut short does not replace the cached
  // lists with partial ones.
  if (!isNeedStop_.load() && autoCache_.load()) makeCache();
}

void AppInfoDataLoader::loadSystemApps(const std::vector<Value>& processes,
                                       const Value::Dictionary& filter) {
  auto libs = AppInfoManagerEnvironment::sharedSingleton().findAppInfoUrlSchemeLibs();
  for (const Value& process : processes) {
    if (isNeedStop_.load()) return;
    const std::string name = process["ProcessName"].asString().value_or("");
    // The filter is tested first because isDuplicateAppByName also records the name; in the other
    // order, names of ordinary processes would be recorded too.
    if (!filter.contains(name) || isDuplicateAppByName(name)) continue;
    if (auto entry = libs->markSystemApp(name)) addApp(std::move(*entry), process, kSystemApps);
  }
}

void AppInfoDataLoader::loadRunningApps(const std::vector<Value>& processes,
                                        const Value::Dictionary& filter) {
  const auto grouped = AppInfoUrlSchemeLibs::loadProc_Url_Libs_Dict();
  for (const Value& process : processes) {
    if (isNeedStop_.load()) return;
    const std::string name = process["ProcessName"].asString().value_or("");
    if (filter.contains(name)) continue;
    const std::string key = AppInfoManagerHelper::toAppKey(name);
    Value::Array entries;
    // Library entries take precedence. A process without them is still looked up if its name is
    // unique, through a stand-alone entry that holds just the name; any other process gets no
    // entries and is skipped.
    if (const auto it = grouped.find(key); it != grouped.end()) {
      entries = it->second;
    } else if (uniqueNames_.contains(key)) {
      entries.push_back(Value::Dictionary{{"proname", name}});
    }
    for (const Value& entry : entries) {
      const auto scheme = AppInfoManagerHelper::isExistAppUsingLib(entry);
      const bool unique = uniqueNames_.contains(
          AppInfoManagerHelper::toAppKey(entry["proname"].asString().value_or("")));
      auto record =
          getAppInfoByLib(entry, true, scheme, unique, isSynchronousRequestRuningInfo_.load());
      // One process can add several items, one for each of its library entries whose record has a
      // different id; all of them carry the same process record.
      if (record && !isDuplicateApp(*record)) addApp(std::move(*record), process, kRunningApps);
    }
  }
}

// Polls the installed-app check, which reports through stillChecking whether it is still going,
// and treats the list again whenever its size changes. With sizes 5, 5, 8, the first pass treats 5
// entries, the second just sleeps a second, and the third treats all 8, where apps added before
// are refused by their ids. The time limit is tested only between passes, so a pass begun just
// before 30 seconds still finishes.
void AppInfoDataLoader::loadNotRunningApps() {
  const double started = platform::Clock::now().secondsSince1970;
  size_t previous = 0;
  bool stillChecking = true;
  auto ask = [&] {
    return AppInfoManagerEnvironment::sharedSingleton().findAppInfoManager()->getInstalledApps(
        &stillChecking);
  };
  while (stillChecking && !isNeedStop_.load() &&
         platform::Clock::now().secondsSince1970 - started <= kInstalledWaitLimit) {
    auto installed = ask();
    if (countOf(installed) == 0) {
      platform::sleepFor(kPollStep);
      installed = ask();
    }
    if (countOf(installed) > 0 && countOf(installed) == previous) {
      platform::sleepFor(kPollStep);
      continue;
    }
    previous = countOf(installed);
    if (isNeedStop_.load()) return;
    if (!installed) {
      platform::sleepFor(kPollStep);
      continue;
    }
    treatInstalled(*installed);
  }
}

// Entries pass through here again on later polls, so one whose record was not in the cache yet
// gets another chance if the list has changed size.
void AppInfoDataLoader::treatInstalled(const Value::Array& entries) {
  for (const Value& entry : entries) {
    if (isNeedStop_.load()) return;
    const auto scheme = AppInfoManagerHelper::isExistAppUsingLib(entry);
    auto record = getAppInfoByLib(entry, false, scheme, false, false);
    if (!record) continue;
    const auto own = (*record)["ou"].asString();
    if (!own || own->empty() || !AppInfoManagerHelper::isExistApp(*own)) continue;
    // The duplicate test must stay last: it claims the id, and an entry refused by the tests above
    // must leave that id free for a later entry or poll.
    if (!isDuplicateApp(*record)) addApp(std::move(*record), std::nullopt, kNotRunningApps);
  }
}

std::optional<Value> AppInfoDataLoader::getAppInfoByLib(const Value& entry, bool running,
                                                        const std::optional<std::string>& scheme,
                                                        bool uniqueAppName, bool synchronous) {
  std::lock_guard lock(mutex_);
  // Without a scheme, only a running app with a unique name is looked up, under a key made of the
  // name alone. An installed app without one ends here, before the cache is asked and a fetch can
  // start.
  if (!scheme && !(running && uniqueAppName)) return std::nullopt;
  const std::string key = AppInfoCache::getAppInfoLoadUrl(entry, scheme);
  return AppInfoManagerEnvironment::sharedSingleton().findAppInfoCache()->cacheDataWithKey(
      key, synchronous);
}

// Tests and claims in one step: the first record with id "7" inserts "AppId:7" and gives false,
// the next one gives true. A record without a text id is never a duplicate and claims nothing.
bool AppInfoDataLoader::isDuplicateApp(const Value& info) {
  const auto id = info["id"].asString();
  if (!id) return false;
  std::lock_guard lock(mutex_);
  return !loadedApps_.insert("AppId:" + *id).second;
}

bool AppInfoDataLoader::isDuplicateAppByName(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Shares the set with the ids, but a lower-cased name cannot equal an "AppId:" key, which has
  // capitals.
  return !loadedApps_.insert(platform::toLower(name)).second;
}

void AppInfoDataLoader::addApp(Value info, std::optional<Value> runningInfo, int type) {
  if (!isListType(type)) return;
  std::lock_guard lock(mutex_);
  lists_[type].push_back(AppInfoItem{std::move(info), std::move(runningInfo)});
}

// --- Lists and the cache file ----------------------------------------------------------------

std::optional<std::vector<AppInfoItem>> AppInfoDataLoader::getApps(int type, bool sort) {
  if (!isListType(type)) return std::nullopt;
  std::lock_guard lock(mutex_);
  return sortedCopy(lists_[type], sort);
}

std::optional<std::vector<AppInfoItem>> AppInfoDataLoader::getAppsWithCache(int type, bool sort) {
  if (!isListType(type)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!cachedListsHeld_) loadCache();
  return sortedCopy(cachedLists_[type], sort);
}

std::optional<double> AppInfoDataLoader::cacheDate() const {
  std::lock_guard lock(mutex_);
  return cacheDate_;
}

void AppInfoDataLoader::makeCache() {
  std::lock_guard lock(mutex_);
  for (int type = 0; type < 3; ++type) cachedLists_[type] = lists_[type];
  // From here on getAppsWithCache answers from memory and does not read the file, even if the
  // write below fails.
  cachedListsHeld_ = true;
  cacheDate_ = platform::Clock::now().secondsSince1970;
  writeCache();
}

void AppInfoDataLoader::writeCache() {
  Value::Dictionary file;
  for (int type = 0; type < 3; ++type) {
    Value::Array list;
    for (const AppInfoItem& item : cachedLists_[type]) list.push_back(item.toDictionary());
    file[kListKeys[type]] = std::move(list);
  }
  if (cacheDate_) file["cacheDate"] = *cacheDate_;
  const auto bytes =
      platform::serializePropertyList(Value(std::move(file)), platform::PlistFormat::Xml);
  // Lists that cannot be serialized write nothing, so the earlier file stays as it is.
  if (bytes) platform::writeFileAtomically(filePath(), std::span<const uint8_t>(*bytes));
}

void AppInfoDataLoader::loadCache() {
  // Cleared before the read, so that a failed one leaves empty lists and no date.
  for (auto& list : cachedLists_) list.clear();
  cacheDate_.reset();
  // A damaged file is kept rather than replaced by the next save.
  auto cache = platform::readStoredFile(filePath(), kAppListCacheFileRules, parseAppListCacheFile);
  // cachedListsHeld_ stays false on this path, which is what makes the next getAppsWithCache try
  // the file again.
  if (!cache) return;
  for (int type = 0; type < 3; ++type) cachedLists_[type] = std::move(cache->lists[type]);
  cacheDate_ = cache->cacheDate;
  cachedListsHeld_ = true;
}

}  // namespace tidora
