// The table-cell kit's text rows: a title at the left and, at the right, the value's text in
// light grey followed by an arrow ("accessory.png"); the value may be any object, shown by its
// description. Selection and pressing paint the background by CellSelectionColours' rule
// (canHightBackground on at first).
//
// ZNTableViewTextTitleCell is the same row with a title label of its own at the left.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "publish/ZNCommon/CellSelectionColours.h"
#include "publish/ZNCommon/ZNTableViewCell.h"

namespace tidora {

class ZNTableViewTextCell : public ZNTableViewCell {
 public:
  static constexpr const char* kArrowImage = "accessory.png";

  explicit ZNTableViewTextCell(
      platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
      std::string reuseIdentifier = std::string());

  // The value's text, right-aligned in Arial 16, light grey.
  const std::shared_ptr<platform::ui::Label>& label() const { return label_; }
  const std::shared_ptr<platform::ui::ImageView>& arrowView() const { return arrow_; }

  // Shows or hides the arrow; isShowImage answers the last flag set (false for a new row, although
  // a new row shows its arrow).
  bool isShowImage() const { return isShowImage_; }
  void setIsShowImage(bool show);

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

  // Shows the value's description (nothing for null), then raises "ValueChanged".
  void onValueChanged(const platform::Value& value) override;

  void setSelected(bool selected, bool animated) override;
  void setHighlighted(bool highlighted, bool animated) override;
  using ZNTableViewCell::setHighlighted;
  using ZNTableViewCell::setSelected;

 private:
  std::shared_ptr<platform::ui::ImageView> arrow_;
  std::shared_ptr<platform::ui::Label> label_;
  bool isShowImage_ = false;
  CellSelectionColours colours_;
};

class ZNTableViewTextTitleCell : public ZNTableViewTextCell {
 public:
  explicit ZNTableViewTextTitleCell(
      platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
      std::string reuseIdentifier = std::string());

  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  // Writes the title label.
  void setTitle(const std::string& title) override;

 private:
  std::shared_ptr<platform::ui::Label> titleLabel_;
};

}  // namespace tidora
