/*
 * Keeps reminder plans in two structures, a vector that fixes their order and a map from name to
 * plan, both pointing at the same shared objects and guarded by one mutex. Loading turns bytes
 * into plan objects and feeds them through addPlan; saving goes the other way, from copies through
 * serializeChargePlansFile to an atomic write. File output, notification posts and statistics run
 * after the lock is released, on data gathered while it was held. The mutex is not recursive, so
 * code running under it must not call a method that locks it again.
 */
#include "src/device/ZNChargePlanManager.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "publish/QVStat/QVStat.h"

namespace tidora {

using platform::Date;
using platform::Value;

std::unique_ptr<ZNChargePlanManager> ZNChargePlanManager::createDefault() {
  auto manager = std::make_unique<ZNChargePlanManager>();
  // The text carries no zone and is read in the current one, so 21:30 means 21:30 on the user's
  // own clock.
  auto at = [](const char* text) { return platform::parseDate(text, "yyyy-MM-dd HH:mm:ss"); };
  // The 1970 date lies in the past, yet checkAllPleansEnable leaves both default plans on or off
  // as they are: they have 2 and 7 selected days, and it expires only plans with none.
  manager->addPlan(ZNChargePlanItem::planWithName(
      std::nullopt, ZNChargePlanItem::kStorageClean, at("1970-01-01 21:30:00"), true,
      ZNChargePlanWeekInterval::intervalWithWeekDays({3, 6})));
  manager->addPlan(ZNChargePlanItem::planWithName(
      std::nullopt, ZNChargePlanItem::kMemoryBoost, at("1970-01-01 12:30:00"), false,
      ZNChargePlanWeekInterval::intervalWithAllWeekDays()));
  return manager;
}

std::optional<ZNChargePlansFile> parseChargePlansFile(std::span<const uint8_t> bytes) {
  const std::optional<Value> root = platform::parsePropertyList(bytes);
  if (!root || !root->isDictionary()) return std::nullopt;
  ZNChargePlansFile file;
  // A missing "plans" or one of another type gives no array pointer, so the file still loads, with
  // zero plans.
  if (const Value::Array* plans = (*root)["plans"].arrayPtr()) {
    for (const Value& entry : *plans) {
      if (entry.isDictionary()) file.plans.push_back(ZNChargePlanItem::planWithDict(entry));
    }
  }
  const Value& enable = (*root)["enable"];
  // A boolean or a number counts here; the string "1" is not a number and reads as off.
  file.enable = enable.isNumber() && enable.asBool().value_or(false);
  return file;
}

std::optional<platform::Data> serializeChargePlansFile(const ZNChargePlansFile& file) {
  Value::Array plans;
  for (const auto& plan : file.plans) {
    if (plan) plans.push_back(plan->toDict());
  }
  const Value root = Value::Dictionary{{"plans", std::move(plans)}, {"enable", file.enable}};
  return platform::serializePropertyList(root, platform::PlistFormat::Xml);
}

std::unique_ptr<ZNChargePlanManager> ZNChargePlanManager::loadFromFile(
    const std::filesystem::path& path) {
  std::optional<ZNChargePlansFile> file =
      platform::readStoredFile(path, kFileRules, parseChargePlansFile);
  if (!file) return nullptr;
  auto manager = std::make_unique<ZNChargePlanManager>();
  // Going through addPlan fills the list and the name map together; when two entries share a name,
  // the later one in the file is found by it.
  for (auto& plan : file->plans) manager->addPlan(std::move(plan));
  // Set without the lock, since no other thread can know this manager before it is returned.
  manager->enable_ = file->enable;
  return manager;
}

std::unique_ptr<ZNChargePlanManager> ZNChargePlanManager::loadFromFileOrDefault(
    const std::filesystem::path& path) {
  if (auto loaded = loadFromFile(path)) return loaded;
  return createDefault();
}

void ZNChargePlanManager::saveToFile(const std::filesystem::path& path) const {
  ZNChargePlansFile file;
  {
    std::lock_guard lock(mutex_);
    // Copies, so that an edit on another thread cannot change a plan while it is written.
    for (const PlanPtr& plan : plans_) {
      file.plans.push_back(std::make_shared<ZNChargePlanItem>(plan->copyWithOwnRule()));
    }
    file.enable = enable_;
  }
  // Converting and writing happen outside the lock, so a slow disk does not hold up threads that
  // read or edit plans.
  const std::optional<platform::Data> bytes = serializeChargePlansFile(file);
  // When the plans cannot be serialized nothing is written, and the file from the previous save
  // stays as it was.
  if (bytes) platform::writeFileAtomically(path, *bytes);
}

bool ZNChargePlanManager::addPlan(PlanPtr plan) {
  if (!plan) return false;
  std::lock_guard lock(mutex_);
  // Compares pointers, not names or contents: a second object with equal fields is accepted.
  if (std::find(plans_.begin(), plans_.end(), plan) != plans_.end()) return false;
  // The map takes its copy of the pointer first, because the next line moves it away and leaves
  // `plan` null.
  planDict_[plan->name] = plan;
  plans_.push_back(std::move(plan));
  return true;
}

void ZNChargePlanManager::removePlan(const PlanPtr& plan) {
  if (!plan) return;
  std::lock_guard lock(mutex_);
  auto listed = std::find(plans_.begin(), plans_.end(), plan);
  if (listed == plans_.end()) return;
  plans_.erase(listed);
  // Another plan may carry the same name and own the map entry; it keeps it.
  auto mapped = planDict_.find(plan->name);
  if (mapped != planDict_.end() && mapped->second == plan) planDict_.erase(mapped);
}

bool ZNChargePlanManager::containsPlan(const PlanPtr& plan) const {
  std::lock_guard lock(mutex_);
  return plan && std::find(plans_.begin(), plans_.end(), plan) != plans_.end();
}

ZNChargePlanManager::PlanPtr ZNChargePlanManager::planForName(std::string_view name) const {
  std::lock_guard lock(mutex_);
  // The map's std::less<> comparator lets the string_view be looked up without building a
  // std::string.
  auto mapped = planDict_.find(name);
  return mapped == planDict_.end() ? nullptr : mapped->second;
}

std::vector<ZNChargePlanManager::PlanPtr> ZNChargePlanManager::planArray() const {
  std::lock_guard lock(mutex_);
  return plans_;
}

std::vector<ZNChargePlanItem> ZNChargePlanManager::allPlans() const {
  std::lock_guard lock(mutex_);
  std::vector<ZNChargePlanItem> copies;
  copies.reserve(plans_.size());
  for (const PlanPtr& plan : plans_) copies.push_back(plan->copyWithOwnRule());
  return copies;
}

std::vector<ZNChargePlanManager::PlanPtr> ZNChargePlanManager::allEnabledPlans() const {
  std::lock_guard lock(mutex_);
  std::vector<PlanPtr> enabled;
  std::copy_if(plans_.begin(), plans_.end(), std::back_inserter(enabled),
               [](const PlanPtr& plan) { return plan->enable; });
  return enabled;
}

std::vector<ZNChargePlanManager::PlanPtr> ZNChargePlanManager::enabledPlanCopies() const {
  std::lock_guard lock(mutex_);
  std::vector<PlanPtr> copies;
  for (const PlanPtr& plan : plans_) {
    // The enabled test and the copy share one hold of the lock, so a plan cannot be switched off
    // or edited between them.
    if (plan->enable) copies.push_back(std::make_shared<ZNChargePlanItem>(plan->copyWithOwnRule()));
  }
  return copies;
}

void ZNChargePlanManager::updatePlan(const PlanPtr& plan,
                                     const std::function<void(ZNChargePlanItem&)>& edit) {
  if (!plan || !edit) return;
  std::lock_guard lock(mutex_);
  // A copy, not a reference: the edit may overwrite plan->name, and the old key is needed to find
  // the map entry.
  const std::string oldName = plan->name;
  edit(*plan);
  if (plan->name == oldName) return;
  // An unlisted plan is still edited, but its new name must not enter the map, or planForName
  // would return a plan the list lacks.
  if (std::find(plans_.begin(), plans_.end(), plan) == plans_.end()) return;
  auto mapped = planDict_.find(oldName);
  if (mapped != planDict_.end() && mapped->second == plan) planDict_.erase(mapped);
  // Takes the name over even if another listed plan had it, the same rule as in addPlan: the
  // latest claim wins.
  planDict_[plan->name] = plan;
}

size_t ZNChargePlanManager::planCount() const {
  std::lock_guard lock(mutex_);
  return plans_.size();
}

void ZNChargePlanManager::clearAll() {
  std::lock_guard lock(mutex_);
  plans_.clear();
  // A cleared plan must not be found by name either, or its pending reminder would still ring.
  planDict_.clear();
}

void ZNChargePlanManager::setPlans(std::vector<ZNChargePlanItem> plans) {
  // Both containers are built before the lock is taken, so other threads wait only for the two
  // moves below.
  std::vector<PlanPtr> listed;
  std::map<std::string, PlanPtr, std::less<>> named;
  for (ZNChargePlanItem& plan : plans) {
    listed.push_back(std::make_shared<ZNChargePlanItem>(std::move(plan)));
    // The key is read from the new object, since `plan` has just been moved from.
    named[listed.back()->name] = listed.back();  // the later of two same-named plans
  }
  // One step under the lock: a pass on another thread sees the old plans or the new ones,
  // never none.
  std::lock_guard lock(mutex_);
  plans_ = std::move(listed);
  planDict_ = std::move(named);
}

bool ZNChargePlanManager::enable() const {
  std::lock_guard lock(mutex_);
  return enable_;
}

void ZNChargePlanManager::setEnable(bool enable) {
  std::lock_guard lock(mutex_);
  enable_ = enable;
}

void ZNChargePlanManager::checkAllPleansEnable() {
  const Date now = platform::Clock::now();
  // The plans are switched off under the lock, where an edit on another thread cannot
  // interleave; the announcements go out after it, since their observers read the plans.
  std::vector<std::pair<PlanPtr, std::string>> expired;
  {
    std::lock_guard lock(mutex_);
    for (const PlanPtr& plan : plans_) {
      // A count of 0 selected days marks a one-shot plan; a repeating one has no single time after
      // which it is over.
      if (!plan->enable || plan->selectedWeekDayCount() != 0) continue;
      // Strictly earlier: a plan due at exactly `now` stays on until a later check, and a plan
      // without a time does not expire.
      if (!plan->notifyTime || !(*plan->notifyTime < now)) continue;
      plan->enable = false;
      // Keeps the pointer and a copy of the name, so the plan outlives a removal by an observer
      // and its name is not read unlocked.
      expired.emplace_back(plan, plan->name);
    }
  }
  const auto& center = platform::NotificationCenter::defaultCenter();
  for (const auto& [plan, name] : expired) {
    center.post("chargePlanRefreshView", plan.get(),
                Value::Dictionary{{kChargePlanUserInfoPlanName, name}});
    center.post("cp.ct");
  }
}

void ZNChargePlanManager::reportAlarmStatus() const {
  const std::shared_ptr<QVStat> stat = QVStat::sharedInstance();
  // Checked before any copying, so the call costs next to nothing while the statistics are not
  // running.
  if (!stat) return;
  // Copies: the start-up thread reports while the main thread may edit the plans.
  for (const PlanPtr& plan : enabledPlanCopies()) {
    // The time reads as the original's date description did, and a plan without one as nil.
    const std::string time = plan->notifyTime
                                 ? platform::formatDate(*plan->notifyTime, "yyyy-MM-dd HH:mm:ss Z",
                                                        platform::CalendarZone::Utc)
                                 : "(null)";
    // Every type other than kStorageClean is reported as Memory, unknown values included.
    const char* kind = plan->notifyType == ZNChargePlanItem::kStorageClean ? "Storage" : "Memory";
    stat->trackAlarmFuncUsing(time, std::string("CurrentExistAlermStatus[") + kind + "]",
                              plan->interval ? plan->interval->description() : "(null)");
  }
}

}  // namespace tidora
