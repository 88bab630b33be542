/*
 * Checks groups on their own, then a collection of groups, then the collection serving a real
 * table view, and last the header and footer views it builds. The collection tests share a fixture
 * with a hidden group between two visible ones, so that a group's place in the list and its
 * section number differ. Rows are compared by pointer, because the table has to hand back the
 * stored objects themselves. The section view tests run one body over a table of cases and call
 * the collection directly, with a table that is connected to nothing.
 */
#include "publish/ZNCommon/ZNTableViewCellCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewTestSupport.h"
#include "publish/ZNCommon/ZNTableViewCell.h"
#include "publish/ZNCommon/ZNTableViewCheckBoxCell.h"
#include "publish/ZNCommon/ZNTableViewSwitchCell.h"
#include "publish/ZNCommon/ZNTableViewTextCell.h"

namespace tidora {
namespace {

using platform::Value;
using platform::ui::Color;
using platform::ui::IndexPath;
using platform::ui::Rect;
using platform::ui::TableView;
using platform::ui::TableViewCell;

// Makes a kit row that differs from others only in its userInfo, for the search test.
std::shared_ptr<ZNTableViewCell> rowWithUserInfo(Value userInfo) {
  auto row = std::make_shared<ZNTableViewCell>();
  row->setUserInfo(std::move(userInfo));
  return row;
}

// ---- Groups ----

TEST(ZNTableViewCellGroupTest, StartsWithTheKitDefaults) {
  auto group = ZNTableViewCellGroup::create();
  EXPECT_TRUE(group->visible());
  EXPECT_EQ(group->cellHeight(), 69);
  EXPECT_EQ(group->headerHeight(), 20);
  EXPECT_EQ(group->footerHeight(), 20);
  EXPECT_FALSE(group->nameText());
  EXPECT_EQ(group->cellCount(), 0);
}

TEST(ZNTableViewCellGroupTest, RemovingARowAnswersItsIndexAndDropsItsName) {
  auto group = ZNTableViewCellGroup::create();
  std::vector<std::shared_ptr<ZNTableViewCell>> rows;
  // Rows 1 and 2 get names and rows 0 and 3 do not, so a removal can be checked against both
  // kinds.
  for (int i = 0; i < 4; ++i) rows.push_back(std::make_shared<ZNTableViewCell>());
  group->addCell(rows[0]);
  group->addCell(rows[1], "sound");
  group->addCell(rows[2], "vibrate");
  group->addCell(rows[3]);
  EXPECT_EQ(group->cellForName("vibrate"), rows[2]);
  EXPECT_EQ(group->nameOfCell(rows[2]), "vibrate");

  // A row that was never added and a null row both answer -1, and the count of 4 shows that
  // nothing was taken out.
  EXPECT_EQ(group->removeCell(std::make_shared<ZNTableViewCell>()), -1);
  EXPECT_EQ(group->removeCell(nullptr), -1);
  EXPECT_EQ(group->cellCount(), 4);

  EXPECT_EQ(group->removeCell(rows[2]), 2);
  EXPECT_EQ(group->cellCount(), 3);
  // The rows left are 0, 1 and 3, so the last one has moved up from index 3 to index 2.
  EXPECT_EQ(group->cellAtIndex(2), rows[3]);
  // Both directions of the name record are gone, while the record for "sound" is untouched.
  EXPECT_EQ(group->cellForName("vibrate"), nullptr);
  EXPECT_EQ(group->nameOfCell(rows[2]), std::nullopt);
  EXPECT_EQ(group->cellForName("sound"), rows[1]);
  EXPECT_EQ(group->removeCell(rows[2]), -1);

  // Three rows are left, so 3 is the first index past the end.
  EXPECT_EQ(group->cellAtIndex(3), nullptr);
  EXPECT_EQ(group->cellAtIndex(-1), nullptr);
  group->removeAllCells();
  EXPECT_EQ(group->cellCount(), 0);
  // Clearing the rows has to clear the names too, or the group would go on answering a row it no
  // longer lists.
  EXPECT_EQ(group->cellForName("sound"), nullptr);
}

TEST(ZNTableViewCellGroupTest, FindWithUserInfoTakesTheFirstEqualKitRow) {
  auto group = ZNTableViewCellGroup::create();
  // A plain platform cell has no userInfo to ask for. Placed first, it makes the search step over
  // a row that is not a kit row.
  auto plain = std::make_shared<TableViewCell>();
  auto noInfo = rowWithUserInfo(Value());
  auto other = rowWithUserInfo("memory");
  auto first = rowWithUserInfo(Value::Dictionary{{"id", 7}});
  auto second = rowWithUserInfo(Value::Dictionary{{"id", 7}});
  group->addCell(plain);
  group->addCell(noInfo);
  group->addCell(other);
  group->addCell(first);
  group->addCell(second);

  // Equal, not identical: a fresh dictionary with the same contents finds the first row.
  EXPECT_EQ(group->findWithUserInfo(Value::Dictionary{{"id", 7}}), first);
  EXPECT_EQ(group->findWithUserInfo("memory"), other);
  EXPECT_EQ(group->findWithUserInfo("storage"), nullptr);
  // A null userInfo finds nothing, even though noInfo holds a null one itself.
  EXPECT_EQ(group->findWithUserInfo(Value()), nullptr);

  // A nullptr becomes an empty condition, which finds nothing instead of being called.
  EXPECT_EQ(group->find(nullptr), nullptr);
  // The condition is false for the first row and true for the four after it, so the answer shows
  // that the search stops at the earliest match.
  EXPECT_EQ(group->find([&](const ZNTableViewCellGroup::Row& row) { return row != plain; }),
            noInfo);
}

// ---- Collections ----

class CollectionTest : public platform::ui::testing::ViewTest {
 protected:
  // Groups A, B and C with one, two and three rows; B hidden.
  void SetUp() override {
    // The base fixture is set up first; window_, which the table tests use, is inherited from it.
    ViewTest::SetUp();
    collection_ = ZNTableViewCellCollection::create();
    // Each group gets a different number of rows, so a row count is enough to tell which group
    // answered.
    int rows = 1;
    for (const char* name : {"A", "B", "C"}) {
      auto group = collection_->addGroupWithName(name);
      for (int i = 0; i < rows; ++i) group->addCell(std::make_shared<ZNTableViewCell>());
      ++rows;
    }
    // Hiding the middle group leaves C at position 2 in the list but makes it section 1.
    collection_->groupForName("B")->setVisible(false);
  }

