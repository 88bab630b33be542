#include "src/common/AppInfoCache.h"

#include <fmt/format.h>

#include <atomic>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ResponseCache.h"
#include "src/common/AppInfoManagerHelper.h"
#include "src/common/CommomURL.h"

namespace tidora {
using platform::Value;

namespace {

constexpr double kRecordLifetime = 86400;
// A negative record is stamped this much later, so it is asked for again after 47 hours
// instead of 24: the service will rarely have learnt of the app by the next day.
constexpr double kNegativeRecordExtraLife = 82800;
constexpr double kSaveDelay = 3.0;

constexpr std::string_view kRequiredKeys[] = {"id", "en", "Cn", "tw", "lo", "ou",
                                              "l",  "ph", "ti", "p",  "u",  "gn"};

std::mutex g_currentMutex;
std::weak_ptr<AppInfoCache> g_current;

// Writes are stopped for the process, not per instance: the storage clean stops them while
// no cache may be alive, and the cache made afterwards must still keep off the filling disk.
std::atomic<bool> g_writesStopped{false};
// The cache whose save was held back while writes were stopped, saved when they resume.
std::mutex g_heldBackMutex;
std::shared_ptr<AppInfoCache> g_heldBack;

bool isNegative(const Value& record) {
  return record["empty"].asString() == "1";
}

double ageInDays(const Value& record) {
  const double stamped = record["time"].asReal().value_or(0);
  return (platform::Clock::now().secondsSince1970 - stamped) / kRecordLifetime;
}

// The record's key: what follows the URL's last "/".
std::string keyOfUrl(const std::string& url) {
  const size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

// `value` without the JSON nulls in it, at any depth. A null says no more than a missing member,
// and a property list cannot hold one: one null in one record failed every save of the file.
Value withoutNulls(Value value) {
  if (auto* dictionary = value.dictionaryPtr()) {
    for (auto it = dictionary->begin(); it != dictionary->end();) {
      if (it->second.isNull()) {
        it = dictionary->erase(it);
      } else {
        it->second = withoutNulls(std::move(it->second));
        ++it;
      }
    }
  } else if (auto* array = value.arrayPtr()) {
    std::erase_if(*array, [](const Value& element) { return element.isNull(); });
    for (Value& element : *array) element = withoutNulls(std::move(element));
  }
  return value;
}

}  // namespace

std::optional<Value> parseAppInfoRecord(std::string_view body) {
  if (body.empty()) return std::nullopt;
  auto record = platform::parseJson(body);
  if (!record || !record->isDictionary()) return std::nullopt;
  for (std::string_view key : kRequiredKeys) {
    if (!(*record)[key].isString()) return std::nullopt;
  }
  // Every record held is saved with the others in one file: one that cannot go into it would
  // keep them all from being saved.
  Value stored = withoutNulls(std::move(*record));
  if (!platform::serializePropertyList(stored, platform::PlistFormat::Xml)) return std::nullopt;
  return stored;
}

Value::Dictionary parseAppInfoCacheFile(std::span<const uint8_t> bytes) {
  const auto stored = platform::parsePropertyList(bytes);
  if (!stored || !stored->isDictionary()) return {};
  Value::Dictionary records = *stored->dictionaryPtr();
  // The reader takes a NUL in a text or key that no save can write: such a record, kept, would fail
  // every later save of the file, so the damage would never be written over.
  std::erase_if(records, [](const auto& entry) {
    return !platform::serializePropertyList(Value(Value::Dictionary{entry}),
                                            platform::PlistFormat::Xml);
  });
  return records;
}

std::shared_ptr<AppInfoCache> AppInfoCache::create() {
  return std::shared_ptr<AppInfoCache>(new AppInfoCache());
}

std::shared_ptr<AppInfoCache> AppInfoCache::findCurrentInstance() {
  std::lock_guard lock(g_currentMutex);
  if (auto live = g_current.lock()) return live;
  auto made = create();
  g_current = made;
  return made;
}

AppInfoCache::AppInfoCache() : appInfoCache_(LoadSrvDataFromCache()) {}

AppInfoCache::~AppInfoCache() = default;

std::filesystem::path AppInfoCache::filePath() {
  return AppInfoManagerHelper::getCachePath(kAppInfoCacheFile);
}

Value::Dictionary AppInfoCache::LoadSrvDataFromCache() {
  const platform::StoredFile stored = platform::openStoredFile(filePath(), kAppInfoCacheFileRules);
  if (!stored.read()) return {};
  return parseAppInfoCacheFile(stored.bytes);
}

bool AppInfoCache::WriteSrvDataToCache(const Value::Dictionary& records) {
  if (records.empty()) return false;
  const auto bytes = platform::serializePropertyList(Value(records), platform::PlistFormat::Xml);
  if (!bytes) return false;
  // One rename replaces the old file: a write failing on a full disk leaves every record there.
  return platform::writeFileAtomically(filePath(), std::span<const uint8_t>(*bytes));
}

std::string AppInfoCache::getAppInfoLoadUrl(const Value& entry,
                                            const std::optional<std::string>& scheme) {
  const std::string proname = entry["proname"].asString().value_or("(null)");
  std::string text;
  if (!scheme || scheme->empty()) {
    text = platform::toLower("energyrank__" + proname);
  } else {
    std::string escaped = *scheme;
    for (size_t at = escaped.find("://"); at != std::string::npos;
         at = escaped.find("://", at + 2)) {
      escaped.replace(at, 3, "@@");
    }
    text = fmt::format("energyrank__{}__{}", proname, escaped);
  }
  return AppInfoManagerHelper::md5(text, true) + ".json";
}

std::string AppInfoCache::recordUrl(const std::string& key) {
  return CommomURL::sharedMyURL().get_URL_APP_INFO() + key;
}

std::optional<Value> AppInfoCache::cacheDataWithKey(const std::string& key, bool synchronous) {
  std::lock_guard lock(mutex_);
  std::optional<Value> result;
  if (const auto it = appInfoCache_.find(key); it != appInfoCache_.end()) result = it->second;
  const bool stale = !result || ageInDays(*result) >= 1;
  if (stale) {
    const std::string url = recordUrl(key);
    if (synchronous && (!result || isNegative(*result))) {
      // The blocking fetch goes through the home's response cache; the main-thread one below
      // neither reads nor writes it, as requests of the shared queue never do.
      platform::HttpRequest request = platform::HttpRequest::get(url);
      request.responseCache = platform::ResponseCache::shared();
      parseRequest(platform::HttpClient::sendSync(request), url);
      result.reset();
      if (const auto it = appInfoCache_.find(key); it != appInfoCache_.end()) result = it->second;
    } else {
      platform::runOnMain([self = shared_from_this(), url] { self->dwonload(url); });
    }
  }
  if (result && isNegative(*result)) return std::nullopt;
  return result;
}

void AppInfoCache::dwonload(const std::string& url) {
  {
    // The loader looks the same apps up on every pass while it waits for the installed
    // check; one request per record is enough, and none once a fresh one has arrived.
    std::lock_guard lock(mutex_);
    const auto held = appInfoCache_.find(keyOfUrl(url));
    if (held != appInfoCache_.end() && ageInDays(held->second) < 1) return;
    if (!fetching_.insert(url).second) return;
  }
  platform::HttpClient::shared().start(
      platform::HttpRequest::get(url),
      [self = shared_from_this(), url](platform::HttpResponse response) {
        self->parseRequest(response, url);
        {
          std::lock_guard lock(self->mutex_);
          self->fetching_.erase(url);
        }
        // The request held the cache until a second after it ended.
        platform::performAfterDelay(nullptr, 1.0, [self] {});
      });
}

void AppInfoCache::parseRequest(const platform::HttpResponse& response, const std::string& url) {
  if (!response.succeeded()) return;
  auto record = parseAppInfoRecord(response.bodyString());
  if (!record) return;
  std::lock_guard lock(mutex_);
  storeLocked(std::move(*record), keyOfUrl(url));
}

void AppInfoCache::storeLocked(Value record, const std::string& key) {
  double stamp = platform::Clock::now().secondsSince1970;
  if (isNegative(record)) stamp += kNegativeRecordExtraLife;
  record.set("time", stamp);
  appInfoCache_[key] = std::move(record);
  if (!isDirty_) {
    platform::performAfterDelay(this, kSaveDelay, [self = shared_from_this()] { self->save(); });
  }
  isDirty_ = true;
}

void AppInfoCache::save() {
  std::lock_guard lock(mutex_);
  if (isWritingStopped()) {
    std::lock_guard held(g_heldBackMutex);
    g_heldBack = shared_from_this();
    return;
  }
  WriteSrvDataToCache(appInfoCache_);
  isDirty_ = false;
}

void AppInfoCache::stopWrites() {
  g_writesStopped.store(true);
}

void AppInfoCache::resumeWrites() {
  g_writesStopped.store(false);
  std::shared_ptr<AppInfoCache> pending;
  {
    std::lock_guard held(g_heldBackMutex);
    pending = std::move(g_heldBack);
  }
  if (pending) pending->save();
}

bool AppInfoCache::isWritingStopped() {
  return g_writesStopped.load();
}

}  // namespace tidora
