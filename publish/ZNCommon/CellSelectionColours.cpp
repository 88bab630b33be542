/*
 * Chooses a row's background for its new state and paints it, storing a default only where no
 * colour was set, so a colour given earlier is kept.
 */
#include "publish/ZNCommon/CellSelectionColours.h"

#include "platform/ui/TableViewCell.h"

namespace tidora {

using platform::ui::Color;

void CellSelectionColours::apply(platform::ui::TableViewCell& row, bool on,
                                 bool canHightBackground) {
  if (on && row.selectionStyle() == platform::ui::TableViewCellSelectionStyle::None &&
      canHightBackground) {
    if (!selected_) selected_ = Color::rgb(239, 239, 244);
    row.setBackgroundColor(*selected_);
    return;
  }
  if (!unselected_) unselected_ = Color::clear();
  row.setBackgroundColor(*unselected_);
}

}  // namespace tidora
