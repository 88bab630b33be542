// A plain table cell that paints its own selection by the rule of CellSelectionColours: with no
// system selection style and canHightBackground on, a selected or highlighted cell takes
// selectedBackgroundColor (a light grey, RGB 239 239 244, unless one is set) and any other takes
// unselectedBackgroundColor (clear unless one is set).
//
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/TableViewCell.h"
#include "publish/ZNCommon/CellSelectionColours.h"

namespace tidora {

class KTableViewCell : public platform::ui::TableViewCell {
 public:
  KTableViewCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier);

  // Both colours are unset at first; the first selection change fills in the default of the
  // colour it uses.
  const std::optional<platform::ui::Color>& selectedBackgroundColor() const {
    return colours_.selected();
  }
  void setSelectedBackgroundColor(std::optional<platform::ui::Color> color) {
    colours_.setSelected(color);
  }
  const std::optional<platform::ui::Color>& unselectedBackgroundColor() const {
    return colours_.unselected();
  }
  void setUnselectedBackgroundColor(std::optional<platform::ui::Color> color) {
    colours_.setUnselected(color);
  }
  // Off at first: the cell leaves its background alone when selected.
  bool canHightBackground() const { return canHightBackground_; }
  void setCanHightBackground(bool can) { canHightBackground_ = can; }

  // The system behaviour, then the background rule above for the new state.
  void setSelected(bool selected, bool animated) override;
  void setHighlighted(bool highlighted, bool animated) override;
  using TableViewCell::setHighlighted;
  using TableViewCell::setSelected;

 private:
  CellSelectionColours colours_;
  bool canHightBackground_ = false;
};

}  // namespace tidora
