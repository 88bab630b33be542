// The menu picker (type 0): a system action sheet with one button per item and a cancel button.
// It keeps nothing between selections: what a click needs rides on the sheet in a
// ZNShareMenuSelectUITag that lives from the show to the click.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/ActionSheet.h"
#include "publish/ZNShare/ZNShareSelectUIBase.h"

namespace tidora {

// What one shown menu needs at its click.
class ZNShareMenuSelectUITag {
 public:
  ZNShareMenuSelectUITag(ZNShareItemList items, std::shared_ptr<platform::ui::View> view,
                         ZNShareSelectCallback callback, ZNShareSelectTag tag);

  const ZNShareItemList& items() const { return items_; }
  const std::shared_ptr<platform::ui::View>& view() const { return view_; }
  const ZNShareSelectCallback& callback() const { return callback_; }
  const ZNShareSelectTag& tag() const { return tag_; }

 private:
  ZNShareItemList items_;
  std::shared_ptr<platform::ui::View> view_;
  ZNShareSelectCallback callback_;
  ZNShareSelectTag tag_;
};

class ZNShareMenuSelectUI : public ZNShareSelectUIBase,
                            public platform::ui::ActionSheetDelegate,
                            public std::enable_shared_from_this<ZNShareMenuSelectUI> {
 public:
  static std::shared_ptr<ZNShareMenuSelectUI> create();

  // Shows a sheet (black opaque, no title) over `view` with the items' titles in order, then the
  // localized "cancel" as its cancel button. The callback hears the item of the clicked index,
  // or null for the cancel button.
  void select(const ZNShareItemList& items, const std::shared_ptr<platform::ui::View>& view,
              ZNShareSelectCallback callback, ZNShareSelectTag tag) override;

  // The click: item i below the item count, else null; the callback (if any) is called with it
  // and the tag, and the sheet lets go of its tag object.
  void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int buttonIndex) override;

  // The tag object riding on `sheet`, or null once it was clicked or for a foreign sheet.
  static std::shared_ptr<ZNShareMenuSelectUITag> tagOfSheet(const platform::ui::ActionSheet& sheet);

 protected:
  ZNShareMenuSelectUI() = default;
};

}  // namespace tidora
