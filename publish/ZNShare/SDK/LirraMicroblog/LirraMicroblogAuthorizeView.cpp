/*
 * Runs a web log-in inside a view: builds the authorize URL from a dictionary, shows the page over
 * a window and checks navigations for the redirect that carries the answer. Instances come from
 * create(), because the button's action and the web view's delegate need a shared_ptr, which a
 * constructor cannot give. show() loads, lays out and attaches the view, then starts a chain of
 * animations whose completions call one another. An answer and a cancel both go through hide()
 * before the delegate is told. The status bar's orientation is read afresh for each transform, and
 * previousOrientation_ decides whether a device turn needs a new layout.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblogAuthorizeView.h"

#include <cmath>
#include <numbers>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/RenderContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMAuthorizeWebView.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblog.h"

namespace tidora {
namespace {

using platform::ui::AffineTransform;
using platform::ui::Application;
using platform::ui::InterfaceOrientation;
using platform::ui::Rect;
using platform::ui::ViewAnimation;

// In the dialog's own coordinates. It reaches to 31 on both axes while the web view starts at 11,
// so the button overlaps the page's corner; the constructor adds it after the web view to keep it
// on top.
constexpr Rect kCloseButtonFrame{2, 2, 29, 29};
// The dialog's share of the screen on a tablet.
constexpr double kPadScale = 0.6;
// The scale the dialog grows from.
constexpr double kInitialScale = 0.001;

// The dialog's frame: a dark gray, see-through inside, solid on its edge.
platform::ui::Color frameGray(double alpha) {
  return platform::ui::Color(0.3, 0.3, 0.3, alpha);
}

bool isLandscape(InterfaceOrientation orientation) {
  return !platform::ui::isPortrait(orientation);
}

// The parameters' texts (and numbers, as text) as the page's query carries them.
LMParams queryParams(const platform::Value& authParams) {
  LMParams params;
  // A value that is not a dictionary gives empty parameters, not an error.
  if (const auto* dictionary = authParams.dictionaryPtr()) {
    for (const auto& [name, value] : *dictionary) {
      // Values of other kinds, such as nested dictionaries, are dropped without notice.
      if (value.isString() || value.isNumber()) params.set(name, LMParamValue(value));
    }
  }
  return params;
}

}  // namespace

std::shared_ptr<LirraMicroblogAuthorizeView> LirraMicroblogAuthorizeView::create(
    platform::Value authParams, std::weak_ptr<LirraMicroblogAuthorizeViewDelegate> delegate) {
  // The constructor is protected, out of std::make_shared's reach, hence the plain new.
  std::shared_ptr<LirraMicroblogAuthorizeView> view(
      new LirraMicroblogAuthorizeView(std::move(authParams), std::move(delegate)));
  view->webView_->setDelegate(std::static_pointer_cast<platform::ui::WebViewDelegate>(view));
  // The view owns the button and the button keeps this action, so a strong reference here would be
  // a cycle that never frees the view.
  std::weak_ptr<LirraMicroblogAuthorizeView> weakView = view;
  view->closeButton_->addTarget(
      view.get(),
      [weakView](platform::ui::Control&) {
        if (auto self = weakView.lock()) self->cancel();
      },
      platform::ui::kControlEventTouchUpInside);
  return view;
}

LirraMicroblogAuthorizeView::LirraMicroblogAuthorizeView(
    platform::Value authParams, std::weak_ptr<LirraMicroblogAuthorizeViewDelegate> delegate)
    : authParams_(std::move(authParams)), delegate_(std::move(delegate)) {
  setBackgroundColor(platform::ui::Color::clear());
  setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                      platform::ui::kAutoresizingFlexibleHeight);
  webView_ = platform::ui::WebView::create();
  webView_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                                platform::ui::kAutoresizingFlexibleHeight);
  addSubview(webView_);
  closeButton_ = platform::ui::Button::buttonWithType(platform::ui::ButtonType::Custom);
  closeButton_->setImage(platform::ui::Image::named(kCloseImage),
                         platform::ui::kControlStateNormal);
  addSubview(closeButton_);
  indicatorView_ = std::make_shared<platform::ui::ActivityIndicatorView>(
      platform::ui::ActivityIndicatorViewStyle::Gray);
  addSubview(indicatorView_);
  modalBackgroundView_ = std::make_shared<platform::ui::View>(Rect{});
  // Reads the member, since the parameter has been moved from. Without a text here appRedirectURI_
  // stays empty, and shouldStartLoadWithRequest then lets every URL load.
  if (const std::string* redirect = authParams_["redirect_uri"].stringPtr()) {
    appRedirectURI_ = *redirect;
  }
}

LirraMicroblogAuthorizeView::~LirraMicroblogAuthorizeView() = default;

std::string LirraMicroblogAuthorizeView::authorizeURL() const {
  return LirraMicroblogRequest::serializeURL(LirraMicroblog::webLoginURL("/3/oauth2/authorize"),
                                             queryParams(authParams_), "GET");
}

void LirraMicroblogAuthorizeView::load() {
  webView_->loadRequest(platform::ui::WebRequest{authorizeURL()});
}

void LirraMicroblogAuthorizeView::show() {
  load();
  // No transform yet: the scale-in below sets one that already includes the turn.
  sizeToFitOrientation(false);
  const Rect box = bounds();
  closeButton_->setFrame(kCloseButtonFrame);
  // Bounds of 320 x 548 give a page of 298 x 527, which leaves 11 points at the left, top and
  // right and 10 at the bottom.
  webView_->setFrame(Rect{11, 11, box.size.width - 22, box.size.height - 21});

  std::shared_ptr<platform::ui::Window> window = Application::shared().keyWindow();
  if (!window) {
    const auto windows = Application::shared().windows();
    // The page request is already under way here, but the bounce, the spinner and the observer are
    // not started.
    if (windows.empty()) return;
    window = windows.front();
  }
  modalBackgroundView_->setFrame(window->frame());
  // From here the background holds this view as a subview and this view holds the background as a
  // member; they keep each other alive until hide() takes them apart.
  modalBackgroundView_->addSubview(shared_from_this());
  window->addSubview(modalBackgroundView_);

  // Set outside any animation, so it is the state the first step grows from. Unlike zero, a scale
  // of 0.001 keeps the matrix invertible.
  setTransform(
      AffineTransform::scale(kInitialScale, kInitialScale).concat(transformForOrientation()));
  bounceTo(1.1, kBounce0Duration, &LirraMicroblogAuthorizeView::bounce1AnimationStopped);
  showIndicator();
  addObservers();
}

void LirraMicroblogAuthorizeView::bounce1AnimationStopped() {
  bounceTo(0.9, kBounce1Duration, &LirraMicroblogAuthorizeView::bounce2AnimationStopped);
}

void LirraMicroblogAuthorizeView::bounce2AnimationStopped() {
  bounceTo(1.0, kBounce2Duration, nullptr);
}

void LirraMicroblogAuthorizeView::bounceTo(double scale, double duration,
                                           void (LirraMicroblogAuthorizeView::*next)()) {
  // The completion runs after the step, when the view may be gone; the weak reference then lets
  // the chain end quietly.
  std::weak_ptr<View> weakSelf = weak_from_this();
  ViewAnimation::animateWithDuration(
      duration,
      [this, scale] {
        // The turn is looked up again in each step, so a status bar that changes during the bounce
        // is followed by the next step.
        setTransform(AffineTransform::scale(scale, scale).concat(transformForOrientation()));
      },
      [weakSelf, next](bool) {
        auto self = std::static_pointer_cast<LirraMicroblogAuthorizeView>(weakSelf.lock());
        // The completion's bool is ignored: the next step starts whatever it says. A null `next`
        // ends the chain.
        if (self && next) ((*self).*next)();
      });
}

void LirraMicroblogAuthorizeView::showWebView() {
  webView_->setHidden(false);
}

void LirraMicroblogAuthorizeView::showIndicator() {
  // Both are subviews of the dialog, so the centre needs no conversion. The web view must have its
  // frame first, as in show().
  indicatorView_->setCenter(webView_->center());
  indicatorView_->startAnimating();
}

void LirraMicroblogAuthorizeView::hideIndicator() {
  indicatorView_->stopAnimating();
}

void LirraMicroblogAuthorizeView::hide() {
  // Comes first, so a turn between now and the posted removal does not lay the dialog out again.
  removeObservers();
  webView_->stopLoading();
  // Off the window on a later turn: the caller may be the web view's own callback.
  platform::RunLoop::main().post(
      [self = std::static_pointer_cast<LirraMicroblogAuthorizeView>(shared_from_this())] {
        // The captured reference keeps the view alive until it is detached, which also ends the
        // mutual ownership begun in show().
        self->removeFromSuperview();
        self->modalBackgroundView_->removeFromSuperview();
      });
}

void LirraMicroblogAuthorizeView::cancel() {
  // The delegate may let go of this view.
  const auto self = shared_from_this();
  hide();
  // The delegate hears this while the dialog is still attached, as hide() has merely posted the
  // removal.
  if (auto delegate = delegate_.lock()) delegate->authorizeViewDidCancel(*this);
}

void LirraMicroblogAuthorizeView::sizeToFitOrientation(bool transform) {
  if (transform) setTransform(AffineTransform::identity());
  const InterfaceOrientation orientation = Application::shared().statusBarOrientation();
  const Rect frame = platform::ui::Screen::main().applicationFrame();
  const double scale = platform::ui::Device::currentDevice().userInterfaceIdiom() ==
                               platform::ui::UserInterfaceIdiom::Pad
                           ? kPadScale
                           : 1.0;
  double width = std::floor(frame.size.width * scale);
  double height = std::floor(frame.size.height * scale);
  // Bounds are in the dialog's own axes, before the turn: 320 x 548 becomes 548 x 320, and the
  // quarter turn lays that back over a 320 x 548 area.
  if (isLandscape(orientation)) std::swap(width, height);
  setBounds(Rect{0, 0, width, height});
  // The centre is in the parent's axes, so it is not swapped: a frame at (0, 20) of 320 x 548
  // gives (160, 294) in each orientation.
  setCenter(platform::ui::Point{frame.origin.x + frame.size.width / 2,
                                frame.origin.y + frame.size.height / 2});
  // Replaces the whole transform, so a scale left by an unfinished bounce goes too, until a later
  // step sets its own.
  if (transform) setTransform(transformForOrientation());
  previousOrientation_ = orientation;
}

AffineTransform LirraMicroblogAuthorizeView::transformForOrientation() const {
  switch (Application::shared().statusBarOrientation()) {
    case InterfaceOrientation::PortraitUpsideDown:
      // The same matrix as a turn by +pi; likewise 3pi/2 below equals -pi/2.
      return AffineTransform::rotation(-std::numbers::pi);
    case InterfaceOrientation::LandscapeLeft:
      return AffineTransform::rotation(std::numbers::pi / 2);
    case InterfaceOrientation::LandscapeRight:
      return AffineTransform::rotation(3 * std::numbers::pi / 2);
    case InterfaceOrientation::Portrait:
      break;
  }
  return AffineTransform::identity();
}

bool LirraMicroblogAuthorizeView::shouldRotateToOrientation(
    InterfaceOrientation orientation) const {
  return orientation != previousOrientation_;
}

void LirraMicroblogAuthorizeView::deviceOrientationDidChange() {
  // The device can turn without the status bar following; the layout is then left as it is.
  if (!shouldRotateToOrientation(Application::shared().statusBarOrientation())) return;
  ViewAnimation::beginAnimations();
  ViewAnimation::setAnimationDuration(
      Application::shared().statusBarOrientationAnimationDuration());
  // Has to stand between begin and commit, so that its changes to bounds, centre and transform are
  // animated.
  sizeToFitOrientation(true);
  ViewAnimation::commitAnimations();
}

void LirraMicroblogAuthorizeView::updateWebOrientation() {
  // Can be repeated: setting overwrites the old value, and removing an absent attribute does
  // nothing. Both landscape orientations give 90.
  webView_->stringByEvaluatingJavaScriptFromString(
      isLandscape(Application::shared().statusBarOrientation())
          ? "document.body.setAttribute('orientation', 90);"
          : "document.body.removeAttribute('orientation');");
}

void LirraMicroblogAuthorizeView::addObservers() {
  // The handler holds a bare `this`, so it must be removed before the view goes; hide() does that.
  orientationObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kDeviceOrientationDidChangeNotification, nullptr,
      [this](const platform::Notification&) { deviceOrientationDidChange(); });
}

void LirraMicroblogAuthorizeView::removeObservers() {
  orientationObserver_.remove();
}

void LirraMicroblogAuthorizeView::draw(platform::ui::RenderContext& context) {
  const Rect box = bounds();
  context.setFillColor(frameGray(0.8));
  context.fillRect(box);
  context.setStrokeColor(frameGray(1));
  context.setLineWidth(1);
  // For 320 x 548 bounds this is 300 x 527 from (10, 11), one point outside the page on the left
  // and right. It has to change together with the web view's frame in show().
  context.strokeRect(Rect{std::ceil(box.origin.x + 10), std::ceil(box.origin.y + 11),
                          box.size.width - 20, box.size.height - 21});
}

bool LirraMicroblogAuthorizeView::shouldStartLoadWithRequest(
    platform::ui::WebView&, const platform::ui::WebRequest& request,
    platform::ui::WebViewNavigationType) {
  if (platform::SystemLog::isEnabled()) {
    platform::SystemLog::write("url = " + LirraMicroblog::maskedURL(request.url));
  }
  // A redirect text without a scheme, sent by the authorize page as a relative location, resolves
  // to this form.
  const std::string onLoginHost = LirraMicroblog::webLoginURL("/3/oauth2/") + appRedirectURI_;
  // The check for empty matters: every string starts with the empty one, so without it no page
  // would load.
  const bool isRedirect = !appRedirectURI_.empty() && (request.url.starts_with(appRedirectURI_) ||
                                                       request.url.starts_with(onLoginHost));
  if (!isRedirect) return true;

  // The delegate may let go of this view.
  const auto self = shared_from_this();
  const LMAuthorizeRedirect redirect = readAuthorizeRedirect(request.url);
  // The redirect with nothing but "state=x", for instance: it is not loaded, the dialog stays up
  // and the delegate hears nothing.
  if (redirect.kind == LMAuthorizeRedirect::kNotAnAnswer) return false;
  hide();
  // Looked up after hide(), so the dialog leaves even when nobody is listening.
  auto delegate = delegate_.lock();
  if (!delegate) return false;
  if (redirect.kind == LMAuthorizeRedirect::kCode) {
    delegate->authorizeViewDidRecieveAuthorizationCode(*this, redirect.code);
    return false;
  }
  // An error, the user's refusal among them, or a code that cannot be used.
  platform::Value::Dictionary info;
  // Other parameters are left out: "error_code=21330&error=denied&state=x" passes on the first two
  // and drops the state.
  for (const auto& [name, value] : redirect.parameters) {
    if (name == "error" || name == "error_uri" || name == "error_code" ||
        name == "error_description") {
      info.emplace(name, value);
    }
  }
  // No "error_code" means the code itself was unusable, so whatever was collected is replaced:
  // "?code=&state=x" gives "invalid_code" with the reason "an empty code".
  if (!info.contains("error_code")) {
    info = {{"error", "invalid_code"}, {"error_description", redirect.reason}};
  }
  delegate->authorizeViewDidFailWithErrorInfo(*this, platform::Value(std::move(info)));
  return false;
}

void LirraMicroblogAuthorizeView::webViewDidFinishLoad(platform::ui::WebView&) {
  hideIndicator();
}

void LirraMicroblogAuthorizeView::didFailLoadWithError(platform::ui::WebView&,
                                                       const platform::ui::WebError&) {
  // A failed load ends the spinner but neither closes the dialog nor tells the delegate; the close
  // button remains the user's way out.
  hideIndicator();
}

}  // namespace tidora
