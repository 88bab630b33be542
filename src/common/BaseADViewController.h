// The base of the two main screens: it gives them an ad strip that slides in above their bottom
// bar while the storage-clean module is switched on ("i.s.c") and the ad configuration allows
// one. A screen holds at most one strip; after the user closed it, the screen gets a new one at
// its next appearance (and a closed own ad then stays hidden through the close list).
//
// Subclasses that override viewDidAppear or viewWillDisappear call these first. Main thread
// only; held by std::shared_ptr (make with std::make_shared).
#pragma once

#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"
#include "src/common/kADView.h"

namespace tidora {

class BaseADViewController : public platform::ui::ViewController, public kADViewDelegate {
 public:
  // How long the strip takes to slide in or out.
  static constexpr double kSlideDuration = 0.3;

  // True between viewDidAppear and viewWillDisappear.
  bool isViewShow() const { return isViewShow_; }
  // The screen's strip, or null.
  const std::shared_ptr<kADView>& adView() const { return adView_; }
  void setAdView(std::shared_ptr<kADView> adView) { adView_ = std::move(adView); }

  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Makes the screen's strip, hidden until its ad is ready, when the storage-clean module is
  // on, the screen is shown and it has no strip yet.
  void checkShowAdView();
  // Does nothing: there is nothing to close besides the strip's own button.
  void closeAdView() {}
  // The configuration arrived: checkShowAdView. Nothing registers it for the notification, so a
  // screen that appeared before the configuration gets its strip at its next appearance.
  void AdMgrHelperOnGetSrvADConfig(const platform::Notification& notification);

  // Slides the strip in from a zero height at 49 points (the bottom bar) above the view's bottom,
  // 64 more on system version 7 where the view runs under the bars, to 40 points higher at its
  // full height, linearly over kSlideDuration: it ends 89 points above the bottom on version 6
  // and 153 on 7. When the screen's raised control reaches higher, the strip's whole path moves
  // up so that its ad ends above that control's top; when that would take the ad's top above
  // adStripCeiling, the strip stays hidden instead. Subclasses bring their bottom panels to the
  // front afterwards.
  void adViewWillShow(kADView& view) override;
  // Slides the strip out to a zero height and then drops it.
  void adViewWillHide(kADView& view) override;
  // Nothing: the strip stays hidden.
  void adViewLoadingFail(kADView& view) override {}

 protected:
  // The control that rises out of the bottom bar into the screen (the big round button, with its
  // ring), which is drawn over the strip; null when the screen has none.
  virtual std::shared_ptr<platform::ui::View> raisedBottomControl() const { return nullptr; }
  // The highest point, in the view's coordinates, where the ad may start when the strip moves up
  // for the raised control: the bottom of what the screen shows above the strip's place.
  virtual double adStripCeiling() const { return 0; }

 private:
  bool isViewShow_ = false;
  std::shared_ptr<kADView> adView_;
};

}  // namespace tidora
