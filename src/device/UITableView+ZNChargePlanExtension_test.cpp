// Delayed row and section changes on a table fed by a list of counts: the guards of the single
// forms, the delay on a virtual clock, and the re-check against the data source when the change
// runs (a reload or a model change during the delay).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "publish/ZNCommon/ZNTableViewCellCollection.h"
#include "src/device/UITableView+ZNChargePlanExtension.h"
#include "src/device/ZNTableViewChargePlanCell.h"

namespace tidora {
namespace {

using platform::ui::IndexPath;
using platform::ui::TableView;
using platform::ui::TableViewCell;

class CountsSource : public platform::ui::TableViewDataSource {
 public:
  explicit CountsSource(std::vector<int> counts) : counts(std::move(counts)) {}
  int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(counts.size()); }
  int numberOfRowsInSection(TableView&, int section) override { return counts.at(section); }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override {
    return std::make_shared<TableViewCell>();
  }
  std::vector<int> counts;
};

class DelayedTableChange : public ::testing::Test {
 protected:
  void show(std::vector<int> counts) {
    source_ = std::make_shared<CountsSource>(std::move(counts));
    table_ = std::make_shared<TableView>(platform::ui::Rect::make(0, 0, 320, 480));
    table_->setDataSource(source_);
    table_->reloadData();
  }
  std::vector<int> shown() {
    std::vector<int> counts(table_->numberOfSections());
    for (size_t s = 0; s < counts.size(); ++s) counts[s] = table_->numberOfRowsInSection(s);
    return counts;
  }
  static void wait(double seconds) { platform::RunLoop::main().runFor(seconds); }

