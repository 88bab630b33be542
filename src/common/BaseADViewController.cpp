#include "src/common/BaseADViewController.h"

#include <optional>

#include "platform/ui/Animation.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/common.h"
#include "src/common/KAdMgrHelper.h"
#include "src/common/RemoteSwitchConfig.h"

namespace tidora {

using platform::ui::Rect;
using platform::ui::ViewAnimation;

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
  if (auto stat = QVStat::sharedInstance()) {
    stat->trackFuncUsing("adView", std::optional<std::string>("adshow"));
  }
  if (adView_) {
    adView_->setHidden(false);
    adView_->setBackgroundColor(platform::ui::Color::clear());
  }
  const double height = strip.getAdViewHeight();
  // Measured in the view's own space, where the strip lives. The phone's main screens stood at
  // the top of their container, so their frame's origin was 0 there; here a container may place
  // the view lower, and the frame's origin would push the strip off the screen by as much.
  double top = view()->bounds().size.height - 49;
  if (common::isIos7()) top -= 64;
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
