/*
 * Checks a cell on its own, with no table around it: the labels a style brings, the frames layout
 * gives, the accessory in place, and the selected, reused and editing looks. The tests change a
 * cell through its setters and read the outcome from its subviews and frames. Frames are read
 * after layoutIfNeeded(), while the selected look and the accessory are checked straight after the
 * setter. Tables of cases run under SCOPED_TRACE, so a failure names its case.
 */
#include "platform/ui/TableViewCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace platform::ui {
namespace {

struct StyleCase {
  const char* name;
  TableViewCellStyle style;
  bool hasDetail;
};

TEST(TableViewCellTest, EveryStyleButTheDefaultHasADetailLabel) {
  const std::vector<StyleCase> cases = {
      {"default", TableViewCellStyle::Default, false},
      {"value 1", TableViewCellStyle::Value1, true},
      {"value 2", TableViewCellStyle::Value2, true},
      {"subtitle", TableViewCellStyle::Subtitle, true},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = std::make_shared<TableViewCell>(c.style, "id");
    EXPECT_EQ(cell->detailTextLabel() != nullptr, c.hasDetail);
    EXPECT_EQ(cell->textLabel()->superview(), cell->contentView());
    EXPECT_EQ(cell->reuseIdentifier(), "id");
    EXPECT_EQ(cell->frame(), Rect::make(0, 0, 320, 44));
  }
}

TEST(TableViewCellTest, AnAccessoryNarrowsTheContentAndValueTextSitsAtItsRightEnd) {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "");
  cell->textLabel()->setText("Title");
  cell->detailTextLabel()->setText("Value");
  cell->setAccessoryView(std::make_shared<View>(Rect::make(0, 0, 51, 31)));
  cell->layoutIfNeeded();
  // With a 320 wide cell this is 320 - 15 - 51 = 254.
  const double accessoryX = 320 - TableViewCell::kMargin - 51;
  // Centring gives (44 - 31) / 2 = 6.5, so the expected 7 also pins the rounding to a whole point.
  EXPECT_EQ(cell->accessoryView()->frame(), Rect::make(accessoryX, 7, 51, 31));
  EXPECT_LE(cell->contentView()->frame().maxX(), accessoryX);
  const Rect detail = cell->detailTextLabel()->frame();
  // The label's frame is in the content view's coordinates, so its right edge is measured against
  // the content view's bounds and not the cell's.
  EXPECT_EQ(detail.maxX(), cell->contentView()->bounds().width() - TableViewCell::kMargin);
  EXPECT_GT(detail.width(), 0);
  EXPECT_EQ(cell->textLabel()->frame().minX(), TableViewCell::kMargin);
  EXPECT_LE(cell->textLabel()->frame().maxX(), detail.minX());
}

TEST(TableViewCellTest, TheAccessoryViewTakesThePlaceOfTheStandardAccessoryUntilRemoved) {
  auto cell = std::make_shared<TableViewCell>();
  cell->setAccessoryType(TableViewCellAccessoryType::Checkmark);
  const auto check = cell->currentAccessoryView();
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->superview(), cell);
  auto custom = std::make_shared<View>(Rect::make(0, 0, 20, 20));
  cell->setAccessoryView(custom);
  EXPECT_EQ(cell->currentAccessoryView(), custom);
  // The standard accessory leaves the view tree but is kept, which is why the same object comes
  // back once the custom view is removed.
  EXPECT_EQ(check->superview(), nullptr);
  cell->setAccessoryView(nullptr);
  EXPECT_EQ(cell->currentAccessoryView(), check);
  EXPECT_EQ(check->superview(), cell);
  cell->setAccessoryType(TableViewCellAccessoryType::None);
  EXPECT_EQ(cell->currentAccessoryView(), nullptr);
}

struct LookCase {
  const char* name;
  TableViewCellSelectionStyle style;
  bool selected;
  bool highlighted;
  bool shows;
};

TEST(TableViewCellTest, TheSelectedLookShowsUnlessTheSelectionStyleIsNone) {
  // The last case sets both states, so it shows that the None style overrides either of them.
  const std::vector<LookCase> cases = {
      {"idle", TableViewCellSelectionStyle::Gray, false, false, false},
      {"selected", TableViewCellSelectionStyle::Gray, true, false, true},
      {"highlighted", TableViewCellSelectionStyle::Blue, false, true, true},
      {"style none, selected", TableViewCellSelectionStyle::None, true, true, false},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = std::make_shared<TableViewCell>();
    auto background = std::make_shared<View>();
    cell->setBackgroundView(background);
    cell->setSelectionStyle(c.style);
    cell->setSelected(c.selected, true);
    cell->setHighlighted(c.highlighted, false);
    const auto& selectedView = cell->selectedBackgroundView();
    // The selected background is made on first need, so it may be null in the cases that show
    // nothing; the pointer is tested before its superview is read.
    EXPECT_EQ(selectedView && selectedView->superview() == cell, c.shows);
    EXPECT_EQ(cell->textLabel()->isHighlighted(), c.shows);
    EXPECT_EQ(cell->subviews().front(), background) << "the background stays at the back";
    if (c.shows) {
      // Index 1 puts the selected background directly above the normal one and below the content.
      EXPECT_EQ(cell->subviews()[1], selectedView);
    }
  }
}

TEST(TableViewCellTest, ReuseClearsTheStatesAndEditingMakesRoomOnTheLeft) {
  auto cell = std::make_shared<TableViewCell>();
  cell->setSelected(true);
  cell->setHighlighted(true);
  cell->prepareForReuse();
  EXPECT_FALSE(cell->isSelected());
  EXPECT_FALSE(cell->isHighlighted());
  EXPECT_FALSE(cell->textLabel()->isHighlighted());

  cell->setEditing(true, true);
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->contentView()->frame().minX(), TableViewCell::kEditingIndent);
  cell->setEditing(false);
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->contentView()->frame().minX(), 0);
}

}  // namespace
}  // namespace platform::ui
