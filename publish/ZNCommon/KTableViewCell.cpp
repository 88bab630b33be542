/*
 * Selection and highlight both end in the same CellSelectionColours object, so they share one pair
 * of colours; the paint follows the base call and is not told about the animation.
 */
#include "publish/ZNCommon/KTableViewCell.h"

namespace tidora {

KTableViewCell::KTableViewCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {}

void KTableViewCell::setSelected(bool selected, bool animated) {
  TableViewCell::setSelected(selected, animated);
  colours_.apply(*this, selected, canHightBackground_);
}

void KTableViewCell::setHighlighted(bool highlighted, bool animated) {
  TableViewCell::setHighlighted(highlighted, animated);
  colours_.apply(*this, highlighted, canHightBackground_);
}

}  // namespace tidora
