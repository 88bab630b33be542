// The newer Lirra Microblog client's login page as a modal dialog: a dark framed web view over
// the whole window (0.6 of the screen on a tablet), with a close button on its top-left corner,
// that scales in with a small bounce and turns with the status bar. It loads the authorize page
// of the web-login host and catches the page's answer on its way to the redirect URI: a code
// (readAuthorizeRedirect, LMAuthorizeWebView.h), or error information, which its delegate (the
// client, LirraMicroblog.h) turns into the code exchange or a failed log-in.
//
// Identities made through create(), held by std::shared_ptr; the window keeps a shown view (and
// its background) alive. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

namespace tidora {

class LirraMicroblogAuthorizeView;

// Hears how the dialog ended; exactly one message per shown dialog that ends. Main thread.
class LirraMicroblogAuthorizeViewDelegate {
 public:
  virtual ~LirraMicroblogAuthorizeViewDelegate() = default;
  // The page answered with a whole code, decoded.
  virtual void authorizeViewDidRecieveAuthorizationCode(LirraMicroblogAuthorizeView& view,
                                                        const std::string& code) = 0;
  // The page answered with an error ({"error", "error_uri", "error_code", "error_description"},
  // those present; "error_code" "31730" is the user's refusal), or with a code that cannot be
  // used ({"error": "invalid_code", "error_description": why}).
  virtual void authorizeViewDidFailWithErrorInfo(LirraMicroblogAuthorizeView& view,
                                                 const platform::Value& errorInfo) = 0;
  // The user closed the dialog.
  virtual void authorizeViewDidCancel(LirraMicroblogAuthorizeView& view) = 0;
};

class LirraMicroblogAuthorizeView : public platform::ui::View,
                                    public platform::ui::WebViewDelegate {
 public:
  static constexpr char kCloseImage[] = "LirraMicroblog.bundle/images/close.png";
  // The scale-in: to 1.1, to 0.9, to 1.0.
  static constexpr double kBounce0Duration = 0.2;
  static constexpr double kBounce1Duration = 0.15;
  static constexpr double kBounce2Duration = 0.15;

  // A dialog for the authorize page with the query `authParams` (texts: "client_id",
  // "redirect_uri", ...), whose "redirect_uri" is the redirect to catch. The delegate is not
  // retained.
  static std::shared_ptr<LirraMicroblogAuthorizeView> create(
      platform::Value authParams, std::weak_ptr<LirraMicroblogAuthorizeViewDelegate> delegate);
  ~LirraMicroblogAuthorizeView() override;

  // Loads the authorize page ("/3/oauth2/authorize" on the web-login host with the parameters'
  // query), lays the dialog out for the status bar, puts it on a background as large as the key
  // window (the first window when none is key; nowhere, and nothing more, without a window),
  // scales it in, starts the spinner and follows the device's turns.
  void show();
  // Stops following the device and loading; on a later turn of the main loop the dialog and its
  // background leave the window.
  void hide();
  // The close button's action: hide, then authorizeViewDidCancel.
  void cancel();
  // Loads the authorize page.
  void load();
  void showWebView();
  // The spinner at the web view's centre, turning / stopped.
  void showIndicator();
  void hideIndicator();

  // Sizes the dialog to the application frame (0.6 of it on a tablet, each side rounded down;
  // the sides swapped in landscape), centres it there and, with `transform`, turns it for the
  // status bar's orientation (transformForOrientation); remembers the orientation.
  void sizeToFitOrientation(bool transform);
  // The status bar's: upside down -pi, landscape left +pi/2, landscape right 3pi/2, else none.
  platform::ui::AffineTransform transformForOrientation() const;
  // True for any orientation other than the remembered one.
  bool shouldRotateToOrientation(platform::ui::InterfaceOrientation orientation) const;
  // The device turned: a new status-bar orientation lays the dialog out again, turned, inside an
  // animation as long as the status bar's.
  void deviceOrientationDidChange();
  // Marks the page's body with orientation 90 in landscape, and removes the mark otherwise.
  void updateWebOrientation();

  // The steps of the scale-in, each starting the next.
  void bounce1AnimationStopped();
  void bounce2AnimationStopped();

  // ---- platform::ui::View ----
  // A gray (0.3) fill at 0.8 over the bounds, and a 1-point outline of the same gray around the
  // web view's area.
  void draw(platform::ui::RenderContext& context) override;

  // ---- platform::ui::WebViewDelegate ----
  // Logs the URL (tokens, codes and secrets masked). A URL beginning with the redirect URI, or
  // with "/3/oauth2/" on the web-login host followed by it, is not loaded: an answer with
  // "error_code", or with an unusable code, hides the dialog and tells the delegate the error
  // information; a whole code hides it and tells the code; anything else does nothing. Every
  // other URL is loaded.
  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType navigationType) override;
  void webViewDidFinishLoad(platform::ui::WebView& webView) override;
  void didFailLoadWithError(platform::ui::WebView& webView,
                            const platform::ui::WebError& error) override;

  platform::ui::WebView& webView() { return *webView_; }
  platform::ui::Button& closeButton() { return *closeButton_; }
  platform::ui::ActivityIndicatorView& indicatorView() { return *indicatorView_; }
  platform::ui::View& modalBackgroundView() { return *modalBackgroundView_; }
  const platform::Value& authParams() const { return authParams_; }
  const std::string& appRedirectURI() const { return appRedirectURI_; }
  platform::ui::InterfaceOrientation previousOrientation() const { return previousOrientation_; }
  std::shared_ptr<LirraMicroblogAuthorizeViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LirraMicroblogAuthorizeViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // The URL show() loads.
  std::string authorizeURL() const;

 protected:
  LirraMicroblogAuthorizeView(platform::Value authParams,
                              std::weak_ptr<LirraMicroblogAuthorizeViewDelegate> delegate);

 private:
  // Animates the transform to the scale `scale` over the rotation in `duration`, then runs
  // `next`.
  void bounceTo(double scale, double duration, void (LirraMicroblogAuthorizeView::*next)());
  void addObservers();
  void removeObservers();

  std::shared_ptr<platform::ui::WebView> webView_;
  std::shared_ptr<platform::ui::Button> closeButton_;
  std::shared_ptr<platform::ui::ActivityIndicatorView> indicatorView_;
  std::shared_ptr<platform::ui::View> modalBackgroundView_;
  platform::Value authParams_;
  std::string appRedirectURI_;
  platform::ui::InterfaceOrientation previousOrientation_ =
      platform::ui::InterfaceOrientation::Portrait;
  std::weak_ptr<LirraMicroblogAuthorizeViewDelegate> delegate_;
  platform::ObserverToken orientationObserver_;
};

}  // namespace tidora
