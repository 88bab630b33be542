/*
 * Drives a table through its public calls, with data sources and delegates that record what they
 * are asked. Rows writes each logged call to one list, so many tests compare exact sequences: they
 * load the table, empty the list with takeLog(), act, and then read what was added. The expected
 * geometry follows from 44-point rows and the table's height. For updates a test changes the data
 * first and tells the table afterwards, since the table checks the announced change against the
 * new counts. The last two tests put the table in a window and send touches through it.
 */
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/ViewTestSupport.h"

namespace platform::ui {
namespace {

// Gives "section.row", so row 0 of section 1 appears in the log as 1.0.
std::string path(const IndexPath& p) {
  return std::to_string(p.section) + "." + std::to_string(p.row);
}

// A data source and delegate over a list of sections of row names. It dequeues "row" cells,
// shows each row's name in the text label, and writes down every call it gets.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  // The parameter has the member's name; inside the parentheses it is the parameter that is moved
  // from.
  explicit Rows(std::vector<std::vector<std::string>> data) : data(std::move(data)) {}

  int numberOfSectionsInTableView(TableView&) override {
    log.push_back("sections");
    return static_cast<int>(data.size());
  }
  int numberOfRowsInSection(TableView&, int section) override {
    log.push_back("rows " + std::to_string(section));
    // The index is not checked, so the table must ask only about sections it was told of.
    return static_cast<int>(data[section].size());
  }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table,
                                                       const IndexPath& p) override {
    log.push_back("cell " + path(p));
    // The pool is tried before a cell is made, so cellsMade counts the cells constructed and not
    // the rows served.
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
      ++cellsMade;
    }
    // Set on both paths, because a cell from the pool still carries the text of its earlier row.
    cell->textLabel()->setText(data[p.section][p.row]);
    return cell;
  }
  std::optional<std::string> titleForHeaderInSection(TableView&, int section) override {
    log.push_back("title " + std::to_string(section));
    // The list may be shorter than the number of sections. A missing or empty title gives no
    // title, so {"", "Second"} titles section 1 alone.
    if (section < static_cast<int>(headerTitles.size()) && !headerTitles[section].empty()) {
      return headerTitles[section];
    }
    return std::nullopt;
  }
  // The first row of a section can't be edited. Together with the None style for row 2 this gives
  // the commit test two separate grounds for refusal; neither question is logged.
  bool canEditRowAtIndexPath(TableView&, const IndexPath& p) override { return p.row != 0; }
  void commitEditingStyle(TableView&, TableViewCellEditingStyle style,
                          const IndexPath& p) override {
    // A style other than Delete is logged as an insert.
    log.push_back(std::string(style == TableViewCellEditingStyle::Delete ? "delete " : "insert ") +
                  path(p));
  }

  std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& p) override {
    log.push_back("height " + path(p));
    return rowHeight;
  }
  void willDisplayCell(TableView&, TableViewCell&, const IndexPath& p) override {
    log.push_back("display " + path(p));
  }
  void didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath& p) override {
    log.push_back("end " + path(p));
  }
  std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& p) override {
    log.push_back("willSelect " + path(p));
    // An empty answer refuses the selection; returning the same path accepts it.
    if (refuseSelection) return std::nullopt;
    return p;
  }
  std::optional<IndexPath> willDeselectRowAtIndexPath(TableView&, const IndexPath& p) override {
    log.push_back("willDeselect " + path(p));
    return p;
  }
  void didSelectRowAtIndexPath(TableView&, const IndexPath& p) override {
    log.push_back("didSelect " + path(p));
  }
  void didDeselectRowAtIndexPath(TableView&, const IndexPath& p) override {
    log.push_back("didDeselect " + path(p));
  }
  TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, const IndexPath& p) override {
    return p.row == 2 ? TableViewCellEditingStyle::None : TableViewCellEditingStyle::Delete;
  }

  // Public so that a test can swap the rows before it announces the change to the table.
  std::vector<std::vector<std::string>> data;
  std::vector<std::string> headerTitles;
  std::vector<std::string> log;
  double rowHeight = 44;
  bool refuseSelection = false;
  int cellsMade = 0;
};

// Texts of the cells in view, in the order visibleCells() gives them; section boundaries are lost.
std::vector<std::string> texts(TableView& table) {
  std::vector<std::string> shown;
  for (const auto& cell : table.visibleCells()) shown.push_back(cell->textLabel()->text());
  return shown;
}

