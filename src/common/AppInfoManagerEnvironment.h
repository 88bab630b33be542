// AppInfoManagerEnvironment: the one object through which the app-list machinery reaches the
// current URL-scheme library, installed-app manager and app-info cache. It holds each instance
// from its first find until it is disposed, so all users share one while it is held; after a
// disposal the next find makes a fresh one that reads its files again.
//
// The finds run on the app-list loader's thread while disposals run on the main thread. A find
// answers an owning pointer, so an instance stays alive for the whole call made through it
// (`env.findAppInfoCache()->cacheDataWithKey(key)`) even when the environment lets it go
// meanwhile; the three fields are guarded by one lock.
#pragma once

#include <memory>
#include <mutex>

namespace tidora {

class AppInfoManager;
class AppInfoUrlSchemeLibs;
class AppInfoCache;

class AppInfoManagerEnvironment {
 public:
  // The process's environment; it lives until exit. Any thread.
  static AppInfoManagerEnvironment& sharedSingleton();

  AppInfoManagerEnvironment(const AppInfoManagerEnvironment&) = delete;
  AppInfoManagerEnvironment& operator=(const AppInfoManagerEnvironment&) = delete;

  // The held instance, taking the class's current one (made when none is alive) when nothing is
  // held. Never null. Any thread.
  std::shared_ptr<AppInfoManager> findAppInfoManager();
  std::shared_ptr<AppInfoUrlSchemeLibs> findAppInfoUrlSchemeLibs();
  std::shared_ptr<AppInfoCache> findAppInfoCache();

  // Lets the held instance go; it is freed once no call through it is running. Any thread.
  void disposeAppInfoManager();
  void disposeAppInfoUrlSchemeLibs();
  void disposeAppInfoCache();

  // Lets the cache, the manager and the library go, in that order: at once on the main thread,
  // on a later turn of the main loop when called from another thread. Any thread.
  void disposeEnvironment();

 private:
  AppInfoManagerEnvironment() = default;

  std::mutex mutex_;
  std::shared_ptr<AppInfoManager> appInfoManager_;
  std::shared_ptr<AppInfoUrlSchemeLibs> appInfoUrlSchemeLibs_;
  std::shared_ptr<AppInfoCache> appInfoCache_;
};

}  // namespace tidora
