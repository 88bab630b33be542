/*
 * Stores objects with an absolute expiry second in a mutex-guarded map and checks that second both
 * on lookup and in a periodic sweep. The sweep is a chain of one-shot timers: each fires on the
 * main run loop, hands checkExpire() to a background thread, and is followed by another only while
 * entries remain. The single-object caches own no storage; they read and write the shared cache
 * under their own key and refill it on a miss.
 */
#include "publish/ZNCommon/ZNCache.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Timer.h"

namespace tidora {

std::shared_ptr<ZNCache> ZNCache::create() {
  return std::make_shared<ZNCache>(Passkey{});
}

ZNCache& ZNCache::sharedInstance() {
  // Never destroyed, so that objects that outlive static destruction can still remove their keys.
  static const auto* shared = new std::shared_ptr<ZNCache>(create());
  return **shared;
}

int64_t ZNCache::nowSeconds() {
  return static_cast<int64_t>(std::floor(platform::Clock::now().secondsSince1970));
}

void ZNCache::addObject(std::any obj, const std::string& key, double expire) {
  // Written as a negated comparison so that a NaN lifetime also removes the key.
  if (!obj.has_value() || !(expire > 0)) {
    removeObjectForKey(key);
    return;
  }
  // A lifetime beyond what the counter holds means "for good", not an overflow.
  const double until = static_cast<double>(nowSeconds()) + expire;
  // The bound lies just below the int64_t maximum of about 9.22e18; converting a larger double
  // would be undefined.
  const int64_t expireTime =
      until >= 9.0e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(until);
  std::lock_guard lock(mutex_);
  dict_[key] = ZNCacheItem{key, std::move(obj), expireTime};
  if (!timerRunning_) startSweepLocked();
}

std::any ZNCache::objectForKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = dict_.find(key);
  if (it == dict_.end()) return {};
  // Strictly less: an entry added at 1000.7 for 5 seconds gets 1005, is still answered at 1005.9
  // and is expired from 1006 on.
  if (it->second.expireTime < nowSeconds()) {
    dict_.erase(it);
    return {};
  }
  return it->second.obj;
}

bool ZNCache::containsKey(const std::string& key) {
  return objectForKey(key).has_value();
}

void ZNCache::removeObjectForKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  dict_.erase(key);
}

size_t ZNCache::count() const {
  std::lock_guard lock(mutex_);
  return dict_.size();
}

bool ZNCache::isSweepRunning() const {
  std::lock_guard lock(mutex_);
  return timerRunning_;
}

// The caller must hold mutex_, which guards timerRunning_. The timer holds only a weak reference,
// so a waiting sweep does not keep the cache alive.
void ZNCache::startSweepLocked() {
  timerRunning_ = true;
  std::weak_ptr<ZNCache> weak = weak_from_this();
  platform::Timer::scheduled(kSweepInterval, false, [weak] {
    std::shared_ptr<ZNCache> cache = weak.lock();
    if (!cache) return;
    platform::runInBackground([cache] { cache->checkExpire(); });
  });
}

void ZNCache::checkExpire() {
  std::lock_guard lock(mutex_);
  const int64_t now = nowSeconds();
  // Keys are gathered first because erasing the current entry would break the loop over the map.
  std::vector<std::string> expired;
  for (const auto& [key, item] : dict_) {
    if (item.expireTime < now) expired.push_back(key);
  }
  for (const std::string& key : expired) dict_.erase(key);
  // Decided under the same lock as addObject(), so an entry added around this moment either is
  // seen here or finds the flag false and starts a sweep.
  if (!dict_.empty() && !isDisposed()) {
    startSweepLocked();
  } else {
    timerRunning_ = false;
  }
}

ZNSingleCache::ZNSingleCache(double expire) : expire_(expire), key_(platform::uuidString()) {}

ZNSingleCache::~ZNSingleCache() {
  ZNCache::sharedInstance().removeObjectForKey(key_);
}

std::shared_ptr<ZNSingleCache> ZNSingleCache::cacheWithExpire(double expire) {
  return std::make_shared<ZNSingleCache>(expire);
}

std::any ZNSingleCache::obj() {
  ZNCache& cache = ZNCache::sharedInstance();
  if (std::any found = cache.objectForKey(key_); found.has_value()) return found;
  std::lock_guard lock(createMutex_);
  // Another thread may have made the object while this one waited for createMutex_. The mutex
  // stays held during onCreateObj(), so an override must not call obj() on the same instance.
  if (std::any found = cache.objectForKey(key_); found.has_value()) return found;
  std::any made = onCreateObj();
  if (made.has_value()) cache.addObject(made, key_, expire_);
  return made;
}

void ZNSingleCache::setObj(std::any obj) {
  ZNCache::sharedInstance().addObject(std::move(obj), key_, expire_);
}

Sel_ZNSingleCache::Sel_ZNSingleCache(double expire, Creator creator, std::any context)
    : ZNSingleCache(expire), creator_(std::move(creator)), context_(std::move(context)) {}

std::shared_ptr<Sel_ZNSingleCache> Sel_ZNSingleCache::cacheWithExpire(double expire,
                                                                      Creator creator,
                                                                      std::any context) {
  return std::make_shared<Sel_ZNSingleCache>(expire, std::move(creator), std::move(context));
}

std::any Sel_ZNSingleCache::onCreateObj() {
  if (!creator_) return {};
  return creator_(context_);
}

}  // namespace tidora
