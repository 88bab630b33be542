/*
 * Builds a row whose right side shows the value as text followed by an arrow, both inside one box
 * that serves as the accessory view. A new value reaches onValueChanged, which rewrites the text
 * and then lets the base class tell the listeners. Selection and highlighting share one colour
 * rule and paint the same background, so the later call decides what is seen.
 */
#include "publish/ZNCommon/ZNTableViewTextCell.h"

#include "platform/foundation/ValueDescription.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Rect;

namespace {

// The value and arrow sit in a box at the row's right; the arrow keeps this gap to the box's
// right edge and is centred on the standard 44-point row.
constexpr double kBoxX = 85;
// Starting at 85, the box ends at 85 + 215 = 300.
constexpr double kBoxWidth = 215;
constexpr double kArrowRightGap = 11;
constexpr double kStandardRowHeight = 44;
// Room the value text leaves for the arrow.
constexpr double kLabelRightGap = 7 + 20;

}  // namespace

ZNTableViewTextCell::ZNTableViewTextCell(platform::ui::TableViewCellStyle style,
                                         std::string reuseIdentifier)
    : ZNTableViewCell(style, std::move(reuseIdentifier)) {
  const double height = frame().height();
  auto box = std::make_shared<platform::ui::View>(Rect::make(kBoxX, 0, kBoxWidth, height));
  box->setBackgroundColor(Color::clear());

  arrow_ =
      std::make_shared<platform::ui::ImageView>(platform::ui::Image::namedOrMissing(kArrowImage));
  const platform::ui::Size arrowSize = arrow_->frame().size;
  // An arrow of 10 by 14, for example, would get x = 215 - 10 - 11 = 194 and y = (44 - 14) / 2 =
  // 15.
  arrow_->setFrame(Rect::make(kBoxWidth - arrowSize.width - kArrowRightGap,
                              (kStandardRowHeight - arrowSize.height) / 2, arrowSize.width,
                              arrowSize.height));
  box->addSubview(arrow_);

  setBackgroundColor(Color::clear());

  // The text is 215 - 27 = 188 wide, so right-aligned text ends 27 before the box's edge and stays
  // clear of the arrow.
  label_ =
      std::make_shared<platform::ui::Label>(Rect::make(0, 0, kBoxWidth - kLabelRightGap, height));
  label_->setBackgroundColor(Color::clear());
  // Dereferenced without a check, which relies on kind 2 having a colour.
  label_->setTextColor(*getColor(2));
  label_->setFont(platform::ui::Font::fontWithName("Arial", 16));
  label_->setTextAlignment(platform::ui::TextAlignment::Right);
  box->addSubview(label_);

  setAccessoryView(box);
  setCanHightBackground(true);
}

void ZNTableViewTextCell::setIsShowImage(bool show) {
  isShowImage_ = show;
  arrow_->setHidden(!show);
}

void ZNTableViewTextCell::onValueChanged(const platform::Value& value) {
  // nil has no description: the label empties.
  label_->setText(value.isNull() ? std::string() : platform::description(value));
  // Runs last, so a listener that reads the label sees the new text.
  ZNTableViewCell::onValueChanged(value);
}

void ZNTableViewTextCell::setSelected(bool selected, bool animated) {
  ZNTableViewCell::setSelected(selected, animated);
  colours_.apply(*this, selected, canHightBackground());
}

void ZNTableViewTextCell::setHighlighted(bool highlighted, bool animated) {
  ZNTableViewCell::setHighlighted(highlighted, animated);
  colours_.apply(*this, highlighted, canHightBackground());
}

ZNTableViewTextTitleCell::ZNTableViewTextTitleCell(platform::ui::TableViewCellStyle style,
                                                   std::string reuseIdentifier)
    : ZNTableViewTextCell(style, std::move(reuseIdentifier)),
      titleLabel_(makeTitleLabel(Rect::make(14, 8, 220, 30))) {
  contentView()->addSubview(titleLabel_);
}

void ZNTableViewTextTitleCell::setTitle(const std::string& title) {
  // Leaves the built-in label alone, so the title appears only once.
  titleLabel_->setText(title);
}

}  // namespace tidora
