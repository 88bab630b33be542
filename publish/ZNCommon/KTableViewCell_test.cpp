/*
 * Checks the background a KTableViewCell shows after a selection or highlight change, and that its
 * two optional colours are filled in on first use. A table of cases drives one parameterized test
 * through a change and back again; a separate test follows one cell from its unset state. The last
 * test covers KTabBarItem, which has no link to the cells.
 */
#include "publish/ZNCommon/KTableViewCell.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/ui/ViewTestSupport.h"
#include "publish/ZNCommon/KTabBarItem.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::TableViewCellSelectionStyle;

// One row of the table: how the cell is set up, which of the two setters is called, and the
// background expected while the state is on.
struct SelectionCase {
  const char* name;
  TableViewCellSelectionStyle style;
  bool canHighlight;
  std::optional<Color> selectedColour;  // set before the change; nullopt: left unset
  bool highlight;                       // setHighlighted instead of setSelected
  Color expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const SelectionCase& c, std::ostream* out) {
  *out << c.name;
}

class KTableViewCellTest : public platform::ui::testing::ViewTest,
                           public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(KTableViewCellTest, SelectionPaintsTheBackgroundOnlyWhenAllowed) {
  const SelectionCase& c = GetParam();
  KTableViewCell cell(platform::ui::TableViewCellStyle::Default, "cell");
  cell.setSelectionStyle(c.style);
  cell.setCanHightBackground(c.canHighlight);
  if (c.selectedColour) cell.setSelectedBackgroundColor(c.selectedColour);
  // A colour that no case expects, so a cell that was never painted fails too: NotAllowed and
  // SystemStyle expect clear, not this one.
  cell.setBackgroundColor(Color::rgb(1, 2, 3));
  if (c.highlight) {
    cell.setHighlighted(true, false);
  } else {
    cell.setSelected(true, true);
  }
  EXPECT_EQ(cell.backgroundColor(), c.expected);
  // Back to the unselected colour, clear unless one is set.
  if (c.highlight) {
    cell.setHighlighted(false, false);
  } else {
    cell.setSelected(false, false);
  }
  EXPECT_EQ(cell.backgroundColor(), Color::clear());
  // Nobody set this colour; the change back had to use it and so stored the default.
  EXPECT_EQ(cell.unselectedBackgroundColor(), Color::clear());
}

// The lambda turns each case name into the test's suffix, as in ".../DefaultGrey", so names must
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rule, KTableViewCellTest,
    ::testing::Values(SelectionCase{"DefaultGrey", TableViewCellSelectionStyle::None, true,
                                    std::nullopt, false, Color::rgb(239, 239, 244)},
                      SelectionCase{"OwnColour", TableViewCellSelectionStyle::None, true,
                                    Color::rgb(9, 80, 9), false, Color::rgb(9, 80, 9)},
                      SelectionCase{"HighlightToo", TableViewCellSelectionStyle::None, true,
                                    std::nullopt, true, Color::rgb(239, 239, 244)},
                      SelectionCase{"NotAllowed", TableViewCellSelectionStyle::None, false,
                                    std::nullopt, false, Color::clear()},
                      SelectionCase{"SystemStyle", TableViewCellSelectionStyle::Blue, true,
                                    Color::rgb(9, 80, 9), false, Color::clear()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KTableViewCellColours, UnsetUntilTheFirstChangeAndKeptAfterwards) {
  KTableViewCell cell(platform::ui::TableViewCellStyle::Default, "cell");
  EXPECT_FALSE(cell.selectedBackgroundColor().has_value());
  EXPECT_FALSE(cell.unselectedBackgroundColor().has_value());
  EXPECT_FALSE(cell.canHightBackground());
  cell.setSelectionStyle(TableViewCellSelectionStyle::None);
  cell.setCanHightBackground(true);
  // Set before the first change, so the clear default must not replace it when the cell is
  // deselected below.
  cell.setUnselectedBackgroundColor(Color::white());
  cell.setSelected(true, false);
  EXPECT_EQ(cell.selectedBackgroundColor(), Color::rgb(239, 239, 244));
  cell.setSelected(false, false);
  EXPECT_EQ(cell.backgroundColor(), Color::white());
}

TEST(KTabBarItemTest, CarriesTitleAndBothImages) {
  const auto item = KTabBarItem::createWithTitle("Boost", "kSwitchButton.png", "no-such.png");
  EXPECT_EQ(item->title(), "Boost");
  EXPECT_EQ(item->image(), platform::ui::Image::named("kSwitchButton.png"));
  // A name without an image gives a null image, and the item is still created.
  EXPECT_EQ(item->selectedImage(), nullptr);
}

}  // namespace
}  // namespace tidora
