// The full-screen controller of a web app: an ad's page shown over the whole screen, from a URL,
// from HTML, or an ad's own web view expanded (an expanded banner, a shown interstitial). Its
// page may draw its own close control, which the controller then leaves out of its own chrome
// ("customClose" from the page); the close button stays where it was and still closes.
//
// An expansion takes the ad's live web view out of the banner for as long as it is shown: a
// screenshot of the banner stands in its place, and giving the screen back puts the web view
// back at its old frame, in its old superview, with its old delegate. The page hears "expanding"
// when it is taken, "onshow" once it is on screen and loaded, "onhide" when the screen is given
// back and, after the dismissal, "collapsed".
//
// The controller's state lives in its companion, VZAWebAppViewControllerPrivate.
// Identities held by std::shared_ptr: make them with std::make_shared. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/net/Url.h"
#include "platform/ui/Orientation.h"
#include "sdk/ads/VZAViewController.h"

namespace platform::ui {
class Button;
class Image;
class ImageView;
}  // namespace platform::ui

namespace tidora {

class VZAWebAppViewControllerPrivate;
class VZAWebAppWebViewDelegate;
class VZAWebView;

class VZAWebAppViewController : public VZAViewController {
 public:
  // The side of the close button: MRAID ads get the larger one at the top right, others the
  // smaller one at the top left.
  static constexpr double kMRAIDCloseButtonSize = 50;
  static constexpr double kCloseButtonSize = 32;

  // Null: the controller makes its own VZAWebView with the view's bounds. A web view: the
  // controller is an expansion of that ad web view and shows it.
  explicit VZAWebAppViewController(std::shared_ptr<VZAWebView> webView = nullptr);
  // Clears the delegate's controller and its opener's slot and delegate manager, leaves the web
  // view without a delegate when it is still ours, and takes the banner's screenshot away.
  ~VZAWebAppViewController() override;

  std::shared_ptr<VZAWebView> webView() const;

  // Loads into the web view once the screen is built; a load asked before is kept until then
  // (the last one asked wins).
  void load(const platform::Url& url);
  void loadHTML(const std::string& html, const std::optional<platform::Url>& baseURL);

  // Whether the page may load "file" URLs: read from and passed to the web view's delegate, kept
  // for the delegate the screen makes.
  bool allowFileAccess() const;
  void setAllowFileAccess(bool allow);
  // Whether the page draws its own close control: the close button then shows no image.
  bool useCustomClose() const;
  void setUseCustomClose(bool useCustomClose);

  // "onhide" to the page; an expansion puts the web view back into the banner, and hears
  // "collapsed" after the dismissal; then the screen is given back.
  void relinquishScreen() override;
  // No, once, when the page sent the user to another app (after it had loaded, or for an
  // expansion): the ad stays on screen on the user's return. Otherwise yes.
  bool shouldDismissOnAppClose() override;

  // ---- View events ----
  using VZAViewController::viewDidAppear;
  // Builds the screen, the first time only.
  void viewWillAppear(bool animated) override;
  // Announces the orientation to the page and lets "onshow" go once the page has loaded.
  void viewDidAppear(bool animated) override;
  // A collapsing expansion tells its page "collapsed".
  void viewDidDisappear(bool animated) override;
  // An MRAID ad hides its close button while the screen turns and shows it again at the web
  // view's right edge; the page hears each new orientation.
  void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation orientation,
                                        double duration) override;
  void didRotateFromInterfaceOrientation(platform::ui::InterfaceOrientation from) override;

  // ---- For the opener, the interstitial and tests ----
  // The companion.
  VZAWebAppViewControllerPrivate& webAppVars() const;
  // The close button, once the screen is built; null before.
  std::shared_ptr<platform::ui::Button> closeButton() const;
  // The web view's delegate, once the screen is built; null before.
  std::shared_ptr<VZAWebAppWebViewDelegate> webViewDelegate() const;
  // The banner's screenshot left in the web view's place during an expansion; null otherwise.
  std::shared_ptr<platform::ui::ImageView> bannerScreenshot() const;
  bool isExpandable() const;
  bool isCollapsing() const;

 private:
  // Takes an expansion's web view out of its banner, leaving its screenshot in its place.
  void takeWebViewFromBanner();
  void loadKeptRequest();
  void makeCloseButton();
  // The close image, or none while the page draws its own control.
  std::shared_ptr<platform::ui::Image> closeImage() const;
  // Whether the slot shows a rich-media ad.
  bool isMRAID() const;
};

}  // namespace tidora
