/*
 * Builds the labels of both results once and afterwards switches between them by alpha alone. The
 * figure group and the no-need line occupy the same area, so one of the two has to be hidden
 * whenever the other is shown. Nothing is visible until the first updateView, which sets each
 * alpha anew and so may follow any earlier state.
 */
#include "src/clean/MemoryTextView.h"

#include <fmt/printf.h>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Color.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Label;
using platform::ui::Rect;

namespace {

std::string localized(const char* key) {
  return platform::Bundle::main().localizedString(key);
}

}  // namespace

MemoryTextView::MemoryTextView(const Rect& frame) : View(frame) {
  numLabel_ = getLabel(Rect::make(0, 0, 80, 40), Font::fontWithName("Spoon", 40));
  numLabel_->setTextAlignment(platform::ui::TextAlignment::Center);
  addSubview(numLabel_);

  unitLabel_ = getLabel(Rect::make(80, 0, 40, 20), Font::fontWithName("Spoon", 18));
  unitLabel_->setText(localized("boostnow_result_unit_text"));
  addSubview(unitLabel_);

  descLabel_ = getLabel(Rect::make(80, 20, 40, 20), Font::systemFontOfSize(9));
  descLabel_->setText(localized("boostnow_result_released_desc_text"));
  addSubview(descLabel_);

  noNeedLabel_ = getLabel(Rect::make(0, 0, 180, 40), Font::systemFontOfSize(20));
  noNeedLabel_->setText(localized("boostnow_result_noneed_text"));
  addSubview(noNeedLabel_);
}

std::shared_ptr<Label> MemoryTextView::getLabel(const Rect& frame, const Font& font) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(font);
  label->setTextColor(Color::white());
  label->setBackgroundColor(Color::clear());
  label->setAlpha(0);
  label->setAdjustsFontSizeToFitWidth(true);
  return label;
}

void MemoryTextView::updateView(int megabytes) {
  // A negative value counts as a figure too.
  const bool figure = megabytes != 0;
  // On 0 the number label keeps its last text while hidden: after 25 and then 0 it still holds
  // "25".
  if (figure) numLabel_->setText(fmt::sprintf("%d", megabytes));
  numLabel_->setAlpha(figure ? 1 : 0);
  unitLabel_->setAlpha(figure ? 1 : 0);
  descLabel_->setAlpha(figure ? 1 : 0);
  noNeedLabel_->setAlpha(figure ? 0 : 1);
}

}  // namespace tidora
