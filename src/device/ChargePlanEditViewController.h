// The plan editor: a form of two rows, the plan's time of day and its repeat rule, built from the
// table-cell kit (a ZNTableViewCellCollection with one group "body" of ZNTableViewTextTitleCell
// rows). Each row keeps the user's pending choice in its tmpData: the time row a platform::Date,
// the repeat row a std::shared_ptr<ZNChargePlanInterval>. The time row opens the common time-of-
// day dialog, the repeat row the weekday picker. The back button saves: the form becomes a plan
// (the next occurrence of the chosen time within 24 hours, the chosen rule, switched on) that the
// delegate receives as a ChargePlanEditCallbackArgs value through UIViewControllerBase's close
// question; a "SaveAlarm[...]" statistics record and "cp.ct" follow. Going to the background
// hands the same result to the delegate without leaving.
//
// The editor works on its rows' choices and changes the plan it was given only when the delegate
// accepts a result; a refused close, or a close while the weekday picker is on top, leaves the
// plan as it was. The vibration flag is not on the form: the hidden vibration switch starts from
// the plan's own flag, so a saved plan keeps it.
//
// Two handlers have no row on the form and are there for a screen that adds one: the reminder
// kind (an action sheet of ZNChargePlanNotifyTypeEntity::all()) and the delete confirmation.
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
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "publish/ZNCommon/ActionSheetWithDateOicker.h"
#include "publish/ZNCommon/UIViewControllerBase.h"
#include "publish/ZNCommon/ZNTableViewCellCollection.h"
#include "publish/ZNCommon/ZNTableViewSwitchCell.h"
#include "publish/ZNCommon/ZNTableViewTextCell.h"
#include "src/device/ChargePlanEditCallbackArgs.h"
#include "src/device/ChargePlanEditIntervalViewController.h"
#include "src/device/ZNChargePlanItem.h"
#include "src/device/ZNChargePlanManager.h"
#include "src/device/ZNChargePlanNotifyTypeEntity.h"

namespace tidora {

class ChargePlanEditViewController : public UIViewControllerBase,
                                     public UIViewControllerBaseDelegate,
                                     public platform::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 43.0;
  static constexpr double kHeaderHeight = 36.0;
  static constexpr int kTimeRow = 0;
  static constexpr int kIntervalRow = 1;
  // The form's one group.
  static constexpr char kBodyGroup[] = "body";
  // Posted after every save through the back button and after a confirmed delete (no object).
  static constexpr char kChangedNotification[] = "cp.ct";

  ChargePlanEditViewController();
  ~ChargePlanEditViewController() override;

  // Takes `plan` (not copied: it is changed when a result is accepted) and the mode handed back
  // (ChargePlanEditCallbackArgs::Mode), and fills the form from it: the plan's time (now without
  // one), a copy of its rule (a one-shot rule without one) and its vibration flag. Call before
  // showing the editor.
  void setPlan(std::shared_ptr<ZNChargePlanItem> plan, int mode);
  const std::shared_ptr<ZNChargePlanItem>& plan() const { return plan_; }
  int editMode() const { return editMode_; }

  // The form's pending choices: the rows' tmpData (the epoch and null before setPlan).
  platform::Date pendingTime() const;
  std::shared_ptr<ZNChargePlanInterval> pendingInterval() const;

  // The manager whose plan this may be (null, the default: none). With one, the editor reads and
  // writes the plan only through its updatePlan(), under its lock, since a registration pass on
  // another thread may read or switch off a listed plan meanwhile. Not owned; must outlive the
  // editor.
  void setPlanManager(ZNChargePlanManager* manager) { planManager_ = manager; }

  // Whether the alarm rings (a background save then keeps a passed time on today). Defaults to
  // ZNChargePlan::sharedInstance().isAlarmPlaying().
  void setAlarmPlayingCheck(std::function<bool()> check) { alarmPlaying_ = std::move(check); }

  // The result the form stands for now in the editor's mode: for add and edit a copy of the plan
  // with notifyTime = today's date with the chosen time cut to whole minutes (one day later when
  // that has passed and `nextOccurrence`), the chosen rule, enable on, and shake from the hidden
  // vibration switch (the plan's own flag); for delete an unchanged copy. The plan itself is not
  // touched.
  ChargePlanEditCallbackArgs editedArgs(bool nextOccurrence) const;

