// One section of a table described as data: its rows in order, the names some rows were added
// under, the header and footer texts, the heights and whether the section shows at all. A
// ZNTableViewCellCollection serves its groups to a table.
//
// The group owns its rows; a table gets the row objects themselves. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/TableViewCell.h"

namespace tidora {

class ZNTableViewCellGroup {
 public:
  using Row = std::shared_ptr<platform::ui::TableViewCell>;
  using Condition = std::function<bool(const Row& row)>;

  static constexpr double kDefaultCellHeight = 69;
  static constexpr double kDefaultHeaderHeight = 20;
  static constexpr double kDefaultFooterHeight = 20;

  static std::shared_ptr<ZNTableViewCellGroup> create() {
    return std::shared_ptr<ZNTableViewCellGroup>(new ZNTableViewCellGroup());
  }
  ZNTableViewCellGroup(const ZNTableViewCellGroup&) = delete;
  ZNTableViewCellGroup& operator=(const ZNTableViewCellGroup&) = delete;

  // ---- Rows ----

  // Appends `row` (a null row is ignored). With a name, the row can be found by it
  // (cellForName) and the row's name read back (nameOfCell); a later row under the same name
  // takes the name over.
  void addCell(Row row, std::optional<std::string> name = std::nullopt);
  // Takes `row` out and answers the index it had; -1 for a null row or one not in the group,
  // which changes nothing. A named row's two name records go with it.
  int removeCell(const Row& row);
  void removeAllCells();

  const std::vector<Row>& allCells() const { return cells_; }
  int cellCount() const { return static_cast<int>(cells_.size()); }
  // Null for an index out of range.
  Row cellAtIndex(int index) const;
  // The first row, in row order, for which `condition` is true; null when none is or the
  // condition is empty.
  Row find(const Condition& condition) const;
  // The first kit row (ZNTableViewCell) whose userInfo equals `userInfo`; other rows, and rows
  // without a userInfo, are passed over.
  Row findWithUserInfo(const platform::Value& userInfo) const;
  // Null when no row is recorded under the name.
  Row cellForName(const std::string& name) const;
  // nullopt for a row added without a name.
  std::optional<std::string> nameOfCell(const Row& row) const;

  // ---- Section ----

  // The group's own name, as the screen sets it (adding a group to a collection by name does
  // not set it).
  const std::optional<std::string>& nameText() const { return nameText_; }
  void setNameText(std::optional<std::string> text) { nameText_ = std::move(text); }
  // Without a header text the section shows a plain gap of the header's height; the same for
  // the footer.
  const std::optional<std::string>& headerText() const { return headerText_; }
  void setHeaderText(std::optional<std::string> text) { headerText_ = std::move(text); }
  const std::optional<std::string>& footerText() const { return footerText_; }
  void setFooterText(std::optional<std::string> text) { footerText_ = std::move(text); }

  // Only visible groups are sections of the table. True at first.
  bool visible() const { return visible_; }
  void setVisible(bool visible) { visible_ = visible; }

  // The height of every row of the group (69), of its header (20) and of its footer (20).
  double cellHeight() const { return cellHeight_; }
  void setCellHeight(double height) { cellHeight_ = height; }
  double headerHeight() const { return headerHeight_; }
  void setHeaderHeight(double height) { headerHeight_ = height; }
  double footerHeight() const { return footerHeight_; }
  void setFooterHeight(double height) { footerHeight_ = height; }

 private:
  ZNTableViewCellGroup() = default;

  std::vector<Row> cells_;
  std::map<std::string, Row> cellsByName_;
  std::map<const platform::ui::TableViewCell*, std::string> namesByCell_;
  std::optional<std::string> nameText_;
  std::optional<std::string> headerText_;
  std::optional<std::string> footerText_;
  bool visible_ = true;
  double cellHeight_ = kDefaultCellHeight;
  double headerHeight_ = kDefaultHeaderHeight;
  double footerHeight_ = kDefaultFooterHeight;
};

}  // namespace tidora
