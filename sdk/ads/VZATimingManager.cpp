/*
 * Keeps timings in a map ordered by name and copies it to and from one user defaults record.
 * Without an identifier there is no key, so loading and saving both return early; setting one
 * loads the record and registers an observer that saves at termination. The transient names and
 * the defaults store are read afresh on each load or save, so both must be set before the
 * identifier if they are to affect that first load.
 */
#include "sdk/ads/VZATimingManager.h"

#include <algorithm>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ApplicationNotifications.h"

namespace tidora {

VZATimingManager::VZATimingManager() : userDefaults_(&platform::UserDefaults::standard()) {}

VZATimingManager::~VZATimingManager() {
  // The observer's callback captures `this`, so it goes before the object does.
  willTerminate_.remove();
  savePersistentTimings();
}

std::vector<std::shared_ptr<VZATiming>> VZATimingManager::timings() const {
  std::vector<std::shared_ptr<VZATiming>> all;
  for (const auto& [name, timing] : timings_) all.push_back(timing);
  return all;
}

std::vector<std::string> VZATimingManager::categories() const {
  std::vector<std::string> names;
  for (const auto& [name, timing] : timings_) names.push_back(name);
  return names;
}

void VZATimingManager::loadPersistentTimings() {
  const auto key = userDefaultsKey();
  if (!key) return;
  const auto record = userDefaults_->dictionaryForKey(*key);
  if (!record) return;
  for (const auto& [name, form] : *record) {
    if (isTransient(name)) {
      // The loop walks the record, not timings_, so erasing here upsets no iterator.
      timings_.erase(name);
      continue;
    }
    // A malformed entry gives null and leaves a timing already held under that name as it was.
    if (auto timing = VZATiming::createWithDictionaryRepresentation(form)) {
      timings_.insert_or_assign(name, std::move(timing));
    }
  }
}

void VZATimingManager::savePersistentTimings() {
  const auto key = userDefaultsKey();
  if (!key) return;
  platform::Value::Dictionary record;
  for (const auto& [name, timing] : timings_) {
    if (!isTransient(name)) record.emplace(name, timing->dictionaryRepresentation());
  }
  userDefaults_->setObject(*key, std::move(record));
  userDefaults_->synchronize();
}

void VZATimingManager::setIdentifier(std::string identifier) {
  // Dropping the old observer first keeps a single one registered. Timings already held stay in
  // the map, merge with the new record and are later saved under the new key.
  willTerminate_.remove();
  identifier_ = std::move(identifier);
  loadPersistentTimings();
  willTerminate_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kApplicationWillTerminateNotification, nullptr,
      [this](const platform::Notification&) { savePersistentTimings(); });
}

std::optional<std::string> VZATimingManager::userDefaultsKey() const {
  if (!identifier_) return std::nullopt;
  return "marquo_timing_" + *identifier_;
}

void VZATimingManager::addTiming(std::shared_ptr<VZATiming> timing) {
  if (!timing) return;
  // The category is read while `timing` still points at the object; the next line moves the
  // pointer away.
  const std::string name = timing->category();
  timings_.insert_or_assign(name, std::move(timing));
}

std::shared_ptr<VZATiming> VZATimingManager::addTimingWithCategory(const std::string& category) {
  auto timing = VZATiming::create(category);
  timings_.insert_or_assign(category, timing);
  return timing;
}

std::shared_ptr<VZATiming> VZATimingManager::timingForCategory(const std::string& category) const {
  const auto found = timings_.find(category);
  return found == timings_.end() ? nullptr : found->second;
}

void VZATimingManager::removeTiming(const std::shared_ptr<VZATiming>& timing) {
  if (timing) timings_.erase(timing->category());
}

void VZATimingManager::removeTimingForCategory(const std::string& category) {
  timings_.erase(category);
}

void VZATimingManager::removeTimingsForCategories(const std::vector<std::string>& categories) {
  for (const auto& category : categories) timings_.erase(category);
}

void VZATimingManager::removeAllTimings() {
  timings_.clear();
}

bool VZATimingManager::isTransient(const std::string& name) const {
  return std::find(transientTimings_.begin(), transientTimings_.end(), name) !=
         transientTimings_.end();
}

}  // namespace tidora
