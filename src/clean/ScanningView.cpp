/*
 * Keeps a row of app views moving by chaining animations: startRolling gives each view the frame
 * of its left neighbour, and rollEnded swaps the leaver for a newcomer and starts the next roll
 * while animating_ is set. Both steps rely on cyclingAppViews_ being in left-to-right order, and
 * stepIndex_ says which app enters next. Stopping just clears animating_, so the roll under way
 * still ends in full.
 */
#include "src/clean/ScanningView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"

namespace tidora {

using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Rect;
using platform::ui::ViewAnimation;

namespace {

struct Slot {
  double x, y, width, height;
  double iconAlpha, textAlpha;
};

// Size and brightness peak at slot 2, the middle of the five visible ones, and slots 4 and 5 look
// alike, so a newcomer enters at the size and brightness it will have at the right edge.
constexpr Slot kSlots[ScanningView::kSlotCount] = {
    {14, 33, 36, 52, 0.5, 0.3},  {70, 29, 44, 60, 0.8, 0.5},  {130, 18, 60, 78, 1.0, 1.0},
    {209, 29, 44, 60, 0.8, 0.5}, {271, 33, 36, 52, 0.5, 0.3}, {345, 33, 36, 52, 0.5, 0.3},
};

}  // namespace

Rect ScanningView::slotFrame(int slot) {
  const Slot& s = kSlots[slot];
  return Rect::make(s.x, s.y, s.width, s.height);
}

Rect ScanningView::exitFrame() {
  return Rect::make(-60, 33, 36, 52);
}

Rect ScanningView::lightStartFrame() {
  return Rect::make(-80, -5, 139, 123);
}

Rect ScanningView::getScanningLightViewLeftFrame() {
  return Rect::make(52, -5, 139, 123);
}

Rect ScanningView::getScanningLightViewRightFrame() {
  return Rect::make(148, -5, 139, 123);
}

std::shared_ptr<ScanningView> ScanningView::create(const Rect& frame) {
  return create(frame, PhoneAppsLoader::getAllApps());
}

std::shared_ptr<ScanningView> ScanningView::create(const Rect& frame,
                                                   std::vector<MBAppInfo> apps) {
  auto view = std::make_shared<ScanningView>(Token{}, frame, std::move(apps));
  view->setBackgroundColor(platform::ui::Color::pattern(Image::namedOrMissing("scanbg.png")));
  view->resetIcons();
  return view;
}

ScanningView::ScanningView(Token, const Rect& frame, std::vector<MBAppInfo> apps)
    : View(frame), apps_(std::move(apps)) {}

std::weak_ptr<ScanningView> ScanningView::weakSelf() {
  return std::static_pointer_cast<ScanningView>(shared_from_this());
}

// Expects an index of 0 or more. With 4 apps, slot 5 gets 5 % 4 = 1, the second app again.
const MBAppInfo* ScanningView::appAt(int index) const {
  if (apps_.empty()) return nullptr;
  return &apps_[static_cast<size_t>(index) % apps_.size()];
}

void ScanningView::resetIcons() {
  while (auto tagged = viewWithTag(kRowTag)) {
    // The search can find the strip itself if it was given the same tag; removing that would not
    // end the loop.
    if (tagged.get() == this) break;
    tagged->removeFromSuperview();
  }
  cyclingAppViews_.clear();
  resetLayout();
  // The row has used up the first six list positions: 10 apps go on at 6, 4 apps at 6 % 4 = 2.
  stepIndex_ = apps_.empty() ? 0 : kSlotCount % static_cast<int>(apps_.size());
  configScanningLightView();
}

void ScanningView::resetLayout() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    configScanningAppView(slotFrame(slot), appAt(slot), kSlots[slot].iconAlpha,
                          kSlots[slot].textAlpha);
  }
}

void ScanningView::configScanningAppView(const Rect& frame, const MBAppInfo* app,
                                         double iconAlpha, double textAlpha) {
  auto appView = ScanningAppView::create(frame, app);
  appView->configIconAlpha(iconAlpha, textAlpha);
  appView->setTag(kRowTag);
  addSubview(appView);
  cyclingAppViews_.push_back(appView);
}

void ScanningView::configScanningLightView() {
  scanningLightView_ = std::make_shared<ImageView>(lightStartFrame());
  scanningLightView_->setImage(Image::namedOrMissing("scanlight.png"));
  scanningLightView_->setTag(kRowTag);
  addSubview(scanningLightView_);
}

void ScanningView::startScanning() {
  if (animating_) return;
  animating_ = true;
  startRolling();
}

void ScanningView::stopScanning() {
  animating_ = false;
}

void ScanningView::startMoving() {
  bringSubviewToFront(scanningLightView_);
  const auto weak = weakSelf();
  ViewAnimation::animateWithDuration(
      kSweepSeconds,
      [this] { scanningLightView_->setFrame(getScanningLightViewRightFrame()); },
      [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        // The way back starts when the way right has ended. Two sweeps of 0.35 s fill the 0.7 s of
        // one roll.
        ViewAnimation::animateWithDuration(kSweepSeconds, [light = self->scanningLightView_] {
          light->setFrame(getScanningLightViewLeftFrame());
        });
      });
}

void ScanningView::startRolling() {
  startMoving();
  // The exchange reads and sets the flag in one step. A start during a roll leaves here after the
  // light's sweep, and the running roll's end carries the row on.
  if (lastRollNotCompleted_.exchange(true)) return;
  // Taken before the animation block moves the last view away, since the newcomer needs the place
  // that view leaves.
  const Rect entering = cyclingAppViews_.back()->frame();
  ViewAnimation::animateWithDuration(
      kRollSeconds,
      [this] {
        Rect previous = exitFrame();
        for (const auto& appView : cyclingAppViews_) {
          // The frame is saved before it is overwritten, because the next view to the right moves
          // into it.
          const Rect own = appView->frame();
          appView->setFrame(previous);
          previous = own;
        }
      },
      [weak = weakSelf(), entering](bool) {
        if (auto self = weak.lock()) self->rollEnded(entering);
      });
}

void ScanningView::rollEnded(const Rect& enteringFrame) {
  cyclingAppViews_.front()->removeFromSuperview();
  cyclingAppViews_.erase(cyclingAppViews_.begin());
  configScanningAppView(enteringFrame, appAt(stepIndex_), 0.5, 0.3);
  if (!apps_.empty()) stepIndex_ = (stepIndex_ + 1) % static_cast<int>(apps_.size());
  // Must be cleared before startRolling, which would otherwise take the ended roll for a running
  // one and leave the row standing.
  lastRollNotCompleted_ = false;
  if (animating_) startRolling();
}

}  // namespace tidora
