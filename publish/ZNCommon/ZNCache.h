// An in-memory cache whose entries expire: each object is kept for the lifetime given when it was
// added, counted in whole seconds on the installed clock. An expired entry is never answered; it
// is dropped when it is next looked up, or by a sweep that runs every 30 seconds on a background
// thread while the cache holds anything, so that objects nobody asks for again do not linger.
//
// ZNSingleCache keeps one object in the shared cache under a key of its own and makes it again
// on demand once it has expired; Sel_ZNSingleCache makes it with a function given at creation.
//
// Objects are held as std::any (usually a std::shared_ptr or a platform::Value); an empty any
// stands for "no object". Every method may be called from any thread; the sweep timer fires on
// the main run loop.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "publish/ZNCommon/ZNDisposableObject.h"

namespace tidora {

// One entry: the object and the second (since 1970) after which it is expired.
struct ZNCacheItem {
  std::string key;
  std::any obj;
  int64_t expireTime = 0;
};

class ZNCache : public ZNDisposableObject, public std::enable_shared_from_this<ZNCache> {
  struct Passkey {};

 public:
  // Seconds between two sweeps.
  static constexpr double kSweepInterval = 30;

  // A new, empty cache.
  static std::shared_ptr<ZNCache> create();
  // The process-wide cache, made on first use; it lives until exit.
  static ZNCache& sharedInstance();

  explicit ZNCache(Passkey) {}

  // Stores `obj` under `key` until `expire` seconds from now (whole seconds: now + expire, cut
  // to an integer), replacing any entry under the key, and starts the sweep unless it runs. An
  // empty `obj` or an `expire` of 0 or less removes the key instead.
  void addObject(std::any obj, const std::string& key, double expire);

  // The object under `key`, or an empty any when there is none or it has expired (an expired
  // entry is removed on the way).
  std::any objectForKey(const std::string& key);
  // The object under `key` when it holds a T; nullopt when there is none, it expired, or it holds
  // another type.
  template <typename T>
  std::optional<T> objectForKey(const std::string& key) {
    const std::any found = objectForKey(key);
    if (const T* value = std::any_cast<T>(&found)) return *value;
    return std::nullopt;
  }

  // True when objectForKey(key) would answer an object.
  bool containsKey(const std::string& key);
  // Removes the entry under `key`, if any.
  void removeObjectForKey(const std::string& key);

  // Entries held, expired ones not yet dropped included (diagnostics and tests).
  size_t count() const;
  // True while a sweep is scheduled or running.
  bool isSweepRunning() const;

 private:
  static int64_t nowSeconds();
  void startSweepLocked();
  // Drops every expired entry; schedules the next sweep while entries remain and the cache is
  // not disposed. Runs on a background thread.
  void checkExpire();

  mutable std::mutex mutex_;
  std::map<std::string, ZNCacheItem> dict_;
  bool timerRunning_ = false;
};

// One object kept in the shared cache for `expire` seconds under a fresh UUID key; the key is
// removed from the shared cache when this goes away.
class ZNSingleCache : public ZNDisposableObject {
 public:
  explicit ZNSingleCache(double expire);
  ~ZNSingleCache() override;

  static std::shared_ptr<ZNSingleCache> cacheWithExpire(double expire);

  // The cached object; when there is none, makes one with onCreateObj() (at most one thread at a
  // time does so, the others then find it) and stores it for the lifetime. Empty when there was
  // none and none could be made; nothing is stored then.
  std::any obj();
  // Stores `obj` for the lifetime; an empty any removes the cached object.
  void setObj(std::any obj);

  const std::string& key() const { return key_; }
  double expire() const { return expire_; }

 protected:
  // Makes the object when none is cached. The default makes nothing (an empty any).
  virtual std::any onCreateObj() { return {}; }

 private:
  const double expire_;
  const std::string key_;
  std::mutex createMutex_;
};

// A ZNSingleCache that makes its object by calling `creator` with `context`. With an empty
// creator it makes nothing.
class Sel_ZNSingleCache : public ZNSingleCache {
 public:
  using Creator = std::function<std::any(const std::any& context)>;

  Sel_ZNSingleCache(double expire, Creator creator, std::any context);

  static std::shared_ptr<Sel_ZNSingleCache> cacheWithExpire(double expire, Creator creator,
                                                            std::any context);

 protected:
  std::any onCreateObj() override;

 private:
  const Creator creator_;
  const std::any context_;
};

}  // namespace tidora
