/*
 * Answers a table view's questions by looking them up in a list of groups. The callbacks that
 * concern one section pass its number to visibleGroupAtIndex, which counts only the visible
 * groups, and then read the row, text or height from the group found. Nothing is cached here, so a
 * changed flag or height shows in the next answer, and the table must be reloaded to agree with
 * it. The list alone decides the order of the sections; the name map holds second references to
 * some of the same groups and plays no part in numbering.
 */
#include "publish/ZNCommon/ZNTableViewCellCollection.h"

#include <algorithm>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "publish/ZNCommon/Extensions/NSArray+ZNExtension.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::View;

namespace {

constexpr double kSectionWidth = 320;
constexpr double kFooterViewHeight = 20;

// Dereferences the group unchecked. That holds because a null never enters groups_: addGroup drops
// it and addGroupWithName makes its own group.
bool isVisible(const ZNTableViewCellCollection::Group& group) {
  return group->visible();
}

}  // namespace

void ZNTableViewCellCollection::addGroup(Group group) {
  if (!group) return;
  // Must come before the push_back, which moves the pointer out and leaves `group` null. The name
  // is read just this once, so a later setNameText does not change the record.
  if (group->nameText()) groupsByName_[*group->nameText()] = group;
  groups_.push_back(std::move(group));
}

ZNTableViewCellCollection::Group ZNTableViewCellCollection::addGroupWithName(
    std::optional<std::string> name, std::optional<std::string> headerText,
    std::optional<std::string> footerText) {
  Group group = ZNTableViewCellGroup::create();
  groups_.push_back(group);
  group->setHeaderText(std::move(headerText));
  group->setFooterText(std::move(footerText));
  // The map shares the object already in the list. A name in use now leads to the new group, while
  // the earlier group stays in groups_ as a section.
  if (name) groupsByName_[*name] = group;
  return group;
}

ZNTableViewCellCollection::Group ZNTableViewCellCollection::groupForName(
    const std::string& name) const {
  const auto it = groupsByName_.find(name);
  return it == groupsByName_.end() ? nullptr : it->second;
}

void ZNTableViewCellCollection::removeGroupWithName(const std::string& name) {
  // A copy of the pointer, so the group can still be looked for in groups_ once its record is
  // erased.
  const Group group = groupForName(name);
  if (!group) return;
  groupsByName_.erase(name);
  // Compares pointers and drops every match, so a group added twice loses both places.
  groups_.erase(std::remove(groups_.begin(), groups_.end(), group), groups_.end());
}

int ZNTableViewCellCollection::visibleGroupCount() const {
  return countUsingCondition(groups_, isVisible);
}

ZNTableViewCellCollection::Group ZNTableViewCellCollection::visibleGroupAtIndex(int index) const {
  // Checked before the cast, since -1 as a size_t would become the largest value of that type.
  if (index < 0) return nullptr;
  return objectAtIndex(groups_, static_cast<size_t>(index), isVisible);
}

int ZNTableViewCellCollection::indexOfVisibleGroup(const Group& group) const {
  if (!group) return -1;
  // With A shown, B hidden and C shown, B and C both answer 1, so the result alone does not tell
  // whether a group is on the table.
  return indexOfObject(groups_, group, isVisible);
}

int ZNTableViewCellCollection::indexOfVisibleGroupName(const std::string& name) const {
  return indexOfVisibleGroup(groupForName(name));
}

int ZNTableViewCellCollection::cellCountOfVisibleGroup(int index) const {
  const Group group = visibleGroupAtIndex(index);
  return group ? group->cellCount() : 0;
}

int ZNTableViewCellCollection::numberOfSectionsInTableView(platform::ui::TableView&) {
  return visibleGroupCount();
}

int ZNTableViewCellCollection::numberOfRowsInSection(platform::ui::TableView&, int section) {
  return cellCountOfVisibleGroup(section);
}

