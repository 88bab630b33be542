// The weekday picker under the plan editor: one group "weeks" of the table-cell kit with seven
// ZNTableViewCheckBoxTitleCell rows, Sunday to Saturday, each row's userInfo its weekday number
// (0 = Sunday); a touch on a row turns its tick over (the kit's check row). Leaving it through
// the back button builds a week rule from the ticked rows (none ticked: a one-shot rule) and asks
// the delegate (the editor) to take it, then leaves in any case.
//
// Make with UIViewControllerBase::create<ChargePlanEditIntervalViewController>(). Main thread
// only.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/TableView.h"
#include "publish/ZNCommon/UIViewControllerBase.h"
#include "publish/ZNCommon/ZNTableViewCellCollection.h"
#include "publish/ZNCommon/ZNTableViewCheckBoxCell.h"
#include "src/device/ZNChargePlanInterval.h"

namespace tidora {

class ChargePlanEditIntervalViewController : public UIViewControllerBase {
 public:
  static constexpr int kDayCount = 7;
  static constexpr double kRowHeight = 45.0;
  static constexpr double kHeaderHeight = 38.0;
  // The picker's one group.
  static constexpr char kWeeksGroup[] = "weeks";

  ChargePlanEditIntervalViewController();

  // The rule shown; the rule chosen once the back button was pressed. Null before setInterval.
  const std::shared_ptr<ZNChargePlanInterval>& interval() const { return interval_; }
  // Keeps `interval`; a week rule ticks exactly its days (a one-shot rule none), other kinds of
  // rule leave the ticks as they are.
  void setInterval(std::shared_ptr<ZNChargePlanInterval> interval);

  // Whether the row of `day` (0 = Sunday) is ticked; false outside 0..6.
  bool isDayTicked(int day) const;
  // The row of `day` was tapped: its tick turns over, as the row's own touch-up turns it. Nothing
  // outside 0..6.
  void toggleDay(int day);
  // The weekday numbers of the ticked rows, in row order.
  std::vector<int> getWeekDays() const;

  // The back button: interval() becomes the week rule of the ticked days, the delegate is asked
  // with no argument (its answer does not matter), and the picker is popped when it is on top.
  void pressBackBarButton();

  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<ZNTableViewCellCollection>& cellCollection() const {
    return cellCollection_;
  }
  const std::shared_ptr<ZNTableViewCheckBoxTitleCell>& dayCell(int day) const {
    return cells_.at(static_cast<size_t>(day));
  }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

 private:
  std::shared_ptr<platform::ui::TableView> tableView_;
  std::shared_ptr<ZNTableViewCellCollection> cellCollection_;
  std::array<std::shared_ptr<ZNTableViewCheckBoxTitleCell>, kDayCount> cells_;
  std::shared_ptr<ZNChargePlanInterval> interval_;
};

}  // namespace tidora
