/*
 * Shows a login page in a full-screen dialog and reports to a delegate how the login ended.
 * initWithURL() only stores its arguments; show() starts the load, sizes the view, puts it in a
 * window and begins observing rotation and keyboard. Page navigations pass through
 * shouldStartLoadWithRequest(), which picks the token out of a redirect, while the close button
 * and failed loads end in the dismissal methods. Those tell the delegate first and then call
 * dismiss(). The delegate is held weakly and may release the dialog during a callback, so the
 * methods that call it keep a strong reference to the dialog until they return.
 */
#include "publish/ZNShare/SDK/TunoZone/PennonLoginView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/Strings.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/RenderContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace tidora {
namespace {

using platform::ui::AffineTransform;
using platform::ui::Application;
using platform::ui::InterfaceOrientation;
using platform::ui::Rect;
using platform::ui::ViewAnimation;

// The close button's title colour, a pale blue that sits on the title bar.
constexpr int kCloseTitleRed = 167;
constexpr int kCloseTitleGreen = 184;
constexpr int kCloseTitleBlue = 216;

// The codes of the loads the dialog lets fail quietly: one it cancelled itself, and one cut
// short because the dialog refused where it was going (the token's redirect).
constexpr int kCancelledLoadCode = -999;
constexpr std::string_view kWebKitErrorDomain = "WebKitErrorDomain";
constexpr int kFrameLoadInterruptedCode = 102;

}  // namespace

// Decides two things for the dialog: the font size of the title, and whether the keyboard may
// shorten the page.
bool IsDeviceIPad() {
  return platform::ui::Device::currentDevice().userInterfaceIdiom() ==
         platform::ui::UserInterfaceIdiom::Pad;
}

// The wiring is done here and not in the constructor because weak pointers to the view work only
// once a shared_ptr owns it. The button's handler captures the view weakly: the view owns the
// button, so a strong capture would be a cycle that keeps the dialog alive.
std::shared_ptr<PennonLoginView> PennonLoginView::create() {
  std::shared_ptr<PennonLoginView> view(new PennonLoginView());
  view->webView_->setDelegate(std::static_pointer_cast<platform::ui::WebViewDelegate>(view));
  std::weak_ptr<View> weakView = view;
  view->closeButton_->addTarget(
      view.get(),
      [weakView](platform::ui::Control&) {
        if (auto self = std::static_pointer_cast<PennonLoginView>(weakView.lock())) {
          self->cancel();
        }
      },
      platform::ui::kControlEventTouchUpInside);
  return view;
}

std::shared_ptr<PennonLoginView> PennonLoginView::initWithURL(
    std::string serverURL, PennonParams params, std::weak_ptr<PennonLoginViewDelegate> delegate) {
  std::shared_ptr<PennonLoginView> view = create();
  view->serverURL_ = std::move(serverURL);
  view->params_ = std::move(params);
  view->delegate_ = std::move(delegate);
  return view;
}