std::shared_ptr<platform::ui::TableViewCell> ZNTableViewCellCollection::cellForRowAtIndexPath(
    platform::ui::TableView&, const platform::ui::IndexPath& indexPath) {
  const Group group = visibleGroupAtIndex(indexPath.section);
  // A row number beyond the group's rows gives null as well, from cellAtIndex.
  return group ? group->cellAtIndex(indexPath.row) : nullptr;
}

std::optional<std::string> ZNTableViewCellCollection::titleForFooterInSection(
    platform::ui::TableView&, int section) {
  const Group group = visibleGroupAtIndex(section);
  return group ? group->footerText() : std::nullopt;
}

std::optional<double> ZNTableViewCellCollection::heightForRowAtIndexPath(
    platform::ui::TableView&, const platform::ui::IndexPath& indexPath) {
  const Group group = visibleGroupAtIndex(indexPath.section);
  // The expression is a double either way, so a missing section answers a set 0 and not nullopt.
  // The header and footer heights below do the same.
  return group ? group->cellHeight() : 0;
}

std::optional<double> ZNTableViewCellCollection::heightForHeaderInSection(platform::ui::TableView&,
                                                                          int section) {
  const Group group = visibleGroupAtIndex(section);
  return group ? group->headerHeight() : 0;
}

std::optional<double> ZNTableViewCellCollection::heightForFooterInSection(platform::ui::TableView&,
                                                                          int section) {
  const Group group = visibleGroupAtIndex(section);
  return group ? group->footerHeight() : 0;
}

std::shared_ptr<View> ZNTableViewCellCollection::viewForHeaderInSection(platform::ui::TableView&,
                                                                        int section) {
  const Group group = visibleGroupAtIndex(section);
  if (!group) return nullptr;
  auto view = std::make_shared<View>(Rect::make(0, 0, kSectionWidth, group->headerHeight()));
  // The clear gap needs a height above 0. A group with neither text nor height goes on to the
  // label code and gets a view of height 0.
  if (!group->headerText() && group->headerHeight() > 0) {
    view->setBackgroundColor(Color::clear());
    return view;
  }
  // The label ends at the section's right edge, 15 + 305 = 320. Its height of 40 is fixed and does
  // not follow headerHeight.
  auto label = std::make_shared<platform::ui::Label>(Rect::make(15, 0, 305, 40));
  label->setShadowOffset(platform::ui::Size{0, 1});
  // The text can still be unset here when the header height is not above 0, hence the fallback.
  label->setText(group->headerText().value_or(""));
  label->setFont(platform::ui::Font::fontWithName("Arial", 16));
  label->setBackgroundColor(Color::clear());
  view->addSubview(label);
  view->setBackgroundColor(Color::rgb(239, 239, 244));
  return view;
}

std::shared_ptr<View> ZNTableViewCellCollection::viewForFooterInSection(platform::ui::TableView&,
                                                                        int section) {
  const Group group = visibleGroupAtIndex(section);
  if (!group) return nullptr;
  if (!group->footerText() && group->footerHeight() > 0) {
    auto gap = std::make_shared<View>(Rect::make(0, 0, kSectionWidth, group->footerHeight()));
    gap->setBackgroundColor(Color::clear());
    return gap;
  }
  // The height is the constant, not footerHeight: with 30 set, heightForFooterInSection answers 30
  // and this view is made 20 high.
  auto view = std::make_shared<View>(Rect::make(0, 0, kSectionWidth, kFooterViewHeight));
  auto label = std::make_shared<platform::ui::Label>(Rect::make(10, 0, 310, kFooterViewHeight));
  label->setBackgroundColor(Color::clear());
  label->setTextColor(Color::rgb(161, 227, 1));
  label->setShadowOffset(platform::ui::Size{0, 1});
  label->setText(group->footerText().value_or(""));
  view->addSubview(label);
  return view;
}

}  // namespace tidora
