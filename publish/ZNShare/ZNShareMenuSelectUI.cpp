/*
 * Shows the share items as a system action sheet and reports the chosen one. select builds the
 * sheet and files the items, callback and tag in a map under the sheet's address; the click
 * handler takes that record out again and calls back. Because the record belongs to the sheet and
 * not to the picker, one picker can have several menus pending.
 */
#include "publish/ZNShare/ZNShareMenuSelectUI.h"

#include <map>
#include <utility>

#include "platform/foundation/Bundle.h"

namespace tidora {
namespace {

// The tag object of each menu on screen, by its sheet: the sheet owns it until the click.
std::map<const platform::ui::ActionSheet*, std::shared_ptr<ZNShareMenuSelectUITag>>& sheetTags() {
  static std::map<const platform::ui::ActionSheet*, std::shared_ptr<ZNShareMenuSelectUITag>> tags;
  return tags;
}

}  // namespace

ZNShareMenuSelectUITag::ZNShareMenuSelectUITag(ZNShareItemList items,
                                               std::shared_ptr<platform::ui::View> view,
                                               ZNShareSelectCallback callback,
                                               ZNShareSelectTag tag)
    : items_(std::move(items)),
      view_(std::move(view)),
      callback_(std::move(callback)),
      tag_(std::move(tag)) {}

std::shared_ptr<ZNShareMenuSelectUI> ZNShareMenuSelectUI::create() {
  return std::shared_ptr<ZNShareMenuSelectUI>(new ZNShareMenuSelectUI());
}

void ZNShareMenuSelectUI::select(const ZNShareItemList& items,
                                 const std::shared_ptr<platform::ui::View>& view,
                                 ZNShareSelectCallback callback, ZNShareSelectTag tag) {
  auto sheet = std::make_shared<platform::ui::ActionSheet>();
  // The sheet is handed only a weak pointer, and the tag object holds none to the picker either,
  // so showing a menu passes on no ownership of it.
  sheet->setDelegate(weak_from_this());
  sheet->setActionSheetStyle(platform::ui::ActionSheetStyle::BlackOpaque);
  // A null item still gets a button, with an empty title, so that button i stays item i.
  for (const auto& item : items) sheet->addButtonWithTitle(item ? item->title() : std::string());
  // Added last, so with three items the cancel button has index 3, just past the list.
  sheet->setCancelButtonIndex(
      sheet->addButtonWithTitle(platform::Bundle::main().localizedString("cancel")));
  sheetTags()[sheet.get()] =
      std::make_shared<ZNShareMenuSelectUITag>(items, view, std::move(callback), std::move(tag));
  sheet->showInView(view);
}

void ZNShareMenuSelectUI::actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet,
                                                          int buttonIndex) {
  const auto found = sheetTags().find(&sheet);
  if (found == sheetTags().end()) return;
  // Taken out and erased before the callback runs, so the callback may open another menu and
  // change the map; the local pointer keeps the items and the callback alive meanwhile.
  const std::shared_ptr<ZNShareMenuSelectUITag> tagObject = std::move(found->second);
  sheetTags().erase(found);
  const ZNShareItemList& items = tagObject->items();
  std::shared_ptr<ZNShareItem> item;
  // With three items, 0 to 2 pick one and 3, the cancel button, leaves null. The sign is tested
  // first because a negative index would turn into a huge size_t.
  if (buttonIndex >= 0 && static_cast<size_t>(buttonIndex) < items.size()) item = items[buttonIndex];
  if (tagObject->callback()) tagObject->callback()(item, tagObject->tag());
}

std::shared_ptr<ZNShareMenuSelectUITag> ZNShareMenuSelectUI::tagOfSheet(
    const platform::ui::ActionSheet& sheet) {
  const auto found = sheetTags().find(&sheet);
  return found == sheetTags().end() ? nullptr : found->second;
}

}  // namespace tidora
