// The settings row of the low-memory reminder: the kit's switch row with a title and, below it
// in smaller, lighter type, a line saying what the reminder does. The settings screen fills both
// labels, sets the switch from BackgroundGuide::getLowMemAlertSwitch and stores the user's flips
// with setLowMemAlertSwitch. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "publish/ZNCommon/ZNTableViewSwitchCell.h"

namespace tidora {

class ZNLowMemoryAlertCell : public ZNTableViewSwitchCell {
 public:
  explicit ZNLowMemoryAlertCell(
      platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
      std::string reuseIdentifier = std::string());

  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::Label>& detailLabel() const { return detailLabel_; }

 private:
  std::shared_ptr<platform::ui::Label> titleLabel_;
  std::shared_ptr<platform::ui::Label> detailLabel_;
};

}  // namespace tidora