// Names count from 0, so the number in a text is the row's index: rowNames(3) gives r0, r1, r2.
std::vector<std::string> rowNames(int count, const std::string& prefix = "r") {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

class TableViewTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The fixture lets go of the table before the loop runs, so work still queued there runs
    // without the fixture keeping the table alive.
    table_.reset();
    RunLoop::main().runFor(1);
  }

  // A plain table `height` points high over `data`.
  void make(std::vector<std::vector<std::string>> data, double height = 100) {
    // A test may call this again to start a case with a fresh source, an empty log and a table
    // that has not loaded.
    rows_ = std::make_shared<Rows>(std::move(data));
    table_ = std::make_shared<TableView>(Rect::make(0, 0, 320, height));
    table_->setDataSource(rows_);
    table_->setDelegate(rows_);
  }
  // Hands over the log and leaves it empty, so the next check sees just the calls made after this
  // one.
  std::vector<std::string> takeLog() { return std::exchange(rows_->log, {}); }

  // Declared first, so it is constructed before the table and destroyed after it.
  platform::testing::ScopedVirtualClock clock_{VirtualClock().seconds()};
  std::shared_ptr<Rows> rows_;
  std::shared_ptr<TableView> table_;
};

TEST_F(TableViewTest, ALoadAsksForCountsAndHeightsOfAllRowsButCellsOnlyForThoseInView) {
  make({{"a", "b"}, {"c", "d"}});  // rows at 0, 44, 88, 132 in a 100-point table
  table_->reloadData();
  // The order matters: the counts of both sections, then title and heights section by section,
  // then the cells, with each cell announced right after it is supplied. Row 1.0 spans 88 to 132
  // and is partly in view; row 1.1 starts at 132, past the 100-point edge, so no cell is asked
  // for.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{
                           "sections", "rows 0", "rows 1", "title 0", "height 0.0", "height 0.1",
                           "title 1", "height 1.0", "height 1.1", "cell 0.0", "display 0.0",
                           "cell 0.1", "display 0.1", "cell 1.0", "display 1.0"}));
  EXPECT_EQ(texts(*table_), (std::vector<std::string>{"a", "b", "c"}));
  // Four rows of 44 make 176, including the row that has no cell.
  EXPECT_EQ(table_->contentSize(), (Size{320, 176}));
}

