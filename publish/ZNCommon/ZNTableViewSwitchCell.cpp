/*
 * Ties a switch to the row's bool value in both directions. A flip goes through the switch's event
 * into setValue, and a new value comes back through onValueChanged to the switch; the circle ends
 * because an equal value is ignored.
 */
#include "publish/ZNCommon/ZNTableViewSwitchCell.h"

#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"

namespace tidora {

ZNTableViewSwitchCell::ZNTableViewSwitchCell(platform::ui::TableViewCellStyle style,
                                             std::string reuseIdentifier)
    : ZNTableViewCell(style, std::move(reuseIdentifier)),
      switch_(std::make_shared<kSwitch>(platform::ui::Rect::make(0, 0, 80, 40))) {
  setAccessoryView(switch_);
  // The row owns the switch, so the switch never acts after the row is gone.
  switch_->addTarget(
      this, [this](platform::ui::Control&) { setValue(switch_->on()); },
      platform::ui::kControlEventValueChanged);
}

bool ZNTableViewSwitchCell::on() const {
  return value().asBool().value_or(false);
}

void ZNTableViewSwitchCell::setOn(bool on) {
  setValue(on);
}

void ZNTableViewSwitchCell::setOn(bool on, bool animated) {
  switch_->setOn(on, animated);
}

void ZNTableViewSwitchCell::onValueChanged(const platform::Value& value) {
  // Comes before the base call, so listeners find the switch already in place. A null value turns
  // it off.
  switch_->setOn(value.asBool().value_or(false), false);
  ZNTableViewCell::onValueChanged(value);
}

}  // namespace tidora
