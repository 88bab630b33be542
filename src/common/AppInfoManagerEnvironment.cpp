/*
 * Hands out one shared instance of each of three classes, fetched on the first find and kept until
 * disposed. The public finds and disposals only choose a field; the locking is done in findHeld
 * and disposeHeld, which all share mutex_.
 */
#include "src/common/AppInfoManagerEnvironment.h"

#include <utility>

#include "platform/foundation/RunLoop.h"
#include "src/common/AppInfoCache.h"
#include "src/common/AppInfoManager.h"
#include "src/common/AppInfoUrlSchemeLibs.h"

namespace tidora {
namespace {

// The lock stays held while T::findCurrentInstance runs, so threads that find at the same moment
// get the same instance.
template <typename T>
std::shared_ptr<T> findHeld(std::mutex& mutex, std::shared_ptr<T>& field) {
  std::lock_guard lock(mutex);
  if (!field) field = T::findCurrentInstance();
  return field;
}

// Takes the instance out under the lock and lets it go outside it, so that an instance freed
// here never runs its destructor while the environment is locked.
template <typename T>
void disposeHeld(std::mutex& mutex, std::shared_ptr<T>& field) {
  std::shared_ptr<T> released;
  {
    std::lock_guard lock(mutex);
    // The move leaves the field null, which is what makes the next findHeld fetch an instance
    // again.
    released = std::move(field);
  }
}

}  // namespace

AppInfoManagerEnvironment& AppInfoManagerEnvironment::sharedSingleton() {
  // Allocated and never deleted, so no destructor runs at exit while another thread may still be
  // using it.
  static AppInfoManagerEnvironment* const environment = new AppInfoManagerEnvironment();
  return *environment;
}

std::shared_ptr<AppInfoManager> AppInfoManagerEnvironment::findAppInfoManager() {
  return findHeld(mutex_, appInfoManager_);
}

std::shared_ptr<AppInfoUrlSchemeLibs> AppInfoManagerEnvironment::findAppInfoUrlSchemeLibs() {
  return findHeld(mutex_, appInfoUrlSchemeLibs_);
}

std::shared_ptr<AppInfoCache> AppInfoManagerEnvironment::findAppInfoCache() {
  return findHeld(mutex_, appInfoCache_);
}

void AppInfoManagerEnvironment::disposeAppInfoManager() {
  disposeHeld(mutex_, appInfoManager_);
}

void AppInfoManagerEnvironment::disposeAppInfoUrlSchemeLibs() {
  disposeHeld(mutex_, appInfoUrlSchemeLibs_);
}

void AppInfoManagerEnvironment::disposeAppInfoCache() {
  disposeHeld(mutex_, appInfoCache_);
}

void AppInfoManagerEnvironment::disposeEnvironment() {
  if (!platform::isMainThread()) {
    // Capturing this is sound because the environment is never destroyed.
    platform::runOnMain([this] { disposeEnvironment(); });
    return;
  }
  disposeAppInfoCache();
  disposeAppInfoManager();
  disposeAppInfoUrlSchemeLibs();
}

}  // namespace tidora