  platform::testing::ScopedVirtualClock clock_{1800000000.0};
  std::shared_ptr<CountsSource> source_;
  std::shared_ptr<TableView> table_;
};

// The single forms at a section and row: the guard, then the change half a second later once
// the model agrees.
TEST_F(DelayedTableChange, SingleRowFormsAreGuardedAndDelayed) {
  struct Case {
    const char* name;
    bool insert;
    unsigned section, row;
    std::vector<int> before;
    bool accepted;
    std::vector<int> model;  // the data source once the change runs
  };
  const Case cases[] = {
      {"delete past the last row", false, 1, 5, {2, 5}, false, {2, 5}},
      {"delete the last row", false, 1, 5, {2, 6}, true, {2, 5}},
      {"delete in a missing section", false, 2, 0, {2, 6}, false, {2, 6}},
      {"insert at the end", true, 0, 3, {3}, true, {4}},
      {"insert at the front", true, 0, 0, {3}, true, {4}},
      {"insert past the end", true, 0, 4, {3}, false, {3}},
      {"insert in a missing section", true, 1, 0, {3}, false, {3}},
      {"insert into an empty section", true, 1, 0, {3, 0}, true, {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(c.before);
    const bool accepted = c.insert ? insertRowAtSection(table_, c.section, c.row, 0.5)
                                   : deleteRowAtSection(table_, c.section, c.row, 0.5);
    EXPECT_EQ(accepted, c.accepted);
    source_->counts = c.model;
    wait(0.4);
    EXPECT_EQ(shown(), c.before);
    wait(0.1);
    EXPECT_EQ(shown(), c.model);
    EXPECT_EQ(table_->lastUpdateError(), "");
    if (c.accepted) {
      EXPECT_EQ(table_->lastRowAnimation(), platform::ui::TableViewRowAnimation::Automatic);
    }
    wait(1);
  }
}

TEST_F(DelayedTableChange, SectionFormsAreGuarded) {
  show({1, 2});
  EXPECT_FALSE(deleteSection(table_, 2, 0.5));
  EXPECT_FALSE(insertSection(table_, 3, 0.5));
  EXPECT_TRUE(insertSection(table_, 2, 0.5));
  source_->counts = {1, 2, 0};
  wait(0.5);
  EXPECT_EQ(shown(), (std::vector<int>{1, 2, 0}));

  EXPECT_TRUE(deleteSection(table_, 0, 0.5));
  source_->counts = {2, 0};
  wait(0.5);
  EXPECT_EQ(shown(), (std::vector<int>{2, 0}));
  EXPECT_EQ(table_->lastUpdateError(), "");
}

TEST_F(DelayedTableChange, NoDelayChangesModelAndTableInOneStep) {
  show({3});
  // Other tests of the process may have left work of their own on the main loop.
  const size_t waiting = platform::RunLoop::main().pendingCount();
  source_->counts = {4};
  EXPECT_EQ(doAnimationAction(table_, kTableActionInsert, {IndexPath{0, 1}}, {}, 0),
            TableViewAnimationOutcome::Applied);
  EXPECT_EQ(shown(), (std::vector<int>{4}));
  source_->counts = {2};
  EXPECT_EQ(
      doAnimationAction(table_, kTableActionDelete, {IndexPath{0, 0}, IndexPath{0, 3}}, {}, -1),
      TableViewAnimationOutcome::Applied);
  EXPECT_EQ(shown(), (std::vector<int>{2}));
  EXPECT_EQ(platform::RunLoop::main().pendingCount(), waiting) << "nothing is left for later";
}

// A reload or another model change inside the delay: the change that runs later no longer
// matches the table, and the table must not be handed an update that contradicts its data.
TEST_F(DelayedTableChange, AChangeOvertakenDuringTheDelayReloadsInstead) {
  struct Case {
    const char* name;
    bool insert;
    std::vector<int> before;
    std::vector<int> modelAtOnce;  // the model as the change is asked for
    bool reloadInBetween;
    std::vector<int> modelLater;  // the model when the change runs
  };
  const Case cases[] = {
      {"insert already shown by a reload", true, {3}, {4}, true, {4}},
      {"insert, then a second plan appended", true, {3}, {4}, false, {5}},
      {"insert, then the plan removed again", true, {3}, {4}, false, {3}},
      {"delete already shown by a reload", false, {3}, {2}, true, {2}},
      {"delete, then the list emptied", false, {3}, {2}, false, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(c.before);
    source_->counts = c.modelAtOnce;
    ASSERT_TRUE(c.insert ? insertRowAtSection(table_, 0, 1, 0.5)
                         : deleteRowAtSection(table_, 0, 1, 0.5));
    wait(0.2);
    source_->counts = c.modelLater;
    if (c.reloadInBetween) table_->reloadData();
    wait(0.3);
    EXPECT_EQ(table_->lastUpdateError(), "");
    EXPECT_EQ(shown(), c.modelLater);
  }
}

TEST_F(DelayedTableChange, WrapperOutcomes) {
  show({2});
  source_->counts = {3};
  const TableViewAnimationWrapper unknown(table_, "move", {IndexPath{0, 0}}, {});
  EXPECT_EQ(unknown.doTableViewAction(), TableViewAnimationOutcome::UnknownAction);
  EXPECT_EQ(shown(), (std::vector<int>{2}));

  const TableViewAnimationWrapper stale(table_, kTableActionDelete, {IndexPath{0, 0}}, {});
  EXPECT_EQ(stale.doTableViewAction(), TableViewAnimationOutcome::Reloaded);
  EXPECT_EQ(shown(), (std::vector<int>{3}));

  const TableViewAnimationWrapper twice(table_, kTableActionDelete,
                                        {IndexPath{0, 0}, IndexPath{0, 0}}, {});
  source_->counts = {1};
  EXPECT_EQ(twice.doTableViewAction(), TableViewAnimationOutcome::Reloaded);
  EXPECT_EQ(shown(), (std::vector<int>{1}));
}

TEST_F(DelayedTableChange, ATableGoneBeforeTheDelayEndsIsLeftAlone) {
  show({3});
  std::weak_ptr<TableView> watched = table_;
  const TableViewAnimationWrapper wrapper(table_, kTableActionInsert, {IndexPath{0, 3}}, {});
  insertRowAtSection(table_, 0, 3, 0.5);
  table_.reset();
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(wrapper.doTableViewAction(), TableViewAnimationOutcome::TableGone);
  wait(0.5);
}

// The settings screen's road: plan rows kept by a kit collection; a row is taken out of its group
// and added to another, and the table follows half a second later with the very row objects.
TEST_F(DelayedTableChange, FollowsAKitCollectionOfPlanRows) {
  auto collection = ZNTableViewCellCollection::create();
  const auto clean = collection->addGroupWithName(std::string("ChargePlans"));
  const auto boost = collection->addGroupWithName(std::string("AlarmPlans"));
  std::vector<std::shared_ptr<ZNTableViewChargePlanCell>> rows;
  for (const char* name : {"a", "b", "c"}) {
    rows.push_back(std::make_shared<ZNTableViewChargePlanCell>(name));
    clean->addCell(rows.back());
  }
  table_ = std::make_shared<TableView>(platform::ui::Rect::make(0, 0, 320, 480));
  table_->setDataSource(collection);
  table_->reloadData();

  ASSERT_EQ(clean->removeCell(rows[1]), 1);
  EXPECT_TRUE(deleteRowAtSection(table_, 0, 1, 0.5));
  boost->addCell(rows[1]);
  EXPECT_TRUE(insertRowAtSection(table_, 1, 0, 0.5));
  wait(0.4);
  EXPECT_EQ(shown(), (std::vector<int>{3, 0}));
  wait(0.2);
  EXPECT_EQ(shown(), (std::vector<int>{2, 1}));
  const std::vector<std::shared_ptr<TableViewCell>> visible = table_->visibleCells();
  const std::vector<std::shared_ptr<TableViewCell>> expected{rows[0], rows[2], rows[1]};
  EXPECT_EQ(visible, expected);
}

}  // namespace
}  // namespace tidora
