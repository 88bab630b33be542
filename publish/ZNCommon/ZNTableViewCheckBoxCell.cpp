/*
 * Shows a bool value as a checked or unchecked picture and lets a touch on the row flip it. The
 * touch ends in onTouchUp, which sets the value; the change comes back through onValueChanged,
 * which swaps the picture. The deselection that follows is queued under the row's address and
 * withdrawn by the destructor.
 */
#include "publish/ZNCommon/ZNTableViewCheckBoxCell.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

namespace tidora {

using platform::ui::Image;

namespace {

// How long a touched box row shows its press before the selection goes.
constexpr double kDeselectDelay = 0.1;

const char* imageName(bool on) {
  return on ? ZNTableViewCheckBoxCell::kCheckedImage : ZNTableViewCheckBoxCell::kUncheckedImage;
}

}  // namespace

ZNTableViewCheckBoxCell::ZNTableViewCheckBoxCell(platform::ui::TableViewCellStyle style,
                                                 std::string reuseIdentifier)
    : ZNTableViewCell(style, std::move(reuseIdentifier)),
      box_(std::make_shared<platform::ui::ImageView>(Image::namedOrMissing(kUncheckedImage))) {
  setAccessoryView(box_);
  setCanHightBackground(false);
}

ZNTableViewCheckBoxCell::~ZNTableViewCheckBoxCell() {
  // The queued action holds a bare this, so it would run on a destroyed row if it were left
  // waiting.
  platform::cancelPerformRequests(this);
}

bool ZNTableViewCheckBoxCell::on() const {
  return value().asBool().value_or(false);
}

void ZNTableViewCheckBoxCell::setOn(bool on) {
  setValue(on);
}

// Does not call the base version, which is why no "ValueChanged" is raised here.
void ZNTableViewCheckBoxCell::onValueChanged(const platform::Value& value) {
  box_->setImage(Image::namedOrMissing(imageName(value.asBool().value_or(false))));
}

void ZNTableViewCheckBoxCell::onTouchUp() {
  // A null value reads as false, so the first touch on a new row checks the box.
  setOn(!on());
  platform::performAfterDelay(this, kDeselectDelay, [this] { setSelected(false, true); });
}

void ZNTableViewCheckBoxCell::setSelected(bool selected, bool animated) {
  // The base call goes first so that the row's own colour is set last.
  ZNTableViewCell::setSelected(selected, animated);
  colours_.apply(*this, selected, canHightBackground());
}

void ZNTableViewCheckBoxCell::setHighlighted(bool highlighted, bool animated) {
  ZNTableViewCell::setHighlighted(highlighted, animated);
  colours_.apply(*this, highlighted, canHightBackground());
}

ZNTableViewCheckBoxTitleCell::ZNTableViewCheckBoxTitleCell(platform::ui::TableViewCellStyle style,
                                                           std::string reuseIdentifier)
    : ZNTableViewCheckBoxCell(style, std::move(reuseIdentifier)),
      titleLabel_(makeTitleLabel(platform::ui::Rect::make(14, 8, 160, 30))) {
  contentView()->addSubview(titleLabel_);
}

void ZNTableViewCheckBoxTitleCell::setTitle(const std::string& title) {
  titleLabel_->setText(title);
}

}  // namespace tidora
