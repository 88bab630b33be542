#include "src/clean/AlarmView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "src/clean/BeatUsers.h"
#include "src/clean/MainScreenHooks.h"

namespace tidora {

using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Rect;
using platform::ui::ViewAnimation;

namespace {

constexpr double kY = 15;
constexpr double kWidth = 51;
constexpr double kHeight = 44;
constexpr double kSlideSeconds = 0.3;

Rect placeAt(double x) {
  return Rect{{x, kY}, {kWidth, kHeight}};
}

}  // namespace

std::shared_ptr<AlarmView> AlarmView::create(const Rect&) {
  auto view = std::make_shared<AlarmView>(Token{});
  view->configView();
  return view;
}

AlarmView::AlarmView(Token) : Control(placeAt(kHiddenX)) {
  setEnabled(false);
}

void AlarmView::configView() {
  auto background = std::make_shared<ImageView>(Rect{{0, 0}, {kWidth, kHeight}});
  background->setImage(Image::namedOrMissing("alarmbg.png"));
  addSubview(background);
  alarmIcon_ = std::make_shared<ImageView>(Rect{{15, 8}, {28, 28}});
  alarmIcon_->setImage(Image::namedOrMissing("alarm_icon.png"));
  addSubview(alarmIcon_);
  // The control does not own a reference to itself: a raw pointer is safe because the control's
  // own actions die with it.
  addTarget(
      this, [this](platform::ui::Control&) { highLighted(); },
      platform::ui::kControlEventTouchDown | platform::ui::kControlEventTouchUpInside);
}

void AlarmView::highLighted() {
  setSelected(!isSelected());
  alarmIcon_->setImage(
      Image::namedOrMissing(isSelected() ? "alarm_iconPressed.png" : "alarm_icon.png"));
}

bool AlarmView::isNeedShow() const {
  return !BeatUsers::isopenWithChargeType(isStorageClock_ ? 1 : 0);
}

void AlarmView::showOrHideAlarmViewAnimation() {
  if (!isNeedShow() || !MainScreenHooks::shared().showClearModule()) {
    hideAlarmView();
    return;
  }
  const uint64_t move = ++moves_;
  setEnabled(false);
  setFrame(placeAt(kHiddenX));
  setHidden(false);
  std::weak_ptr<AlarmView> weak = std::static_pointer_cast<AlarmView>(shared_from_this());
  ViewAnimation::animateWithDuration(
      kSlideSeconds,
      [weak] {
        if (auto self = weak.lock()) self->setFrame(placeAt(kShownX));
      },
      [weak, move](bool) {
        // Taps during the slide would land on a moving target; only a standing button takes them.
        // A hide that came during the slide keeps it disabled.
        auto self = weak.lock();
        if (self && self->moves_ == move) self->setEnabled(true);
      });
}

void AlarmView::hideAlarmView() {
  const uint64_t move = ++moves_;
  setEnabled(false);
  if (frame().origin.x != kShownX) {
    setHidden(true);
    removeFromSuperview();
    return;
  }
  std::weak_ptr<AlarmView> weak = std::static_pointer_cast<AlarmView>(shared_from_this());
  ViewAnimation::animateWithDuration(
      kSlideSeconds,
      [weak] {
        if (auto self = weak.lock()) self->setFrame(placeAt(kHiddenX));
      },
      [weak, move](bool) {
        // Shown again while sliding out: the later call keeps the button on screen.
        auto self = weak.lock();
        if (self && self->moves_ == move) self->removeFromSuperview();
      });
}

}  // namespace tidora