  // Looks the group up by name on each call, so it answers whichever group holds the name at that
  // moment.
  std::shared_ptr<ZNTableViewCellGroup> group(const char* name) {
    return collection_->groupForName(name);
  }

  std::shared_ptr<ZNTableViewCellCollection> collection_;
};

TEST_F(CollectionTest, OnlyVisibleGroupsAreSections) {
  EXPECT_EQ(collection_->allGroups().size(), 3u);
  EXPECT_EQ(collection_->visibleGroupCount(), 2);
  EXPECT_EQ(collection_->visibleGroupAtIndex(0), group("A"));
  EXPECT_EQ(collection_->visibleGroupAtIndex(1), group("C"));
  EXPECT_EQ(collection_->visibleGroupAtIndex(2), nullptr);
  // Three rows are C's count; B, with two, has been skipped.
  EXPECT_EQ(collection_->cellCountOfVisibleGroup(1), 3);
  EXPECT_EQ(collection_->cellCountOfVisibleGroup(2), 0);
  // A hidden group answers the section it would take if shown.
  EXPECT_EQ(collection_->indexOfVisibleGroup(group("B")), 1);
  // Only A is visible ahead of C, so C shares the answer 1 with the hidden B.
  EXPECT_EQ(collection_->indexOfVisibleGroup(group("C")), 1);
  EXPECT_EQ(collection_->indexOfVisibleGroupName("A"), 0);
  EXPECT_EQ(collection_->indexOfVisibleGroupName("nope"), -1);
  // This group exists but was never added, so it has no section to answer.
  EXPECT_EQ(collection_->indexOfVisibleGroup(ZNTableViewCellGroup::create()), -1);
  EXPECT_EQ(collection_->indexOfVisibleGroup(nullptr), -1);

  group("B")->setVisible(true);
  EXPECT_EQ(collection_->visibleGroupCount(), 3);
  // With B shown, two visible groups come before C and its section moves from 1 to 2.
  EXPECT_EQ(collection_->indexOfVisibleGroup(group("C")), 2);
}

TEST_F(CollectionTest, NamesAreRecordedByTheCollectionNotTheGroup) {
  EXPECT_FALSE(group("A")->nameText());

  auto unnamed = ZNTableViewCellGroup::create();
  collection_->addGroup(unnamed);
  EXPECT_EQ(collection_->allGroups().back(), unnamed);
  auto named = ZNTableViewCellGroup::create();
  // The name must be set before addGroup, which reads it at the moment of adding.
  named->setNameText("D");
  collection_->addGroup(named);
  EXPECT_EQ(collection_->groupForName("D"), named);

  // A later group under a name takes the name over.
  auto again = collection_->addGroupWithName("A");
  EXPECT_EQ(collection_->groupForName("A"), again);

  collection_->removeGroupWithName("C");
  EXPECT_EQ(collection_->groupForName("C"), nullptr);
  // Three groups from the fixture, the unnamed one, D and the second A make six, less C is five.
  // The first A is still in the list although its name now leads elsewhere.
  EXPECT_EQ(collection_->allGroups().size(), 5u);
  collection_->removeGroupWithName("unknown");
  EXPECT_EQ(collection_->allGroups().size(), 5u);
}

TEST_F(CollectionTest, TheTableGetsTheStoredRowsOfTheVisibleGroups) {
  auto table = std::make_shared<TableView>(Rect::make(0, 0, 320, 480));
  window_->addSubview(table);
  // The heights are set before the reload, so that the table lays itself out with them.
  group("A")->setCellHeight(44);
  group("C")->setHeaderHeight(0);
  group("C")->setFooterHeight(30);
  // The collection plays both parts: as data source it gives the counts and rows, as delegate the
  // heights and section views.
  table->setDataSource(collection_);
  table->setDelegate(collection_);
  table->reloadData();

  ASSERT_EQ(table->numberOfSections(), 2);
  EXPECT_EQ(table->numberOfRowsInSection(0), 1);
  EXPECT_EQ(table->numberOfRowsInSection(1), 3);
  // The row comes first and the section second, so this is row 2 of section 1, the last row of C.
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(2, 1)), group("C")->cellAtIndex(2));
  // The row starts at y 20, below A's default header, and has the 44 set above.
  EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, 0)), Rect::make(0, 20, 320, 44));
  EXPECT_EQ(table->rectForHeaderInSection(1).height(), 0);
  EXPECT_EQ(table->rectForFooterInSection(1).height(), 30);
  // C's own row height was not changed, so it keeps the default of 69.
  EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, 1)).height(), 69);

  // Showing B puts its rows, the same objects, between A and C; nothing is dequeued.
  group("B")->setVisible(true);
  table->reloadData();
  ASSERT_EQ(table->numberOfSections(), 3);
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(1, 1)), group("B")->cellAtIndex(1));
  // C's last row is still on screen: A takes 20 + 44 + 20 = 84 points and B 20 + 138 + 20 = 178,
  // so C starts at 262 and its third row ends at 469 of the table's 480.
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(2, 2)), group("C")->cellAtIndex(2));
}

