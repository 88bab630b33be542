// One statistics record: a dictionary of named values that carries its own name and time under
// reserved keys. Records are what the merge rules fold together, what the record cache writes
// to disk, and what an upload sends, one text line each.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace tidora {

// The reserved keys every record made from a name holds.
inline constexpr char kQVStatV5RecordNameKey[] = "actionname";  // the stored name (before '#')
inline constexpr char kQVStatV5RecordTimeKey[] = "actiontime";  // the time of creation, a date
inline constexpr char kQVStatV5RecordDateKey[] = "actiondate";  // that time as local "yyyyMMdd"

// The day of `date` as "yyyyMMdd" on the Gregorian calendar in the device's time zone, with
// fixed digits whatever the user's language: the form of "actiondate" and of the day part of
// the keyed merge rules. Any thread.
std::string qvStatV5DayString(platform::Date date);

// Records are shared (std::shared_ptr<QVStatV5Record>) between a collection, its merge index and
// an upload batch. A record is not thread-safe by itself: the recorder's lock guards every
// record that is in the store.
class QVStatV5Record {
 public:
  // An empty record: no name, no time.
  QVStatV5Record() = default;
  // A record over `dict` as it was read from a cache file; nothing is checked or added.
  explicit QVStatV5Record(platform::Value::Dictionary dict);
  // The entries of `prototype` (none when null), then the reserved keys: "actionname" is
  // `recordName` cut before its first '#', "actiontime" is `time` (now by platform::Clock when
  // empty) and "actiondate" its local day.
  QVStatV5Record(const QVStatV5Record* prototype, const std::string& recordName,
                 std::optional<platform::Date> time = std::nullopt);

  // The stored name, "" when the record has none (such a record is never added to the store).
  std::string recordName() const;
  // The "actiontime" entry; empty when missing or not a date.
  std::optional<platform::Date> time() const;

  // Sets `key` to `value`. An empty value, or a null Value (which a property list cannot
  // hold), removes the key instead.
  void addValue(const std::string& key, std::optional<platform::Value> value);
  // addValue() for every entry of `values`.
  void addValues(const platform::Value::Dictionary& values);
  // The entry under `key`, empty when there is none.
  std::optional<platform::Value> valueForKey(const std::string& key) const;

  // The record's line in an upload: qvStat_v5Join of the dictionary.
  std::string description() const;
  // The live dictionary, not a copy; the reference is valid as long as the record.
  const platform::Value::Dictionary& toDictionary() const { return dict_; }
  platform::Value::Dictionary& toDictionary() { return dict_; }
  // The keys in dictionary (sorted) order.
  std::vector<std::string> allKeys() const;

  // A new record over a copy of `d`.
  static std::shared_ptr<QVStatV5Record> fromDictionary(const platform::Value::Dictionary& d);

 private:
  platform::Value::Dictionary dict_;
};

}  // namespace tidora
