// The table styling the two plan editors share.
//
// Main thread only.
#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace tidora {

class ZNChargePlanUI {
 public:
  // The weekday picker's table: scrolling on, no separators, separator colour (17, 17, 21)/255,
  // and a transparent background view of the table's bounds.
  static void initTableView(platform::ui::TableView& tableView);
  // The plan editor's table: the same, but the background view has the size of the
  // controller's view (origin 0, 0) and the colour (239, 239, 244)/255.
  static void initTableView(platform::ui::TableView& tableView,
                            const platform::ui::View& controllerView);
};

}  // namespace tidora
