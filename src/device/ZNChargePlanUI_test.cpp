// The editors' table styling: the weekday picker's clear background and the plan editor's pale
// grey one (the table stretches either over its own bounds).
#include "src/device/ZNChargePlanUI.h"

#include <gtest/gtest.h>

#include <memory>

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::TableView;

TEST(ChargePlanUI, BothFormsStyleTheTableAndDifferInTheBackground) {
  const Rect tableFrame = Rect::make(0, 64, 320, 200);
  platform::ui::View screen(Rect::make(0, 0, 320, 568));
  struct Case {
    bool withController;
    Color colour;
  };
  const Case cases[] = {
      {false, Color::clear()},
      {true, Color::rgb(239, 239, 244)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.withController);
    TableView table(tableFrame);
    table.setScrollEnabled(false);
    if (c.withController) {
      ZNChargePlanUI::initTableView(table, screen);
    } else {
      ZNChargePlanUI::initTableView(table);
    }
    EXPECT_TRUE(table.isScrollEnabled());
    EXPECT_EQ(table.separatorStyle(), platform::ui::TableViewCellSeparatorStyle::None);
    EXPECT_EQ(table.separatorColor(), Color::rgb(17, 17, 21));
    ASSERT_NE(table.backgroundView(), nullptr);
    EXPECT_EQ(table.backgroundView()->backgroundColor(), c.colour);
  }
}

}  // namespace
}  // namespace tidora