TEST_F(TableViewTest, TheFirstQueryLoadsATableThatWasNeverReloaded) {
  make({{"a", "b"}});
  EXPECT_TRUE(rows_->log.empty()) << "setting the data source asks nothing yet";
  // No reloadData() comes before this, so the query itself has to load the table.
  EXPECT_EQ(table_->numberOfRowsInSection(0), 2);
  EXPECT_EQ(texts(*table_), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TableViewTest, ScrollingRetiresCellsFirstAndReusesThemForTheRowsComingIntoView) {
  make({rowNames(10)});
  table_->reloadData();
  // Held so that the cell's identity can be compared after the scroll.
  const auto first = table_->cellForRowAtIndexPath(IndexPath{0, 0});
  takeLog();

  // The view now spans 50 to 150. Row 0 ended at 44 and leaves; row 3 starts at 132 and enters.
  table_->setContentOffset(Point{0, 50});  // rows 1..3 now
  // The "end" must come before the "cell": row 0's cell has to be in the pool when row 3 asks, or
  // a new one would be made.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"end 0.0", "cell 0.3", "display 0.3"}));
  EXPECT_EQ(table_->cellForRowAtIndexPath(IndexPath{0, 3}), first)
      << "the cell that left the view came back from the pool";
  EXPECT_EQ(table_->cellForRowAtIndexPath(IndexPath{0, 0}), nullptr);
  EXPECT_EQ(texts(*table_), (std::vector<std::string>{"r1", "r2", "r3"}));

  // From 60 to 160 row 1, which ends at 88, is still in view and row 4, which starts at 176, is
  // not.
  table_->setContentOffset(Point{0, 60});  // still rows 1..3: nothing to ask
  EXPECT_TRUE(takeLog().empty());
}

TEST_F(TableViewTest, OnlyTheCellsInViewExistAndTheRestWaitInThePool) {
  make({rowNames(50)}, 220);  // five rows in view
  table_->reloadData();
  // The jump to rows 20 to 24 shares no row with 0 to 4, so the five cells must be retired before
  // the new rows are asked for. The offset is a multiple of 44; one between rows would show a
  // sixth row.
  table_->setContentOffset(Point{0, 44 * 20});
  table_->setContentOffset(Point{0, 44 * 40});
  EXPECT_EQ(rows_->cellsMade, 5) << "a long scroll makes no cells beyond one screenful";
  EXPECT_EQ(table_->visibleCells().size(), 5u);
  EXPECT_EQ(table_->reusableCellCount("row"), 0u);
  size_t cellSubviews = 0;
  // The table may hold other subviews too, so the cast picks out the cells.
  for (const auto& v : table_->subviews())
    cellSubviews += dynamic_cast<TableViewCell*>(v.get()) != nullptr;
  EXPECT_EQ(cellSubviews, 5u);

  // The offset 44 * 45 = 1980 is also the furthest the table scrolls: 50 * 44 - 220.
  table_->setContentOffset(Point{0, 44 * 45});  // rows 45..49 replace 40..44 exactly
  // At 1980 a height of 88 covers rows 45 and 46, which leaves three of the five cells without a
  // row.
  table_->setFrame(Rect::make(0, 0, 320, 88));  // two rows in view: three cells go to the pool
  EXPECT_EQ(table_->visibleCells().size(), 2u);
  EXPECT_EQ(table_->reusableCellCount("row"), 3u);

  // Dequeuing takes the cell out of the pool, so the count falls from 3 to 2.
  auto reused = table_->dequeueReusableCellWithIdentifier("row");
  ASSERT_NE(reused, nullptr);
  EXPECT_EQ(table_->reusableCellCount("row"), 2u);
  EXPECT_EQ(table_->dequeueReusableCellWithIdentifier("other"), nullptr);
}

TEST_F(TableViewTest, APooledCellIsPreparedForReuseAndCellsWithoutAnIdentifierAreDropped) {
  struct CountingCell : TableViewCell {
    using TableViewCell::TableViewCell;
    // Counts the call and passes it on, since the base is what clears the selected state checked
    // below.
    void prepareForReuse() override {
      ++prepared;
      TableViewCell::prepareForReuse();
    }
    int prepared = 0;
  };
  struct Source : TableViewDataSource {
    int numberOfRowsInSection(TableView&, int) override { return 20; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t,
                                                         const IndexPath& p) override {
      // Odd rows get a new cell with no identifier, and even rows go through the pool, so one
      // scroll tests both kinds.
      if (p.row % 2 == 1) return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
      if (auto cell = t.dequeueReusableCellWithIdentifier("even")) return cell;
      return std::make_shared<CountingCell>(TableViewCellStyle::Default, "even");
    }
  };
  auto source = std::make_shared<Source>();
  table_ = std::make_shared<TableView>(Rect::make(0, 0, 320, 88));
  table_->setDataSource(source);
  // Asking for the visible cells loads the table; row 0 supplies the first CountingCell.
  const auto even = std::dynamic_pointer_cast<CountingCell>(table_->visibleCells()[0]);
  ASSERT_NE(even, nullptr);
  table_->selectRowAtIndexPath(IndexPath{0, 0}, false, TableViewScrollPosition::None);
  ASSERT_TRUE(even->isSelected());

  // Rows 0 and 1 both leave. Row 2 takes row 0's cell, while row 1's cell has no identifier and is
  // not kept.
  table_->setContentOffset(Point{0, 88});  // rows 2 and 3
  EXPECT_EQ(table_->cellForRowAtIndexPath(IndexPath{0, 2}), even);
  // One trip through the pool means one call; preparing the cell both on retiring and on dequeuing
  // would give 2.
  EXPECT_EQ(even->prepared, 1);
  EXPECT_FALSE(even->isSelected()) << "a reused cell shows the selection of its new row";
  EXPECT_EQ(table_->reusableCellCount(""), 0u);
}

// One announced change. The test stores `after` in the source before it runs `change`; `accepted`
// is the expected return value and also decides whether lastUpdateError() must be empty.
struct UpdateCase {
  const char* name;
  std::vector<std::vector<std::string>> after;  // the data once the change is made
  std::function<bool(TableView&)> change;
  bool accepted;
};

TEST_F(TableViewTest, UpdatesMapRowsByOldAndNewIndexesAndAMismatchReloadsInsteadOfCrashing) {
  using S = std::set<int>;
  // The cases start from a, b, c, d in section 0 and x, y in section 1. A change is accepted when
  // the old counts, less the deletes and plus the inserts, equal the new ones and its indexes
  // exist.
  const std::vector<UpdateCase> cases = {
      {"delete a row",
       {{"a", "c", "d"}, {"x", "y"}},
       [](TableView& t) {
         return t.deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);
       },
       true},
      {"insert a row",
       {{"a", "b", "n", "c", "d"}, {"x", "y"}},
       [](TableView& t) {
         return t.insertRowsAtIndexPaths({{0, 2}}, TableViewRowAnimation::Top);
       },
       true},
      {"a batch deletes by old and inserts by new index whatever the call order",
       {{"n", "a", "c", "d"}, {"x"}},
       [](TableView& t) {
         // Deletes name rows as they were before the batch and inserts name rows as they are after
         // it. So {0, 1} is b and {1, 1} is y, although the insert at 0 was called first; read
         // after the insert, {0, 1} would be a.
         t.beginUpdates();
         t.insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Automatic);
         t.deleteRowsAtIndexPaths({{0, 1}, {1, 1}}, TableViewRowAnimation::Automatic);
         return t.endUpdates();
       },
       true},
      {"insert a section before the others",
       {{"s"}, {"a", "b", "c", "d"}, {"x", "y"}},
       [](TableView& t) { return t.insertSections(S{0}, TableViewRowAnimation::None); },
       true},
      {"delete the first section",
       {{"x", "y"}},
       [](TableView& t) { return t.deleteSections(S{0}, TableViewRowAnimation::None); },
       true},
      {"reload a row with a new text",
       {{"a", "B", "c", "d"}, {"x", "y"}},
       [](TableView& t) {
         return t.reloadRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);
       },
       true},
      {"a delete the data source did not make",
       {{"a", "b", "c", "d"}, {"x", "y"}},
       [](TableView& t) {
         // The source still has four rows where 4 - 1 = 3 are announced.
         return t.deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);
       },
       false},
      {"a row that does not exist",
       {{"a", "b", "c"}, {"x", "y"}},
       [](TableView& t) {
         // The counts do add up here, 4 - 1 = 3, so the missing old row 9 is what causes the
         // refusal.
         return t.deleteRowsAtIndexPaths({{0, 9}}, TableViewRowAnimation::Fade);
       },
       false},
      {"an insert past the new end",
       {{"a", "b", "c", "d", "e"}, {"x", "y"}},
       [](TableView& t) {
         // The counts fit again, 4 + 1 = 5, but the new section ends at row 4 and has no row 6.
         return t.insertRowsAtIndexPaths({{0, 6}}, TableViewRowAnimation::Fade);
       },
       false},
      {"a section count that does not add up",
       {{"a", "b", "c", "d"}},
       [](TableView& t) { return t.insertSections(S{1}, TableViewRowAnimation::Fade); },
       false},
      {"endUpdates without beginUpdates",
       {{"a", "b", "c", "d"}, {"x", "y"}},
       [](TableView& t) { return t.endUpdates(); },
       false},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A table this high shows the rows of each case without scrolling, so the visible texts can be
    // compared with the whole data.
    make({{"a", "b", "c", "d"}, {"x", "y"}}, 1000);  // everything in view
    table_->reloadData();
    // The data changes first: the table reads the new counts while it handles the update.
    rows_->data = c.after;
    EXPECT_EQ(c.change(*table_), c.accepted);
    EXPECT_EQ(table_->lastUpdateError().empty(), c.accepted) << table_->lastUpdateError();
    // Flattened across sections to match texts(), which doesn't separate them either.
    std::vector<std::string> expected;
    for (const auto& section : c.after)
      expected.insert(expected.end(), section.begin(), section.end());
    EXPECT_EQ(texts(*table_), expected) << "the rows show the data source's truth either way";
  }
}