// Builds the subviews without their final frames, which layoutSubviewsForShow() sets once the
// dialog has a size. The order of adding matters: the spinner comes after the web view and so is
// drawn over it. Redraw mode has draw() paint the title bar again when the bounds change, instead
// of stretching the old picture.
PennonLoginView::PennonLoginView() : View(Rect{}) {
  setBackgroundColor(platform::ui::Color::clear());
  setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                      platform::ui::kAutoresizingFlexibleHeight);
  setContentMode(platform::ui::ContentMode::Redraw);

  closeButton_ = platform::ui::Button::buttonWithType(platform::ui::ButtonType::Custom);
  closeButton_->setImage(platform::ui::Image::named(kCloseImage),
                         platform::ui::kControlStateNormal);
  closeButton_->setBackgroundImage(platform::ui::Image::named(kCloseBackgroundImage),
                                   platform::ui::kControlStateNormal);
  closeButton_->setTitleColor(
      platform::ui::Color::rgb(kCloseTitleRed, kCloseTitleGreen, kCloseTitleBlue),
      platform::ui::kControlStateNormal);
  closeButton_->setTitleColor(platform::ui::Color::white(), platform::ui::kControlStateHighlighted);
  closeButton_->titleLabel()->setFont(platform::ui::Font::boldSystemFontOfSize(kCloseFontSize));
  closeButton_->setShowsTouchWhenHighlighted(true);
  // The flexible left and bottom margins keep the button in the top right corner when the dialog
  // is resized.
  closeButton_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleLeftMargin |
                                    platform::ui::kAutoresizingFlexibleBottomMargin);
  addSubview(closeButton_);

  titleLabel_ = std::make_shared<platform::ui::Label>(Rect{});
  titleLabel_->setText(kTitleText);
  titleLabel_->setBackgroundColor(platform::ui::Color::clear());
  titleLabel_->setTextColor(platform::ui::Color::white());
  titleLabel_->setFont(platform::ui::Font::boldSystemFontOfSize(IsDeviceIPad() ? kTitleFontSizePad
                                                                               : kTitleFontSize));
  titleLabel_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleRightMargin |
                                   platform::ui::kAutoresizingFlexibleBottomMargin);
  addSubview(titleLabel_);

  webView_ = platform::ui::WebView::create(Rect{0, 0, kWebViewSide, kWebViewSide});
  webView_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                                platform::ui::kAutoresizingFlexibleHeight);
  addSubview(webView_);

  spinner_ = std::make_shared<platform::ui::ActivityIndicatorView>(
      platform::ui::ActivityIndicatorViewStyle::WhiteLarge);
  spinner_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleLeftMargin |
                                platform::ui::kAutoresizingFlexibleRightMargin |
                                platform::ui::kAutoresizingFlexibleTopMargin |
                                platform::ui::kAutoresizingFlexibleBottomMargin);
  addSubview(spinner_);
}

PennonLoginView::~PennonLoginView() = default;

