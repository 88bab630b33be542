// The weekday picker under the plan editor: seven rows, Sunday to Saturday, each ticked or not;
// leaving it through the back button builds a week rule from the ticked rows (none ticked: a
// one-shot rule) and asks the delegate (the editor) to take it, then leaves in any case.
//
// Make with UIViewControllerBase::create<ChargePlanEditIntervalViewController>(). Main thread
// only.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "publish/ZNCommon/UIViewControllerBase.h"
#include "src/device/ZNChargePlanInterval.h"

namespace tidora {

class ChargePlanEditIntervalViewController : public UIViewControllerBase,
                                             public platform::ui::TableViewDataSource,
                                             public platform::ui::TableViewDelegate {
 public:
  static constexpr int kDayCount = 7;
  static constexpr double kRowHeight = 45.0;
  static constexpr double kHeaderHeight = 38.0;

  ChargePlanEditIntervalViewController();

  // The rule shown; the rule chosen once the back button was pressed. Null before setInterval.
  const std::shared_ptr<ZNChargePlanInterval>& interval() const { return interval_; }
  // Keeps `interval`; a week rule ticks exactly its days (a one-shot rule none), other kinds of
  // rule leave the ticks as they are.
  void setInterval(std::shared_ptr<ZNChargePlanInterval> interval);

  // Whether the row of `day` (0 = Sunday) is ticked; false outside 0..6.
  bool isDayTicked(int day) const;
  // The row of `day` was tapped: its tick turns over. Nothing outside 0..6.
  void toggleDay(int day);

  // The back button: interval() becomes the week rule of the ticked days, the delegate is asked
  // with no argument (its answer does not matter), and the picker is popped when it is on top.
  void pressBackBarButton();

  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::ui::TableViewCell>& dayCell(int day) const {
    return cells_.at(static_cast<size_t>(day));
  }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  int numberOfRowsInSection(platform::ui::TableView&, int) override { return kDayCount; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(
      platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView&,
                                                const platform::ui::IndexPath&) override {
    return kRowHeight;
  }
  std::optional<double> heightForHeaderInSection(platform::ui::TableView&, int) override {
    return kHeaderHeight;
  }
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                               const platform::ui::IndexPath& indexPath) override;

 private:
  void showTick(int day);

  std::shared_ptr<platform::ui::TableView> tableView_;
  std::array<std::shared_ptr<platform::ui::TableViewCell>, kDayCount> cells_;
  std::array<bool, kDayCount> ticked_{};
  std::shared_ptr<ZNChargePlanInterval> interval_;
};

}  // namespace tidora