TEST_F(TableViewTest, AnUpdateKeepsTheCellsOfSurvivingRowsAndAsksOnlyForNewOnes) {
  make({{"a", "b", "c"}}, 1000);
  table_->reloadData();
  const auto a = table_->cellForRowAtIndexPath(IndexPath{0, 0});
  const auto c = table_->cellForRowAtIndexPath(IndexPath{0, 2});
  takeLog();

  // Old row 1 (b) goes and n arrives at new row 0, so a moves from 0 to 1 while c stays at index
  // 2.
  rows_->data = {{"n", "a", "c"}};
  table_->beginUpdates();
  table_->deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Left);
  table_->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Right);
  EXPECT_TRUE(table_->endUpdates());
  // Compares cell objects, not texts: a row that survives keeps its own cell even when its index
  // changes.
  EXPECT_EQ(table_->cellForRowAtIndexPath(IndexPath{0, 1}), a);
  EXPECT_EQ(table_->cellForRowAtIndexPath(IndexPath{0, 2}), c);
  EXPECT_EQ(table_->cellForRowAtIndexPath(IndexPath{0, 2})->frame().origin.y, 88);
  const auto log = takeLog();
  // The first count says which row was asked for, the second that no other row was.
  EXPECT_EQ(std::count(log.begin(), log.end(), "cell 0.0"), 1);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& s) { return s.rfind("cell ", 0) == 0; }),
            1)
      << "only the inserted row needs a new cell";
  // The batch used Left and then Right; the value kept is that of the later call.
  EXPECT_EQ(table_->lastRowAnimation(), TableViewRowAnimation::Right);
}

