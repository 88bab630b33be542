/*
 * Holds counters, flags and other values in one in-memory dictionary and mirrors it to a single
 * user defaults record. Setting the identifier loads that record over what is in memory and
 * registers for the termination notification; from then on a save writes the whole dictionary
 * back, less the transient keys. The typed setters share one kind check in setObject, while
 * addValue and appendValue work on the dictionary directly.
 */
#include "sdk/ads/VZAStatisticsCore.h"

#include <algorithm>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ApplicationNotifications.h"

namespace tidora {
namespace {

using Type = platform::Value::Type;

// The kind a value counts as for the typed setters: the three number types are one kind.
Type kindOf(const platform::Value& value) {
  // setNumber passes Integer as its kind, so a real such as 0.5 or a boolean must map to Integer
  // here to be accepted.
  return value.isNumber() ? Type::Integer : value.type();
}

// Whether a saved value is one the store can hold.
bool isStatisticsKind(const platform::Value& value) {
  switch (kindOf(value)) {
    case Type::String:
    case Type::Integer:
    case Type::Date:
    case Type::Array:
    case Type::Dictionary:
      return true;
    default:
      return false;
  }
}

}  // namespace

VZAStatisticsCore::VZAStatisticsCore() : userDefaults_(&platform::UserDefaults::standard()) {}

VZAStatisticsCore::~VZAStatisticsCore() {
  // The observer's callback captured this object, so it is removed before the members go; the save
  // then covers changes made since the last one.
  willTerminate_.remove();
  savePersistentStatistics();
}

void VZAStatisticsCore::loadPersistentStatistics() {
  const auto key = userDefaultsKey();
  if (!key) return;
  if (const auto record = userDefaults_->dictionaryForKey(*key)) {
    for (const auto& [name, value] : *record) {
      if (isStatisticsKind(value)) statistics_.insert_or_assign(name, value);
    }
  }
  // Runs over the merged store, so a transient key set in memory before the load goes too, even
  // when the record has no such entry.
  for (const auto& transient : transientStats_) statistics_.erase(transient);
}

void VZAStatisticsCore::savePersistentStatistics() {
  const auto key = userDefaultsKey();
  if (!key) return;
  platform::Value::Dictionary record;
  for (const auto& [name, value] : statistics_) {
    if (!isTransient(name)) record.emplace(name, value);
  }
  userDefaults_->setObject(*key, std::move(record));
  userDefaults_->synchronize();
}

void VZAStatisticsCore::setIdentifier(std::string identifier) {
  // Values already in the store stay and merge with the new record. Nothing is saved under the
  // previous identifier here, so a caller that wants that must synchronize first.
  willTerminate_.remove();
  identifier_ = std::move(identifier);
  loadPersistentStatistics();
  willTerminate_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kApplicationWillTerminateNotification, nullptr,
      [this](const platform::Notification&) { savePersistentStatistics(); });
}

std::optional<std::string> VZAStatisticsCore::userDefaultsKey() const {
  if (!identifier_) return std::nullopt;
  return "marquo_stats_" + *identifier_;
}

void VZAStatisticsCore::setString(const platform::Value& value, const std::string& key) {
  setObject(value, key, Type::String);
}

void VZAStatisticsCore::setNumber(const platform::Value& value, const std::string& key) {
  setObject(value, key, Type::Integer);
}

void VZAStatisticsCore::setDate(const platform::Value& value, const std::string& key) {
  setObject(value, key, Type::Date);
}

void VZAStatisticsCore::setArray(const platform::Value& value, const std::string& key) {
  setObject(value, key, Type::Array);
}

void VZAStatisticsCore::setDictionary(const platform::Value& value, const std::string& key) {
  setObject(value, key, Type::Dictionary);
}

int32_t VZAStatisticsCore::addValue(int32_t value, const std::string& key) {
  const platform::Value stored = object(key);
  // A real is truncated, so 2.9 plus 1 stores 3, and 2^32 + 4 counts as 4. Unsigned addition keeps
  // overflow defined: INT32_MAX plus 1 gives INT32_MIN.
  const int64_t current = stored.isNumber() ? stored.asInteger().value_or(0) : 0;
  // The stored number's int value keeps its low 32 bits; the sum wraps like the int it was.
  const auto sum =
      static_cast<int32_t>(static_cast<uint32_t>(current) + static_cast<uint32_t>(value));
  statistics_.insert_or_assign(key, platform::Value(sum));
  return sum;
}

void VZAStatisticsCore::appendValue(const platform::Value& value, const std::string& key) {
  if (value.isNull()) return;
  const auto found = statistics_.find(key);
  if (found == statistics_.end()) {
    statistics_.emplace(key, platform::Value::Array{value});
    return;
  }
  if (auto* array = found->second.arrayPtr()) array->push_back(value);
}

platform::Value VZAStatisticsCore::object(const std::string& key) const {
  const auto found = statistics_.find(key);
  return found == statistics_.end() ? platform::Value() : found->second;
}

void VZAStatisticsCore::setObject(const platform::Value& value, const std::string& key, Type kind) {
  if (value.isNull() || kindOf(value) != kind) return;
  statistics_.insert_or_assign(key, value);
}

bool VZAStatisticsCore::isTransient(const std::string& key) const {
  return std::find(transientStats_.begin(), transientStats_.end(), key) != transientStats_.end();
}

}  // namespace tidora
