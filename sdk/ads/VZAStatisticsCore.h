// A typed key-value store of statistics (strings, numbers, dates, arrays and dictionaries),
// kept in the user defaults under "marquo_stats_<identifier>" so that counters and flags carry
// over to the next process. Keys named transient are never saved, and are dropped from the
// store when the record is loaded.
//
// The record is loaded when the identifier is set and saved by synchronize(), when the
// application is about to terminate, and on destruction; nothing else writes it. A saved entry of
// a kind the store never holds (data, say) is ignored.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace platform {
class UserDefaults;
}

namespace tidora {

class VZAStatisticsCore {
 public:
  // An empty store over the standard user defaults, with no identifier (so nothing is loaded
  // or saved until one is set).
  VZAStatisticsCore();
  // Stops observing and saves.
  ~VZAStatisticsCore();
  VZAStatisticsCore(const VZAStatisticsCore&) = delete;
  VZAStatisticsCore& operator=(const VZAStatisticsCore&) = delete;

  // Adds every saved entry to the store, replacing values of the same keys, then removes every
  // transient key from the store. Nothing without an identifier or a saved record.
  void loadPersistentStatistics();
  // Replaces the saved record with the store's values less the transient keys (an empty
  // dictionary when there are none) and saves the user defaults at once. Nothing without an
  // identifier.
  void savePersistentStatistics();
  void synchronize() { savePersistentStatistics(); }

  // Takes `identifier` as the record's name, loads its record into the store and saves it
  // again when the application is about to terminate.
  void setIdentifier(std::string identifier);
  const std::optional<std::string>& identifier() const { return identifier_; }
  // "marquo_stats_<identifier>"; nullopt without an identifier.
  std::optional<std::string> userDefaultsKey() const;

  // Each stores `value` under `key` only when it is of the setter's kind (a number being a
  // boolean, an integer or a real); a null value or one of another kind changes nothing.
  void setString(const platform::Value& value, const std::string& key);
  void setNumber(const platform::Value& value, const std::string& key);
  void setDate(const platform::Value& value, const std::string& key);
  void setArray(const platform::Value& value, const std::string& key);
  void setDictionary(const platform::Value& value, const std::string& key);

  // The value stored under `key`, whatever its kind (null when none): the getters do not check.
  platform::Value stringForKey(const std::string& key) const { return object(key); }
  platform::Value numberForKey(const std::string& key) const { return object(key); }
  platform::Value dateForKey(const std::string& key) const { return object(key); }
  platform::Value arrayForKey(const std::string& key) const { return object(key); }
  platform::Value dictionaryForKey(const std::string& key) const { return object(key); }

  // Stores the stored number's 32-bit int value (0 when there is none, or it is no number) plus
  // `value` as an integer, and answers it. The sum wraps as 32-bit arithmetic does.
  int32_t addValue(int32_t value, const std::string& key);
  // Appends `value` to the array under `key` (making a one-element array when the key holds
  // nothing). A null value, or a key that holds something else than an array, changes nothing.
  void appendValue(const platform::Value& value, const std::string& key);

  void removeObjectForKey(const std::string& key) { statistics_.erase(key); }
  void removeAllObjects() { statistics_.clear(); }

  // Where the record is kept; not owned, and must outlive this object.
  platform::UserDefaults& userDefaults() const { return *userDefaults_; }
  void setUserDefaults(platform::UserDefaults& userDefaults) { userDefaults_ = &userDefaults; }
  const std::vector<std::string>& transientStats() const { return transientStats_; }
  void setTransientStats(std::vector<std::string> keys) { transientStats_ = std::move(keys); }

 private:
  platform::Value object(const std::string& key) const;
  void setObject(const platform::Value& value, const std::string& key, platform::Value::Type kind);
  bool isTransient(const std::string& key) const;

  platform::Value::Dictionary statistics_;
  platform::UserDefaults* userDefaults_;
  std::optional<std::string> identifier_;
  std::vector<std::string> transientStats_;
  platform::ObserverToken willTerminate_;
};

}  // namespace tidora
