// The Tuno login dialog: the platform's mobile login page in a web view under a blue title bar
// ("Tuno登录") with a close button, over the whole application frame, turned with the status
// bar. The page's form ends by sending the browser to the redirect URI with the access token in
// the fragment; the dialog refuses that navigation, reads the token and hands it to its
// delegate (the client), which then learns the user's open id and closes the dialog.
//
// Lifecycle: initWithURL, show (loads the page and lays the dialog out on the key window), then
// one of the dismissals (dismissWithSuccess, dismissWithError, dialogDidSucceed,
// dialogDidCancel, cancel), which fade it out and take it off the window.
//
// Identities made through create()/initWithURL, held by std::shared_ptr; the window keeps a
// shown dialog alive. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "publish/ZNShare/SDK/TunoZone/PennonRequest.h"

namespace tidora {

// True when the device is a tablet (its interface idiom is the pad idiom).
bool IsDeviceIPad();

class PennonLoginView;

// Hears how a login dialog ended. Every method is optional (the defaults do nothing). Main
// thread.
class PennonLoginViewDelegate {
 public:
  virtual ~PennonLoginViewDelegate() = default;
  // dismissWithSuccess: true / false.
  virtual void dialogDidComplete(PennonLoginView& dialog) {}
  virtual void dialogDidNotComplete(PennonLoginView& dialog) {}
  // dialogDidSucceed / dialogDidCancel with their URL (nullopt when the user closed the dialog).
  virtual void dialogCompleteWithUrl(const std::string& url) {}
  virtual void dialogDidNotCompleteWithUrl(const std::optional<std::string>& url) {}
  // dismissWithError: the load that failed.
  virtual void dialogDidFailWithError(PennonLoginView& dialog,
                                      const platform::ui::WebError& error) {}
  // The page answered with a token (not empty). The dialog reports no lifetime, so
  // `expirationDate` is nullopt from it; the browser's return leg passes one.
  virtual void pennonDialogLogin(const std::string& token,
                                 std::optional<platform::Date> expirationDate) {}
  // The login ended without a token: `cancelled` is true when the user closed the dialog.
  virtual void pennonDialogNotLogin(bool cancelled) {}
  // The page could not be loaded (after dismissWithError).
  virtual void pennonDidNotNetWork() {}
};

class PennonLoginView : public platform::ui::View, public platform::ui::WebViewDelegate {
 public:
  static constexpr const char* kTitleText = "Tuno登录";
  static constexpr const char* kCloseImage = "close_btn_src_normal.png";
  static constexpr const char* kCloseBackgroundImage = "closeimg.png";
  static constexpr const char* kTitleBarImage = "title_btn.png";
  // The marker of a redirect that carries the login's answer.
  static constexpr std::string_view kAccessTokenMarker = "access_token=";
  static constexpr double kWebViewSide = 480;
  static constexpr double kTitleFontSize = 14;
  static constexpr double kTitleFontSizePad = 18;
  static constexpr double kCloseFontSize = 12;
  // The three steps of the show's animation, and the fade of a dismissal.
  static constexpr double kShowStep1Duration = 0.2;
  static constexpr double kShowStep2Duration = 0.15;
  static constexpr double kShowStep3Duration = 0.15;
  static constexpr double kFadeOutDuration = 0.3;
  // What the page runs to learn it is shown in landscape, and to learn it is not.
  static constexpr const char* kLandscapeScript = "document.body.setAttribute('orientation', 90);";
  static constexpr const char* kPortraitScript = "document.body.removeAttribute('orientation');";

  // A dialog without page: clear, stretching with its superview, redrawn on resize; the close
  // button (both images, title colours 167/184/216 and white when highlighted, bold 12, shows
  // touch, cancel on touch-up-inside), the title label (kTitleText, white bold 14, 18 on a
  // tablet), the web view (480 x 480, this dialog as delegate) and a large white spinner.
  static std::shared_ptr<PennonLoginView> create();
  // create() for the page `serverURL` with the page's query `params`; `delegate` not retained.
  static std::shared_ptr<PennonLoginView> initWithURL(
      std::string serverURL, PennonParams params, std::weak_ptr<PennonLoginViewDelegate> delegate);
  ~PennonLoginView() override;

  // `url`'s token: the text after the first "access_token=" up to the next "&" (or the end),
  // percent-decoded as UTF-8; empty when that text is empty or does not decode; nullopt when
  // the URL carries no "access_token=". Pure.
  static std::optional<std::string> readAccessToken(std::string_view url);
  // Landscape right: +pi/2; landscape left: 3pi/2; upside down: -pi; portrait: none.
  static platform::ui::AffineTransform transformForOrientation(
      platform::ui::InterfaceOrientation orientation);

  // load(), then lays the dialog over the application frame for the status bar's orientation
  // (sizeToFitOrientation, then the title label, close button, web view and spinner frames),
  // puts it on the key window (the first window when none is key; nowhere when there is no
  // window), turns it, plays the three animation steps and follows the device's turns and the
  // keyboard.
  void show();
  // loadURL with the dialog's page and parameters.
  void load();
  // Loads `url` + "?" + `params` (PennonRequest::serializeURL) with a plain request; logs it and
  // keeps it as loadingURL().
  void loadURL(const std::string& url, const PennonParams& params);

