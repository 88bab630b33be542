// The ad strip of the main screens, 320 points wide above their bottom bar, for either kind of
// ad: the maker's own HTML ad page (kind 1, 40 points high) or a banner of the ads SDK (kind 2,
// 50 points high), with a close button. The strip tells its delegate, the screen, when it is
// ready to be shown, when the user closed it and when no ad came; the screen slides it in and
// out (BaseADViewController).
//
// Main thread only. Make strips with create().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/View.h"
#include "sdk/ads/VZABannerView.h"

namespace platform::ui {
class Button;
class ViewController;
}  // namespace platform::ui

namespace tidora {

class kADView;

// What the strip tells its screen. kADView holds its delegate weakly: the screen owns the strip.
class kADViewDelegate {
 public:
  virtual ~kADViewDelegate() = default;
  // An ad is ready: the screen shows the strip.
  virtual void adViewWillShow(kADView& view) = 0;
  // The user closed the ad: the screen hides the strip; the strip leaves its superview.
  virtual void adViewWillHide(kADView& view) = 0;
  // No ad came; the strip stays hidden.
  virtual void adViewLoadingFail(kADView& view) = 0;
};

class kADView : public platform::ui::View, public VZABannerViewDelegate {
 public:
  // The banner's ad unit.
  static constexpr const char* kBannerAdUnitID = "a1f07c2e9b4d361";
  static constexpr const char* kCloseButtonImage = "help_info_close_btn.png";

  // A strip with `frame` and no content yet: InitViewWithStyle fills it.
  static std::shared_ptr<kADView> create(const platform::ui::Rect& frame);

  // Builds the strip for ad kind `kind`, the banner's ads presented by `controller`. Kind 2
  // adds a banner and loads its request with the colour extras; kinds 1 and 2 make the close
  // button, which is added once the ad has come. Kind 0 builds nothing. Call once.
  void InitViewWithStyle(int64_t kind, const std::shared_ptr<platform::ui::ViewController>& controller);

  // 40 for kind 1, 50 for kind 2, 0 before InitViewWithStyle.
  double getAdViewHeight() const { return adViewHeight_; }

  std::shared_ptr<kADViewDelegate> delegate() const { return delegate_.lock(); }
  // Not retained: the screen holds the strip, so a retained screen would never be released.
  void setDelegate(std::weak_ptr<kADViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // The id of the own ad shown and its promoted app's URL; empty when unknown.
  const std::string& adId() const { return strAdId_; }
  const std::string& urlScheme() const { return strURLScheme_; }

  const std::shared_ptr<VZABannerView>& bannerView() const { return bannerView_; }
  const std::shared_ptr<platform::ui::Button>& closeButton() const { return closeButton_; }

  // The close button's action: tracked, the own ad's id (when known) added to the close list,
  // the delegate told, and the strip removed from its superview.
  void closeButtonDidClicked();

  // The banner's answers (kind 2).
  void adViewDidReceiveAd(VZABannerView& view) override;
  void adView(VZABannerView& view, const std::string& error) override;

 protected:
  explicit kADView(const platform::ui::Rect& frame) : View(frame) {}

 private:
  std::shared_ptr<kADView> self();
  void makeCloseButton();
  void showCloseButton();

  std::shared_ptr<VZABannerView> bannerView_;
  std::shared_ptr<platform::ui::Button> closeButton_;
  std::weak_ptr<kADViewDelegate> delegate_;
  std::string strAdId_;
  std::string strURLScheme_;
  double adViewHeight_ = 0;
};

}  // namespace tidora