TEST_F(TableViewTest, TappingSelectsThroughTheDelegateAndMovesTheSelection) {
  make({{"a", "b", "c"}});
  table_->reloadData();
  takeLog();
  ASSERT_TRUE(table_->tapRowAtIndexPath(IndexPath{0, 0}));
  // Nothing was selected before, so no deselect calls appear.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"willSelect 0.0", "didSelect 0.0"}));
  ASSERT_TRUE(table_->tapRowAtIndexPath(IndexPath{0, 1}));
  // The new row is asked about first. The old row is then deselected in full before the new one is
  // reported as selected.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"willSelect 0.1", "willDeselect 0.0",
                                                 "didDeselect 0.0", "didSelect 0.1"}));
  EXPECT_EQ(table_->indexPathForSelectedRow(), (IndexPath{0, 1}));
  EXPECT_FALSE(table_->cellForRowAtIndexPath(IndexPath{0, 0})->isSelected());
  EXPECT_TRUE(table_->cellForRowAtIndexPath(IndexPath{0, 1})->isSelected());
  // Touch down highlights the row, so this checks that the highlight is gone once the tap is over.
  EXPECT_FALSE(table_->cellForRowAtIndexPath(IndexPath{0, 1})->isHighlighted());

  rows_->refuseSelection = true;
  table_->tapRowAtIndexPath(IndexPath{0, 2});
  // The refusal stops the sequence before the old row hears of it, so row 1 stays selected.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"willSelect 0.2"}));
  EXPECT_EQ(table_->indexPathForSelectedRow(), (IndexPath{0, 1}));

  EXPECT_FALSE(table_->tapRowAtIndexPath(IndexPath{0, 9})) << "no cell, no tap";
}

TEST_F(TableViewTest, ProgramSelectionIsSilentAndSelectionCanBeTurnedOff) {
  make({{"a", "b", "c"}});
  table_->reloadData();
  takeLog();
  EXPECT_TRUE(table_->selectRowAtIndexPath(IndexPath{0, 2}, true, TableViewScrollPosition::None));
  // Row 3 is past the last row; the call returns false and leaves the selection on row 2, which
  // the next line clears.
  EXPECT_FALSE(table_->selectRowAtIndexPath(IndexPath{0, 3}, true, TableViewScrollPosition::None));
  table_->deselectRowAtIndexPath(IndexPath{0, 2}, true);
  EXPECT_EQ(table_->indexPathForSelectedRow(), std::nullopt);
  EXPECT_TRUE(takeLog().empty()) << "the delegate hears only of the user's selections";

  table_->setAllowsSelection(false);
  table_->tapRowAtIndexPath(IndexPath{0, 0});
  EXPECT_TRUE(takeLog().empty());
  // Selection is allowed again so that the silence below can come only from editing mode.
  table_->setAllowsSelection(true);
  table_->setEditing(true, false);
  table_->tapRowAtIndexPath(IndexPath{0, 0});
  EXPECT_TRUE(takeLog().empty()) << "editing mode selects nothing unless allowed";
  // The table passes its editing state on to its cells.
  EXPECT_TRUE(table_->cellForRowAtIndexPath(IndexPath{0, 0})->isEditing());
}

