// The plan editor: a form of two rows, the plan's time of day and its repeat rule. The time row
// opens a time-of-day panel, the repeat row the weekday picker. The back button saves: the form
// becomes a plan (the next occurrence of the chosen time within 24 hours, the chosen rule,
// switched on) that the delegate receives as a ChargePlanEditCallbackArgs value through
// UIViewControllerBase's close question; a "SaveAlarm[...]" statistics record and "cp.ct"
// follow. Going to the background hands the same result to the delegate without leaving.
//
// The editor works on its own choices and changes the plan it was given only when the delegate
// accepts a result; a refused close, or a close while the weekday picker is on top, leaves the
// plan as it was. The vibration flag is not on the form, so a saved plan keeps its own.
//
// Make with UIViewControllerBase::create<ChargePlanEditViewController>(), then setPlan() before
// showing it. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "publish/ZNCommon/ActionSheetWithDateOicker.h"
#include "publish/ZNCommon/UIViewControllerBase.h"
#include "src/device/ChargePlanEditCallbackArgs.h"
#include "src/device/ChargePlanEditIntervalViewController.h"
#include "src/device/ZNChargePlanItem.h"
#include "src/device/ZNChargePlanManager.h"

namespace tidora {

class ChargePlanEditViewController : public UIViewControllerBase,
                                     public UIViewControllerBaseDelegate,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 43.0;
  static constexpr double kHeaderHeight = 36.0;
  static constexpr int kTimeRow = 0;
  static constexpr int kIntervalRow = 1;
  // Posted after every save through the back button (no object).
  static constexpr char kChangedNotification[] = "cp.ct";

  ChargePlanEditViewController();
  ~ChargePlanEditViewController() override;

  // Takes `plan` (not copied: it is changed when a result is accepted) and the mode handed back
  // (ChargePlanEditCallbackArgs::Mode), and fills the form from it: the plan's time (now without
  // one) and a copy of its rule (a one-shot rule without one). Call before showing the editor.
  void setPlan(std::shared_ptr<ZNChargePlanItem> plan, int mode);
  const std::shared_ptr<ZNChargePlanItem>& plan() const { return plan_; }
  int editMode() const { return editMode_; }

  // The form's pending choices.
  platform::Date pendingTime() const { return pendingTime_; }
  const std::shared_ptr<ZNChargePlanInterval>& pendingInterval() const { return pendingInterval_; }

  // The manager whose plan this may be (null, the default: none). With one, the editor reads and
  // writes the plan only through its updatePlan(), under its lock, since a registration pass on
  // another thread may read or switch off a listed plan meanwhile. Not owned; must outlive the
  // editor.
  void setPlanManager(ZNChargePlanManager* manager) { planManager_ = manager; }

  // Whether the alarm rings (a background save then keeps a passed time on today). Defaults to
  // ZNChargePlan::sharedInstance().isAlarmPlaying().
  void setAlarmPlayingCheck(std::function<bool()> check) { alarmPlaying_ = std::move(check); }

  // The result the form stands for now: for add and edit a copy of the plan with notifyTime =
  // today's date with the chosen time cut to whole minutes (one day later when that has passed
  // and `nextOccurrence`), the chosen rule, enable on, and the plan's own shake flag; for delete
  // an unchanged copy. The plan itself is not touched.
  ChargePlanEditCallbackArgs editedArgs(bool nextOccurrence) const;

  // The time row: shows the time-of-day panel over the view with the pending time; its confirm
  // calls updateNotifyTime with the panel's time, its cancel changes nothing.
  void notifyTimeRowPressed();
  const std::shared_ptr<ActionSheetWithDateOicker>& datePanel() const { return datePanel_; }
  void updateNotifyTime(platform::Date time);
  void dismissDatePanel();
  // The repeat row: pushes a weekday picker showing the pending rule, with this editor as its
  // delegate. Returns the picker (null without a navigation controller).
  std::shared_ptr<ChargePlanEditIntervalViewController> intervalRowPressed();

  // The back button: asks the delegate with editedArgs(true) and, when it accepts, writes the
  // result into the plan and leaves; then the statistics record and "cp.ct", accepted or not.
  // Answers whether the editor closed.
  bool pressBackBarButton();
  // Going to the background: asks the delegate (only when the editor is on top) with
  // editedArgs(!alarm playing) and writes the result into the plan when it accepts; stays.
  void appEnterBackground();
  // Asks the delegate like close() (only when on top) but never leaves.
  bool closeSelf(const platform::Value& args);

  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::ui::TableViewCell>& notifyTimeCell() const {
    return notifyTimeCell_;
  }
  const std::shared_ptr<platform::ui::TableViewCell>& intervalCell() const { return intervalCell_; }

  // As the weekday picker's delegate: takes its rule into the form.
  std::optional<bool> controllerWillCloseWithArgs(UIViewControllerBase& controller,
                                                  const platform::Value& args) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  int numberOfRowsInSection(platform::ui::TableView&, int) override { return plan_ ? 2 : 0; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(
      platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView&,
                                                const platform::ui::IndexPath&) override {
    return kRowHeight;
  }
  std::optional<double> heightForHeaderInSection(platform::ui::TableView&, int) override {
    return kHeaderHeight;
  }
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&,
                                                             int) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                               const platform::ui::IndexPath& indexPath) override;

 private:
  bool isOnTop() const;
  void commit(const ChargePlanEditCallbackArgs& args);
  // A copy of the plan with a rule of its own, read under the manager's lock when there is one.
  ZNChargePlanItem snapshot() const;
  void recordSave(const ZNChargePlanItem& saved) const;

  std::shared_ptr<ZNChargePlanItem> plan_;
  int editMode_ = ChargePlanEditCallbackArgs::kEdit;
  platform::Date pendingTime_;
  std::shared_ptr<ZNChargePlanInterval> pendingInterval_;
  std::function<bool()> alarmPlaying_;
  ZNChargePlanManager* planManager_ = nullptr;
  std::shared_ptr<platform::ui::TableView> tableView_;
  std::shared_ptr<platform::ui::TableViewCell> notifyTimeCell_;
  std::shared_ptr<platform::ui::TableViewCell> intervalCell_;
  std::shared_ptr<ActionSheetWithDateOicker> datePanel_;
  platform::ObserverToken backgroundToken_;
};

}  // namespace tidora
