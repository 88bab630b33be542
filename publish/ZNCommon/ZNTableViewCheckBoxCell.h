// The table-cell kit's check-box rows: a title and a box ("checkbox_yes.png" or
// "checkbox_no.png") as the accessory, the value a bool. A touch on the row flips the box and
// takes the row's selection away 0.1 s later; the row raises "TouchDown" and "TouchCancel" but
// never "TouchUp" nor "ValueChanged", so a screen reads the box when it needs it. Selection and
// pressing paint the background by CellSelectionColours' rule (canHightBackground off at first).
//
// ZNTableViewCheckBoxTitleCell is the same row with a title label of its own at the left.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "publish/ZNCommon/CellSelectionColours.h"
#include "publish/ZNCommon/ZNTableViewCell.h"

namespace tidora {

class ZNTableViewCheckBoxCell : public ZNTableViewCell {
 public:
  static constexpr const char* kCheckedImage = "checkbox_yes.png";
  static constexpr const char* kUncheckedImage = "checkbox_no.png";

  explicit ZNTableViewCheckBoxCell(
      platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
      std::string reuseIdentifier = std::string());
  ~ZNTableViewCheckBoxCell() override;

  // The value as a bool (false while it is null or not a number).
  bool on() const;
  // setValue with the bool.
  void setOn(bool on);

  const std::shared_ptr<platform::ui::ImageView>& boxView() const { return box_; }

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

  // Shows the box of the value; raises nothing.
  void onValueChanged(const platform::Value& value) override;
  // Flips the value, then deselects the row 0.1 s later; raises nothing.
  void onTouchUp() override;

  void setSelected(bool selected, bool animated) override;
  void setHighlighted(bool highlighted, bool animated) override;
  using ZNTableViewCell::setHighlighted;
  using ZNTableViewCell::setSelected;

 private:
  std::shared_ptr<platform::ui::ImageView> box_;
  CellSelectionColours colours_;
};

class ZNTableViewCheckBoxTitleCell : public ZNTableViewCheckBoxCell {
 public:
  explicit ZNTableViewCheckBoxTitleCell(
      platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
      std::string reuseIdentifier = std::string());

  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  // Writes the title label.
  void setTitle(const std::string& title) override;

 private:
  std::shared_ptr<platform::ui::Label> titleLabel_;
};

}  // namespace tidora
