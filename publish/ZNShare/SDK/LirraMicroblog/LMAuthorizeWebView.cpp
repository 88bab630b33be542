/*
 * Shows a login page over the whole screen and checks each URL it is about to load for the answer
 * of an OAuth redirect. shouldStartLoadWithRequest passes the URL to readAuthorizeRedirect, which
 * sorts it into no answer, code, refusal or failure, and the last three go to the delegate; the
 * view stays up until hide() is called. show() fits the view to the interface, gives it to a
 * window and starts watching rotation, and hideAndCleanUp() undoes the last two.
 * previousOrientation_ holds the orientation last laid out, so that only a change is acted on.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMAuthorizeWebView.h"

#include <numbers>
#include <optional>

#include "platform/foundation/Strings.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace tidora {
namespace {

using platform::ui::AffineTransform;
using platform::ui::Application;
using platform::ui::InterfaceOrientation;
using platform::ui::Rect;
using platform::ui::ViewAnimation;

// The view covers the whole screen, turned with the interface, and the page fills it below the
// status bar: a fixed 320 x 480 box left a band under the page on a taller screen, and turned
// upside down it pushed the page's top off the screen.
Rect viewBounds(InterfaceOrientation orientation) {
  // The screen's bounds are taken as portrait ones and swapped for landscape: a 320 x 568 screen
  // gives 568 x 320, which the quarter turn in transformForOrientation lays back over the screen.
  const Rect screen = platform::ui::Screen::main().bounds();
  return platform::ui::isPortrait(orientation) ? Rect{0, 0, screen.size.width, screen.size.height}
                                               : Rect{0, 0, screen.size.height, screen.size.width};
}

Rect webViewFrame(const Rect& bounds) {
  const double bar =
      Application::shared().isStatusBarHidden() ? 0 : platform::ui::Screen::kStatusBarHeight;
  return Rect{0, bar, bounds.size.width, bounds.size.height - bar};
}
constexpr double kLoadTimeoutSeconds = 60;

// The values of every parameter called `name`, in order.
std::vector<std::string> valuesOf(const LMAuthorizeRedirect& redirect, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& [key, value] : redirect.parameters) {
    if (key == name) values.push_back(value);
  }
  return values;
}

// The one value the parameters called `name` agree on; nullopt when they differ.
std::optional<std::string> agreedValue(const std::vector<std::string>& values) {
  // The list must not be empty, as front() is read without a check; both callers test that first.
  // Equal repeats are accepted: a, a gives a, while a, b gives nullopt.
  for (const std::string& value : values) {
    if (value != values.front()) return std::nullopt;
  }
  return values.front();
}

// A value the page sent, fit for the one-line reason that goes to the log: a control byte
// (a decoded "%0A" among them) would start a line of the page's own making.
std::string shownValue(std::string_view value) {
  std::string shown(value);
  for (char& c : shown) {
    // The cast matters where char is signed: bytes of 0x80 and above would be negative there,
    // count as below 0x20 and turn non-ASCII text into question marks.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return shown;
}

LMAuthorizeRedirect failed(LMAuthorizeRedirect redirect, std::string reason) {
  redirect.kind = LMAuthorizeRedirect::kFailed;
  redirect.reason = std::move(reason);
  return redirect;
}

}  // namespace

LMAuthorizeRedirect readAuthorizeRedirect(std::string_view url) {
  LMAuthorizeRedirect redirect;
  // The fragment is cut off first, so a question mark or a code after '#' is never read as part of
  // the query.
  url = url.substr(0, url.find('#'));
  const size_t question = url.find('?');
  if (question == std::string_view::npos) return redirect;
  std::string_view query = url.substr(question + 1);
  // The code is checked for escapes apart: a value that does not decode is kept as it came in
  // `parameters`, and a code must never be passed on half-read.
  bool codeUndecodable = false;
  // Each turn takes one pair off the front: code=a&&x gives code with the value a, skips the empty
  // pair and then gives x with an empty value.
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t equals = pair.find('=');
    const std::string_view rawName = pair.substr(0, equals);
    const std::string_view rawValue =
        equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    std::string name = platform::percentDecode(rawName).value_or(std::string(rawName));
    std::optional<std::string> value = platform::percentDecode(rawValue);
    // Tested before the name is moved from below. The name is compared decoded, so c%6Fde=%zz
    // marks the code as unreadable too.
    if (!value && name == "code") codeUndecodable = true;
    redirect.parameters.emplace_back(std::move(name), value.value_or(std::string(rawValue)));
  }

  // Errors are looked at before codes, so a redirect carrying both ends as a refusal or a failure,
  // never as a code.
  if (const auto errors = valuesOf(redirect, "error_code"); !errors.empty()) {
    const std::optional<std::string> error = agreedValue(errors);
    if (!error) return failed(std::move(redirect), "two different error codes");
    if (*error == LMAuthorizeRedirect::kRefusedErrorCode) {
      redirect.kind = LMAuthorizeRedirect::kRefused;
      return redirect;
    }
    return failed(std::move(redirect), "error_code " + shownValue(*error));
  }
  const auto codes = valuesOf(redirect, "code");
  if (codes.empty()) return redirect;
  // This comes before the values are compared: an undecodable value was stored raw, so a single
  // one, or two equal ones, would otherwise pass as a good code.
  if (codeUndecodable) return failed(std::move(redirect), "a code that does not decode");
  const std::optional<std::string> code = agreedValue(codes);
  if (!code) return failed(std::move(redirect), "two different codes");
  if (code->empty()) return failed(std::move(redirect), "an empty code");
  redirect.kind = LMAuthorizeRedirect::kCode;
  redirect.code = *code;
  return redirect;
}

// ---- LMAuthorizeWebView ----

std::shared_ptr<LMAuthorizeWebView> LMAuthorizeWebView::create() {
  std::shared_ptr<LMAuthorizeWebView> view(new LMAuthorizeWebView());
  // Done here and not in the constructor, because a shared_ptr to the view exists only once
  // construction is over.
  view->webView_->setDelegate(std::static_pointer_cast<platform::ui::WebViewDelegate>(view));
  return view;
}

LMAuthorizeWebView::LMAuthorizeWebView() : View(viewBounds(InterfaceOrientation::Portrait)) {
  setBackgroundColor(platform::ui::Color::clear());
  setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                      platform::ui::kAutoresizingFlexibleHeight);
  webView_ = platform::ui::WebView::create(webViewFrame(bounds()));
  addSubview(webView_);
  indicatorView_ = std::make_shared<platform::ui::ActivityIndicatorView>(
      platform::ui::ActivityIndicatorViewStyle::Gray);
  indicatorView_->setCenter(bounds().center());
  addSubview(indicatorView_);
}

LMAuthorizeWebView::~LMAuthorizeWebView() = default;

void LMAuthorizeWebView::loadRequestWithURL(const std::string& url) {
  platform::ui::WebRequest request;
  request.url = url;
  request.cachePolicy = platform::ui::WebRequestCachePolicy::ReloadIgnoringLocalCacheData;
  request.timeoutSeconds = kLoadTimeoutSeconds;
  webView_->loadRequest(request);
}

void LMAuthorizeWebView::show(bool animated) {
  sizeToFitOrientation(currentOrientation());
  std::shared_ptr<platform::ui::Window> window = Application::shared().keyWindow();
  if (!window) {
    const auto windows = Application::shared().windows();
    if (windows.empty()) return;
    window = windows.front();
  }
  window->addSubview(shared_from_this());
  addObservers();
  if (animated) animateStep(kBounceOutDuration, &LMAuthorizeWebView::bounceOutAnimationStopped);
}

void LMAuthorizeWebView::bounceOutAnimationStopped() {
  animateStep(kBounceInDuration, &LMAuthorizeWebView::bounceInAnimationStopped);
}

void LMAuthorizeWebView::bounceInAnimationStopped() {
  animateStep(kBounceNormalDuration, &LMAuthorizeWebView::bounceNormalAnimationStopped);
}

void LMAuthorizeWebView::bounceNormalAnimationStopped() {
  allAnimationsStopped();
}

// The three bounce steps chain through this: each runs an empty animation for its duration, and
// the completion calls the next step, ending in allAnimationsStopped(). The weak pointer lets the
// view go away in mid-chain; the remaining steps then do not run.
void LMAuthorizeWebView::animateStep(double duration, void (LMAuthorizeWebView::*step)()) {
  std::weak_ptr<View> weakSelf = weak_from_this();
  ViewAnimation::animateWithDuration(
      duration, [] {},
      [weakSelf, step](bool) {
        if (auto self = std::static_pointer_cast<LMAuthorizeWebView>(weakSelf.lock())) {
          ((*self).*step)();
        }
      });
}

void LMAuthorizeWebView::hide(bool animated) {
  if (!animated) {
    hideAndCleanUp();
    return;
  }
  std::weak_ptr<View> weakSelf = weak_from_this();
  ViewAnimation::animateWithDuration(
      kFadeOutDuration, [this] { setAlpha(0); },
      [weakSelf](bool) {
        if (auto self = std::static_pointer_cast<LMAuthorizeWebView>(weakSelf.lock())) {
          self->hideAndCleanUp();
        }
      });
}

void LMAuthorizeWebView::onCloseButtonTouched() {
  hide(true);
}

void LMAuthorizeWebView::hideAndCleanUp() {
  // The observer calls back through a bare this, so it is removed before the view leaves its
  // superview, whose reference may be the last one.
  removeObservers();
  removeFromSuperview();
}

InterfaceOrientation LMAuthorizeWebView::currentOrientation() const {
  return Application::shared().statusBarOrientation();
}

void LMAuthorizeWebView::sizeToFitOrientation(InterfaceOrientation orientation) {
  // The order matters: the frame is set with no rotation in force, so its size is taken as it
  // stands. In landscape on a 320 x 568 screen, the 568 x 320 frame has its centre at 284, 160;
  // moving that to the screen's centre at 160, 284 and then turning a quarter about it makes the
  // view cover the screen exactly.
  setTransform(AffineTransform::identity());
  setFrame(viewBounds(orientation));
  webView_->setFrame(webViewFrame(bounds()));
  indicatorView_->setCenter(bounds().center());
  setCenter(platform::ui::Screen::main().bounds().center());
  setTransform(transformForOrientation(orientation));
  previousOrientation_ = orientation;
}

AffineTransform LMAuthorizeWebView::transformForOrientation(InterfaceOrientation orientation) {
  switch (orientation) {
    case InterfaceOrientation::PortraitUpsideDown:
      return AffineTransform::rotation(-std::numbers::pi);
    case InterfaceOrientation::LandscapeLeft:
      return AffineTransform::rotation(std::numbers::pi / 2);
    case InterfaceOrientation::LandscapeRight:
      return AffineTransform::rotation(-std::numbers::pi / 2);
    case InterfaceOrientation::Portrait:
      break;
  }
  return AffineTransform::identity();
}

bool LMAuthorizeWebView::shouldRotateToOrientation(InterfaceOrientation orientation) const {
  // Once shown, the view follows only turns that end in a portrait orientation. From Portrait,
  // LandscapeLeft is ignored and leaves previousOrientation_ as it was; PortraitUpsideDown then
  // differs and is laid out, while a return to Portrait changes nothing.
  return orientation != previousOrientation_ && platform::ui::isPortrait(orientation);
}

void LMAuthorizeWebView::deviceOrientationDidChange() {
  // The notification is about the device, but the layout follows the status bar, so a device turn
  // that leaves the interface as it was stops at the check below.
  const InterfaceOrientation orientation = currentOrientation();
  if (!shouldRotateToOrientation(orientation)) return;
  ViewAnimation::beginAnimations();
  ViewAnimation::setAnimationDuration(
      Application::shared().statusBarOrientationAnimationDuration());
  sizeToFitOrientation(orientation);
  ViewAnimation::commitAnimations();
}

void LMAuthorizeWebView::addObservers() {
  orientationObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kDeviceOrientationDidChangeNotification, nullptr,
      [this](const platform::Notification&) { deviceOrientationDidChange(); });
}

void LMAuthorizeWebView::removeObservers() {
  orientationObserver_.remove();
}

void LMAuthorizeWebView::webViewDidStartLoad(platform::ui::WebView&) {
  indicatorView_->startAnimating();
}

void LMAuthorizeWebView::webViewDidFinishLoad(platform::ui::WebView&) {
  indicatorView_->stopAnimating();
}

void LMAuthorizeWebView::didFailLoadWithError(platform::ui::WebView&,
                                              const platform::ui::WebError&) {
  indicatorView_->stopAnimating();
}

bool LMAuthorizeWebView::shouldStartLoadWithRequest(platform::ui::WebView&,
                                                    const platform::ui::WebRequest& request,
                                                    platform::ui::WebViewNavigationType) {
  const LMAuthorizeRedirect redirect = readAuthorizeRedirect(request.url);
  if (redirect.kind == LMAuthorizeRedirect::kNotAnAnswer) return true;
  // The delegate may let go of this view.
  const auto self = shared_from_this();
  if (auto delegate = delegate_.lock()) {
    switch (redirect.kind) {
      case LMAuthorizeRedirect::kCode:
        delegate->authorizeWebViewDidReceiveAuthorizeCode(*this, redirect.code);
        break;
      case LMAuthorizeRedirect::kRefused:
        delegate->authorizeWebViewDidRefuse(*this);
        break;
      case LMAuthorizeRedirect::kFailed:
        delegate->authorizeWebViewDidFailWithRedirect(*this, redirect);
        break;
      case LMAuthorizeRedirect::kNotAnAnswer:
        break;
    }
  }
  // Loading is allowed even after an answer, so a later redirect comes through here again; a
  // delegate that wants only the first answer has to clear itself from the view, as
  // LMAuthorize::endPage does.
  return true;
}

}  // namespace tidora