TEST_F(TableViewTest, ACellThatKeepsItsTouchesIsNeverSelectedByTheTable) {
  struct OwnTouchCell : TableViewCell {
    using TableViewCell::TableViewCell;
    void touchesBegan(const TouchSet& touches, const Event&) override {
      ++downs;
      EXPECT_EQ(touches.size(), 1u);
      // Records the position in the cell's own coordinates; the guard avoids reading an empty set
      // after the expectation above has failed.
      if (!touches.empty()) where = touches[0]->locationInView(this);
    }
    void touchesEnded(const TouchSet& touches, const Event&) override {
      ++ups;
      if (!touches.empty()) {
        EXPECT_EQ(touches[0]->phase(), TouchPhase::Ended);
      }
    }
    Point where;
    int downs = 0;
    int ups = 0;
  };
  struct Source : TableViewDataSource {
    int numberOfRowsInSection(TableView&, int) override { return 1; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override {
      return cell;
    }
    // The source keeps its one cell, so the test can read the counters after the tap.
    std::shared_ptr<OwnTouchCell> cell = std::make_shared<OwnTouchCell>();
  };
  auto source = std::make_shared<Source>();
  table_ = std::make_shared<TableView>(Rect::make(0, 0, 320, 100));
  table_->setDataSource(source);
  // The return value says that there was a cell to tap, not that the row was selected.
  EXPECT_TRUE(table_->tapRowAtIndexPath(IndexPath{0, 0}));
  EXPECT_EQ(source->cell->downs, 1);
  EXPECT_EQ(source->cell->ups, 1);
  // The middle of a 320 x 44 cell is 160, 22.
  EXPECT_EQ(source->cell->where, (Point{160, 22})) << "touched in the middle";
  EXPECT_EQ(table_->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableViewTest, TheSelectionFollowsItsRowThroughUpdatesAndGoesWithIt) {
  make({{"a", "b", "c"}}, 1000);
  // No load came before this, so selecting the row has to load the table as well.
  table_->selectRowAtIndexPath(IndexPath{0, 2}, false, TableViewScrollPosition::None);
  rows_->data = {{"b", "c"}};
  table_->deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
  // With row 0 gone, c moves from index 2 to 1 and the selection moves along.
  EXPECT_EQ(table_->indexPathForSelectedRow(), (IndexPath{0, 1}));
  EXPECT_TRUE(table_->cellForRowAtIndexPath(IndexPath{0, 1})->isSelected());
  rows_->data = {{"b"}};
  // This time the deleted row is the selected one, so the selection disappears and does not pass
  // to a neighbour.
  table_->deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);
  EXPECT_EQ(table_->indexPathForSelectedRow(), std::nullopt);
  table_->selectRowAtIndexPath(IndexPath{0, 0}, false, TableViewScrollPosition::None);
  table_->reloadData();
  EXPECT_EQ(table_->indexPathForSelectedRow(), std::nullopt) << "a reload clears the selection";
}

TEST_F(TableViewTest, SectionsStackHeadersRowsAndFootersUnderTheTableHeader) {
  make({{"a", "b"}, {"c"}}, 1000);
  rows_->headerTitles = {"", "Second"};
  // The table stretches the width from 10 to 320 and keeps the height of 30.
  table_->setTableHeaderView(std::make_shared<View>(Rect::make(0, 0, 10, 30)));
  table_->reloadData();
  EXPECT_EQ(table_->tableHeaderView()->frame(), Rect::make(0, 0, 320, 30));
  EXPECT_EQ(table_->rectForHeaderInSection(0), Rect::make(0, 30, 320, 0));
  // Section 0 has no title and so a header of no height. Its rows start at 30, right under the
  // table header, and row 1 at 30 + 44 = 74.
  EXPECT_EQ(table_->rectForRowAtIndexPath(IndexPath{0, 1}), Rect::make(0, 74, 320, 44));
  // Section 0 ends at 118. The header fills 118 to 140, and the section's one row ends at 184,
  // which is the content height.
  EXPECT_EQ(table_->rectForHeaderInSection(1),
            Rect::make(0, 118, 320, TableView::kDefaultSectionHeaderHeight));
  EXPECT_EQ(table_->rectForRowAtIndexPath(IndexPath{1, 0}), Rect::make(0, 140, 320, 44));
  // A row that doesn't exist gives an empty rectangle.
  EXPECT_EQ(table_->rectForRowAtIndexPath(IndexPath{1, 1}), Rect{});
  EXPECT_EQ(table_->contentSize().height, 184);
  EXPECT_EQ(table_->headerViewForSection(0), nullptr);
  ASSERT_NE(table_->headerViewForSection(1), nullptr) << "a titled section gets a header view";
  EXPECT_EQ(table_->headerViewForSection(1)->frame(), table_->rectForHeaderInSection(1));

  table_->setTableFooterView(std::make_shared<View>(Rect::make(0, 0, 10, 50)));
  // Set after the load, the footer takes its place below the last row and adds 50 to the content
  // height without a reload.
  EXPECT_EQ(table_->tableFooterView()->frame(), Rect::make(0, 184, 320, 50));
  EXPECT_EQ(table_->contentSize().height, 234);

  // The point at 75 lies in row 1 (74 to 118) and 120 lies in the second header (118 to 140); 500
  // is below the content, which ends at 234.
  EXPECT_EQ(table_->indexPathForRowAtPoint(Point{10, 75}), (IndexPath{0, 1}));
  EXPECT_EQ(table_->indexPathForRowAtPoint(Point{10, 120}), std::nullopt) << "a header";
  EXPECT_EQ(table_->indexPathForRowAtPoint(Point{10, 500}), std::nullopt);
}

TEST_F(TableViewTest, TheDelegatesSectionViewsNeedAHeightAndTakeThePlaceOfTitles) {
  struct Sections : TableViewDataSource, TableViewDelegate {
    int numberOfSectionsInTableView(TableView&) override { return 3; }
    int numberOfRowsInSection(TableView&, int) override { return 1; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override {
      return std::make_shared<TableViewCell>();
    }
    // Each section has a title, so a header missing below is due to its height and not to a
    // missing title.
    std::optional<std::string> titleForHeaderInSection(TableView&, int) override { return "title"; }
    std::optional<double> heightForHeaderInSection(TableView&, int section) override {
      return section == 1 ? 0 : 36;
    }
    std::shared_ptr<View> viewForHeaderInSection(TableView&, int section) override {
      asked.push_back(section);
      // Section 0 supplies its own view; the null for section 2 makes the table fall back to the
      // title.
      return section == 0 ? gap : nullptr;
    }
    std::shared_ptr<View> gap = std::make_shared<View>();
    std::vector<int> asked;
  };
  auto sections = std::make_shared<Sections>();
  table_ = std::make_shared<TableView>(Rect::make(0, 0, 320, 480), TableViewStyle::Grouped);
  table_->setDataSource(sections);
  table_->setDelegate(sections);
  EXPECT_EQ(table_->headerViewForSection(0), sections->gap);
  EXPECT_EQ(sections->gap->frame(), Rect::make(0, 0, 320, 36));
  EXPECT_EQ(table_->headerViewForSection(1), nullptr) << "no height, no header";
  ASSERT_NE(table_->headerViewForSection(2), nullptr) << "no view: the title shows";
  // Section 1 has a height of 0, so its view is not even asked for, and the other two are asked
  // once.
  EXPECT_EQ(sections->asked, (std::vector<int>{0, 2}));
  // No footer is supplied, yet a grouped table still leaves its gap there.
  EXPECT_EQ(table_->rectForFooterInSection(0).height(), TableView::kGroupedSectionGap);
}

TEST_F(TableViewTest, APlainTablesHeaderStaysOnTopWhileItsSectionScrollsUnderIt) {
  make({rowNames(5), rowNames(5, "s")}, 100);
  rows_->headerTitles = {"One", "Two"};
  table_->reloadData();  // section 0: header 0-22, rows 22-242; section 1 from 242
  table_->setContentOffset(Point{0, 100});
  // The header belongs at 0 but is held at the top of the view while its section is in sight.
  EXPECT_EQ(table_->headerViewForSection(0)->frame().origin.y, 100);
  table_->setContentOffset(Point{0, 230});  // the next header pushes it up
  // The next header starts at 22 + 5 * 44 = 242. The 22-point header above it must end there, so
  // it sits at 242 - 22 = 220 and not at the offset of 230.
  EXPECT_EQ(table_->headerViewForSection(0)->frame().origin.y, 220);
}

struct ScrollCase {
  const char* name;
  TableViewScrollPosition position;
  double offsetY;
};

TEST_F(TableViewTest, ScrollToRowPutsTheRowWhereAskedWithinTheEdges) {
  // Row 10 spans 440 to 484 in a 100-point view. Middle puts its centre, 462, at the view's
  // centre, giving 412; None scrolls just far enough to show the row, which from the top equals
  // Bottom, 384.
  const std::vector<ScrollCase> cases = {
      {"top", TableViewScrollPosition::Top, 440},
      {"middle", TableViewScrollPosition::Middle, 440 + 22 - 50},
      {"bottom", TableViewScrollPosition::Bottom, 484 - 100},
      {"none: just into view from above", TableViewScrollPosition::None, 484 - 100},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(c.name);
    make({rowNames(20)}, 100);
    table_->scrollToRowAtIndexPath(IndexPath{0, 10}, c.position, false);
    EXPECT_EQ(table_->contentOffset().y, c.offsetY);
    EXPECT_NE(table_->cellForRowAtIndexPath(IndexPath{0, 10}), nullptr);
  }
  make({rowNames(20)}, 100);
  // Row 19 starts at 836, but the content is 880 high, so the offset stops at 780.
  table_->scrollToRowAtIndexPath(IndexPath{0, 19}, TableViewScrollPosition::Top, true);
  // The scroll is animated, so the loop has to run before the final offset can be read.
  RunLoop::main().runFor(1);
  EXPECT_EQ(table_->contentOffset().y, 44 * 20 - 100) << "never past the last row";
}

TEST_F(TableViewTest, CommittingAnEditAsksTheDataSourceAndDelegateFirst) {
  make({{"a", "b", "c", "d"}});
  // Three different refusals: row 0 can't be edited, row 2 can but has the None style, and row 7
  // doesn't exist.
  EXPECT_FALSE(table_->commitEditingStyleForRowAtIndexPath(IndexPath{0, 0})) << "not editable";
  EXPECT_FALSE(table_->commitEditingStyleForRowAtIndexPath(IndexPath{0, 2})) << "style None";
  EXPECT_FALSE(table_->commitEditingStyleForRowAtIndexPath(IndexPath{0, 7}));
  // Drops what the calls above logged, loading included, so that only the commit remains.
  takeLog();
  EXPECT_TRUE(table_->commitEditingStyleForRowAtIndexPath(IndexPath{0, 1}));
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"delete 0.1"}));
}

