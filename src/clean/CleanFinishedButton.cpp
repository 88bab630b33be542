/*
 * Dresses the shared streak button in one of three looks and drives its two effects. After
 * create() has built the views, setType() picks images and texts for the current language, and
 * startFlash() starts two repeating timers, one sweeping the streaks and one toggling the alpha of
 * a blink image. Stopping is gradual: stopFlash() raises isEndFlash_, which the blink's completion
 * reads before putting the plain icon back.
 */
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
// Ends at x = 135 (47 + 88), 6 points short of the pill's width; setType() centres the title
// within it.
const Rect kTitleFrame = Rect::make(47, 0, 88, kHeight);
const StreakButtonView::Layout kLayout{
    kWidth, kHeight, "littleButtonBg.png", kTitleFrame, kTitleFrame, 125, 2, 40, true};

struct TypeLook {
  const char* left;
  const char* before;
  const char* after;
  const char* titleKey;
  const char* smallKey;
};

// Types count from 1, so type 3 reads looks[2]. Null for other types makes setType() leave images
// and texts alone.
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

}  // namespace

std::shared_ptr<CleanFinishedButton> CleanFinishedButton::create(const Rect& frame) {
  auto view = std::make_shared<CleanFinishedButton>(Token{}, frame);
  view->setup();
  return view;
}

CleanFinishedButton::CleanFinishedButton(Token, const Rect& frame)
    : StreakButtonView(frame, kLayout) {}

CleanFinishedButton::~CleanFinishedButton() {
  stopTimer();
}

// shared_from_this() needs a shared_ptr that already owns the button, so this cannot serve in the
// constructor or destructor.
std::weak_ptr<CleanFinishedButton> CleanFinishedButton::weakSelf() {
  return std::static_pointer_cast<CleanFinishedButton>(shared_from_this());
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
  // Measured after the text and font are set, or the centring would use a stale width.
  const auto size = platform::ui::sizeWithFont(rightLabel_->text(), rightLabel_->font());
  // A title wider than its place ("Memory boost") would run into the pill's rounded end: it
  // keeps to its place and the label shrinks it.
  const double width = std::min(size.width, kTitleFrame.size.width);
  // A title 60 wide starts at (88 - 60) / 2 + 47 = 61; one 110 wide is held to 88 and starts at
  // 47.
  const double x = (kTitleFrame.size.width - width) / 2 + kTitleFrame.origin.x;
  rightLabel_->setFrame(Rect::make(x, 18, width, size.height));
  // Spans y 8 to 18, ending where the title begins.
  labelCan_->setFrame(Rect::make(x + 1, 8, width, 10));
  if (look) labelCan_->setText(platform::Bundle::main().localizedString(look->smallKey));
}

void CleanFinishedButton::startFlash() {
  showEffects();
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
  sweepStreaks(kFlashSeconds);
}

void CleanFinishedButton::animationing() {
  ViewAnimation::animateWithDuration(
      kBlinkSeconds, [this] { imageAfter_->setAlpha(imageAfter_->alpha() == 0 ? 1 : 0); },
      [weak = weakSelf()](bool) {
        auto self = weak.lock();
        // Tested as a blink completes, so a stop lets that fade finish. Nothing here ends the
        // timer: later ticks repeat these settings until stopTimer().
        if (!self || !self->isEndFlash_) return;
        self->leftImage_->setHidden(false);
        self->imageBefore_->setHidden(true);
        self->imageAfter_->setHidden(true);
      });
}

}  // namespace tidora
