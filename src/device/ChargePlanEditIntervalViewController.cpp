/*
 * Lets the user tick weekdays and turns the ticks into a week rule on the way back. The rows are
 * built in the constructor, so setInterval() and the tick queries work before the view is loaded;
 * viewDidLoad() then puts the same rows in a table and wires their touches. The rows hold the
 * current choice, while interval_ keeps the rule it was given until pressBackBarButton() replaces
 * it.
 */
#include "src/device/ChargePlanEditIntervalViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "src/device/ZNChargePlanTextManager.h"
#include "src/device/ZNChargePlanUI.h"

namespace tidora {

using platform::ui::Color;

namespace {

// The light grey behind the rows.
Color pickerBackground() {
  return Color::rgb(239, 239, 244);
}

std::shared_ptr<ZNTableViewCheckBoxTitleCell> makeDayRow(int day, bool last) {
  auto row = std::make_shared<ZNTableViewCheckBoxTitleCell>(
      platform::ui::TableViewCellStyle::Default,
      ChargePlanEditIntervalViewController::kWeeksGroup);
  row->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  row->titleLabel()->setFont(platform::ui::Font::systemFontOfSize(16));
  row->setTitle(ZNChargePlanTextManager::getWeekDayText(day).value_or(""));
  // getWeekDays() reads the weekday number back from here, not from the row's position or text.
  row->setUserInfo(platform::Value(day));
  // Saturday, the last row, closes the list with a full-width line.
  if (const auto picture = platform::ui::Image::named(
          last ? "state_cell_separator.png" : "state_cell_separatorsingle_first.png")) {
    row->setBackgroundView(
        std::make_shared<platform::ui::ImageView>(picture->stretchableImage(10, 10)));
    row->setBackgroundColor(Color::clear());
  }
  row->setUnselectedBackgroundColor(Color::clear());
  row->setOn(false);
  return row;
}

}  // namespace

ChargePlanEditIntervalViewController::ChargePlanEditIntervalViewController()
    : cellCollection_(ZNTableViewCellCollection::create()) {
  // The rows start below the navigation bar, not under it.
  setEdgesForExtendedLayout(platform::ui::kRectEdgeNone);
  const auto weeks = cellCollection_->addGroupWithName(std::string(kWeeksGroup));
  weeks->setCellHeight(kRowHeight);
  weeks->setHeaderHeight(kHeaderHeight);
  for (int day = 0; day < kDayCount; ++day) {
    auto row = makeDayRow(day, day == kDayCount - 1);
    // The group gets its share of the row before the move below empties the local pointer. cells_
    // is indexed by weekday, so cells_[0] is Sunday and cells_[6] Saturday.
    weeks->addCell(row);
    cells_[static_cast<size_t>(day)] = std::move(row);
  }
}

void ChargePlanEditIntervalViewController::viewDidLoad() {
  view()->setBackgroundColor(Color::clear());
  tableView_ = std::make_shared<platform::ui::TableView>(view()->bounds());
  tableView_->setBackgroundView(nullptr);
  tableView_->setBackgroundColor(pickerBackground());
  ZNChargePlanUI::initTableView(*tableView_);
  // The rows answer their own touches: a touch down selects, touch up and cancel deselect (the
  // check row turns its tick over on touch up by itself).
  for (const auto& row : cells_) {
    // weak_from_this() yields a usable target once a shared_ptr owns the picker, so the wiring is
    // done here and not in the constructor.
    const std::weak_ptr<const void> target = weak_from_this();
    row->addTouchDownTarget(target, [](ZNTableViewCell& cell) { cell.setSelected(true, true); });
    row->addTouchUpTarget(target, [](ZNTableViewCell& cell) { cell.setSelected(false, true); });
    row->addTouchCancelTarget(target,
                              [](ZNTableViewCell& cell) { cell.setSelected(false, true); });
  }
  // The table is handed weak pointers, so cellCollection_ must stay a member to keep the rows'
  // source alive.
  tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(cellCollection_));
  tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(cellCollection_));
  tableView_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                                  platform::ui::kAutoresizingFlexibleHeight);
  view()->addSubview(tableView_);
}

void ChargePlanEditIntervalViewController::viewWillAppear(bool) {
  // The back handler holds the picker weakly, so the navigation bar does not keep it alive and a
  // late press does nothing.
  std::weak_ptr<ChargePlanEditIntervalViewController> weak =
      std::dynamic_pointer_cast<ChargePlanEditIntervalViewController>(shared_from_this());
  NavigationBarConfig::configNavigationBar(
      *this,
      [weak] {
        if (auto self = weak.lock()) self->pressBackBarButton();
      },
      platform::Bundle::main().localizedString("alarm_select_time_circle"));
}

void ChargePlanEditIntervalViewController::setInterval(
    std::shared_ptr<ZNChargePlanInterval> interval) {
  // The rule object is kept, not copied; the editor passes a clone, so its own pending rule stays
  // separate.
  interval_ = std::move(interval);
  // The cast also gives null for a null interval, so that case leaves the ticks as they are too.
  const auto* week = dynamic_cast<const ZNChargePlanWeekInterval*>(interval_.get());
  if (!week) return;
  // Every row is set on or off, which clears ticks left from an earlier rule.
  for (int day = 0; day < kDayCount; ++day) {
    cells_[static_cast<size_t>(day)]->setOn(week->isSelected(day) ==
                                            ZNChargePlanWeekInterval::kSelected);
  }
}

bool ChargePlanEditIntervalViewController::isDayTicked(int day) const {
  return day >= 0 && day < kDayCount && cells_[static_cast<size_t>(day)]->on();
}

void ChargePlanEditIntervalViewController::toggleDay(int day) {
  if (day < 0 || day >= kDayCount) return;
  // Goes through the row's own touch-up handling, so a call and a real tap take the same path.
  cells_[static_cast<size_t>(day)]->onTouchUp();
}

// With Sunday and Wednesday ticked, the result is {0, 3}.
std::vector<int> ChargePlanEditIntervalViewController::getWeekDays() const {
  std::vector<int> days;
  for (const auto& row : cells_) {
    if (row->on()) days.push_back(static_cast<int>(row->userInfo().asInteger().value_or(0)));
  }
  return days;
}

void ChargePlanEditIntervalViewController::pressBackBarButton() {
  platform::Value::Array days;
  for (int day : getWeekDays()) days.emplace_back(day);
  // The new rule must be in place before the delegate is asked, because the editor reads
  // interval() while answering.
  interval_ = ZNChargePlanWeekInterval::intervalWithWeekDays(days);
  // The editor takes the rule from interval(); leaving does not depend on its answer.
  whenBackButtonPressed();
  const auto navigation = navigationController();
  // Popping is limited to the case where the picker is on top; otherwise another screen would be
  // removed in its place.
  if (navigation && navigation->topViewController().get() == this) {
    navigation->popViewControllerAnimated(true);
  }
}

}  // namespace tidora