TEST_F(TableViewTest, ANullCellIsReportedAndLeavesItsRowEmpty) {
  struct Source : TableViewDataSource {
    int numberOfRowsInSection(TableView&, int) override { return 2; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& p) override {
      return p.row == 0 ? nullptr : std::make_shared<TableViewCell>();
    }
  };
  auto source = std::make_shared<Source>();
  table_ = std::make_shared<TableView>(Rect::make(0, 0, 320, 100));
  table_->setDataSource(source);
  // Row 1 keeps its index and its cell; row 0 has no cell and is left out of the visible paths.
  EXPECT_EQ(table_->indexPathsForVisibleRows(), (std::vector<IndexPath>{{0, 1}}));
}

TEST_F(TableViewTest, SeparatorsFollowTheTablesStyle) {
  make({{"a", "b"}});
  EXPECT_TRUE(table_->visibleCells()[0]->showsSeparator());
  // Reaches the cells already in view; the reload below shows that the style also holds for cells
  // placed later.
  table_->setSeparatorStyle(TableViewCellSeparatorStyle::None);
  EXPECT_FALSE(table_->visibleCells()[0]->showsSeparator());
  table_->reloadData();
  EXPECT_FALSE(table_->visibleCells()[1]->showsSeparator());
}

// The same table on a screen, touched through the window.
class TableViewTouchTest : public testing::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    rows_ = std::make_shared<Rows>(std::vector<std::vector<std::string>>{rowNames(20)});
    table_ = std::make_shared<TableView>(Rect::make(0, 0, 320, 480));
    table_->setDataSource(rows_);
    table_->setDelegate(rows_);
    // No reload is asked for here; loading is left to the window's layout or to the first query.
    window_->addSubview(table_);
  }
  std::vector<std::string> selections() const {
    std::vector<std::string> found;
    for (const auto& line : rows_->log) {
      // The prefix matches neither "didDeselect" nor "willSelect", so just completed selections
      // are returned.
      if (line.rfind("didSelect", 0) == 0) found.push_back(line);
    }
    return found;
  }

  std::shared_ptr<Rows> rows_;
  std::shared_ptr<TableView> table_;
};

