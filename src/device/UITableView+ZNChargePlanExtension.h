// Row and section insertions and deletions that a table performs a little later (the settings
// screen lets an editor close before its list grows or shrinks), carried by a one-shot action
// object, TableViewAnimationWrapper.
//
// A delayed change is checked again against the data source when it runs: the list may have
// been reloaded, or its model changed, during the delay. A change the table already shows is
// dropped, a change the data source does not agree with becomes a reload, so the table never
// applies an update that contradicts its data. A caller that changes its model at once can
// instead change model and table in one step by passing a delay of 0.
//
// The delay runs on the main run loop; the pending action holds the table weakly (a table that
// is gone needs no animation). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"

namespace tidora {

// The action types.
inline constexpr char kTableActionInsert[] = "insert";
inline constexpr char kTableActionDelete[] = "delete";
inline constexpr char kTableActionInsertSection[] = "insertSection";
inline constexpr char kTableActionDeleteSection[] = "deleteSection";

// What a delayed action did when it ran.
enum class TableViewAnimationOutcome {
  Applied,        // the table animated the change
  AlreadyShown,   // the table already showed the data source's counts (reloaded meanwhile)
  Reloaded,       // the data source disagreed with the change: the table reloaded instead
  TableGone,      // the table no longer exists
  UnknownAction,  // an action type other than the four above: nothing happened
};

class TableViewAnimationWrapper {
 public:
  TableViewAnimationWrapper(const std::shared_ptr<platform::ui::TableView>& tableView,
                            std::string actionType, std::vector<platform::ui::IndexPath> indexPaths,
                            std::set<int> sectionIndexSet);

  std::shared_ptr<platform::ui::TableView> tableView() const { return tableView_.lock(); }
  const std::string& actionType() const { return actionType_; }
  const std::vector<platform::ui::IndexPath>& indexPaths() const { return indexPaths_; }
  const std::set<int>& sectionIndexSet() const { return sectionIndexSet_; }

  // Re-checks the change against the data source and applies it with the automatic row
  // animation, or reloads, or does nothing (see TableViewAnimationOutcome).
  TableViewAnimationOutcome doTableViewAction() const;

 private:
  std::weak_ptr<platform::ui::TableView> tableView_;
  std::string actionType_;
  std::vector<platform::ui::IndexPath> indexPaths_;
  std::set<int> sectionIndexSet_;
};

// Runs the action at once when delaySeconds <= 0 (answering its outcome), otherwise schedules
// it on the main run loop and answers nullopt. The row and section forms without a guard
// schedule whatever they are given; the re-check at run time keeps the table consistent.
std::optional<TableViewAnimationOutcome> doAnimationAction(
    const std::shared_ptr<platform::ui::TableView>& tableView, const std::string& actionType,
    std::vector<platform::ui::IndexPath> indexPaths, std::set<int> sectionIndexSet,
    double delaySeconds);

void insertRowsAtIndexPaths(const std::shared_ptr<platform::ui::TableView>& tableView,
                            std::vector<platform::ui::IndexPath> indexPaths, double delaySeconds);
void insertRowAtIndexPath(const std::shared_ptr<platform::ui::TableView>& tableView,
                          platform::ui::IndexPath indexPath, double delaySeconds);
// Nothing (false) unless section < number of sections and row <= rows in that section.
bool insertRowAtSection(const std::shared_ptr<platform::ui::TableView>& tableView, unsigned section,
                        unsigned row, double delaySeconds);
void deleteRowsAtIndexPaths(const std::shared_ptr<platform::ui::TableView>& tableView,
                            std::vector<platform::ui::IndexPath> indexPaths, double delaySeconds);
void deleteRowAtIndexPath(const std::shared_ptr<platform::ui::TableView>& tableView,
                          platform::ui::IndexPath indexPath, double delaySeconds);
// Nothing (false) unless section < number of sections and row < rows in that section.
bool deleteRowAtSection(const std::shared_ptr<platform::ui::TableView>& tableView, unsigned section,
                        unsigned row, double delaySeconds);
void insertSections(const std::shared_ptr<platform::ui::TableView>& tableView,
                    std::set<int> sections, double delaySeconds);
// Nothing (false) unless section <= number of sections.
bool insertSection(const std::shared_ptr<platform::ui::TableView>& tableView, unsigned section,
                   double delaySeconds);
void deleteSections(const std::shared_ptr<platform::ui::TableView>& tableView,
                    std::set<int> sections, double delaySeconds);
// Nothing (false) unless section < number of sections.
bool deleteSection(const std::shared_ptr<platform::ui::TableView>& tableView, unsigned section,
                   double delaySeconds);

}  // namespace tidora
