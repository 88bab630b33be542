/*
 * Builds and edits a statistics record held as one dictionary, in which the name, the creation
 * time and its local day are ordinary entries beside the caller's values. The constructor that
 * takes a name writes those entries and the accessors read them back from the same dictionary, so
 * a later addValue() on a reserved key changes what they return. Lookups of a missing key give an
 * empty result rather than an error.
 */
#include "publish/QVStat/QVStatV5Record.h"

#include <utility>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "publish/QVStat/NSDictionary+QVStatV5.h"
#include "publish/QVStat/NSString+QVStatV5.h"

namespace tidora {

std::string qvStatV5DayString(platform::Date date) {
  // The platform calendar is always Gregorian with fixed ASCII digits, so the day text does not
  // follow the user's calendar or numbering system the way a default formatter would.
  return platform::formatDate(date, "yyyyMMdd", platform::CalendarZone::Local);
}

QVStatV5Record::QVStatV5Record(platform::Value::Dictionary dict) : dict_(std::move(dict)) {}

QVStatV5Record::QVStatV5Record(const QVStatV5Record* prototype, const std::string& recordName,
                               std::optional<platform::Date> time) {
  // The copy comes first so that the reserved entries written below replace the prototype's: the
  // new record inherits its other values but has its own name, time and day.
  if (prototype) dict_ = prototype->dict_;
  // The clock is read once, so the time and the day entry cannot end up on different sides of
  // midnight.
  const platform::Date when = time.value_or(platform::Clock::now());
  dict_[kQVStatV5RecordNameKey] = qvStat_realActionName(recordName);
  dict_[kQVStatV5RecordTimeKey] = when;
  dict_[kQVStatV5RecordDateKey] = qvStatV5DayString(when);
}

std::string QVStatV5Record::recordName() const {
  auto it = dict_.find(kQVStatV5RecordNameKey);
  if (it == dict_.end()) return {};
  return it->second.asString().value_or("");
}

std::optional<platform::Date> QVStatV5Record::time() const {
  auto it = dict_.find(kQVStatV5RecordTimeKey);
  if (it == dict_.end()) return std::nullopt;
  return it->second.asDate();
}

void QVStatV5Record::addValue(const std::string& key, std::optional<platform::Value> value) {
  if (!value || value->isNull()) {
    if (auto it = dict_.find(key); it != dict_.end()) dict_.erase(it);
    return;
  }
  dict_[key] = std::move(*value);
}

void QVStatV5Record::addValues(const platform::Value::Dictionary& values) {
  // A null in `values` therefore removes that key from the record instead of being skipped.
  for (const auto& [key, value] : values) addValue(key, value);
}

std::optional<platform::Value> QVStatV5Record::valueForKey(const std::string& key) const {
  auto it = dict_.find(key);
  if (it == dict_.end()) return std::nullopt;
  return it->second;
}

std::string QVStatV5Record::description() const {
  return qvStat_v5Join(dict_);
}

std::vector<std::string> QVStatV5Record::allKeys() const {
  std::vector<std::string> keys;
  keys.reserve(dict_.size());
  for (const auto& entry : dict_) keys.push_back(entry.first);
  return keys;
}

std::shared_ptr<QVStatV5Record> QVStatV5Record::fromDictionary(
    const platform::Value::Dictionary& d) {
  return std::make_shared<QVStatV5Record>(d);
}

}  // namespace tidora