TEST_F(CollectionTest, RowsLeavingTheViewComeBackAsTheSameObjects) {
  // Only 100 points high, so the first section, 20 + 69 + 20 = 109, is enough to push the second
  // out of view.
  auto table = std::make_shared<TableView>(Rect::make(0, 0, 320, 100));
  window_->addSubview(table);
  table->setDataSource(collection_);
  table->setDelegate(collection_);
  auto row = group("C")->cellAtIndex(2);
  auto box = std::make_shared<ZNTableViewCheckBoxCell>();
  // The state is set on the row object itself, so it can last through the scrolling only if that
  // object is kept.
  box->setOn(true);
  // Goes in after C's three rows, which makes it row 3 of section 1.
  group("C")->addCell(box);
  table->scrollToRowAtIndexPath(IndexPath::forRow(3, 1), platform::ui::TableViewScrollPosition::Top,
                                false);
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(3, 1)), box);
  table->scrollToRowAtIndexPath(IndexPath::forRow(0, 0), platform::ui::TableViewScrollPosition::Top,
                                false);
  // The table answers null for a row out of view. The box lives on in its group.
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(3, 1)), nullptr);
  table->scrollToRowAtIndexPath(IndexPath::forRow(3, 1), platform::ui::TableViewScrollPosition::Top,
                                false);
  // The same pointer comes back, still switched on, so no new row was made in its place.
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(3, 1)), box);
  EXPECT_TRUE(box->on());
}

// ---- Section views ----

struct SectionViewCase {
  const char* name;
  // True asks for the header view, false for the footer view.
  bool header;
  std::optional<std::string> text;
  // Given to the group as both header and footer height; only the side under test shows it.
  double height;
  Rect viewFrame;
  std::optional<Color> background;  // nullopt: left as a new view has it
  std::optional<Rect> labelFrame;   // nullopt: an empty gap
};

