#include "src/clean/CleanFinishedButton.h"

#include <algorithm>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextMetrics.h"
#include "publish/ZNCommon/LanguageCheck.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::ViewAnimation;

namespace {

constexpr double kWidth = 141;
constexpr double kHeight = 45;
const Rect kIconFrame = Rect::make(12, 12, 20, 20);
const Rect kTitleFrame = Rect::make(47, 0, 88, kHeight);
const Rect kHeadStart = Rect::make(-100, 2, 78, 1);
const Rect kHeadEnd = Rect::make(141, 2, 78, 1);
const Rect kBottomStart = Rect::make(141, 40, 78, 1);
const Rect kBottomEnd = Rect::make(-100, 40, 78, 1);

struct TypeLook {
  const char* left;
  const char* before;
  const char* after;
  const char* titleKey;
  const char* smallKey;
};

const TypeLook* lookOf(int type) {
  static const TypeLook looks[] = {
      {"memory.png", "memory2.png", "memory1.png", "setting_introduce_memory_clean_title",
       "loc_youcan_also"},
      {"clear.png", "clear.png", "clearalternate.png", "setting_introduce_storage_clean_title",
       "loc_youcan_also"},
      {"boost.png", "boostalternate.png", "boost.png", "setting_introduce_accelerate_clean_title",
       "loc_youcan_open"},
  };
  return type >= 1 && type <= 3 ? &looks[type - 1] : nullptr;
}

std::shared_ptr<Label> whiteLabel(const Rect& frame, double size, platform::ui::TextAlign align) {
  auto label = std::make_shared<Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setTextColor(Color::white());
  label->setTextAlignment(align);
  label->setFont(Font::fontWithName("Helvetica-Light", size));
  label->setAdjustsFontSizeToFitWidth(true);
  return label;
}

std::shared_ptr<ImageView> clearImageView(const Rect& frame, bool hidden) {
  auto view = std::make_shared<ImageView>(frame);
  view->setBackgroundColor(Color::clear());
  view->setHidden(hidden);
  return view;
}

}  // namespace

std::shared_ptr<CleanFinishedButton> CleanFinishedButton::create(const Rect& frame) {
  auto view = std::make_shared<CleanFinishedButton>(Token{}, frame);
  view->setup();
  return view;
}

CleanFinishedButton::CleanFinishedButton(Token, const Rect& frame) : View(frame) {}

CleanFinishedButton::~CleanFinishedButton() {
  stopTimer();
}

std::weak_ptr<CleanFinishedButton> CleanFinishedButton::weakSelf() {
  return std::static_pointer_cast<CleanFinishedButton>(shared_from_this());
}

void CleanFinishedButton::setup() {
  background_ = std::make_shared<ImageView>(Rect::make(0, 0, kWidth, kHeight));
  background_->setImage(Image::namedOrMissing("littleButtonBg.png"));
  background_->setTag(kBackgroundTag);
  addSubview(background_);

  leftImage_ = clearImageView(kIconFrame, false);
  addSubview(leftImage_);
  imageBefore_ = clearImageView(kIconFrame, true);
  addSubview(imageBefore_);
  imageAfter_ = clearImageView(kIconFrame, true);
  addSubview(imageAfter_);

  rightLabel_ = whiteLabel(kTitleFrame, 16, platform::ui::TextAlign::Center);
  addSubview(rightLabel_);
  labelCan_ = whiteLabel(kTitleFrame, 9, platform::ui::TextAlign::Left);
  addSubview(labelCan_);

  streakHolder_ = std::make_shared<platform::ui::View>(Rect::make(8, 0, 125, kHeight));
  streakHolder_->setBackgroundColor(Color::clear());
  headView_ = clearImageView(kHeadStart, true);
  headView_->setImage(Image::namedOrMissing("btnlight.png"));
  streakHolder_->addSubview(headView_);
  bottomView_ = clearImageView(kBottomStart, true);
  bottomView_->setImage(Image::namedOrMissing("btnlight.png"));
  streakHolder_->addSubview(bottomView_);
  addSubview(streakHolder_);

  button_ = std::make_shared<platform::ui::Button>(background_->frame());
  const auto weak = weakSelf();
  button_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->selectAlpha();
      },
      platform::ui::kControlEventTouchDown);
  button_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->resetAlpha();
      },
      platform::ui::kControlEventTouchUpInside | platform::ui::kControlEventTouchUpOutside);
  addSubview(button_);
}

