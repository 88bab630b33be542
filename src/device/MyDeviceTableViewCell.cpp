/*
 * Builds a table row from fixed frames chosen by the cell's kind, and tags the labels and the bar
 * so that the owner can find and fill them later. The frames assume a row 320 points wide. Once
 * the texts are set, a second step moves the start of the value past the measured label while its
 * right edge stays put. Both steps take the value's place from one shared rectangle, so they
 * cannot drift apart.
 */
#include "src/device/MyDeviceTableViewCell.h"

#include <algorithm>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::TextAlignment;

namespace {

// Where the value stands: right-aligned, ending 14 points before the cell's right edge.
Rect valueFrameOf(int kind) {
  // The right edge is -4 + 310 = 306, which is 14 short of 320.
  return Rect::make(-4, 10.5, 310, kind == 4 ? 20 : 18);
}

}  // namespace

MyDeviceTableViewCell::MyDeviceTableViewCell(int kind, std::string reuseIdentifier)
    : TableViewCell(platform::ui::TableViewCellStyle::Default, std::move(reuseIdentifier)),
      kind_(kind) {
  setBackgroundColor(Color::clear());
  setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  const Rect valueFrame = valueFrameOf(kind);
  switch (kind) {
    case 1:
      addLabel(kLabelTag, Rect::make(15, 10.5, 305, 18), Font::systemFontOfSize(14),
               TextAlignment::Left);
      addLabel(kValueTag, valueFrame, Font::fontWithName("Arial", 14), TextAlignment::Right);
      break;
    case 2:
    case 3:
      addLabel(kLabelTag, Rect::make(15, 10.5, 305, 18), Font::systemFontOfSize(14),
               TextAlignment::Left);
      addBar(kind == 2 ? 200 : 150);
      // The bar's text ends at -4 + 255 = 251, so it stops 55 points before the end of the value
      // on the same line.
      if (kind == 3) {
        addLabel(kBarTextTag, Rect::make(-4, 10.5, 255, 18), Font::systemFontOfSize(14),
                 TextAlignment::Right);
      }
      addLabel(kValueTag, valueFrame, Font::systemFontOfSize(14), TextAlignment::Right);
      break;
    case 4:
      addLabel(kLabelTag, Rect::make(15, 10.5, 305, 18), Font::systemFontOfSize(14),
               TextAlignment::Left);
      addLabel(kValueTag, valueFrame, Font::systemFontOfSize(14), TextAlignment::Right);
      break;
    default:
      break;
  }
  auto separator =
      std::make_shared<ImageView>(Image::namedOrMissing("device_info_sep_line@2x.png"));
  // The place is worked out once, from the height the cell has during construction.
  separator->setFrame(Rect::make(0, bounds().size.height - 4, 320, 0.5));
  contentView()->addSubview(separator);
}

std::string MyDeviceTableViewCell::reuseIdentifierForKind(int kind) {
  return "DeviceInfoTableViewCell_" + std::to_string(kind);
}

std::shared_ptr<Label> MyDeviceTableViewCell::labelWithTag(int tag) const {
  // The cast also gives null for a tagged view that is not a label, such as the bar.
  return std::dynamic_pointer_cast<Label>(contentView()->viewWithTag(tag));
}

void MyDeviceTableViewCell::keepValueBesideLabel() {
  const auto label = labelWithTag(kLabelTag);
  const auto value = labelWithTag(kValueTag);
  if (!label || !value) return;
  // Starts from the original frame, not the current one, so repeated calls do not narrow the value
  // further each time.
  const Rect valueFrame = valueFrameOf(kind_);
  // The label's frame is 305 points wide whatever it holds, so its text is measured instead. Text
  // 100 points wide ends at 15 + 100, the gap makes that 123, and the value then runs from 123 to
  // 306.
  const double labelEnd = label->frame().origin.x +
                          label->sizeThatFits(platform::ui::Size{10000, 10000}).width + kValueGap;
  const double start = std::max(valueFrame.origin.x, labelEnd);
  value->setFrame(
      Rect::make(start, valueFrame.origin.y, valueFrame.maxX() - start, valueFrame.size.height));
  value->setAdjustsFontSizeToFitWidth(true);
  value->setMinimumFontSize(kMinimumValueFontSize);
}

void MyDeviceTableViewCell::addLabel(int tag, const Rect& frame, const Font& font,
                                     TextAlignment alignment) {
  auto label = std::make_shared<Label>(frame);
  label->setTag(tag);
  label->setFont(font);
  label->setTextColor(Color::black());
  label->setBackgroundColor(Color::clear());
  label->setTextAlignment(alignment);
  contentView()->addSubview(label);
}

void MyDeviceTableViewCell::addBar(double trackWidth) {
  auto holder = std::make_shared<platform::ui::View>(Rect::make(60, 19, 150, 9));
  holder->setBackgroundColor(Color::clear());
  // The bar added below is 6 points high at an offset of 1.5, which centres it in this 9-point
  // track, and it starts one point inside the track's left end.
  auto track = std::make_shared<ImageView>(Rect::make(6, 0, trackWidth, 9));
  track->setImage(Image::namedOrMissing("process_bg.png"));
  holder->addSubview(track);
  // The row's image and width come with its fraction when the screen fills the cell.
  auto bar = std::make_shared<ImageView>(Rect::make(7, 1.5, 0, 6));
  bar->setTag(kBarTag);
  holder->addSubview(bar);
  contentView()->addSubview(holder);
}

}  // namespace tidora
