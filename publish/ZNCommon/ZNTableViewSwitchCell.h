// The table-cell kit's switch row: a title and a kSwitch as its accessory, its value a bool.
// Row and switch stay in step, each change reaching the other exactly once: a flip of the switch
// becomes the row's value (and one "ValueChanged"); a value set on the row moves the switch
// without animation, and the switch's answering event is ignored as an equal value.
//
// Settings rows that need more (the reminder plans, the low-memory reminder) subclass it. Main
// thread only.
#pragma once

#include <memory>
#include <string>

#include "publish/ZNCommon/ZNTableViewCell.h"
#include "publish/ZNCommon/kSwitch.h"

namespace tidora {

class ZNTableViewSwitchCell : public ZNTableViewCell {
 public:
  explicit ZNTableViewSwitchCell(
      platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
      std::string reuseIdentifier = std::string());

  // The value as a bool (false while it is null or not a number).
  bool on() const;
  // setValue with the bool.
  void setOn(bool on);
  // Moves the switch itself (animated when asked); the row's value follows through the switch's
  // value-changed event.
  void setOn(bool on, bool animated);

  const std::shared_ptr<kSwitch>& switchControl() const { return switch_; }

  // Moves the switch to the value without animation, then raises "ValueChanged".
  void onValueChanged(const platform::Value& value) override;

 private:
  std::shared_ptr<kSwitch> switch_;
};

}  // namespace tidora