  // Tells the delegate dialogDidComplete (success) or dialogDidNotComplete, then dismisses.
  void dismissWithSuccess(bool success, bool animated);
  // Tells the delegate dialogDidFailWithError, then dismisses.
  void dismissWithError(const platform::ui::WebError& error, bool animated);
  // dialogCompleteWithUrl, then an animated dismissal as a success.
  void dialogDidSucceed(const std::string& url);
  // dialogDidNotCompleteWithUrl, then an animated dismissal as a failure.
  void dialogDidCancel(const std::optional<std::string>& url);
  // The close button: dialogDidCancel(nullopt), then the delegate's pennonDialogNotLogin(true).
  void cancel();
  // Hooks around showing and dismissing; they do nothing.
  virtual void dialogWillAppear() {}
  virtual void dialogWillDisappear() {}

  // The title label's text.
  std::string title() const;
  void setTitle(std::string title);

  // Resets the transform and covers the application frame (width and height swapped in
  // landscape, rounded down; centred at x + ceil(w / 2), y + ceil(h / 2)); remembers the status
  // bar's orientation; with `transform`, turns the dialog for it at scale 1.
  void sizeToFitOrientation(bool transform);
  // The status bar's orientation.
  platform::ui::InterfaceOrientation currentOrientation() const;
  // The device turned: when the status bar's orientation is another one than laid out, the page
  // hears it and the dialog lays itself out again inside an animation as long as the status
  // bar's turn.
  void deviceOrientationDidChange();
  // Runs kLandscapeScript or kPortraitScript in the page, for the orientation laid out.
  void updateWebOrientation();
  // The keyboard comes / goes. On a phone in landscape the web view, still under the title bar,
  // ends where the keyboard (its frame in the notification, or where it stands for the status
  // bar's orientation when the notification has none) starts while it shows, and gets its
  // frame back when it goes.
  void keyboardWillShow(const platform::Notification& notification);
  void keyboardWillHide();

  // The steps of the show's animation, each starting the next.
  void bounce1AnimationStopped();
  void bounce2AnimationStopped();

  std::shared_ptr<PennonLoginViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PennonLoginViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::string& serverURL() const { return serverURL_; }
  const PennonParams& params() const { return params_; }
  // The URL being loaded; nullopt before the first load and after a dismissal.
  const std::optional<std::string>& loadingURL() const { return loadingURL_; }
  platform::ui::WebView& webView() { return *webView_; }
  platform::ui::ActivityIndicatorView& spinner() { return *spinner_; }
  platform::ui::Label& titleLabel() { return *titleLabel_; }
  platform::ui::Button& closeButton() { return *closeButton_; }
  // The interface orientation last laid out for.
  platform::ui::InterfaceOrientation orientation() const { return orientation_; }
  bool showingKeyboard() const { return showingKeyboard_; }

  // ---- platform::ui::View ----
  // The title bar image across the top, as high as the title label.
  void draw(platform::ui::RenderContext& context) override;

  // ---- platform::ui::WebViewDelegate ----
  // A navigation to a URL with "access_token=" is refused and ends the login: a token goes to
  // pennonDialogLogin (nullopt date), an empty one cancels the dialog with the URL and sends
  // pennonDialogNotLogin(false). Every other navigation loads.
  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType navigationType) override;
  void webViewDidStartLoad(platform::ui::WebView& webView) override;
  // The spinner stops and hides, the title takes the page's "document.title" and the page
  // learns the orientation.
  void webViewDidFinishLoad(platform::ui::WebView& webView) override;
  // A cancelled load (-999) and an interrupted one ("WebKitErrorDomain" 102: what a refused
  // redirect does to the load under way) are ignored; any other failure dismisses with the
  // error and tells the delegate pennonDidNotNetWork.
  void didFailLoadWithError(platform::ui::WebView& webView,
                            const platform::ui::WebError& error) override;

 protected:
  PennonLoginView();

 private:
  void dismiss(bool animated);
  void layoutSubviewsForShow();
  void addObservers();
  void removeObservers();
  void animateStep(double duration, void (PennonLoginView::*step)());

  std::weak_ptr<PennonLoginViewDelegate> delegate_;
  PennonParams params_;
  std::string serverURL_;
  std::optional<std::string> loadingURL_;
  std::shared_ptr<platform::ui::WebView> webView_;
  std::shared_ptr<platform::ui::ActivityIndicatorView> spinner_;
  std::shared_ptr<platform::ui::Label> titleLabel_;
  std::shared_ptr<platform::ui::Button> closeButton_;
  platform::ui::InterfaceOrientation orientation_ = platform::ui::InterfaceOrientation::Portrait;
  bool showingKeyboard_ = false;
  // The web view's frame before the keyboard shortened it; nullopt while it is not shortened.
  std::optional<platform::ui::Rect> webViewFrameBeforeKeyboard_;
  platform::ObserverToken orientationObserver_;
  platform::ObserverToken keyboardShowObserver_;
  platform::ObserverToken keyboardHideObserver_;
};

}  // namespace tidora
