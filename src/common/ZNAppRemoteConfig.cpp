// The framework object's remote configuration: the hot-update package that steers options and
// user defaults.
#include <utility>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "src/common/ZNApp.h"

namespace tidora {

using platform::Value;

namespace {

// The gate of the periodic services: nothing within `interval` seconds after the last pass. A
// pass in the same second, or after the clock was set back, goes ahead, as the times compare
// unsigned.
bool passGate(uint32_t& last, uint32_t interval) {
  const uint32_t now = ZNApp::timeTick();
  // With last at 1000 and an interval of 120, a call at 1119 is refused and one at 1120 passes. At
  // 1000 or 990 the first comparison fails, so the call goes ahead.
  if (last < now && now - last < interval) return false;
  last = now;
  return true;
}

}  // namespace

bool ZNApp::remoteConfig_TryLoad() {
  // The gate is spent even when the file turns out to be missing, so the next look waits a whole
  // interval.
  if (!passGate(lasttickLoadRemoteConfig_, kRemoteConfigLoadSeconds)) return false;
  const std::filesystem::path file = cachesPath() / kRemoteConfigFolder / kRemoteConfigFileName;
  if (!platform::fileExists(file)) return false;
  std::shared_ptr<const Value> loaded;
  // An unreadable file leaves the pointer null, and the swap below then drops the old
  // configuration. A missing file has already returned above and keeps it.
  if (auto read = platform::readStoredDictionary(file, kRemoteConfigFileRules)) {
    loaded = std::make_shared<const Value>(std::move(*read));
  }
  {
    // Only the pointer is swapped under the lock. Readers copy it and use the constant tree
    // unlocked. The lock is released before the notice goes out, because an observer may query an
    // option and take it again.
    std::lock_guard lock(remoteConfigLock_);
    remoteConfig_ = std::move(loaded);
  }
  auto post = [this] { notificationCenter_.post(kRemoteConfigDidUpdateNotification); };
  if (platform::isMainThread()) {
    post();
  } else {
    postToMain(post);
  }
  return true;
}

std::optional<ZNApp::UserDefaultsOverride> ZNApp::remoteConfig_TryOverrideUserDefaults() {
  if (!passGate(lasttickOverrideUserDefaults_, kRemoteConfigOverrideSeconds)) return std::nullopt;
  std::shared_ptr<const Value> config;
  {
    std::lock_guard lock(remoteConfigLock_);
    config = remoteConfig_;
  }
  if (!config) return std::nullopt;
  UserDefaultsOverride done;
  const Value& section = (*config)["userdefaults"];
  // A configuration without this section still counts as a completed pass with empty lists, unlike
  // a closed gate or no configuration.
  if (!section.isDictionary()) {
    lastUserDefaultsOverride_ = done;
    return done;
  }
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  // Deleting comes before adding, so a key named in both lists ends with the added value.
  if (const Value::Array* keys = section["delete"].arrayPtr()) {
    for (const Value& key : *keys) {
      const std::string* name = key.stringPtr();
      if (!name) continue;
      defaults.remove(*name);
      done.removed.push_back(*name);
    }
  }
  if (const Value::Dictionary* values = section["add"].dictionaryPtr()) {
    for (const auto& [key, value] : *values) {
      // A value that the defaults refuse is not reported as set.
      if (defaults.setObject(key, value)) done.set.push_back(key);
    }
  }
  defaults.synchronize();
  lastUserDefaultsOverride_ = done;
  return done;
}

Value ZNApp::queryRemoteOption(std::string_view key) const {
  std::shared_ptr<const Value> config;
  {
    std::lock_guard lock(remoteConfigLock_);
    config = remoteConfig_;
  }
  if (!config) return Value();
  return (*config)["options"][key];
}

Value ZNApp::remoteConfig() const {
  std::lock_guard lock(remoteConfigLock_);
  return remoteConfig_ ? *remoteConfig_ : Value();
}

void ZNApp::remoteConfigDidUpdate() {
  const Value option = queryRemoteOption(kStatisticsUploadIntervalOption);
  // The option may be a number or text: 12.9 gives 12 and "600" gives 600, while "soon" gives 0
  // and so the default.
  int64_t seconds = option.asInteger().value_or(0);
  if (const std::string* text = option.stringPtr()) seconds = platform::integerValue(*text);
  statisticsUploadMinInterval_ =
      seconds > 0 ? static_cast<uint32_t>(seconds) : kDefaultStatisticsUploadMinInterval;
}

void ZNApp::luDidUpdatePackage(const std::string& path, const Value&, bool update) {
  if (!update) return;
  postToMain([this, path] {
    notificationCenter_.post(kPackageDidUpdateNotification, this,
                             Value::Dictionary{{"path", path}});
  });
  // The reload still passes the gate, so a package installed soon after a load is picked up by a
  // later call.
  if (path.find(kRemoteConfigFolder) != std::string::npos) {
    postToMain([this] { remoteConfig_TryLoad(); });
  }
}

void ZNApp::postToMain(std::function<void()> work) {
  // The work is dropped if the object has gone before the main thread gets to it; the weak pointer
  // does not keep it alive.
  platform::runOnMain([alive = std::weak_ptr<int>(lifetime_), work = std::move(work)] {
    if (!alive.expired()) work();
  });
}

}  // namespace tidora
