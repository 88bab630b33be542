// The table-cell kit's button row: a button covering the whole row, its title dark grey. Pressing
// the button raises "TouchDown", lifting the finger on it raises "TouchUp".
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "publish/ZNCommon/ZNTableViewCell.h"

namespace tidora {

class ZNTableViewButtonCell : public ZNTableViewCell {
 public:
  explicit ZNTableViewButtonCell(
      platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
      std::string reuseIdentifier = std::string());

  const std::shared_ptr<platform::ui::Button>& button() const { return button_; }

  // The button's title for the normal state ("" when none is set), in place of the system text
  // label's.
  std::string title() const override;
  void setTitle(const std::string& title) override;

 private:
  std::shared_ptr<platform::ui::Button> button_;
};

}  // namespace tidora
