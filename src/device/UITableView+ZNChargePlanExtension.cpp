/*
 * Applies animated row and section changes to a table only when they fit its data source, and
 * falls back to a full reload when they do not. The helpers build a wrapper holding the change,
 * which runs at once or after a delay and compares the table's counts with the source's just
 * before acting. The model must therefore already contain the change when the wrapper runs, not
 * necessarily when the helper is called. The helpers that take a section or row number also check
 * it against the table's counts at the time of the call.
 */
#include <algorithm>
#include <map>

#include "platform/foundation/RunLoop.h"
#include "src/device/UITableView+ZNChargePlanExtension.h"

namespace tidora {

using platform::ui::IndexPath;
using platform::ui::TableView;
using platform::ui::TableViewRowAnimation;

namespace {

// The counts the data source gives now, section by section (negative counts read as 0, as the
// table reads them).
std::vector<int> dataSourceCounts(TableView& table, platform::ui::TableViewDataSource& source) {
  // Clamped before it becomes a vector size, since a negative count would convert to an enormous
  // one.
  std::vector<int> counts(std::max(0, source.numberOfSectionsInTableView(table)));
  for (size_t s = 0; s < counts.size(); ++s) {
    counts[s] = std::max(0, source.numberOfRowsInSection(table, static_cast<int>(s)));
  }
  return counts;
}

// The counts the table holds now, which serve as the state before the change.
std::vector<int> tableCounts(TableView& table) {
  std::vector<int> counts(std::max(0, table.numberOfSections()));
  for (size_t s = 0; s < counts.size(); ++s) {
    counts[s] = table.numberOfRowsInSection(static_cast<int>(s));
  }
  return counts;
}

// Whether inserting (or deleting) `paths` turns the table's counts into the data source's: every
// path names a row that exists on its side of the change, no row twice, and every section ends
// with the data source's count.
bool rowChangeAgrees(const std::vector<IndexPath>& paths, bool insert,
                     const std::vector<int>& before, const std::vector<int>& after) {
  // A row change cannot add or remove sections, so differing section counts already rule it out.
  // It also makes indexing both vectors with the same section valid below.
  if (before.size() != after.size()) return false;
  std::vector<int> expected = before;
  std::vector<IndexPath> seen;
  for (const IndexPath& path : paths) {
    if (path.section < 0 || path.section >= static_cast<int>(before.size()) || path.row < 0) {
      return false;
    }
    if (std::find(seen.begin(), seen.end(), path) != seen.end()) return false;
    seen.push_back(path);
    const size_t s = static_cast<size_t>(path.section);
    if (insert) {
      // Inserted rows are numbered as they stand after the change, deleted ones as they stood
      // before it. With counts going from {3} to {5}, inserting rows 3 and 4 fits, although
      // neither exists yet; deleting them again is checked against the 5.
      if (path.row >= after[s]) return false;
      ++expected[s];
    } else {
      if (path.row >= before[s]) return false;
      --expected[s];
    }
  }
  // Catches a change that names valid rows but not enough of them: from {3} to {5}, inserting only
  // row 3 gives {4} and is refused. An empty path list agrees only when nothing has changed.
  return expected == after;
}

// The set rules out duplicates, so range and totals are enough. Going from 2 sections to 3,
// inserting {2} fits, while {3} is out of range. Row counts are not looked at here.
bool sectionChangeAgrees(const std::set<int>& sections, bool insert, size_t before, size_t after) {
  for (int section : sections) {
    if (section < 0) return false;
    if (insert ? static_cast<size_t>(section) >= after : static_cast<size_t>(section) >= before) {
      return false;
    }
  }
  // The deletion is written as a sum because the sizes are unsigned, and before - sections.size()
  // could wrap round.
  return insert ? after == before + sections.size() : after + sections.size() == before;
}

}  // namespace

TableViewAnimationWrapper::TableViewAnimationWrapper(const std::shared_ptr<TableView>& tableView,
                                                     std::string actionType,
                                                     std::vector<IndexPath> indexPaths,
                                                     std::set<int> sectionIndexSet)
    : tableView_(tableView),
      actionType_(std::move(actionType)),
      indexPaths_(std::move(indexPaths)),
      sectionIndexSet_(std::move(sectionIndexSet)) {}

TableViewAnimationOutcome TableViewAnimationWrapper::doTableViewAction() const {
  const bool insertRows = actionType_ == kTableActionInsert;
  const bool deleteRows = actionType_ == kTableActionDelete;
  const bool insertSecs = actionType_ == kTableActionInsertSection;
  const bool deleteSecs = actionType_ == kTableActionDeleteSection;
  // Tested before the table is looked up, so an unknown action is reported as such even when the
  // table is gone.
  if (!insertRows && !deleteRows && !insertSecs && !deleteSecs) {
    return TableViewAnimationOutcome::UnknownAction;
  }
  // Locked for the whole call, so the table stays alive while the data source and the update run.
  const std::shared_ptr<TableView> table = tableView_.lock();
  if (!table) return TableViewAnimationOutcome::TableGone;
  const std::shared_ptr<platform::ui::TableViewDataSource> source = table->dataSource();
  // With no source there is nothing to compare the change with, so the table is only reloaded.
  if (!source) {
    table->reloadData();
    return TableViewAnimationOutcome::Reloaded;
  }

  // The list may have been reloaded, or its model changed, since the change was asked for: an
  // update the data source does not agree with would leave the table contradicting its data.
  const std::vector<int> before = tableCounts(*table);
  // Both counts are taken before any reload, which would bring the table up to the source's counts
  // and hide the difference.
  const std::vector<int> after = dataSourceCounts(*table, *source);
  const bool agrees =
      (insertRows || deleteRows)
          ? rowChangeAgrees(indexPaths_, insertRows, before, after)
          : sectionChangeAgrees(sectionIndexSet_, insertSecs, before.size(), after.size());
  if (!agrees) {
    table->reloadData();
    return TableViewAnimationOutcome::Reloaded;
  }

  constexpr auto kAnimation = TableViewRowAnimation::Automatic;
  bool applied = false;
  if (insertRows) applied = table->insertRowsAtIndexPaths(indexPaths_, kAnimation);
  if (deleteRows) applied = table->deleteRowsAtIndexPaths(indexPaths_, kAnimation);
  if (insertSecs) applied = table->insertSections(sectionIndexSet_, kAnimation);
  if (deleteSecs) applied = table->deleteSections(sectionIndexSet_, kAnimation);
  // A section change can still disagree in the rows of the other sections; the table has then
  // reloaded itself.
  return applied ? TableViewAnimationOutcome::Applied : TableViewAnimationOutcome::Reloaded;
}

std::optional<TableViewAnimationOutcome> doAnimationAction(
    const std::shared_ptr<TableView>& tableView, const std::string& actionType,
    std::vector<IndexPath> indexPaths, std::set<int> sectionIndexSet, double delaySeconds) {
  auto wrapper = std::make_shared<TableViewAnimationWrapper>(
      tableView, actionType, std::move(indexPaths), std::move(sectionIndexSet));
  // Written as a negation so that zero, negative and NaN delays all run at once and return the
  // outcome.
  if (!(delaySeconds > 0)) return wrapper->doTableViewAction();
  // The closure shares ownership of the wrapper and so keeps it alive until the delayed run. The
  // wrapper holds the table weakly, so a pending change does not keep the table alive. The outcome
  // of a delayed run is dropped; the caller gets only nullopt.
  platform::RunLoop::main().postAfter(wrapper.get(), delaySeconds,
                                      [wrapper] { wrapper->doTableViewAction(); });
  return std::nullopt;
}

// The outcome is not passed on. A null table is harmless here: the weak pointer then locks to
// nothing and the action ends as TableGone.
void insertRowsAtIndexPaths(const std::shared_ptr<TableView>& tableView,
                            std::vector<IndexPath> indexPaths, double delaySeconds) {
  doAnimationAction(tableView, kTableActionInsert, std::move(indexPaths), {}, delaySeconds);
}

void insertRowAtIndexPath(const std::shared_ptr<TableView>& tableView, IndexPath indexPath,
                          double delaySeconds) {
  doAnimationAction(tableView, kTableActionInsert, {indexPath}, {}, delaySeconds);
}

bool insertRowAtSection(const std::shared_ptr<TableView>& tableView, unsigned section, unsigned row,
                        double delaySeconds) {
  if (!tableView) return false;
  const int sections = tableView->numberOfSections();
  if (section >= static_cast<unsigned>(std::max(0, sections))) return false;
  const int rows = tableView->numberOfRowsInSection(static_cast<int>(section));
  // A row equal to the count is allowed and appends: with 3 rows, 0 to 3 pass and 4 is refused.
  // The count is the table's, which does not yet include the new row.
  if (row > static_cast<unsigned>(std::max(0, rows))) return false;
  insertRowAtIndexPath(tableView, IndexPath{static_cast<int>(section), static_cast<int>(row)},
                       delaySeconds);
  // True means the numbers passed the check and the change was handed on; it may still end in a
  // reload, or come to nothing if the table goes away during the delay.
  return true;
}

// The paths number the rows as they stand before the deletion, so removing the first two rows
// takes rows 0 and 1, not row 0 twice, which would count as a duplicate and cause a reload.
void deleteRowsAtIndexPaths(const std::shared_ptr<TableView>& tableView,
                            std::vector<IndexPath> indexPaths, double delaySeconds) {
  doAnimationAction(tableView, kTableActionDelete, std::move(indexPaths), {}, delaySeconds);
}

void deleteRowAtIndexPath(const std::shared_ptr<TableView>& tableView, IndexPath indexPath,
                          double delaySeconds) {
  doAnimationAction(tableView, kTableActionDelete, {indexPath}, {}, delaySeconds);
}

bool deleteRowAtSection(const std::shared_ptr<TableView>& tableView, unsigned section, unsigned row,
                        double delaySeconds) {
  if (!tableView) return false;
  const int sections = tableView->numberOfSections();
  if (section >= static_cast<unsigned>(std::max(0, sections))) return false;
  const int rows = tableView->numberOfRowsInSection(static_cast<int>(section));
  // Stricter than the insert check, as the row must exist: with 3 rows, 0 to 2 pass, and an empty
  // section refuses every row.
  if (row >= static_cast<unsigned>(std::max(0, rows))) return false;
  deleteRowAtIndexPath(tableView, IndexPath{static_cast<int>(section), static_cast<int>(row)},
                       delaySeconds);
  return true;
}

void insertSections(const std::shared_ptr<TableView>& tableView, std::set<int> sections,
                    double delaySeconds) {
  doAnimationAction(tableView, kTableActionInsertSection, {}, std::move(sections), delaySeconds);
}

bool insertSection(const std::shared_ptr<TableView>& tableView, unsigned section,
                   double delaySeconds) {
  if (!tableView) return false;
  // A section equal to the count appends after the last one, so an empty table accepts section 0.
  if (section > static_cast<unsigned>(std::max(0, tableView->numberOfSections()))) return false;
  insertSections(tableView, {static_cast<int>(section)}, delaySeconds);
  return true;
}

void deleteSections(const std::shared_ptr<TableView>& tableView, std::set<int> sections,
                    double delaySeconds) {
  doAnimationAction(tableView, kTableActionDeleteSection, {}, std::move(sections), delaySeconds);
}

bool deleteSection(const std::shared_ptr<TableView>& tableView, unsigned section,
                   double delaySeconds) {
  if (!tableView) return false;
  // The section must exist already, so a table without sections refuses every number.
  if (section >= static_cast<unsigned>(std::max(0, tableView->numberOfSections()))) return false;
  deleteSections(tableView, {static_cast<int>(section)}, delaySeconds);
  return true;
}

}  // namespace tidora
