// A whole table described as data: an ordered list of ZNTableViewCellGroup sections, served to
// a table view as its data source and delegate. Only visible groups are sections, counted in
// list order on every call, so a screen shows or hides a section by flipping the group's flag
// and reloading the table; the sections after it shift. The table gets the groups' stored rows
// (nothing is dequeued), the groups' heights, and header and footer views in the kit's style.
//
// A table holds its data source and delegate weakly: the screen keeps the collection. Main
// thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "publish/ZNCommon/ZNTableViewCellGroup.h"

namespace tidora {

class ZNTableViewCellCollection : public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
 public:
  using Group = std::shared_ptr<ZNTableViewCellGroup>;

  static std::shared_ptr<ZNTableViewCellCollection> create() {
    return std::shared_ptr<ZNTableViewCellCollection>(new ZNTableViewCellCollection());
  }
  ZNTableViewCellCollection(const ZNTableViewCellCollection&) = delete;
  ZNTableViewCellCollection& operator=(const ZNTableViewCellCollection&) = delete;

  // ---- Groups ----

  // Appends `group` (a null group is ignored), recorded under its nameText when it has one.
  void addGroup(Group group);
  // Makes a group with the texts, appends it, records it under `name` when there is one and
  // answers it. The group's own nameText stays unset.
  Group addGroupWithName(std::optional<std::string> name = std::nullopt,
                         std::optional<std::string> headerText = std::nullopt,
                         std::optional<std::string> footerText = std::nullopt);
  // The group last recorded under the name; null for a name without one.
  Group groupForName(const std::string& name) const;
  // Takes out the group recorded under the name and the record; nothing for an unknown name.
  void removeGroupWithName(const std::string& name);

  // Every group in section order, hidden ones included.
  const std::vector<Group>& allGroups() const { return groups_; }
  int visibleGroupCount() const;
  // The index-th visible group, from 0 in list order; null when there are fewer.
  Group visibleGroupAtIndex(int index) const;
  // The section of `group`: how many visible groups come before it, so a hidden group gets the
  // section it would take if shown. -1 for a null group or one not in the collection.
  int indexOfVisibleGroup(const Group& group) const;
  // indexOfVisibleGroup of groupForName: -1 for an unknown name.
  int indexOfVisibleGroupName(const std::string& name) const;
  // The row count of the index-th visible group; 0 when there is no such group.
  int cellCountOfVisibleGroup(int index) const;

  // ---- Data source and delegate (section = index among the visible groups) ----

  int numberOfSectionsInTableView(platform::ui::TableView& tableView) override;
  int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
  // The stored row of the section's group.
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(
      platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
  std::optional<std::string> titleForFooterInSection(platform::ui::TableView& tableView,
                                                     int section) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                                const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(platform::ui::TableView& tableView,
                                                 int section) override;
  std::optional<double> heightForFooterInSection(platform::ui::TableView& tableView,
                                                 int section) override;
  // A new 320-point-wide view each call. A group without header text gets a clear, empty gap of
  // its header height; one with a header text gets the text (Arial 16, from x 15) on the
  // settings grey, RGB 239 239 244.
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView& tableView,
                                                             int section) override;
  // A group without footer text gets a clear gap of its footer height; one with a footer text
  // gets a 20-point view with the text in green, RGB 161 227 1, from x 10.
  std::shared_ptr<platform::ui::View> viewForFooterInSection(platform::ui::TableView& tableView,
                                                             int section) override;

 private:
  ZNTableViewCellCollection() = default;

  std::vector<Group> groups_;
  std::map<std::string, Group> groupsByName_;
};

}  // namespace tidora