TEST_F(TableViewTouchTest, ATapOnARowSelectsItAndADragScrollsInsteadOfSelecting) {
  runFor(0.1);  // the window's layout pass loads the table
  // 480 / 44 is about 10.9, so row 10, from 440 to 484, is partly in view and counts as the
  // eleventh.
  EXPECT_EQ(table_->visibleCells().size(), 11u);

  ASSERT_TRUE(window_->tap(Point{100, 100}));  // row 2 spans 88..132
  EXPECT_EQ(selections(), (std::vector<std::string>{"didSelect 0.2"}));

  ASSERT_TRUE(window_->touchDown(Point{100, 300}));  // row 6
  // Held now, because the scroll below changes which cells are in view.
  const auto touched = table_->cellForRowAtIndexPath(IndexPath{0, 6});
  EXPECT_TRUE(touched->isHighlighted());
  window_->touchMove(Point{100, 250});
  window_->touchMove(Point{100, 200});
  EXPECT_TRUE(table_->isDragging());
  EXPECT_FALSE(touched->isHighlighted()) << "the drag took the touch from the row";
  // The offset equals the full finger travel, 300 - 200 = 100, with nothing lost before the drag
  // was recognised.
  EXPECT_EQ(table_->contentOffset().y, 100);
  window_->touchUp(Point{100, 200});
  EXPECT_FALSE(table_->isDragging());
  // The list is unchanged, so lifting the finger after a drag selects nothing.
  EXPECT_EQ(selections(), (std::vector<std::string>{"didSelect 0.2"}));
  // At offset 100 row 1 has ended, at 88, and row 2, from 88 to 132, is the first one still partly
  // in view.
  EXPECT_EQ(table_->indexPathsForVisibleRows().front(), (IndexPath{0, 2}));
}

TEST_F(TableViewTouchTest, ATableThatTakesNoTouchesNeitherScrollsNorSelects) {
  table_->setUserInteractionEnabled(false);
  runFor(0.1);
  // A tap and then a drag, the same two gestures that select and scroll in the test above.
  window_->tap(Point{100, 100});
  window_->touchDown(Point{100, 300});
  window_->touchMove(Point{100, 200});
  window_->touchUp(Point{100, 200});
  EXPECT_TRUE(selections().empty());
  EXPECT_EQ(table_->contentOffset().y, 0);
}

}  // namespace
}  // namespace platform::ui
