/*
 * Lays out an icon and a line of text as one centred pair and blinks the icon while a step is
 * under way. The step methods go through showStepText, which sets and measures the text, then
 * starts the repeating timer or releases it. A non-null timer_ means the icon is blinking, and
 * both starting and releasing rely on that.
 */
#include "src/clean/DetectingBarView.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextMetrics.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Rect;

std::shared_ptr<DetectingBarView> DetectingBarView::create(const Rect& frame) {
  auto view = std::make_shared<DetectingBarView>(Token{}, frame);
  view->setup();
  return view;
}

DetectingBarView::DetectingBarView(Token, const Rect& frame) : View(frame) {}

DetectingBarView::~DetectingBarView() {
  releaseTimer();
}

void DetectingBarView::setup() {
  // The x given here and the label's x and width below last until the first updateLabel; y and
  // height stay as set.
  iconView_ = std::make_shared<platform::ui::ImageView>(Rect::make(114, 0, 16, 16));
  iconView_->setImage(Image::namedOrMissing("detectingBar1.png"));
  addSubview(iconView_);

  textLabel_ = std::make_shared<platform::ui::Label>(Rect::make(135, 1, 150, 18));
  textLabel_->setFont(platform::ui::Font::systemFontOfSize(14));
  textLabel_->setTextColor(Color::white());
  textLabel_->setTextAlignment(platform::ui::TextAlignment::Center);
  textLabel_->setBackgroundColor(Color::clear());
  addSubview(textLabel_);
}

void DetectingBarView::showStepText(const char* key, bool blink) {
  const std::string text = platform::Bundle::main().localizedString(key);
  if (blink) {
    showLongAnimatingText(text);
    return;
  }
  textLabel_->setText(text);
  updateLabel(text);
  releaseTimer();
}

void DetectingBarView::showDetectingState() {
  showStepText("storageClean_isChecking", true);
}

void DetectingBarView::showDetectedState() {
  showStepText("storageClean_checkComplete", false);
}

void DetectingBarView::showCleaningState() {
  showStepText("storageClean_wasScaningRubishFile", true);
}

void DetectingBarView::showDeletingState() {
  showStepText("storageClean_wasDeleteRubishFile", true);
}

void DetectingBarView::showLongAnimatingText(const std::string& text) {
  textLabel_->setText(text);
  updateLabel(text);
  fireAnimatingBar();
}

// The step methods do not unhide the bar, so whoever shows a step after this must also call
// setHidden(false).
void DetectingBarView::hideAndStop() {
  releaseTimer();
  setHidden(true);
}

void DetectingBarView::releaseTimer() {
  if (!timer_) return;
  timer_->invalidate();
  timer_.reset();
}

void DetectingBarView::updateLabel(const std::string& text) {
  const double width = platform::ui::sizeWithFont(text, textLabel_->font()).width;
  Rect icon = iconView_->frame();
  // In a bar 320 wide with a text of 100, the pair takes 16 + 100 + 5 = 121, so the icon starts at
  // 99.5 and the label at 120.5.
  icon.origin.x = (bounds().size.width - (icon.size.width + width + kGap)) / 2;
  iconView_->setFrame(icon);
  Rect label = textLabel_->frame();
  label.origin.x = icon.origin.x + icon.size.width + kGap;
  label.size.width = width;
  textLabel_->setFrame(label);
}

void DetectingBarView::fireAnimatingBar() {
  // Going from one blinking step to the next keeps the running timer, so the rhythm is not broken
  // and a second timer never flips the icon as well.
  if (timer_) return;
  // The view owns the timer; a strong capture would make a cycle, and the destructor that
  // invalidates the timer would never run.
  std::weak_ptr<DetectingBarView> weak =
      std::static_pointer_cast<DetectingBarView>(shared_from_this());
  timer_ = platform::Timer::scheduled(kBlinkSeconds, true, [weak] {
    if (auto self = weak.lock()) self->toggleDetectingBarView();
  });
}

void DetectingBarView::toggleDetectingBarView() {
  iconView_->setImage(
      Image::namedOrMissing(barImageFlag_ ? "detectingBar2.png" : "detectingBar1.png"));
  barImageFlag_ = !barImageFlag_;
}

}  // namespace tidora
