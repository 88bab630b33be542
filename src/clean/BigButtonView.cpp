/*
 * Lays out a wide button for one of four types and runs its attention effects. setType() fills the
 * label and the three stacked icon views, and startFlash() then starts two independent loops: a
 * repeating timer that sweeps the streaks, and a chain of delayed steps in which each look of the
 * icon schedules the next. Both loops reach the view through weak pointers, and the destructor
 * cancels what is still pending. The flag isEndFlash_ is read by the memory icon's steps but not
 * by the toggle of the other icons.
 */
#include "src/clean/BigButtonView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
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

constexpr double kWidth = 289;
constexpr double kHeight = 52;
const StreakButtonView::Layout kLayout{kWidth,
                                      kHeight,
                                      "nonamebg.png",
                                      Rect::make(43, 0, 246, kHeight),
                                      Rect::make(47, 0, 236, kHeight),
                                      273,
                                      2,
                                      46,
                                      false};

struct TypeLook {
  const char* nameKey;
  const char* left;
  const char* before;
  const char* after;
};

// Types count from 1 and the table from 0, hence type - 1. Any other value, the no-need type
// included, gives null. The table is static, so the returned pointer stays valid.
const TypeLook* lookOf(int type) {
  static const TypeLook looks[] = {
      {"setting_introduce_memory_clean_title", "memory.png", "memory1.png", "memory2.png"},
      {"setting_introduce_storage_clean_title", "clear.png", "clear.png", "clearalternate.png"},
      {"setting_introduce_accelerate_clean_title", "boost.png", "boostalternate.png", "boost.png"},
  };
  return type >= 1 && type <= 3 ? &looks[type - 1] : nullptr;
}

std::string localized(const char* key) {
  return platform::Bundle::main().localizedString(key);
}

}  // namespace

// setup() runs after the shared pointer exists, because shared_from_this() has no owner to return
// inside a constructor.
std::shared_ptr<BigButtonView> BigButtonView::create(const Rect& frame) {
  auto view = std::make_shared<BigButtonView>(Token{}, frame);
  view->setup();
  return view;
}

BigButtonView::BigButtonView(Token, const Rect& frame) : StreakButtonView(frame, kLayout) {}

BigButtonView::~BigButtonView() {
  // The waiting steps would do nothing once the view is gone, but they would stay in the run loop
  // until due; `this` is the key under which after() registered them.
  platform::cancelPerformRequests(this);
  stopTimer();
}

std::weak_ptr<BigButtonView> BigButtonView::weakSelf() {
  // The base hands out a pointer to its own type, so it is cast back. The strong pointer is only a
  // temporary, and the caller keeps nothing that would hold the view alive.
  return std::static_pointer_cast<BigButtonView>(shared_from_this());
}

void BigButtonView::after(double seconds, void (BigButtonView::*step)()) {
  // `self` keeps the view alive while the step runs, even if the step's effects drop the owner's
  // last reference.
  platform::performAfterDelay(this, seconds, [weak = weakSelf(), step] {
    if (auto self = weak.lock()) ((*self).*step)();
  });
}

