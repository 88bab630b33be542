// The named timings of one statistics object, at most one per name, kept in the user defaults
// under "marquo_timing_<identifier>" so that a timing started before the app ended (a click
// whose landing page was still open) is reported by the next process. Timings named transient
// are never saved, and a saved one of that name is dropped when the record is loaded.
//
// The record is loaded when the identifier is set and saved by synchronize(), when the
// application is about to terminate, and on destruction; nothing else writes it. A saved entry of
// the wrong kind (not a timing's dictionary form) is ignored.
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "sdk/ads/VZATiming.h"

namespace platform {
class UserDefaults;
}

namespace tidora {

class VZATimingManager {
 public:
  // An empty collection over the standard user defaults, with no identifier (so nothing is
  // loaded or saved until one is set).
  VZATimingManager();
  // Stops observing and saves.
  ~VZATimingManager();
  VZATimingManager(const VZATimingManager&) = delete;
  VZATimingManager& operator=(const VZATimingManager&) = delete;

  // The timings, in name order; their names.
  std::vector<std::shared_ptr<VZATiming>> timings() const;
  std::vector<std::string> categories() const;

  // Merges the saved record into the collection: each saved timing replaces the one of its name,
  // and a saved name that is transient removes the timing of that name. Nothing without an
  // identifier or a saved record.
  void loadPersistentTimings();
  // Replaces the saved record with the non-transient timings' dictionary forms (an empty
  // dictionary when there are none) and saves the user defaults at once. Nothing without an
  // identifier.
  void savePersistentTimings();
  void synchronize() { savePersistentTimings(); }

  // Takes `identifier` as the record's name, loads its record into the collection and saves
  // it again when the application is about to terminate.
  void setIdentifier(std::string identifier);
  const std::optional<std::string>& identifier() const { return identifier_; }
  // "marquo_timing_<identifier>"; nullopt without an identifier.
  std::optional<std::string> userDefaultsKey() const;

  // Stores `timing` under its category, replacing any other of that name; null is ignored.
  void addTiming(std::shared_ptr<VZATiming> timing);
  // A new timing, not started, stored under `category` in place of any other.
  std::shared_ptr<VZATiming> addTimingWithCategory(const std::string& category);
  // The timing stored under `category`, or null.
  std::shared_ptr<VZATiming> timingForCategory(const std::string& category) const;
  // Removes whatever is stored under the timing's category; null is ignored.
  void removeTiming(const std::shared_ptr<VZATiming>& timing);
  void removeTimingForCategory(const std::string& category);
  void removeTimingsForCategories(const std::vector<std::string>& categories);
  void removeAllTimings();

  // Where the record is kept; not owned, and must outlive this object.
  platform::UserDefaults& userDefaults() const { return *userDefaults_; }
  void setUserDefaults(platform::UserDefaults& userDefaults) { userDefaults_ = &userDefaults; }
  const std::vector<std::string>& transientTimings() const { return transientTimings_; }
  void setTransientTimings(std::vector<std::string> names) { transientTimings_ = std::move(names); }

 private:
  bool isTransient(const std::string& name) const;

  std::map<std::string, std::shared_ptr<VZATiming>> timings_;
  platform::UserDefaults* userDefaults_;
  std::optional<std::string> identifier_;
  std::vector<std::string> transientTimings_;
  platform::ObserverToken willTerminate_;
};

}  // namespace tidora
