/*
 * Converts a plan editor's result to and from a dictionary and applies it to the reminder plans.
 * ChargePlanEditSaver parses the close arguments and passes them to applyChargePlanEdit, which
 * changes the manager's list first, then saves and registers the reminders. The listed plan is
 * found by name, not by object identity, so the edited plan may be a separate copy.
 */
#include "src/device/ChargePlanEditCallbackArgs.h"

#include "src/device/ZNChargePlan.h"
#include "src/device/ZNChargePlanManager.h"

namespace tidora {

using platform::Value;

Value ChargePlanEditCallbackArgs::toValue() const {
  Value::Dictionary dict{{"mode", Value(mode)}};
  if (plan) dict["plan"] = plan->toDict();
  return Value(std::move(dict));
}

std::optional<ChargePlanEditCallbackArgs> ChargePlanEditCallbackArgs::fromValue(
    const Value& value) {
  const Value::Dictionary* dict = value.dictionaryPtr();
  if (!dict) return std::nullopt;
  const auto planIt = dict->find("plan");
  const auto modeIt = dict->find("mode");
  if (planIt == dict->end() || modeIt == dict->end() || !planIt->second.isDictionary()) {
    return std::nullopt;
  }
  // Bools are ruled out first, so a stored true cannot pass as 1, which is kEdit.
  const std::optional<int64_t> mode =
      modeIt->second.isBool() ? std::nullopt : modeIt->second.asInteger();
  // The range is checked on the 64-bit value, before the cast to int: 4294967297 is refused here
  // instead of possibly being cut down to 1.
  if (!mode || *mode < kAdd || *mode > kDelete) return std::nullopt;
  return ChargePlanEditCallbackArgs(ZNChargePlanItem::planWithDict(planIt->second),
                                    static_cast<int>(*mode));
}

bool applyChargePlanEdit(ZNChargePlan& owner, const ChargePlanEditCallbackArgs& args) {
  if (!args.plan) return false;
  ZNChargePlanManager& manager = owner.planManger();
  const ZNChargePlanManager::PlanPtr listed = manager.planForName(args.plan->name);
  const ZNChargePlanItem edited = args.plan->copyWithOwnRule();
  switch (args.mode) {
    case ChargePlanEditCallbackArgs::kAdd:
      // Adding a name that is already listed overwrites that plan, so the add does not create a
      // second entry with the name.
      if (listed) {
        manager.updatePlan(listed, [&](ZNChargePlanItem& item) { item = edited; });
      } else {
        manager.addPlan(std::make_shared<ZNChargePlanItem>(edited));
      }
      break;
    case ChargePlanEditCallbackArgs::kEdit:
      if (!listed) return false;
      manager.updatePlan(listed, [&](ZNChargePlanItem& item) { item = edited; });
      break;
    case ChargePlanEditCallbackArgs::kDelete:
      if (!listed) return false;
      manager.removePlan(listed);
      break;
    default:
      return false;
  }
  // Reached after a successful change; the early false returns skip both the save and the
  // registration.
  owner.save();
  owner.asyncRegisterAllNotifications();
  return true;
}

std::optional<bool> ChargePlanEditSaver::controllerWillCloseWithArgs(UIViewControllerBase&,
                                                                     const Value& args) {
  const std::optional<ChargePlanEditCallbackArgs> parsed =
      ChargePlanEditCallbackArgs::fromValue(args);
  if (!parsed) return std::nullopt;
  applyChargePlanEdit(owner_ ? *owner_ : ZNChargePlan::sharedInstance(), *parsed);
  // The editor cannot do better than close: a plan deleted meanwhile stays deleted.
  return true;
}

}  // namespace tidora
