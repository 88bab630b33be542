/*
 * Keeps a section's rows in order, with a pair of maps that lead from a name to its row and from a
 * row back to its name. The vector decides order and indexes; the maps hold only rows added with a
 * name. Each operation that adds or removes rows has to update all three together.
 */
#include "publish/ZNCommon/ZNTableViewCellGroup.h"

#include <algorithm>

#include "publish/ZNCommon/Extensions/NSArray+ZNExtension.h"
#include "publish/ZNCommon/ZNTableViewCell.h"

namespace tidora {

void ZNTableViewCellGroup::addCell(Row row, std::optional<std::string> name) {
  if (!row) return;
  if (name) {
    cellsByName_[*name] = row;
    // Keyed by the bare pointer, so this has to run before the row is moved into cells_.
    namesByCell_[row.get()] = *name;
  }
  cells_.push_back(std::move(row));
}

int ZNTableViewCellGroup::removeCell(const Row& row) {
  if (!row) return -1;
  const auto it = std::find(cells_.begin(), cells_.end(), row);
  if (it == cells_.end()) return -1;
  // Worked out before the erase, which invalidates the iterator.
  const int index = static_cast<int>(it - cells_.begin());
  cells_.erase(it);
  const auto named = namesByCell_.find(row.get());
  if (named != namesByCell_.end()) {
    cellsByName_.erase(named->second);
    namesByCell_.erase(named);
  }
  return index;
}

void ZNTableViewCellGroup::removeAllCells() {
  cells_.clear();
  cellsByName_.clear();
  namesByCell_.clear();
}

ZNTableViewCellGroup::Row ZNTableViewCellGroup::cellAtIndex(int index) const {
  // A negative index must be stopped before the cast turns it into a huge one.
  if (index < 0) return nullptr;
  return objectAtIndexWithCheck(cells_, static_cast<size_t>(index));
}

ZNTableViewCellGroup::Row ZNTableViewCellGroup::find(const Condition& condition) const {
  return firstUsingCondition(cells_, condition);
}

ZNTableViewCellGroup::Row ZNTableViewCellGroup::findWithUserInfo(
    const platform::Value& userInfo) const {
  return find([&userInfo](const Row& row) {
    // The cast gives null for a row that is not a kit row, and the check below stops there before
    // asking for its userInfo.
    const auto* kitRow = dynamic_cast<const ZNTableViewCell*>(row.get());
    // A row without userInfo matches nothing, as the comparison is asked of the row's object.
    return kitRow && !kitRow->userInfo().isNull() && kitRow->userInfo() == userInfo;
  });
}

ZNTableViewCellGroup::Row ZNTableViewCellGroup::cellForName(const std::string& name) const {
  const auto it = cellsByName_.find(name);
  return it == cellsByName_.end() ? nullptr : it->second;
}

std::optional<std::string> ZNTableViewCellGroup::nameOfCell(const Row& row) const {
  // The pointer serves only as a key and is not dereferenced, so a null row simply has no name.
  const auto it = namesByCell_.find(row.get());
  if (it == namesByCell_.end()) return std::nullopt;
  return it->second;
}

}  // namespace tidora