// GoogleTest finds this function by argument type and uses it to print a failing case by name.
void PrintTo(const SectionViewCase& c, std::ostream* out) {
  *out << c.name;
}

// The parameter interface is added separately because the fixture already has ViewTest as its
// base.
class SectionViewTest : public platform::ui::testing::ViewTest,
                        public ::testing::WithParamInterface<SectionViewCase> {};

TEST_P(SectionViewTest, DrawnInTheKitsStyle) {
  const SectionViewCase& c = GetParam();
  auto collection = ZNTableViewCellCollection::create();
  // A hidden group ahead of the one under test, so section 0 reaches "g" only if hidden groups are
  // passed over.
  auto hidden = collection->addGroupWithName("hidden");
  hidden->setVisible(false);
  // The text goes to the side under test and the other side stays without one, so a mix-up of
  // header and footer would show.
  auto group = collection->addGroupWithName("g", c.header ? c.text : std::nullopt,
                                            c.header ? std::nullopt : c.text);
  group->setHeaderHeight(c.height);
  group->setFooterHeight(c.height);
  // The table only fills the parameter; the view methods do not read it.
  TableView table;
  auto view = c.header ? collection->viewForHeaderInSection(table, 0)
                       : collection->viewForFooterInSection(table, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->frame(), c.viewFrame);
  if (c.background) {
    EXPECT_EQ(view->backgroundColor(), *c.background);
  }
  // A gap must have no label at all, and the checks below would have nothing to look at.
  if (!c.labelFrame) {
    EXPECT_TRUE(view->subviews().empty());
    return;
  }
  ASSERT_EQ(view->subviews().size(), 1u);
  auto label = std::dynamic_pointer_cast<platform::ui::Label>(view->subviews()[0]);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->frame(), *c.labelFrame);
  EXPECT_EQ(label->text(), c.text.value_or(""));
  EXPECT_EQ(label->shadowOffset(), (platform::ui::Size{0, 1}));
  // Only the header code sets a font and only the footer code sets a text colour, so each is
  // checked on its own side.
  if (c.header) {
    EXPECT_EQ(label->font(), platform::ui::Font::fontWithName("Arial", 16));
  } else {
    EXPECT_EQ(label->textColor(), Color::rgb(161, 227, 1));
  }
}

// Header and footer are each tried with and without a text. The gap cases use 20 and 12 to show
// that the view takes the group's height. The function at the end puts the case name into the test
// name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Kit, SectionViewTest,
    ::testing::Values(
        SectionViewCase{"HeaderGap", true, std::nullopt, 20, Rect::make(0, 0, 320, 20),
                        Color::clear(), std::nullopt},
        SectionViewCase{"HeaderText", true, "General", 40, Rect::make(0, 0, 320, 40),
                        Color::rgb(239, 239, 244), Rect::make(15, 0, 305, 40)},
        SectionViewCase{"FooterGap", false, std::nullopt, 12, Rect::make(0, 0, 320, 12),
                        Color::clear(), std::nullopt},
        // A footer text always gets the 20-point view, whatever the group's footer height.
        SectionViewCase{"FooterText", false, "Reminders need notifications on", 30,
                        Rect::make(0, 0, 320, 20), std::nullopt, Rect::make(10, 0, 310, 20)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZNTableViewCellCollectionTest, SectionsBeyondTheVisibleGroupsAnswerNothing) {
  auto collection = ZNTableViewCellCollection::create();
  collection->addGroupWithName("only")->addCell(std::make_shared<ZNTableViewCell>());
  TableView table;
  // The one visible group is section 0, so section 1 has nothing behind it.
  EXPECT_EQ(collection->numberOfRowsInSection(table, 1), 0);
  EXPECT_EQ(collection->cellForRowAtIndexPath(table, IndexPath::forRow(0, 1)), nullptr);
  // Here the section exists and the row does not, so the null comes from the group.
  EXPECT_EQ(collection->cellForRowAtIndexPath(table, IndexPath::forRow(1, 0)), nullptr);
  EXPECT_EQ(collection->viewForHeaderInSection(table, 3), nullptr);
  // A set 0 is expected; an empty optional would not compare equal to it.
  EXPECT_EQ(collection->heightForHeaderInSection(table, -1), 0);
  // This section does exist. The nullopt is the group's own unset footer text.
  EXPECT_EQ(collection->titleForFooterInSection(table, 0), std::nullopt);
}

}  // namespace
}  // namespace tidora
