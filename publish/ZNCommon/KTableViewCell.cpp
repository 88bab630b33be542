#include "publish/ZNCommon/KTableViewCell.h"

namespace tidora {

using platform::ui::Color;

KTableViewCell::KTableViewCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {}

void KTableViewCell::applySelectionColour(bool on) {
  if (on && selectionStyle() == platform::ui::TableViewCellSelectionStyle::None &&
      canHightBackground_) {
    if (!selected_) selected_ = Color::rgb(239, 239, 244);
    setBackgroundColor(*selected_);
    return;
  }
  if (!unselected_) unselected_ = Color::clear();
  setBackgroundColor(*unselected_);
}

void KTableViewCell::setSelected(bool selected, bool animated) {
  TableViewCell::setSelected(selected, animated);
  applySelectionColour(selected);
}

void KTableViewCell::setHighlighted(bool highlighted, bool animated) {
  TableViewCell::setHighlighted(highlighted, animated);
  applySelectionColour(highlighted);
}

}  // namespace tidora
