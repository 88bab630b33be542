// The Lirra Microblog login page, shown over the whole app: a view the size of the screen on the
// key window (or the first window) holding a web view that fills it below the status bar, and a
// gray spinner in the middle that turns while a page loads. It lays itself out by hand for the
// status bar's orientation, as the network's pages were made for a portrait phone, and turns with
// the device between portrait and upside down while it shows.
//
// The login page ends by sending the browser to the redirect URI with the answer in the query.
// The view reads every navigation's URL (readAuthorizeRedirect) and tells its delegate one of
// three outcomes: an authorization code, the user's refusal, or an answer it cannot use. It never
// stops a load: the page goes on to the redirect URI either way, and the owner hides the view.
//
// Identities made through create(), held by std::shared_ptr; the window keeps a shown view
// alive. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

namespace tidora {

// What a URL the login page navigates to says about the login.
struct LMAuthorizeRedirect {
  enum Kind {
    kNotAnAnswer,  // no "code" and no "error_code" in its query: a page on the way
    kCode,         // `code` is the authorization code
    kRefused,      // the user refused: "error_code" 31730
    kFailed,       // an answer that cannot be used; `reason` says why
  };

  // The "error_code" the network sends when the user refuses on its page.
  static constexpr std::string_view kRefusedErrorCode = "31730";

  Kind kind = kNotAnAnswer;
  std::string code;
  // One line, for kFailed: "error_code 21330", "an empty code", "two different codes", ...
  // (control characters of the error code shown as "?").
  std::string reason;
  // The query's parameters, names and values percent-decoded (a value that does not decode is
  // kept as it came), in order.
  std::vector<std::pair<std::string, std::string>> parameters;
};

// Reads `url`'s query (after the first "?", up to a "#"; the fragment is no part of it) as
// "name=value" pairs split at "&", each percent-decoded ("+" stays "+"). An "error_code"
// parameter makes the answer a refusal when it is "31730" and a failure otherwise (as does an
// "error_code" given twice with different values); without one, a "code" parameter makes it
// the code, unless the code is empty, does not decode to UTF-8, or is given twice with
// different values: then it fails. No part of a code is ever answered in place of the whole.
// Pure.
LMAuthorizeRedirect readAuthorizeRedirect(std::string_view url);

class LMAuthorizeWebView;

// Hears how the login page ended. Each redirect that answers brings exactly one of the three;
// all are optional (the defaults do nothing). Main thread.
class LMAuthorizeWebViewDelegate {
 public:
  virtual ~LMAuthorizeWebViewDelegate() = default;
  // The redirect carries `code`, decoded, whole.
  virtual void authorizeWebViewDidReceiveAuthorizeCode(LMAuthorizeWebView& view,
                                                       const std::string& code) {}
  // The user refused on the page.
  virtual void authorizeWebViewDidRefuse(LMAuthorizeWebView& view) {}
  // The redirect answers with an error or a code that cannot be used (`redirect.reason`).
  virtual void authorizeWebViewDidFailWithRedirect(LMAuthorizeWebView& view,
                                                   const LMAuthorizeRedirect& redirect) {}
};

class LMAuthorizeWebView : public platform::ui::View, public platform::ui::WebViewDelegate {
 public:
  // The three steps of the animated show, which change nothing (the page shows at once).
  static constexpr double kBounceOutDuration = 0.2;
  static constexpr double kBounceInDuration = 0.13;
  static constexpr double kBounceNormalDuration = 0.13;
  // How long the animated hide fades the view out.
  static constexpr double kFadeOutDuration = 0.3;

  // A hidden-away view the size of the upright screen, clear, stretching with its superview; its
  // web view fills it below the status bar's 20 points, with this view as delegate, and a stopped
  // gray spinner sits in its middle.
  static std::shared_ptr<LMAuthorizeWebView> create();
  ~LMAuthorizeWebView() override;

  // Not retained.
  void setDelegate(std::weak_ptr<LMAuthorizeWebViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<LMAuthorizeWebViewDelegate> delegate() const { return delegate_.lock(); }

  platform::ui::WebView& webView() { return *webView_; }
  platform::ui::ActivityIndicatorView& indicatorView() { return *indicatorView_; }
  // The interface orientation last laid out for.
  platform::ui::InterfaceOrientation previousOrientation() const { return previousOrientation_; }

  // Loads `url` into the web view, the local cache ignored, giving up after 60 seconds.
  void loadRequestWithURL(const std::string& url);

  // Lays the view out for the status bar's orientation, puts it on top of the key window (the
  // first window when none is key; nowhere, and nothing more, when there is no window) and
  // follows the device's turns. Animated, it then passes through three animation steps that
  // change nothing; both forms look the same.
  void show(bool animated);
  // Animated: fades the view out over kFadeOutDuration, then cleans up; otherwise cleans up at
  // once.
  void hide(bool animated);
  // The close control's action (the view shows none): an animated hide.
  void onCloseButtonTouched();

  // The status bar's orientation.
  platform::ui::InterfaceOrientation currentOrientation() const;
  // The screen's size laid out the way `orientation` holds it (wide in landscape), the web view
  // below the status bar, the spinner in the middle and the view centred on the screen, then
  // turned for `orientation` (transformForOrientation): the page fills the screen but for the
  // bar's strip along the turned top edge. Remembered as the previous orientation.
  void sizeToFitOrientation(platform::ui::InterfaceOrientation orientation);
  // Upside down: -pi; landscape left: +pi/2; landscape right: -pi/2; portrait: none.
  static platform::ui::AffineTransform transformForOrientation(
      platform::ui::InterfaceOrientation orientation);
  // True for a portrait orientation (either way up) other than the previous one: once shown,
  // the view turns only between those.
  bool shouldRotateToOrientation(platform::ui::InterfaceOrientation orientation) const;
  // The device turned: when the status bar's orientation is one to turn to, the view lays
  // itself out again inside an animation as long as the status bar's.
  void deviceOrientationDidChange();
  void addObservers();
  void removeObservers();
  // Stops following the device and leaves the window.
  void hideAndCleanUp();

  // The steps of the animated show, each starting the next; the last does nothing.
  void bounceOutAnimationStopped();
  void bounceInAnimationStopped();
  void bounceNormalAnimationStopped();
  void allAnimationsStopped() {}

  // ---- platform::ui::WebViewDelegate ----
  // The spinner turns from a load's start until it finishes or fails.
  void webViewDidStartLoad(platform::ui::WebView& webView) override;
  void webViewDidFinishLoad(platform::ui::WebView& webView) override;
  void didFailLoadWithError(platform::ui::WebView& webView,
                            const platform::ui::WebError& error) override;
  // Tells the delegate what a redirect answers (readAuthorizeRedirect); always allows the load.
  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType navigationType) override;

 protected:
  LMAuthorizeWebView();

 private:
  // Runs `step` on this view after an animation of `duration` that changes nothing.
  void animateStep(double duration, void (LMAuthorizeWebView::*step)());

  std::shared_ptr<platform::ui::WebView> webView_;
  std::shared_ptr<platform::ui::ActivityIndicatorView> indicatorView_;
  platform::ui::InterfaceOrientation previousOrientation_ =
      platform::ui::InterfaceOrientation::Portrait;
  std::weak_ptr<LMAuthorizeWebViewDelegate> delegate_;
  platform::ObserverToken orientationObserver_;
};

}  // namespace tidora