void BigButtonView::setType(int type) {
  type_ = type;
  if (type == kTypeNoNeed) {
    background_->setAlpha(0);
    rightLabel_->setText(localized("memoryclean_noNeedClean_phone"));
    rightLabel_->setFrame(Rect::make(0, 0, kWidth, kHeight));
    return;
  }
  const TypeLook* look = lookOf(type);
  if (look) {
    const std::string name = localized(look->nameKey);
    const auto size = platform::ui::sizeWithFont(name, rightLabel_->font());
    // Centres icon and name as one block: 20 for the icon, 10 for the gap, then the text. With a
    // name 119 wide, x0 is (289 - 119 - 30) / 2 = 70, the icon covers 70 to 90 and the name 100 to
    // 219, leaving 70 on the right as well.
    const double x0 = (kWidth - size.width - 30) / 2;
    rightLabel_->setText(name);
    rightLabel_->setFrame(
        Rect::make(x0 + 30, (kHeight - size.height) / 2, size.width, size.height));
    // All three icon views share one frame, so changing looks does not move the icon. 16 + 20 + 16
    // fills the height of 52.
    const Rect icon = Rect::make(x0, 16, 20, 20);
    leftImage_->setFrame(icon);
    imageBefore_->setFrame(icon);
    imageAfter_->setFrame(icon);
    leftImage_->setImage(Image::namedOrMissing(look->left));
    imageBefore_->setImage(Image::namedOrMissing(look->before));
    imageAfter_->setImage(Image::namedOrMissing(look->after));
  }
  // Only these two translations have room for the small line above the name.
  if (!LanguageCheck::isChinese() && !LanguageCheck::isEnglish()) return;
  // Starts from the frame set above and changes only y, so the name keeps its centred x while the
  // small line takes 10 to 20 above it.
  Rect name = rightLabel_->frame();
  name.origin.y = 22;
  rightLabel_->setFrame(name);
  labelCan_->setFrame(Rect::make(name.origin.x + 1, 10, name.size.width, 10));
  labelCan_->setText(localized(type == kTypeQuickBoost ? "loc_youcan_open" : "loc_youcan_also"));
}

void BigButtonView::startFlash() {
  showEffects();
  startFlashTimer();
  animationing();
}

void BigButtonView::startFlashTimer() {
  // Stops the old timer first; overwriting the pointer alone could leave it repeating with no
  // handle to stop it by.
  stopTimer();
  flashTimer_ = platform::Timer::scheduled(kFlashSeconds, true, [weak = weakSelf()] {
    if (auto self = weak.lock()) self->flashing();
  });
}

void BigButtonView::stopTimer() {
  // Makes a second call harmless, which the destructor and startFlashTimer() rely on.
  if (!flashTimer_) return;
  flashTimer_->invalidate();
  flashTimer_.reset();
}

void BigButtonView::flashing() {
  sweepStreaks(kFlashSeconds);
}

void BigButtonView::animationing() {
  if (type_ == kTypeMemoryBoost) {
    // The memory swing uses this view as its middle look and switches by alpha, so it must not be
    // hidden. The toggle works on the hidden flags of the other two views.
    leftImage_->setHidden(false);
    leftMemoryFlash();
  } else {
    leftCleanImage();
  }
}

void BigButtonView::leftMemoryFlash() {
  // The flag is read when a step begins, so a stop leaves the look of the previous step standing
  // and schedules nothing more.
  if (isEndFlash_) return;
  imageBefore_->setAlpha(1);
  imageAfter_->setAlpha(0);
  leftImage_->setAlpha(0);
  after(kMemoryBlinkSeconds, &BigButtonView::centerMemoryFlash);
}

void BigButtonView::centerMemoryFlash() {
  // The middle look comes between both outer ones, and the alpha of imageBefore_ tells which was
  // last: 1 means the left look, so the right one follows, and 0 the reverse. It must be read
  // before the lines below set it to 0. One full round is four steps, 4 x 0.3 = 1.2 s.
  if (isEndFlash_) return;
  const auto next = imageBefore_->alpha() == 0 ? &BigButtonView::leftMemoryFlash
                                               : &BigButtonView::rightMemoryFlash;
  leftImage_->setAlpha(1);
  imageBefore_->setAlpha(0);
  imageAfter_->setAlpha(0);
  after(kMemoryBlinkSeconds, next);
}

void BigButtonView::rightMemoryFlash() {
  if (isEndFlash_) return;
  imageAfter_->setAlpha(1);
  imageBefore_->setAlpha(0);
  leftImage_->setAlpha(0);
  after(kMemoryBlinkSeconds, &BigButtonView::centerMemoryFlash);
}

void BigButtonView::leftCleanImage() {
  imageBefore_->setHidden(false);
  imageAfter_->setHidden(true);
  after(kToggleSeconds, &BigButtonView::rightCleanImage);
}

void BigButtonView::rightCleanImage() {
  imageAfter_->setHidden(false);
  imageBefore_->setHidden(true);
  after(kToggleSeconds, &BigButtonView::leftCleanImage);
}

}  // namespace tidora
