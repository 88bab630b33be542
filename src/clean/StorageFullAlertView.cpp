/*
 * Builds the tip as a stack of subviews laid out for a fixed-size picture and button, and decides
 * from one stored date whether the tip is due. create makes the view and then runs the config
 * steps, whose order is the drawing order, back to front. shouldShow compares the stored date with
 * the clock and, when the tip is due, records the new date through setLastShowDateAndShowAlert;
 * putting the view on screen is left to the caller. A tap on the button reaches pressKnowButton
 * through a weak reference, which tells the delegate first and then removes the view.
 */
#include "src/clean/StorageFullAlertView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Label;
using platform::ui::Rect;

namespace {

std::string localized(const char* key) {
  return platform::Bundle::main().localizedString(key);
}

}  // namespace

// The config steps run here and not in the constructor because configKnowButton calls
// shared_from_this, which needs a shared_ptr that already owns the view.
std::shared_ptr<StorageFullAlertView> StorageFullAlertView::create(const Rect& frame) {
  auto view = std::make_shared<StorageFullAlertView>(Token{}, frame);
  view->configTransparentBackground();
  view->configTipBackground();
  view->configTipTexts();
  view->configKnowButton();
  return view;
}

StorageFullAlertView::StorageFullAlertView(Token, const Rect& frame) : View(frame) {}

void StorageFullAlertView::configTransparentBackground() {
  auto shade = std::make_shared<platform::ui::View>(bounds());
  // The alpha belongs to this sibling view, not to the tip itself, so the picture, labels and
  // button above it are not dimmed with it.
  shade->setBackgroundColor(Color::black());
  shade->setAlpha(0.9);
  addSubview(shade);
}

void StorageFullAlertView::configTipBackground() {
  auto picture = std::make_shared<platform::ui::ImageView>(Rect::make(30, 220, 245, 123));
  picture->setImage(platform::ui::Image::namedOrMissing("tipspic.png"));
  addSubview(picture);
}

void StorageFullAlertView::configTipTexts() {
  const double w = bounds().size.width;
  addSubview(getTipLabel(Rect::make(0, 127, w, 19), localized("storageClean_tip_smallTips"), 1.0,
                         20));
  addSubview(getTipLabel(Rect::make(20, 172, w - 40, 18),
                         localized("storageClean_tip_showThisWindow"), 0.9, 14));
  addSubview(getTipLabel(Rect::make(20, 198, w - 40, 18),
                         localized("storageClean_tip_isNormalClickConplete"), 0.9, 14));
  // This label and the next two lie on the picture, which spans y 220 to 343, so they must be
  // added after it. Their x positions are tied to its fixed frame.
  addSubview(getTipLabel(Rect::make(40, 247.5, w - 80, 40),
                         localized("storageClean_tip_spaceWasFull"), 0.5, 13));
  addSubview(getTipLabel(Rect::make(64, 310.5, 90, 18), localized("storageClean_tip_complete"),
                         1.0, 15));
  addSubview(getTipLabel(Rect::make(170, 310.5, 90, 18), localized("storageClean_tip_setting"),
                         0.5, 15));
}

void StorageFullAlertView::configKnowButton() {
  knowButton_ = std::make_shared<platform::ui::Button>(Rect::make(45, 414, 230, 48));
  knowButton_->setBackgroundColor(Color::rgb(87, 138, 215));
  knowButton_->layer().setBorderColor(Color::rgb(75, 128, 213));
  knowButton_->layer().setBorderWidth(0.5);
  auto caption = std::make_shared<Label>(Rect::make(0, 0, 230, 48));
  caption->setText(localized("storageClean_tip_iknow"));
  caption->setTextColor(Color::white());
  caption->setTextAlignment(platform::ui::TextAlignment::Center);
  caption->setBackgroundColor(Color::clear());
  knowButton_->addSubview(caption);
  // The view owns the button and the button owns this action; a strong capture would close a cycle
  // and keep the tip alive after its removal.
  std::weak_ptr<StorageFullAlertView> weak =
      std::static_pointer_cast<StorageFullAlertView>(shared_from_this());
  knowButton_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->pressKnowButton();
      },
      platform::ui::kControlEventTouchUpInside);
  addSubview(knowButton_);
}

std::shared_ptr<Label> StorageFullAlertView::getTipLabel(const Rect& frame,
                                                         const std::string& text, double alpha,
                                                         double textSize) {
  auto label = std::make_shared<Label>(frame);
  // Zero lifts the limit on lines, so a long translation can wrap.
  label->setNumberOfLines(0);
  label->setAdjustsFontSizeToFitWidth(true);
  label->setText(text);
  label->setFont(platform::ui::Font::systemFontOfSize(textSize));
  label->setTextColor(Color::white());
  label->setTextAlignment(platform::ui::TextAlignment::Center);
  label->setAlpha(alpha);
  label->setBackgroundColor(Color::clear());
  return label;
}

bool StorageFullAlertView::shouldShow() {
  const auto last = platform::UserDefaults::standard().dateForKey(kLastShowDateKey);
  // A last showing ahead of now counts as none: the tip would stay away until the clock got there.
  const platform::Date now = platform::Clock::now();
  // The first test must stay first: it guards the dereference of last. With the clock on 9 March,
  // a date of 3 March gives 6 days and returns false, while 2 March gives 7 and goes on to record.
  if (platform::secondsSinceStamp(last, now) && daysBetweenDate(*last, now) < kDaysBetweenTips) {
    return false;
  }
  return setLastShowDateAndShowAlert();
}

bool StorageFullAlertView::setLastShowDateAndShowAlert() {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setDate(kLastShowDateKey, platform::Clock::now());
  defaults.synchronize();
  return true;
}

int StorageFullAlertView::daysBetweenDate(platform::Date from, platform::Date to) {
  return platform::calendarDaysBetween(from, to);
}

void StorageFullAlertView::pressKnowButton() {
  // Held for the call: the delegate may let the screen go as it starts the clean.
  const auto self = shared_from_this();
  // With the delegate gone, the call is skipped and the tip still goes away.
  if (auto delegate = delegate_.lock()) delegate->userUnderstood();
  removeFromSuperview();
}

}  // namespace tidora
