// The reminder plans in their order, with one switch for all reminders, and their file: an XML
// property list {"plans": [plan entries in list order], "enable": the switch}. The reminder
// singleton owns one manager for the life of the process; the screens and the engines read
// and change plans through it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/StoredFile.h"
#include "src/device/ZNChargePlanItem.h"

namespace tidora {

// What a plans file holds.
struct ZNChargePlansFile {
  std::vector<std::shared_ptr<ZNChargePlanItem>> plans;  // in list order
  bool enable = false;
};

// The plans of a plans file's bytes (XML or binary property list): the entries of "plans" that
// are dictionaries, read by ZNChargePlanItem::planWithDict, and "enable" on only when it is a
// non-zero number. nullopt when the bytes are not a property-list dictionary. Pure; any thread.
std::optional<ZNChargePlansFile> parseChargePlansFile(std::span<const uint8_t> bytes);
// The XML property list the plans file holds for `file`; nullopt when a plan cannot be written.
std::optional<platform::Data> serializeChargePlansFile(const ZNChargePlansFile& file);

// The list, the name map, the switch and the fields of every listed plan are guarded by one
// lock, so every method may be called from any thread. The registration pass runs on whatever
// thread asks for it (the start-up thread among them) while the screens edit plans on the main
// thread: a listed plan is changed only through updatePlan(), and a thread that may run beside
// an edit reads copies (allPlans(), enabledPlanCopies()), never the shared plan objects.
class ZNChargePlanManager {
 public:
  using PlanPtr = std::shared_ptr<ZNChargePlanItem>;

  // No plans, reminders on.
  ZNChargePlanManager() = default;
  ZNChargePlanManager(const ZNChargePlanManager&) = delete;
  ZNChargePlanManager& operator=(const ZNChargePlanManager&) = delete;

  // The two plans of a first launch, not saved: storage clean at 21:30 on Wednesday and
  // Saturday (on), memory boost at 12:30 every day (off); reminders on.
  static std::unique_ptr<ZNChargePlanManager> createDefault();
  // The manager stored at `path`, or null when there is none: the file is missing, cannot be used
  // (said and left as it is, platform::openStoredFile), or cannot be read as a dictionary (kept as
  // damaged). Entries that are not dictionaries are skipped; a missing "enable" reads as off.
  static std::unique_ptr<ZNChargePlanManager> loadFromFile(const std::filesystem::path& path);
  // How the plans' file is kept: a few plans, far under the bound.
  static constexpr platform::StoredFileRules kFileRules = {"reminder plans", 4 << 20,
                                                           platform::LinkAtPath::kFollow};
  // loadFromFile, or createDefault when that gives nothing. Never null.
  static std::unique_ptr<ZNChargePlanManager> loadFromFileOrDefault(
      const std::filesystem::path& path);
  // Writes the file atomically. A failed write is not reported: the plans stay in memory and
  // the next save tries again.
  void saveToFile(const std::filesystem::path& path) const;

  // Appends the plan and maps its name to it. False for null or for a plan object already
  // listed. Two plan objects with the same name are both listed; the name maps to the later.
  bool addPlan(PlanPtr plan);
  // Removes the plan object from the list, and its name from the map when the name maps to
  // this very object. Null or an unlisted plan changes nothing.
  void removePlan(const PlanPtr& plan);
  // Whether this plan object is listed.
  bool containsPlan(const PlanPtr& plan) const;
  // The plan the name maps to, or null.
  PlanPtr planForName(std::string_view name) const;
  // The listed plan objects, in list order.
  std::vector<PlanPtr> planArray() const;
  // Copies of the plans (each with a rule of its own), in list order, for readers that only
  // look. Any thread.
  std::vector<ZNChargePlanItem> allPlans() const;
  // The plan objects that are switched on, in list order. As with planForName() and
  // planArray(), these are the shared objects: read their fields inside updatePlan() or from a
  // copy, since a registration pass on another thread may switch a plan off meanwhile.
  std::vector<PlanPtr> allEnabledPlans() const;
  // New plan objects holding copies of the plans that are switched on (each with a rule of its
  // own), in list order, all taken at one moment. Any thread.
  std::vector<PlanPtr> enabledPlanCopies() const;
  // Runs `edit` on the plan under the lock, so no reader sees a plan half changed (a read of a
  // shared plan's fields may go through it too); a changed name is mapped to the plan. `edit`
  // must not call back into the manager. Any thread.
  void updatePlan(const PlanPtr& plan, const std::function<void(ZNChargePlanItem&)>& edit);
  size_t planCount() const;
  bool isEmpty() const { return planCount() == 0; }
  // Forgets every plan, by list and by name.
  void clearAll();
  // Replaces every plan with new objects holding these values, in one step for other threads.
  void setPlans(std::vector<ZNChargePlanItem> plans);

  // The switch of all reminders.
  bool enable() const;
  void setEnable(bool enable);

  // Switches off every enabled one-shot plan whose time has passed, posting on the default
  // centre, for each, "chargePlanRefreshView" (object: the plan; userInfo {"planName": its
  // name}) and then "cp.ct", on the calling thread after the lock is let go (observers may call
  // the manager). Nothing is saved. Any thread.
  void checkAllPleansEnable();
  // Sends one reminder statistics event per enabled plan, in list order: the time as
  // "2026-03-02 07:00:00 +0000" (UTC), the action "CurrentExistAlermStatus[Storage]" for a
  // storage plan and "...[Memory]" for any other, and the repeat text. Nothing when the
  // statistics are not running. Any thread.
  void reportAlarmStatus() const;

 private:
  mutable std::mutex mutex_;
  std::vector<PlanPtr> plans_;
  std::map<std::string, PlanPtr, std::less<>> planDict_;
  bool enable_ = true;
};

}  // namespace tidora
