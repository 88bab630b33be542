// The ad strip of the main screens, 320 points wide above their bottom bar, for either kind of
// ad: the maker's own HTML ad page (kind 1, 40 points high) or a banner of the ads SDK (kind 2,
// 50 points high), with a close button. The strip tells its delegate, the screen, when it is
// ready to be shown, when the user closed it and when no ad came; the screen slides it in and
// out (BaseADViewController).
//
// An own ad page tells its ad by a marker (OwnAdPage.h). Its strip is shown only when the page
// has a readable marker, the user did not close that ad before (the close list) and the promoted
// app is not installed; once the page has finished loading, every navigation in it is a click:
// tracked, opened outside with the device's parameters, and vetoed, so the strip keeps its page.
//
// Main thread only. Make strips with create().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZARequestError.h"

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

class kADView : public platform::ui::View,
                public VZABannerViewDelegate,
                public platform::ui::WebViewDelegate {
 public:
  // The banner's ad unit.
  static constexpr const char* kBannerAdUnitID = "a1f07c2e9b4d361";
  static constexpr const char* kCloseButtonImage = "help_info_close_btn.png";
  // How long the own ad page may take to load, and its marker script to answer.
  static constexpr double kPageTimeoutSeconds = 30;
  static constexpr double kMarkerTimeLimitSeconds = 2;

  // A strip with `frame` and no content yet: InitViewWithStyle fills it.
  static std::shared_ptr<kADView> create(const platform::ui::Rect& frame);

  // Clears the banner's delegate: the banner may outlive the strip (a load on its way holds it),
  // and must not report to a strip that is gone.
  ~kADView() override;

  // Builds the strip for ad kind `kind`, the banner's ads presented by `controller`. Kind 1
  // loads the own ad page (ownAdPageURL, ignoring cached data) in a web view that does not
  // scroll and is added once the ad is known to be shown; kind 2 adds a banner and loads its
  // request with the colour extras. Kinds 1 and 2 make the close button, which is added once the
  // ad has come. Kind 0 builds nothing. Call once.
  void InitViewWithStyle(int64_t kind,
                         const std::shared_ptr<platform::ui::ViewController>& controller);

  // 40 for kind 1, 50 for kind 2, 0 before InitViewWithStyle.
  double getAdViewHeight() const { return adViewHeight_; }

  std::shared_ptr<kADViewDelegate> delegate() const { return delegate_.lock(); }
  // Not retained: the screen holds the strip, so a retained screen would never be released.
  void setDelegate(std::weak_ptr<kADViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // The id of the own ad shown and its promoted app's URL; empty when unknown.
  const std::string& adId() const { return strAdId_; }
  const std::string& urlScheme() const { return strURLScheme_; }

  const std::shared_ptr<VZABannerView>& bannerView() const { return bannerView_; }
  const std::shared_ptr<platform::ui::WebView>& adWebView() const { return adWebView_; }
  // The own ad page's request.
  const platform::ui::WebRequest& request() const { return request_; }
  // The view a tap on the ad lands in: the page of an own ad, or the web view the banner's slot
  // shows its ad in; null while the banner has none.
  std::shared_ptr<platform::ui::View> clickTarget() const;

  // True once it is known whether the ad shows: it was shown, or none came, or it was closed
  // before, or its app is installed. failure() then says why it was not shown ("" when shown).
  bool isSettled() const { return settled_; }
  const std::string& failure() const { return failure_; }
  // The error the banner's slot ended in, when that is why no ad shows.
  const std::optional<VZARequestError>& bannerError() const { return bannerError_; }
  const std::shared_ptr<platform::ui::Button>& closeButton() const { return closeButton_; }

  // Who hears of every ad a strip shows, as its screen is told (empty: nobody). Process-wide,
  // for a run's printout; main thread.
  using ShownObserver = std::function<void(kADView& strip)>;
  static void setShownObserver(ShownObserver observer);

  // The close button's action: tracked, the own ad's id (when known) added to the close list,
  // the delegate told, and the strip removed from its superview.
  void closeButtonDidClicked();

  // The banner's answers (kind 2).
  void adViewDidReceiveAd(VZABannerView& view) override;
  void adView(VZABannerView& view, const VZARequestError& error) override;

  // The own ad page's loads (kind 1).
  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType navigationType) override;
  void webViewDidFinishLoad(platform::ui::WebView& webView) override;
  void didFailLoadWithError(platform::ui::WebView& webView,
                            const platform::ui::WebError& error) override;

 protected:
  explicit kADView(const platform::ui::Rect& frame) : View(frame) {}

 private:
  std::shared_ptr<kADView> self();
  void makeCloseButton();
  void showCloseButton();
  void loadOwnAdPage();
  // No ad: settled with `why`, and the delegate told when `tell`.
  void fail(std::string why, bool tell);
  // The ad is shown: the observer hears of it, then the screen.
  void tellShown();

  std::shared_ptr<platform::ui::WebView> adWebView_;
  platform::ui::WebRequest request_;
  bool jump_ = false;  // the page has finished its first load: later navigations are clicks
  std::shared_ptr<VZABannerView> bannerView_;
  std::shared_ptr<platform::ui::Button> closeButton_;
  std::weak_ptr<kADViewDelegate> delegate_;
  std::string strAdId_;
  std::string strURLScheme_;
  double adViewHeight_ = 0;
  bool settled_ = false;
  std::string failure_;
  std::optional<VZARequestError> bannerError_;
};

}  // namespace tidora
