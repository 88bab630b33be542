// The selection look of the rows that paint their own background instead of the system's
// selection: a pressed or selected row takes selectedBackgroundColor (a light grey, RGB 239 239
// 244, unless one is set) when its selection style is None and canHightBackground is on; any
// other state, or a row not allowed to highlight, takes unselectedBackgroundColor (clear unless
// one is set). KTableViewCell and the table-cell kit's check-box and text rows share this rule.
//
// Main thread only, like the row it paints.
#pragma once

#include <optional>

#include "platform/ui/Color.h"

namespace platform::ui {
class TableViewCell;
}  // namespace platform::ui

namespace tidora {

class CellSelectionColours {
 public:
  // Both colours are unset at first; the first state change fills in the default of the colour
  // it uses, so a caller reading them afterwards sees what the row shows.
  const std::optional<platform::ui::Color>& selected() const { return selected_; }
  void setSelected(std::optional<platform::ui::Color> color) { selected_ = color; }
  const std::optional<platform::ui::Color>& unselected() const { return unselected_; }
  void setUnselected(std::optional<platform::ui::Color> color) { unselected_ = color; }

  // Paints `row` for its new selected or highlighted state `on`. Call after the system
  // behaviour has run.
  void apply(platform::ui::TableViewCell& row, bool on, bool canHightBackground);

 private:
  std::optional<platform::ui::Color> selected_;
  std::optional<platform::ui::Color> unselected_;
};

}  // namespace tidora