// Tells two cases apart that shouldStartLoadWithRequest() depends on: nullopt means the address
// has no marker and is an ordinary page, while an empty string means the marker is there but no
// usable token follows. The value is cut at the first '&' before it is decoded, so an encoded
// "%26" inside the token does not end it: "ab%26c&x=1" after the marker gives "ab&c". Without an
// '&' the rest of the address is taken.
std::optional<std::string> PennonLoginView::readAccessToken(std::string_view url) {
  const size_t marker = url.find(kAccessTokenMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  std::string_view raw = url.substr(marker + kAccessTokenMarker.size());
  raw = raw.substr(0, raw.find('&'));
  return platform::percentDecode(raw).value_or(std::string());
}

// The view is turned by its own transform, to match the status bar's orientation. LandscapeLeft's
// 270 degrees ends in the same position as a quarter turn the opposite way from LandscapeRight.
AffineTransform PennonLoginView::transformForOrientation(InterfaceOrientation orientation) {
  switch (orientation) {
    case InterfaceOrientation::LandscapeRight:
      return AffineTransform::rotation(std::numbers::pi / 2);
    case InterfaceOrientation::LandscapeLeft:
      return AffineTransform::rotation(3 * std::numbers::pi / 2);
    case InterfaceOrientation::PortraitUpsideDown:
      return AffineTransform::rotation(-std::numbers::pi);
    case InterfaceOrientation::Portrait:
      break;
  }
  return AffineTransform::identity();
}

// ---- Showing ----

void PennonLoginView::show() {
  load();
  // Has to come before the layout, which reads the bounds set here. It also records orientation_,
  // from which the transform is made below; passing false leaves the view unturned until it is in
  // the window.
  sizeToFitOrientation(false);
  layoutSubviewsForShow();

  std::shared_ptr<platform::ui::Window> window = Application::shared().keyWindow();
  if (!window) {
    // Without a key window the first window serves. With no window at all the method ends here,
    // after the load has started but before the delegate is told or the observers are added.
    const auto windows = Application::shared().windows();
    if (windows.empty()) return;
    window = windows.front();
  }
  dialogWillAppear();
  window->addSubview(shared_from_this());
  setTransform(transformForOrientation(orientation_));
  animateStep(kShowStep1Duration, &PennonLoginView::bounce1AnimationStopped);
  addObservers();
}

// Derives the whole layout from the title's fitted height. With bounds of 320 by 460 and a fitted
// height of 20, the title is 284 wide and the bar 32 high, the close button is a square of 28 at
// (287, 2), and the page starts at y 32 and is 428 high.
void PennonLoginView::layoutSubviewsForShow() {
  const double width = bounds().size.width;
  const double height = bounds().size.height;
  titleLabel_->sizeToFit();
  const double labelHeight = titleLabel_->frame().size.height;
  titleLabel_->setFrame(Rect{16, 0, width - (labelHeight + 16), labelHeight + 12});
  const double barHeight = titleLabel_->frame().size.height;
  closeButton_->setFrame(Rect{width - barHeight - 1, 2, barHeight - 4, barHeight - 4});
  webView_->setFrame(Rect{0, barHeight, width + 2, height - barHeight});
  spinner_->sizeToFit();
  spinner_->startAnimating();
  // Both are subviews of the dialog, so the web view's centre can be used as it is. The spinner is
  // sized first, since its centre is set on the final size.
  spinner_->setCenter(webView_->center());
}

void PennonLoginView::load() {
  loadURL(serverURL_, params_);
}

void PennonLoginView::loadURL(const std::string& url, const PennonParams& params) {
  loadingURL_ = PennonRequest::serializeURL(url, params);
  // The address holds the request's parameters, so only a masked copy goes to the log; loadingURL_
  // keeps the full text that is loaded.
  if (platform::SystemLog::isEnabled()) {
    platform::SystemLog::write(PennonRequest::maskSecrets("_loadingURL: " + *loadingURL_));
  }
  platform::ui::WebRequest request;
  request.url = *loadingURL_;
  webView_->loadRequest(request);
}

// Runs one link of the chain that show() starts: when the animation ends, `step` is called and
// starts the next, and a null `step` ends the chain. Both blocks hold the dialog weakly, so a
// dialog that goes away in the middle is neither kept alive nor touched.
void PennonLoginView::animateStep(double duration, void (PennonLoginView::*step)()) {
  std::weak_ptr<View> weakSelf = weak_from_this();
  // Each step ends where the dialog stands: turned for the status bar, at scale 1.
  ViewAnimation::animateWithDuration(
      duration,
      [weakSelf] {
        if (auto self = std::static_pointer_cast<PennonLoginView>(weakSelf.lock())) {
          self->setTransform(transformForOrientation(self->orientation_));
        }
      },
      [weakSelf, step](bool) {
        if (step == nullptr) return;
        if (auto self = std::static_pointer_cast<PennonLoginView>(weakSelf.lock())) {
          ((*self).*step)();
        }
      });
}

void PennonLoginView::bounce1AnimationStopped() {
  animateStep(kShowStep2Duration, &PennonLoginView::bounce2AnimationStopped);
}

void PennonLoginView::bounce2AnimationStopped() {
  animateStep(kShowStep3Duration, nullptr);
}

std::string PennonLoginView::title() const {
  return titleLabel_->text();
}

void PennonLoginView::setTitle(std::string title) {
  titleLabel_->setText(std::move(title));
}

// ---- Orientation and keyboard ----

InterfaceOrientation PennonLoginView::currentOrientation() const {
  return Application::shared().statusBarOrientation();
}

// The transform is cleared first because a frame set on a turned view would not give the size
// meant. On its side the view takes the swapped size and is turned about its centre: an
// application frame of 300 by 480 at (20, 0) gives a view of 480 by 300 centred at (170, 240),
// which covers that frame after a quarter turn. With `transform` false the caller must set the
// turn itself.
void PennonLoginView::sizeToFitOrientation(bool transform) {
  setTransform(AffineTransform::identity());
  orientation_ = currentOrientation();
  // Turned, the dialog leaves the status bar's strip along the turned interface's top edge, where
  // the bar then is, and covers the upright bar's strip.
  const Rect frame = platform::ui::Screen::main().applicationFrame(orientation_);
  const double width = std::floor(frame.size.width);
  const double height = std::floor(frame.size.height);
  if (platform::ui::isPortrait(orientation_)) {
    setFrame(Rect{0, 0, width, height});
  } else {
    setFrame(Rect{0, 0, height, width});
  }
  setCenter(platform::ui::Point{frame.origin.x + std::ceil(width / 2),
                                frame.origin.y + std::ceil(height / 2)});
  if (transform) setTransform(transformForOrientation(orientation_));
}

void PennonLoginView::deviceOrientationDidChange() {
  const InterfaceOrientation orientation = currentOrientation();
  // The device can report a turn that the status bar did not follow, and then nothing needs to
  // move.
  if (orientation == orientation_) return;
  // orientation_ still has the old value here, which is why updateWebOrientation() asks for the
  // current orientation itself.
  updateWebOrientation();
  ViewAnimation::beginAnimations();
  // Takes the status bar's own duration, so that the dialog turns in step with it.
  ViewAnimation::setAnimationDuration(
      Application::shared().statusBarOrientationAnimationDuration());
  sizeToFitOrientation(true);
  ViewAnimation::commitAnimations();
}

void PennonLoginView::updateWebOrientation() {
  webView_->stringByEvaluatingJavaScriptFromString(
      platform::ui::isPortrait(currentOrientation()) ? kPortraitScript : kLandscapeScript);
}

void PennonLoginView::keyboardWillShow(const platform::Notification& notification) {
  // A second notification while the keyboard is up must not get further: it would save the already
  // shortened frame as the one to restore.
  if (showingKeyboard_) return;
  showingKeyboard_ = true;
  if (IsDeviceIPad() || platform::ui::isPortrait(currentOrientation())) return;
  // A phone on its side leaves the page little room above the keyboard. The page ends where the
  // keyboard starts, so that it can scroll the field being typed into above it, while the title
  // bar and its close button stay where the user sees and reaches them.
  const Rect screen = platform::ui::Screen::main().bounds();
  // The page's frame is in the dialog's turned coordinates, so the keyboard's has to be converted
  // before the two can be compared. A notification that carries no frame is answered with the
  // standard keyboard frame for the orientation.
  const Rect keyboard = convertRectFromView(
      platform::ui::keyboardFrameEnd(notification.userInfo)
          .value_or(platform::ui::keyboardFrame(
              currentOrientation(), platform::ui::Size{screen.width(), screen.height()}, true)),
      nullptr);
  webViewFrameBeforeKeyboard_ = webView_->frame();
  const Rect page = *webViewFrameBeforeKeyboard_;
  // With the page at y 32 and 268 high, a keyboard starting at y 138 leaves 106. The clamp keeps
  // the full height when the keyboard starts below the page, and gives 0 when it starts above it.
  const double height = std::clamp(keyboard.minY() - page.minY(), 0.0, page.height());
  webView_->setFrame(Rect{page.minX(), page.minY(), page.width(), height});
}

void PennonLoginView::keyboardWillHide() {
  if (!showingKeyboard_) return;
  showingKeyboard_ = false;
  // No frame was saved if the keyboard came up on an iPad or in portrait, and then there is
  // nothing to restore.
  if (!webViewFrameBeforeKeyboard_) return;
  webView_->setFrame(*webViewFrameBeforeKeyboard_);
  webViewFrameBeforeKeyboard_.reset();
}

// The handlers hold a bare `this`, so they are valid only while the view lives. dismiss() removes
// them before it takes the view from its superview, which may be what keeps it alive.
void PennonLoginView::addObservers() {
  auto& center = platform::NotificationCenter::defaultCenter();
  orientationObserver_ =
      center.addObserver(platform::ui::kDeviceOrientationDidChangeNotification, nullptr,
                         [this](const platform::Notification&) { deviceOrientationDidChange(); });
  keyboardShowObserver_ =
      center.addObserver(platform::ui::kKeyboardWillShowNotification, nullptr,
                         [this](const platform::Notification& n) { keyboardWillShow(n); });
  keyboardHideObserver_ =
      center.addObserver(platform::ui::kKeyboardWillHideNotification, nullptr,
                         [this](const platform::Notification&) { keyboardWillHide(); });
}

void PennonLoginView::removeObservers() {
  orientationObserver_.remove();
  keyboardShowObserver_.remove();
  keyboardHideObserver_.remove();
}

// ---- Drawing ----

void PennonLoginView::draw(platform::ui::RenderContext& context) {
  // The bar's image takes its height from the title label, as the web view's top edge does in the
  // layout, so the two meet.
  const Rect rect = bounds();
  const auto image = platform::ui::Image::namedOrMissing(kTitleBarImage);
  context.drawImage(*image, Rect{std::ceil(rect.origin.x), std::ceil(rect.origin.y),
                                 rect.size.width, titleLabel_->frame().size.height});
}

// ---- Dismissal ----

void PennonLoginView::dismissWithSuccess(bool success, bool animated) {
  const auto self = shared_from_this();
  // The delegate hears of the result while the dialog is still in place; if the delegate is gone,
  // the dialog is dismissed all the same.
  if (auto delegate = delegate_.lock()) {
    if (success) {
      delegate->dialogDidComplete(*this);
    } else {
      delegate->dialogDidNotComplete(*this);
    }
  }
  dismiss(animated);
}

void PennonLoginView::dismissWithError(const platform::ui::WebError& error, bool animated) {
  const auto self = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->dialogDidFailWithError(*this, error);
  dismiss(animated);
}

void PennonLoginView::dialogDidSucceed(const std::string& url) {
  const auto self = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->dialogCompleteWithUrl(url);
  dismissWithSuccess(true, true);
}

// `url` is the redirect that came without a token, or nullopt when the user closed the dialog. The
// delegate gets dialogDidNotCompleteWithUrl() first and dialogDidNotComplete() second, then the
// fade begins.
void PennonLoginView::dialogDidCancel(const std::optional<std::string>& url) {
  const auto self = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->dialogDidNotCompleteWithUrl(url);
  dismissWithSuccess(false, true);
}

void PennonLoginView::cancel() {
  const auto self = shared_from_this();
  dialogDidCancel(std::nullopt);
  // Comes last, after the two calls made by dialogDidCancel(). True marks a close by the user; a
  // redirect without a token passes false. The delegate is locked afresh because it may have gone
  // during the earlier calls.
  if (auto delegate = delegate_.lock()) delegate->pennonDialogNotLogin(true);
}

// Without animation the view is gone on return. With it, the view stays in its superview and keeps
// its observers until the fade ends.
void PennonLoginView::dismiss(bool animated) {
  dialogWillDisappear();
  loadingURL_.reset();
  if (!animated) {
    removeObservers();
    removeFromSuperview();
    return;
  }
  std::weak_ptr<View> weakSelf = weak_from_this();
  ViewAnimation::animateWithDuration(
      kFadeOutDuration, [this] { setAlpha(0); },
      [weakSelf](bool) {
        if (auto self = std::static_pointer_cast<PennonLoginView>(weakSelf.lock())) {
          self->removeObservers();
          self->removeFromSuperview();
        }
      });
}

// ---- The page ----

bool PennonLoginView::shouldStartLoadWithRequest(platform::ui::WebView&,
                                                 const platform::ui::WebRequest& request,
                                                 platform::ui::WebViewNavigationType) {
  const std::optional<std::string> token = readAccessToken(request.url);
  if (!token) return true;
  // The delegate may let go of the dialog.
  const auto self = shared_from_this();
  // With a token the delegate is only told of it, and the dialog does not dismiss itself here. An
  // empty token counts as a login that did not happen and goes through the cancel path, which does
  // dismiss.
  if (!token->empty()) {
    if (auto delegate = delegate_.lock()) delegate->pennonDialogLogin(*token, std::nullopt);
  } else {
    dialogDidCancel(request.url);
    if (auto delegate = delegate_.lock()) delegate->pennonDialogNotLogin(false);
  }
  // Refusing the redirect makes the web view report an interrupted load, which
  // didFailLoadWithError() ignores; otherwise a finished login would be reported as a network
  // failure.
  return false;
}

// Nothing to do at this point, since the layout in show() has already started the spinner.
void PennonLoginView::webViewDidStartLoad(platform::ui::WebView&) {}

void PennonLoginView::webViewDidFinishLoad(platform::ui::WebView&) {
  // Running scripts turns the main loop: hold the dialog while they run.
  const auto self = shared_from_this();
  spinner_->stopAnimating();
  spinner_->setHidden(true);
  // The page's own title replaces the initial text. The orientation script follows here because it
  // needs a loaded page to act on.
  setTitle(webView_->stringByEvaluatingJavaScriptFromString("document.title"));
  updateWebOrientation();
}

void PennonLoginView::didFailLoadWithError(platform::ui::WebView&,
                                           const platform::ui::WebError& error) {
  if (error.code == kCancelledLoadCode) return;
  if (error.domain == kWebKitErrorDomain && error.code == kFrameLoadInterruptedCode) return;
  const auto self = shared_from_this();
  // The delegate therefore hears dialogDidFailWithError() first, and pennonDidNotNetWork() once
  // the dismissal has begun.
  dismissWithError(error, true);
  if (auto delegate = delegate_.lock()) delegate->pennonDidNotNetWork();
}

}  // namespace tidora
