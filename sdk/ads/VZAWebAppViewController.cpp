#include "sdk/ads/VZAWebAppViewController.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "sdk/ads/VZAIntrinsicImages.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZAWebAppViewControllerPrivate.h"
#include "sdk/ads/VZAWebAppWebViewDelegate.h"
#include "sdk/ads/VZAWebView.h"

namespace tidora {
namespace {

// How long the close button of an MRAID ad takes to fade out before a rotation and back in
// after it.
constexpr double kCloseButtonFadeSeconds = 0.2;

int statusBarOrientation() {
  return static_cast<int>(platform::ui::Application::shared().statusBarOrientation());
}

std::string baseURLText(const std::optional<platform::Url>& baseURL) {
  return baseURL ? baseURL->absoluteString() : std::string();
}

}  // namespace

VZAWebAppViewController::VZAWebAppViewController(std::shared_ptr<VZAWebView> webView)
    : VZAViewController(std::make_shared<VZAWebAppViewControllerPrivate>()) {
  auto& vars = webAppVars();
  vars.isExpandable = webView != nullptr;
  // An own web view gets the view's bounds when the screen is built.
  vars.webView = vars.isExpandable ? std::move(webView) : VZAWebView::create();
}

VZAWebAppViewController::~VZAWebAppViewController() {
  auto& vars = webAppVars();
  // An expansion dismissed by someone else (its presenter going away with it) never gave the
  // screen back: the banner would keep a picture of the ad and lose the ad itself.
  if (vars.isExpandable && vars.viewHasAppeared && !vars.isCollapsing) {
    vars.webView->restoreState();
  }
  // Once the live web view is back, the screenshot stands under it; left there, it would show
  // through the page's transparent parts as a stale picture of the ad.
  if (vars.bannerScreenshot) vars.bannerScreenshot->removeFromSuperview();
  if (const auto& delegate = vars.webViewDelegate) {
    delegate->setViewController({});
    if (const auto& opener = delegate->opener()) {
      opener->setAdController({});
      opener->setDelegateManager(nullptr);
    }
    // A restored expansion has its banner's delegate back: that one stays.
    if (vars.webView->delegate() == delegate) vars.webView->setDelegate({});
  }
}

std::shared_ptr<VZAWebView> VZAWebAppViewController::webView() const {
  return webAppVars().webView;
}

void VZAWebAppViewController::load(const platform::Url& url) {
  auto& vars = webAppVars();
  if (vars.viewHasAppeared) {
    vars.webView->loadRequest(platform::ui::WebRequest{url.absoluteString()});
    return;
  }
  vars.urlToLoad = url;
  vars.htmlToLoad.reset();
  vars.htmlBaseURLToLoad.reset();
}

void VZAWebAppViewController::loadHTML(const std::string& html,
                                       const std::optional<platform::Url>& baseURL) {
  auto& vars = webAppVars();
  if (vars.viewHasAppeared) {
    vars.webView->loadHTMLString(html, baseURLText(baseURL));
    return;
  }
  vars.urlToLoad.reset();
  vars.htmlToLoad = html;
  vars.htmlBaseURLToLoad = baseURL;
}

// Only this controller's own delegate hears the setting: before the screen is built an
// expansion's web view still has its banner's delegate, which must not keep an expanded page's
// file access after the ad collapses.
bool VZAWebAppViewController::allowFileAccess() const {
  const auto& vars = webAppVars();
  if (vars.webViewDelegate) return vars.webViewDelegate->allowFileAccess();
  return vars.allowFileAccess;
}

void VZAWebAppViewController::setAllowFileAccess(bool allow) {
  auto& vars = webAppVars();
  vars.allowFileAccess = allow;
  if (vars.webViewDelegate) vars.webViewDelegate->setAllowFileAccess(allow);
}

bool VZAWebAppViewController::useCustomClose() const { return webAppVars().useCustomClose; }

void VZAWebAppViewController::setUseCustomClose(bool useCustomClose) {
  auto& vars = webAppVars();
  vars.useCustomClose = useCustomClose;
  if (vars.closeButton) vars.closeButton->setImage(closeImage(), platform::ui::kControlStateNormal);
}

void VZAWebAppViewController::relinquishScreen() {
  auto& vars = webAppVars();
  // Only a built screen has anything to give back, and only once: a page's "close" followed by
  // a touch of the close button must not hide the page twice.
  if (vars.viewHasAppeared && !vars.relinquished) {
    vars.relinquished = true;
    vars.webView->notifyOfSdkEvent("onhide");
    if (vars.isExpandable) {
      vars.isCollapsing = true;
      vars.webView->restoreState();
    }
  }
  VZAViewController::relinquishScreen();
}

bool VZAWebAppViewController::shouldDismissOnAppClose() {
  const auto& vars = webAppVars();
  const auto& delegate = vars.webViewDelegate;
  if (!delegate || !(delegate->hasLoadedAtLeastOnce() || vars.isExpandable)) return true;
  const auto& opener = delegate->opener();
  if (!opener || !opener->didOpenAnotherApplication()) return true;
  opener->setDidOpenAnotherApplication(false);
  return false;
}

void VZAWebAppViewController::viewWillAppear(bool animated) {
  VZAViewController::viewWillAppear(animated);
  auto& vars = webAppVars();
  if (vars.viewHasAppeared) return;
  vars.viewHasAppeared = true;
  if (vars.isExpandable) takeWebViewFromBanner();

  const auto rootView = view();
  const auto& webView = vars.webView;
  webView->setFrame(rootView->bounds());
  webView->setHidden(false);
  rootView->addSubview(webView);

  auto delegate = VZAWebAppWebViewDelegate::createWithWebAppPrivate(
      std::static_pointer_cast<VZAWebAppViewControllerPrivate>(VZAViewController::vars()));
  delegate->setViewController(shared_from_this());
  const auto& slot = vars.adController;
  delegate->opener()->setAdController(slot);
  delegate->opener()->setDelegateManager(slot ? slot->delegateManager() : nullptr);
  delegate->setAllowFileAccess(vars.allowFileAccess);
  webView->setDelegate(delegate);
  vars.webViewDelegate = std::move(delegate);

  loadKeptRequest();
  makeCloseButton();
}

void VZAWebAppViewController::viewDidAppear(bool animated) {
  VZAViewController::viewDidAppear(animated);
  const auto& vars = webAppVars();
  if (!vars.viewHasAppeared) return;
  vars.webView->forceRotateToOrientation(statusBarOrientation());
  vars.webViewDelegate->setPendingOnShow(true);
}

void VZAWebAppViewController::viewDidDisappear(bool animated) {
  VZAViewController::viewDidDisappear(animated);
  const auto& vars = webAppVars();
  if (vars.isCollapsing) vars.webView->notifyOfSdkEvent("collapsed");
}

void VZAWebAppViewController::willRotateToInterfaceOrientation(
    platform::ui::InterfaceOrientation orientation, double duration) {
  VZAViewController::willRotateToInterfaceOrientation(orientation, duration);
  const auto button = webAppVars().closeButton;
  if (!button || !isMRAID()) return;
  platform::ui::ViewAnimation::animateWithDuration(kCloseButtonFadeSeconds,
                                                   [button] { button->setAlpha(0); });
}

void VZAWebAppViewController::didRotateFromInterfaceOrientation(
    platform::ui::InterfaceOrientation from) {
  VZAViewController::didRotateFromInterfaceOrientation(from);
  const auto& vars = webAppVars();
  const auto button = vars.closeButton;
  if (button && isMRAID()) {
    auto frame = button->frame();
    frame.origin.x = vars.webView->frame().size.width - kMRAIDCloseButtonSize;
    button->setFrame(frame);
    platform::ui::ViewAnimation::animateWithDuration(kCloseButtonFadeSeconds,
                                                     [button] { button->setAlpha(1); });
  }
  vars.webView->didRotateToOrientation(statusBarOrientation());
}

VZAWebAppViewControllerPrivate& VZAWebAppViewController::webAppVars() const {
  return privateData<VZAWebAppViewControllerPrivate>();
}

std::shared_ptr<platform::ui::Button> VZAWebAppViewController::closeButton() const {
  return webAppVars().closeButton;
}

std::shared_ptr<VZAWebAppWebViewDelegate> VZAWebAppViewController::webViewDelegate() const {
  return webAppVars().webViewDelegate;
}

std::shared_ptr<platform::ui::ImageView> VZAWebAppViewController::bannerScreenshot() const {
  return webAppVars().bannerScreenshot;
}

bool VZAWebAppViewController::isExpandable() const { return webAppVars().isExpandable; }

bool VZAWebAppViewController::isCollapsing() const { return webAppVars().isCollapsing; }

void VZAWebAppViewController::takeWebViewFromBanner() {
  auto& vars = webAppVars();
  const auto webView = vars.webView;  // leaving the superview may drop the banner's hold on it
  webView->saveState();
  // The banner keeps its look while its web view is away: a picture of it stands in its place.
  if (const auto superview = webView->superview()) {
    auto screenshot = std::make_shared<platform::ui::ImageView>(
        VZAIntrinsicImages::screenshotOfView(*webView));
    screenshot->setFrame(webView->frame());
    superview->insertSubviewAboveSubview(screenshot, webView);
    vars.bannerScreenshot = std::move(screenshot);
  }
  webView->removeFromSuperview();
  webView->reset();
  webView->notifyOfSdkEvent("expanding");
}

void VZAWebAppViewController::loadKeptRequest() {
  auto& vars = webAppVars();
  if (vars.urlToLoad) {
    vars.webView->loadRequest(platform::ui::WebRequest{vars.urlToLoad->absoluteString()});
  } else if (vars.htmlToLoad) {
    vars.webView->loadHTMLString(*vars.htmlToLoad, baseURLText(vars.htmlBaseURLToLoad));
  }
  vars.urlToLoad.reset();
  vars.htmlToLoad.reset();
  vars.htmlBaseURLToLoad.reset();
}

void VZAWebAppViewController::makeCloseButton() {
  auto& vars = webAppVars();
  auto button = platform::ui::Button::buttonWithType(platform::ui::ButtonType::Custom);
  const double width = view()->bounds().size.width;
  button->setFrame(isMRAID() ? platform::ui::Rect::make(width - kMRAIDCloseButtonSize, 0,
                                                        kMRAIDCloseButtonSize,
                                                        kMRAIDCloseButtonSize)
                             : platform::ui::Rect::make(0, 0, kCloseButtonSize, kCloseButtonSize));
  button->setShowsTouchWhenHighlighted(true);
  button->setImage(closeImage(), platform::ui::kControlStateNormal);
  std::weak_ptr<ViewController> weakSelf = shared_from_this();
  button->addTarget(
      this,
      [weakSelf](platform::ui::Control&) {
        if (const auto self = std::static_pointer_cast<VZAWebAppViewController>(weakSelf.lock())) {
          self->relinquishScreen();
        }
      },
      platform::ui::kControlEventTouchUpInside);
  view()->addSubview(button);
  vars.closeButton = std::move(button);
}

std::shared_ptr<platform::ui::Image> VZAWebAppViewController::closeImage() const {
  if (webAppVars().useCustomClose) return nullptr;
  return VZAIntrinsicImages::sharedInstance().closeButton();
}

bool VZAWebAppViewController::isMRAID() const {
  const auto& slot = webAppVars().adController;
  return slot && slot->isMRAID();
}

}  // namespace tidora