  // The time row's touch-up: shows the common time-of-day dialog over the view with the row's
  // time; its confirm calls updateNotifyTime with the chosen time, its cancel changes nothing.
  void notifyTimeRowPressed();
  // The dialog's panel while it is shown; null otherwise.
  std::shared_ptr<ActionSheetWithDateOicker> datePanel() const;
  // The time row shows `time` (getNotifyTimeText) and keeps it as its tmpData.
  void updateNotifyTime(platform::Date time);
  // Slides a shown dialog out as its cancel button does; nothing without one.
  void dismissDatePanel();
  // The repeat row's touch-up: pushes a weekday picker showing the row's rule, with this editor
  // as its delegate. Returns the picker (null without a navigation controller).
  std::shared_ptr<ChargePlanEditIntervalViewController> intervalRowPressed();

  // A reminder-kind row's touch-up: an action sheet in the view titled "alarm_tip_title" with
  // one button per ZNChargePlanNotifyTypeEntity::all() (by title) and "cancel"; a choice goes to
  // updateNotifyType with `row`, the cancel button changes nothing. Answers the sheet (null when
  // it could not be shown). The row is not retained.
  std::shared_ptr<platform::ui::ActionSheet> onNotifyTypeCellPressedUp(ZNTableViewCell& row);
  // `row` shows the entity's title as its value and keeps its type number (int32_t) as tmpData.
  static void updateNotifyType(const ZNChargePlanNotifyTypeEntity& entity, ZNTableViewCell& row);
  // A delete row's handler: asks "charge_plan_delete_confirm" (no title) with "cancel" and "ok";
  // "ok" hands the plan back in delete mode (closeWithMode) and posts "cp.ct"; "cancel" does
  // nothing. Answers the alert.
  std::shared_ptr<platform::ui::AlertView> onDeleteCellProcessed();

  // Asks the delegate with the form's result in `mode` (the plan unchanged for delete) and,
  // when it accepts, writes the result into the plan and leaves. Answers whether the editor
  // closed.
  bool closeWithMode(int mode);
  // The back button: closeWithMode(editMode()); then the statistics record and "cp.ct",
  // accepted or not. Answers whether the editor closed.
  bool pressBackBarButton();
  // Going to the background: asks the delegate (only when the editor is on top) with
  // editedArgs(!alarm playing) and writes the result into the plan when it accepts; stays.
  void appEnterBackground();
  // Asks the delegate like close() (only when on top) but never leaves.
  bool closeSelf(const platform::Value& args);

  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<ZNTableViewCellCollection>& cellCollection() const {
    return cellCollection_;
  }
  const std::shared_ptr<ZNTableViewTextTitleCell>& notifyTimeCell() const {
    return notifyTimeCell_;
  }
  const std::shared_ptr<ZNTableViewTextTitleCell>& intervalCell() const { return intervalCell_; }
  // The vibration switch no row shows; on with the plan's own flag.
  const std::shared_ptr<ZNTableViewSwitchCell>& shackCell() const { return shackCell_; }

  // As the weekday picker's delegate: takes its rule into the repeat row.
  std::optional<bool> controllerWillCloseWithArgs(UIViewControllerBase& controller,
                                                  const platform::Value& args) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // The table's delegate: the collection's row heights, a 36-point clear header.
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView&,
                                                const platform::ui::IndexPath&) override {
    return kRowHeight;
  }
  std::optional<double> heightForHeaderInSection(platform::ui::TableView&, int) override {
    return kHeaderHeight;
  }
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&,
                                                             int) override;

 private:
  ChargePlanEditCallbackArgs editedArgs(int mode, bool nextOccurrence) const;
  std::shared_ptr<ChargePlanEditViewController> self();
  bool isOnTop() const;
  void commit(const ChargePlanEditCallbackArgs& args);
  // A copy of the plan with a rule of its own, read under the manager's lock when there is one.
  ZNChargePlanItem snapshot() const;
  void recordSave(const ZNChargePlanItem& saved) const;
  // Touch down selects the row, touch cancel deselects it, touch up deselects it and runs
  // `pressed`, while the editor lives.
  void wireRow(ZNTableViewTextTitleCell& row, std::function<void()> pressed);

  std::shared_ptr<ZNChargePlanItem> plan_;
  int editMode_ = ChargePlanEditCallbackArgs::kEdit;
  std::function<bool()> alarmPlaying_;
  ZNChargePlanManager* planManager_ = nullptr;
  std::shared_ptr<platform::ui::TableView> tableView_;
  std::shared_ptr<ZNTableViewCellCollection> cellCollection_;
  std::shared_ptr<ZNTableViewTextTitleCell> notifyTimeCell_;
  std::shared_ptr<ZNTableViewTextTitleCell> intervalCell_;
  std::shared_ptr<ZNTableViewSwitchCell> shackCell_;
  std::weak_ptr<ActionSheetWithDateOicker> datePanel_;
  platform::ObserverToken backgroundToken_;
};

}  // namespace tidora
