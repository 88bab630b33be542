/*
 * Answers which library entries are installed, from a stored list that is rebuilt in the
 * background once it is too old. A request passes through tryUpdate, which loads the file if
 * needed and may start a check. The check gathers hits in checkIngAppList_, and finishCheck turns
 * them into the stored dictionary on the main loop. status_ is 1 from start to finish and keeps a
 * second check out. The methods call one another with mutex_ held, which is why it is recursive.
 */
#include "src/common/AppInfoManager.h"

#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "src/common/AppInfoManagerHelper.h"
#include "src/common/AppInfoUrlSchemeLibs.h"

namespace tidora {
using platform::Value;

namespace {

// One day in seconds. The test is "greater than", so a list aged exactly 86400 still counts as
// good.
constexpr double kInstalledListLifetime = 86400;

std::mutex g_currentMutex;
// Weak, so this global never keeps a manager alive; once the last owner lets go, the next find
// makes another.
std::weak_ptr<AppInfoManager> g_current;

}  // namespace

std::shared_ptr<AppInfoManager> AppInfoManager::create() {
  // The constructor is protected, so std::make_shared could not call it.
  return std::shared_ptr<AppInfoManager>(new AppInfoManager());
}

std::shared_ptr<AppInfoManager> AppInfoManager::findCurrentInstance() {
  // Held across the creation too, or two threads could each make an instance.
  std::lock_guard lock(g_currentMutex);
  if (auto live = g_current.lock()) return live;
  auto made = create();
  g_current = made;
  return made;
}

std::filesystem::path AppInfoManager::filePath() {
  return AppInfoManagerHelper::getCachePath(kInstalledAppsFile);
}

void AppInfoManager::loadCache() {
  std::lock_guard lock(mutex_);
  appInfoDict_.reset();
  // A damaged list is kept rather than replaced by the next check's.
  if (auto stored = platform::readStoredDictionary(filePath(), kInstalledAppsFileRules)) {
    appInfoDict_ = Value(std::move(*stored));
  }
}

bool AppInfoManager::isExpiredLocked() const {
  if (!appInfoDict_) return true;
  // A list stamped ahead of now counts as unstamped: it would be kept until the clock got there.
  const auto age = platform::secondsSinceStamp((*appInfoDict_)["time"].asDate());
  return !age || *age > kInstalledListLifetime;
}

void AppInfoManager::tryUpdate() {
  std::lock_guard lock(mutex_);
  if (!appInfoDict_) loadCache();
  if (isExpiredLocked()) startLoadInstalledApps();
}

bool AppInfoManager::isRuning() const {
  std::lock_guard lock(mutex_);
  return status_ == 1;
}

std::optional<Value::Array> AppInfoManager::getInstalledApps(bool* stillChecking) {
  std::lock_guard lock(mutex_);
  tryUpdate();
  if (stillChecking) *stillChecking = false;
  if (appInfoDict_ && appInfoDict_->contains("list")) {
    if (const Value::Array* list = (*appInfoDict_)["list"].arrayPtr()) return *list;
    return std::nullopt;
  }
  if (stillChecking) *stillChecking = true;
  // A copy taken under the lock, so the caller's list does not change while the check adds to its
  // own.
  return checkIngAppList_;
}

void AppInfoManager::startLoadInstalledApps() {
  std::optional<Value::Array> library;
  {
    std::lock_guard lock(mutex_);
    if (status_ != 0) return;
    status_ = 1;
    checkIngAppList_ = Value::Array{};
  }
  library = AppInfoUrlSchemeLibs::loadProc_Url_Libs();
  // The captured self keeps the manager alive until finishCheck has run, even if every other owner
  // drops it meanwhile.
  platform::runInBackground([self = shared_from_this(), library = std::move(library)] {
    if (library) {
      for (const Value& entry : *library) {
        if (!AppInfoManagerHelper::isExistAppUsingLib(entry)) continue;
        // Locked only to add a hit, after the scheme was tested, so readers are not held up by
        // that test.
        std::lock_guard lock(self->mutex_);
        self->checkIngAppList_->push_back(entry);
      }
    }
    // Posted even when the library did not load, because only finishCheck sets status_ back to 0.
    platform::runOnMain([self] { self->finishCheck(); });
  });
}

void AppInfoManager::finishCheck() {
  std::lock_guard lock(mutex_);
  appInfoDict_ = Value::Dictionary{{"list", *checkIngAppList_}, {"time", platform::Clock::now()}};
  if (const auto bytes =
          platform::serializePropertyList(*appInfoDict_, platform::PlistFormat::Xml)) {
    platform::writeFileAtomically(filePath(), std::span<const uint8_t>(*bytes));
  }
  status_ = 0;
}

}  // namespace tidora
