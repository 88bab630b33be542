// The repeat rules of a reminder plan: which days its clock time comes round, and the fire
// times that follow from that. A plan's rule is stored in the plans file in its dictionary
// form, always with a "type" key naming the kind of rule.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace tidora {

// A repeat rule. A listed plan's rule is changed only through the plan manager's updatePlan;
// readers on other threads work on clones taken under the manager's lock.
class ZNChargePlanInterval {
 public:
  virtual ~ZNChargePlanInterval() = default;

  // A rule of its own with the same days, so that a copy of a plan shares nothing with it.
  virtual std::shared_ptr<ZNChargePlanInterval> clone() const = 0;

  // The name of the rule's kind, the "type" of its dictionary form.
  virtual std::string type() const = 0;
  // The rule's fire times for a plan whose clock time is that of `refTime`, ascending, the
  // first after now and none at or after `limit` (see the implementations); at most
  // `maxCount` repeating times. Empty when there is no reference time.
  virtual std::vector<platform::Date> getTimesBefore(platform::Date limit,
                                                     std::optional<platform::Date> refTime,
                                                     int maxCount) const = 0;
  // The dictionary form, always with the key "type".
  virtual platform::Value toDict() const = 0;
  // How often the rule repeats, in the user's language, for the statistics record of a plan;
  // "" for a rule that has no words for it.
  virtual std::string description() const { return ""; }
};

// A rule by weekdays, 0 = Sunday ... 6 = Saturday. No day at all means the plan fires once
// (a one-shot plan).
class ZNChargePlanWeekInterval : public ZNChargePlanInterval {
 public:
  // isSelected's answers.
  enum Selection : int { kNotSelected = 0, kSelected = 1, kOnce = 2 };

  // No days: a one-shot rule.
  ZNChargePlanWeekInterval() = default;
  // The days of the numbers in `weekDays`, as selectWeekDays with true.
  explicit ZNChargePlanWeekInterval(const platform::Value::Array& weekDays);
  // From the dictionary form: the numbers under "weeks" that name a weekday (other entries are
  // dropped, so a damaged file cannot leave a plan that neither fires nor counts as one-shot).
  static std::shared_ptr<ZNChargePlanWeekInterval> fromArgs(const platform::Value& args);

  static std::shared_ptr<ZNChargePlanWeekInterval> intervalWithWeekDays(
      const platform::Value::Array& weekDays);
  // Every day of the week.
  static std::shared_ptr<ZNChargePlanWeekInterval> intervalWithAllWeekDays();
  // No day: one-shot.
  static std::shared_ptr<ZNChargePlanWeekInterval> intervalWithNoDay();

  // Adds (select) or removes day `day`; numbers outside 0-6 change nothing.
  void selectWeekDay(int day, bool select);
  // selectWeekDay for every number in `days` (their integer value); other elements are skipped.
  void selectWeekDays(const platform::Value::Array& days, bool select);
  void clearWeekDays() { weekSet_.clear(); }
  // kOnce when no day is selected, else kSelected or kNotSelected for `day`.
  int isSelected(int64_t day) const;
  // The selected days, ascending.
  std::vector<int> allSelectedWeekDays() const { return {weekSet_.begin(), weekSet_.end()}; }
  int getAllSelectedWeekDaysCount() const { return static_cast<int>(weekSet_.size()); }
  const std::set<int>& weekSet() const { return weekSet_; }

  std::shared_ptr<ZNChargePlanInterval> clone() const override {
    return std::make_shared<ZNChargePlanWeekInterval>(*this);
  }
  std::string type() const override { return "week"; }
  // The next local occurrences of refTime's clock time (its seconds dropped), strictly after
  // now: for a one-shot rule exactly one, whatever refTime's date; otherwise up to maxCount on
  // the selected days, while they lie before `limit` (the first may pass `limit` when that is
  // less than a day away). Occurrences are wall-clock times in the local zone, so they keep
  // their hour across daylight-saving changes. Empty when `limit` is before now, refTime is
  // missing, or maxCount is below 1.
  std::vector<platform::Date> getTimesBefore(platform::Date limit,
                                             std::optional<platform::Date> refTime,
                                             int maxCount) const override;
  // {"type": "week", "weeks": [the days, ascending]}.
  platform::Value toDict() const override;
  // The repeat text of the selected days ("once", "every day", the day names ...).
  std::string description() const override;

 private:
  std::set<int> weekSet_;
};

// A rule that never fires. Nothing creates it from a file: a stored "empty" rule loads as the
// default one-shot rule.
class ZNChargePlanEmptyInterval : public ZNChargePlanInterval {
 public:
  std::shared_ptr<ZNChargePlanInterval> clone() const override {
    return std::make_shared<ZNChargePlanEmptyInterval>();
  }
  std::string type() const override { return "empty"; }
  std::vector<platform::Date> getTimesBefore(platform::Date, std::optional<platform::Date>,
                                             int) const override {
    return {};
  }
  platform::Value toDict() const override { return platform::Value::Dictionary{{"type", "empty"}}; }
};

// Builds rules from their dictionary form.
class ZNChargePlanIntervalManager {
 public:
  // The rule of the registered kind named by args["type"] (only "week" is registered), built
  // from the whole dictionary; the default rule when args is not a dictionary, has no "type",
  // or names a kind that is not registered. Never null. Any thread.
  static std::shared_ptr<ZNChargePlanInterval> createInterval(const platform::Value& args);
  // A week rule with no days: one-shot.
  static std::shared_ptr<ZNChargePlanInterval> createDefaultInterval();
};

}  // namespace tidora
