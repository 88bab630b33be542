/*
 * Lays a button over the row and routes its touch events into the row's touch hooks, which raise
 * the named events. Title reads and writes go to the button, not the system label.
 */
#include "publish/ZNCommon/ZNTableViewButtonCell.h"

#include "platform/ui/Control.h"

namespace tidora {

ZNTableViewButtonCell::ZNTableViewButtonCell(platform::ui::TableViewCellStyle style,
                                             std::string reuseIdentifier)
    : ZNTableViewCell(style, std::move(reuseIdentifier)),
      button_(std::make_shared<platform::ui::Button>(bounds())) {
  // Kind 1 always has a colour, so the optional can be dereferenced.
  button_->setTitleColor(*getColor(1), platform::ui::kControlStateNormal);
  // The row owns the button, so the button never acts after the row is gone.
  button_->addTarget(
      this, [this](platform::ui::Control&) { onTouchDown(); },
      platform::ui::kControlEventTouchDown);
  // Only a lift inside the button is wired to onTouchUp.
  button_->addTarget(
      this, [this](platform::ui::Control&) { onTouchUp(); },
      platform::ui::kControlEventTouchUpInside);
  addSubview(button_);
}

std::string ZNTableViewButtonCell::title() const {
  return button_->titleForState(platform::ui::kControlStateNormal).value_or("");
}

void ZNTableViewButtonCell::setTitle(const std::string& title) {
  button_->setTitle(title, platform::ui::kControlStateNormal);
}

}  // namespace tidora
