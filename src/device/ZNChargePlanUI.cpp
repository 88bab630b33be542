/*
 * Gives the tables of the plan editors a common look: shared scrolling and separator settings
 * first, then a newly made plain view behind the rows. The two overloads differ only in that
 * view's size and colour.
 */
#include "src/device/ZNChargePlanUI.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::TableView;

namespace {

void styleTable(TableView& tableView) {
  tableView.setScrollEnabled(true);
  tableView.setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  tableView.setSeparatorColor(Color::rgb(17, 17, 21));
}

}  // namespace

void ZNChargePlanUI::initTableView(TableView& tableView) {
  styleTable(tableView);
  auto background = std::make_shared<platform::ui::View>(tableView.bounds());
  background->setBackgroundColor(Color::clear());
  tableView.setBackgroundView(background);
}

void ZNChargePlanUI::initTableView(TableView& tableView, const platform::ui::View& controllerView) {
  styleTable(tableView);
  const auto size = controllerView.bounds().size;
  // Only the size is taken, at the moment of the call, so the controller's view should already
  // have its final bounds.
  auto background = std::make_shared<platform::ui::View>(Rect::make(0, 0, size.width, size.height));
  background->setBackgroundColor(Color::rgb(239, 239, 244));
  tableView.setBackgroundView(background);
}

}  // namespace tidora
