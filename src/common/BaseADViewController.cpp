#include "src/common/BaseADViewController.h"

#include <algorithm>
#include <optional>

#include "platform/ui/Animation.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/common.h"
#include "src/common/KAdMgrHelper.h"
#include "src/common/RemoteSwitchConfig.h"

namespace tidora {

using platform::ui::Rect;
using platform::ui::ViewAnimation;

namespace {

// The top, in `space`'s coordinates, of what `control` shows: its bounds and its shown subviews
// (a ring may stand out of the button's frame).
double shownTop(const platform::ui::View& control, const platform::ui::View& space) {
  Rect shown = control.bounds();
  for (const auto& subview : control.subviews()) {
    if (!subview->isHidden() && subview->alpha() > 0) shown = shown.unionWith(subview->frame());
  }
  return control.convertRect(shown, &space).minY();
}

}  // namespace

void BaseADViewController::viewDidAppear(bool animated) {
  isViewShow_ = true;
  checkShowAdView();
}

void BaseADViewController::viewWillDisappear(bool animated) {
  isViewShow_ = false;
}

void BaseADViewController::checkShowAdView() {
  if (!RemoteSwitchConfigManager::sharedSingleton().config().isShowClearModule()) return;
  if (!isViewShow_ || adView_) return;
  adView_ = KAdMgrHelper::Instance().CreateADView(shared_from_this());
  if (adView_) adView_->setHidden(true);
}

void BaseADViewController::AdMgrHelperOnGetSrvADConfig(const platform::Notification&) {
  checkShowAdView();
}

void BaseADViewController::adViewWillShow(kADView& strip) {
  const double height = strip.getAdViewHeight();
  // The view's frame bottom, taken into the view's own space: on version 7 the navigation
  // controller sets the view 64 points down, below the status and navigation bars, and those 64
  // points come off again. The strip thus ends right above the screens' bottom bar. Measured from
  // the bounds alone, the 64 points came off twice and the strip covered the result pages'
  // suggestion buttons.
  const Rect frame = view()->frame();
  double top = frame.origin.y + frame.size.height - 49;
  if (common::isIos7()) top -= 64;
  // The ad ends at `top` either way: an own ad fills the strip's 40 points, a banner stands 10
  // points above it. The big round button stands out of the bar with its ring and is drawn over
  // the strip, so the ad moves up to end above it, as far as the screen above leaves room. Where
  // even that room is too short, the ad would lie under the ring or over the page's buttons: the
  // strip stays hidden rather than show either.
  if (const auto control = raisedBottomControl()) {
    const auto& banner = strip.bannerView();
    const double adTop = top - 40 + std::min(0.0, banner ? banner->frame().minY() : 0.0);
    const double needed = top - shownTop(*control, *view());
    if (needed > 0 && adTop - needed < adStripCeiling()) {
      strip.setHidden(true);
      return;
    }
    if (needed > 0) top -= needed;
  }
  if (auto stat = QVStat::sharedInstance()) {
    stat->trackFuncUsing("adView", std::optional<std::string>("adshow"));
  }
  if (adView_) {
    adView_->setHidden(false);
    adView_->setBackgroundColor(platform::ui::Color::clear());
  }
  strip.setFrame(Rect::make(0, top, 320, 0));
  ViewAnimation::animateWithDuration(
      kSlideDuration, 0, platform::ui::kAnimationOptionCurveLinear,
      [&strip, top, height] { strip.setFrame(Rect::make(0, top - 40, 320, height)); });
}

void BaseADViewController::adViewWillHide(kADView& strip) {
  ViewAnimation::animateWithDuration(
      kSlideDuration, [&strip] { strip.setFrame(Rect::make(0, 110, 320, 0)); },
      [weak = std::weak_ptr<ViewController>(shared_from_this())](bool) {
        auto self = std::static_pointer_cast<BaseADViewController>(weak.lock());
        if (!self || !self->adView_) return;
        self->adView_->removeFromSuperview();
        self->adView_.reset();
      });
}

}  // namespace tidora
