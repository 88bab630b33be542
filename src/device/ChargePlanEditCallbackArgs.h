// What the plan editor hands its delegate when it closes: the edited plan and what to do with
// it (add, edit or delete), and the helper that applies such a result to the reminders (the plan
// list saved to the plans file and the reminders registered again).
//
// The result travels through UIViewControllerBase's close question as a dictionary
// ({"plan": the plan's dictionary form, "mode": integer}), so a delegate reads it back with
// fromValue(). Any thread for the value functions; applyChargePlanEdit on the main thread.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Value.h"
#include "publish/ZNCommon/UIViewControllerBase.h"
#include "src/device/ZNChargePlanItem.h"

namespace tidora {

class ZNChargePlan;

struct ChargePlanEditCallbackArgs {
  enum Mode : int { kAdd = 0, kEdit = 1, kDelete = 2 };

  ChargePlanEditCallbackArgs(std::shared_ptr<ZNChargePlanItem> plan, int mode)
      : plan(std::move(plan)), mode(mode) {}

  // {"plan": plan->toDict(), "mode": mode}; {"mode": mode} without a plan.
  platform::Value toValue() const;
  // The result of toValue(); nullopt when `value` is not such a dictionary (no plan dictionary,
  // or a mode that is not 0, 1 or 2), e.g. the nil a weekday picker closes with.
  static std::optional<ChargePlanEditCallbackArgs> fromValue(const platform::Value& value);

  // Never null in a value made by fromValue().
  std::shared_ptr<ZNChargePlanItem> plan;
  int mode = kEdit;
};

// Applies `args` to `owner`'s plans, matching the listed plan by name: an edit replaces the
// listed plan's fields (through ZNChargePlanManager::updatePlan), an add lists the plan (or
// replaces the listed one of that name), a delete unlists it. Then writes the plans file and
// registers the reminders again. Answers false, changing nothing, when an edit or a delete
// names no listed plan.
bool applyChargePlanEdit(ZNChargePlan& owner, const ChargePlanEditCallbackArgs& args);

// A close delegate that applies every editor result to a ZNChargePlan (by default the shared
// one) and lets the editor close; for other screens' closes (no result) it does not take part.
class ChargePlanEditSaver : public UIViewControllerBaseDelegate {
 public:
  // `owner` must outlive the saver; null means ZNChargePlan::sharedInstance().
  explicit ChargePlanEditSaver(ZNChargePlan* owner = nullptr) : owner_(owner) {}
  std::optional<bool> controllerWillCloseWithArgs(UIViewControllerBase& controller,
                                                  const platform::Value& args) override;

 private:
  ZNChargePlan* owner_;
};

}  // namespace tidora
