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
using platform::ui::Rect;
using platform::ui::TableViewCell;

namespace {

// The light grey behind the rows.
Color pickerBackground() {
  return Color::rgb(239, 239, 244);
}

}  // namespace

ChargePlanEditIntervalViewController::ChargePlanEditIntervalViewController() {
  // The rows start below the navigation bar, not under it.
  setEdgesForExtendedLayout(platform::ui::kRectEdgeNone);
  for (int day = 0; day < kDayCount; ++day) {
    auto cell = std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Default, "weeks");
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    // Saturday, the last row, closes the list with a full-width line.
    const auto picture = platform::ui::Image::named(
        day == kDayCount - 1 ? "state_cell_separator.png" : "state_cell_separatorsingle_first.png");
    if (picture) {
      cell->setBackgroundView(
          std::make_shared<platform::ui::ImageView>(picture->stretchableImage(10, 10)));
      cell->setBackgroundColor(Color::clear());
    }
    cell->textLabel()->setFont(platform::ui::Font::systemFontOfSize(16));
    cell->textLabel()->setText(ZNChargePlanTextManager::getWeekDayText(day).value_or(""));
    cells_[static_cast<size_t>(day)] = std::move(cell);
  }
}

void ChargePlanEditIntervalViewController::viewDidLoad() {
  view()->setBackgroundColor(Color::clear());
  tableView_ = std::make_shared<platform::ui::TableView>(view()->bounds());
  tableView_->setBackgroundView(nullptr);
  tableView_->setBackgroundColor(pickerBackground());
  ZNChargePlanUI::initTableView(*tableView_);
  auto self = std::dynamic_pointer_cast<ChargePlanEditIntervalViewController>(shared_from_this());
  tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(self));
  tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(self));
  tableView_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                                  platform::ui::kAutoresizingFlexibleHeight);
  view()->addSubview(tableView_);
}

void ChargePlanEditIntervalViewController::viewWillAppear(bool animated) {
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
  interval_ = std::move(interval);
  const auto* week = dynamic_cast<const ZNChargePlanWeekInterval*>(interval_.get());
  if (!week) return;
  for (int day = 0; day < kDayCount; ++day) {
    ticked_[static_cast<size_t>(day)] =
        week->isSelected(day) == ZNChargePlanWeekInterval::kSelected;
    showTick(day);
  }
}

bool ChargePlanEditIntervalViewController::isDayTicked(int day) const {
  return day >= 0 && day < kDayCount && ticked_[static_cast<size_t>(day)];
}

void ChargePlanEditIntervalViewController::toggleDay(int day) {
  if (day < 0 || day >= kDayCount) return;
  ticked_[static_cast<size_t>(day)] = !ticked_[static_cast<size_t>(day)];
  showTick(day);
}

void ChargePlanEditIntervalViewController::showTick(int day) {
  cells_[static_cast<size_t>(day)]->setAccessoryType(
      ticked_[static_cast<size_t>(day)] ? platform::ui::TableViewCellAccessoryType::Checkmark
                                        : platform::ui::TableViewCellAccessoryType::None);
}

void ChargePlanEditIntervalViewController::pressBackBarButton() {
  platform::Value::Array days;
  for (int day = 0; day < kDayCount; ++day) {
    if (ticked_[static_cast<size_t>(day)]) days.emplace_back(day);
  }
  interval_ = ZNChargePlanWeekInterval::intervalWithWeekDays(days);
  // The editor takes the rule from interval(); leaving does not depend on its answer.
  whenBackButtonPressed();
  const auto navigation = navigationController();
  if (navigation && navigation->topViewController().get() == this) {
    navigation->popViewControllerAnimated(true);
  }
}

std::shared_ptr<TableViewCell> ChargePlanEditIntervalViewController::cellForRowAtIndexPath(
    platform::ui::TableView&, const platform::ui::IndexPath& indexPath) {
  if (indexPath.row < 0 || indexPath.row >= kDayCount) return nullptr;
  return cells_[static_cast<size_t>(indexPath.row)];
}

void ChargePlanEditIntervalViewController::didSelectRowAtIndexPath(
    platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) {
  toggleDay(indexPath.row);
  tableView.deselectRowAtIndexPath(indexPath, true);
}

}  // namespace tidora
