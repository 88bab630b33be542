/*
 * Keeps a record's values in one dictionary that the constructor and the setters all write, so the
 * last write to a key wins.
 */
#include "publish/QVStat/ZNV5Data.h"

#include <cmath>
#include <utility>

#include "platform/foundation/Clock.h"

namespace tidora {

ZNV5Data::ZNV5Data(std::string action, platform::Value::Dictionary values)
    : data_(std::move(values)) {
  // Written after the values are moved in, so it replaces an "actionname" among them.
  data_["actionname"] = std::move(action);
}

platform::Value ZNV5Data::get(std::string key, platform::Value value) {
  if (value.isNull()) {
    data_.erase(key);
    return {};
  }
  auto& stored = data_[std::move(key)];
  stored = std::move(value);
  return stored;
}

void ZNV5Data::action(std::string name) {
  data_["actionname"] = std::move(name);
}

void ZNV5Data::appversion(std::string version) {
  data_["appversion"] = std::move(version);
}

void ZNV5Data::actiontime() {
  // Floored explicitly because the cast alone rounds toward zero.
  const double seconds = std::floor(platform::Clock::now().secondsSince1970);
  data_["actiontime"] = static_cast<int64_t>(seconds);
}

}  // namespace tidora