void CleanFinishedButton::setType(int type) {
  type_ = type;
  const TypeLook* look = lookOf(type);
  if (look) {
    leftImage_->setImage(Image::namedOrMissing(look->left));
    imageBefore_->setImage(Image::namedOrMissing(look->before));
    imageAfter_->setImage(Image::namedOrMissing(look->after));
    rightLabel_->setText(platform::Bundle::main().localizedString(look->titleKey));
  }
  // Only these two translations have room for the small line above the title.
  if (!LanguageCheck::isChinese() && !LanguageCheck::isEnglish()) return;
  if (LanguageCheck::isEnglish()) rightLabel_->setFont(Font::fontWithName("Helvetica-Light", 13));
  const auto size = platform::ui::sizeWithFont(rightLabel_->text(), rightLabel_->font());
  // A title wider than its place ("Memory boost") would run into the pill's rounded end: it
  // keeps to its place and the label shrinks it.
  const double width = std::min(size.width, kTitleFrame.size.width);
  const double x = (kTitleFrame.size.width - width) / 2 + kTitleFrame.origin.x;
  rightLabel_->setFrame(Rect::make(x, 18, width, size.height));
  labelCan_->setFrame(Rect::make(x + 1, 8, width, 10));
  if (look) labelCan_->setText(platform::Bundle::main().localizedString(look->smallKey));
}

void CleanFinishedButton::startFlash() {
  streakHolder_->setClipsToBounds(true);
  headView_->setHidden(false);
  bottomView_->setHidden(false);
  imageBefore_->setHidden(false);
  imageAfter_->setHidden(false);
  leftImage_->setHidden(true);
  startTimer();
}

void CleanFinishedButton::startTimer() {
  stopTimer();
  const auto weak = weakSelf();
  flashTimer_ = platform::Timer::scheduled(kFlashSeconds, true, [weak] {
    if (auto self = weak.lock()) self->flashing();
  });
  animationTimer_ = platform::Timer::scheduled(kBlinkSeconds, true, [weak] {
    if (auto self = weak.lock()) self->animationing();
  });
}

void CleanFinishedButton::stopTimer() {
  for (auto* timer : {&flashTimer_, &animationTimer_}) {
    if (!*timer) continue;
    (*timer)->invalidate();
    timer->reset();
  }
}

void CleanFinishedButton::flashing() {
  ViewAnimation::animateWithDuration(
      kFlashSeconds,
      [this] {
        headView_->setFrame(kHeadEnd);
        bottomView_->setFrame(kBottomEnd);
      },
      [weak = weakSelf()](bool) {
        auto self = weak.lock();
        if (!self) return;
        if (self->isEndFlash_) {
          self->headView_->setHidden(true);
          self->bottomView_->setHidden(true);
          self->headView_->removeFromSuperview();
          self->bottomView_->removeFromSuperview();
          self->streakHolder_->setClipsToBounds(false);
          return;
        }
        self->headView_->setFrame(kHeadStart);
        self->bottomView_->setFrame(kBottomStart);
      });
}

void CleanFinishedButton::animationing() {
  ViewAnimation::animateWithDuration(
      kBlinkSeconds, [this] { imageAfter_->setAlpha(imageAfter_->alpha() == 0 ? 1 : 0); },
      [weak = weakSelf()](bool) {
        auto self = weak.lock();
        if (!self || !self->isEndFlash_) return;
        self->leftImage_->setHidden(false);
        self->imageBefore_->setHidden(true);
        self->imageAfter_->setHidden(true);
      });
}

void CleanFinishedButton::selectAlpha() {
  background_->setAlpha(0.4);
}

void CleanFinishedButton::resetAlpha() {
  background_->setAlpha(1);
}

}  // namespace tidora
