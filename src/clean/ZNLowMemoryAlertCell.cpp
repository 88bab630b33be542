/*
 * Gives the switch row its two labels at fixed frames and leaves their texts unset.
 */
#include "src/clean/ZNLowMemoryAlertCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Label;
using platform::ui::Rect;

std::shared_ptr<Label> makeLabel(const Rect& frame, double fontSize, double grey) {
  auto label = std::make_shared<Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setFont(Font::systemFontOfSize(fontSize));
  label->setTextColor(Color::white(grey));
  return label;
}

}  // namespace

ZNLowMemoryAlertCell::ZNLowMemoryAlertCell(platform::ui::TableViewCellStyle style,
                                           std::string reuseIdentifier)
    : ZNTableViewSwitchCell(style, std::move(reuseIdentifier)),
      titleLabel_(makeLabel(Rect::make(14, 8, 200, 30), 16, 0.27)),
      detailLabel_(makeLabel(Rect::make(14, 43, 200, 14), 12, 0.655)) {
  contentView()->addSubview(titleLabel_);
  contentView()->addSubview(detailLabel_);
}

}  // namespace tidora
