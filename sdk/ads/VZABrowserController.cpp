/*
 * Builds and runs the browser screen around one web view. Whether that web view exists tells the
 * rest of the class if the screen is built: before that, load keeps the address and the toolbar's
 * actions do nothing. The first viewWillAppear creates the page, starts the kept load, then adds
 * the toolbar and its items. From then on refreshToolbar copies the page's state into the items,
 * whose handlers call back through weak references. The views and items live in the companion
 * object that the constructor gives to the base class.
 */
#include "sdk/ads/VZABrowserController.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "sdk/ads/VZABrowserWebViewDelegate.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZAIntrinsicImages.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZAWebView.h"

namespace tidora {

namespace {

using platform::ui::BarButtonItem;
using platform::ui::BarButtonSystemItem;

constexpr double kBrowserToolbarHeight = 44;
constexpr double kBrowserLandscapePhoneToolbarHeight = 30;
constexpr double kBrowserButtonWidth = 27;
constexpr double kBrowserSpinnerSide = 20;

}  // namespace

VZABrowserController::VZABrowserController()
    : VZAViewController(std::make_shared<VZABrowserControllerPrivate>()) {}

VZABrowserController::~VZABrowserController() {
  auto& vars = browserVars();
  // Null when the screen never appeared, and then there is nothing to detach.
  if (vars.webView) {
    // The page may outlive this controller (a load under way): it must not call back into it.
    vars.webView->stopLoading();
    vars.webView->setDelegate({});
  }
}

// The typed access relies on the constructor having given the base a VZABrowserControllerPrivate.
VZABrowserControllerPrivate& VZABrowserController::browserVars() const {
  return privateData<VZABrowserControllerPrivate>();
}

std::shared_ptr<VZAWebView> VZABrowserController::webView() const {
  return browserVars().webView;
}

std::shared_ptr<platform::ui::Toolbar> VZABrowserController::toolbar() const {
  return browserVars().toolbar;
}

void VZABrowserController::loadView() {
  VZAViewController::loadView();
  view()->setBackgroundColor(platform::ui::Color::white());
}

// ---- Loading ----

void VZABrowserController::load(const platform::Url& url) {
  load(url, std::nullopt);
}

void VZABrowserController::load(const platform::Url& url,
                                const std::optional<platform::Url>& referringURL) {
  auto& vars = browserVars();
  if (vars.webView) {
    startLoad(url, referringURL);
    return;
  }
  // Both values are replaced together, so a later call without a referring URL also drops the one
  // kept from an earlier call.
  vars.urlToLoad = url;
  vars.referringURLToLoad = referringURL;
}

// Needs the web view to exist: load checks for it first, and viewWillAppear calls this after
// creating it.
void VZABrowserController::startLoad(const platform::Url& url,
                                     const std::optional<platform::Url>& referringURL) {
  platform::ui::WebRequest request;
  request.url = url.absoluteString();
  // Only the host: the ad page's path and query may carry the user's or the slot's details.
  if (referringURL && !referringURL->host().empty()) {
    request.headers.emplace_back("Referer", referringURL->host());
  }
  browserVars().webView->loadRequest(request);
}

// ---- The screen ----

void VZABrowserController::viewWillAppear(bool animated) {
  VZAViewController::viewWillAppear(animated);
  auto& vars = browserVars();
  // A screen can appear again, for instance after something that covered it goes away; the page
  // and its history are then kept.
  if (vars.webView) return;

  auto& identifiers = VZAIdentifierUtilities::sharedInstance();
  const bool landscapePhone = identifiers.isPhoneIdiom() && identifiers.isOrientationLandscape();
  const double barHeight =
      landscapePhone ? kBrowserLandscapePhoneToolbarHeight : kBrowserToolbarHeight;
  const auto bounds = view()->bounds();
  const double width = bounds.size.width;
  const double height = bounds.size.height;

  // The page ends where the toolbar begins. In a view 480 high with a 44 point bar the page is 480
  // - 44 + 1 = 437 high and the bar starts at 437; with the 30 point bar in a view 320 high, both
  // figures are 291.
  vars.webView = VZAWebView::create(platform::ui::Rect::make(0, 0, width, height - barHeight + 1));
  vars.webView->setShowDebug(false);
  platform::ui::AutoresizingMask webMask =
      platform::ui::kAutoresizingFlexibleWidth | platform::ui::kAutoresizingFlexibleHeight;
  if (landscapePhone) webMask |= platform::ui::kAutoresizingFlexibleBottomMargin;
  vars.webView->setAutoresizingMask(webMask);
  // shared_from_this works only once a shared_ptr owns the controller, so this could not be done
  // in the constructor.
  auto self = std::static_pointer_cast<VZABrowserController>(shared_from_this());
  // Kept in the companion because the web view does not keep its delegate alive.
  vars.webViewDelegate = VZABrowserWebViewDelegate::create(self);
  vars.webViewDelegate->setViewController(self);
  vars.webView->setDelegate(vars.webViewDelegate);
  view()->addSubview(vars.webView);
  // Started only after the delegate is set, so the delegate hears this load from its beginning.
  // The exchanges empty the kept values as they are used.
  if (vars.urlToLoad) {
    const auto url = *std::exchange(vars.urlToLoad, std::nullopt);
    startLoad(url, std::exchange(vars.referringURLToLoad, std::nullopt));
  }

  vars.toolbar = std::make_shared<platform::ui::Toolbar>(
      platform::ui::Rect::make(0, height - barHeight + 1, width, barHeight));
  // Flexible height is left out, so resizing the view stretches the bar sideways but keeps the
  // height chosen above.
  vars.toolbar->setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                                    platform::ui::kAutoresizingFlexibleTopMargin |
                                    platform::ui::kAutoresizingFlexibleBottomMargin);
  // A black bar under the white arrows: what a black tint made of a bar when this browser was
  // drawn (the toolkit's tint now colours the items instead, which would hide them).
  vars.toolbar->setBarStyle(platform::ui::BarStyle::Black);
  view()->addSubview(vars.toolbar);
  createToolbarButtons();
  refreshToolbar();
}

std::function<void(BarButtonItem&)> VZABrowserController::bind(
    void (VZABrowserController::*action)()) {
  // Weak, because the controller holds the items through its companion and the items hold this
  // handler: a strong reference would be a cycle that keeps the browser alive for good. The locked
  // pointer also keeps the controller alive until the action returns, which matters for Done.
  std::weak_ptr<ViewController> weak = weak_from_this();
  return [weak, action](BarButtonItem&) {
    if (auto self = std::static_pointer_cast<VZABrowserController>(weak.lock())) {
      ((*self).*action)();
    }
  };
}

std::shared_ptr<BarButtonItem> VZABrowserController::buttonWithImage(
    std::shared_ptr<platform::ui::Image> image, const std::string& name, double width, bool enabled,
    void (VZABrowserController::*action)()) {
  auto item = std::make_shared<BarButtonItem>(
      std::move(image), platform::ui::BarButtonItemStyle::Plain, bind(action));
  item->setWidth(width);
  item->setEnabled(enabled);
  item->setAccessibilityLabel(name);
  return item;
}

void VZABrowserController::createToolbarButtons() {
  auto& vars = browserVars();
  auto& images = VZAIntrinsicImages::sharedInstance();
  vars.flexibleSpaceButton = std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace);
  // Back and forward start disabled, since a new page has no history; refreshToolbar enables them
  // once the page can move.
  vars.backButton = buttonWithImage(images.browserBackButton(), "Back", kBrowserButtonWidth, false,
                                    &VZABrowserController::back);
  vars.forwardButton = buttonWithImage(images.browserForwardButton(), "Forward",
                                       kBrowserButtonWidth, false, &VZABrowserController::forward);

  vars.spinner = std::make_shared<platform::ui::ActivityIndicatorView>(
      platform::ui::Rect::make(0, 0, kBrowserSpinnerSide, kBrowserSpinnerSide));
  vars.spinner->setActivityIndicatorViewStyle(platform::ui::ActivityIndicatorViewStyle::White);
  // A toolbar takes items rather than views, so the spinner is wrapped in one that can stand in
  // for the reload item.
  vars.spinnerContainingButton = std::make_shared<BarButtonItem>(vars.spinner);
  vars.spinnerContainingButton->setWidth(kBrowserSpinnerSide);
  vars.spinnerContainingButton->setAccessibilityLabel("Spinner");

  vars.reloadButton = std::make_shared<BarButtonItem>(BarButtonSystemItem::Refresh,
                                                      bind(&VZABrowserController::reload));
  vars.reloadButton->setWidth(kBrowserButtonWidth);
  vars.reloadButton->setAccessibilityLabel("Reload");

  vars.safariButton = std::make_shared<BarButtonItem>(BarButtonSystemItem::Action,
                                                      bind(&VZABrowserController::openInSafari));
  vars.safariButton->setWidth(kBrowserButtonWidth);
  vars.safariButton->setEnabled(false);
  vars.safariButton->setAccessibilityLabel("View in Safari");

  // relinquishScreen is inherited; a pointer to a base class member converts to the type bind
  // expects.
  vars.doneButton = std::make_shared<BarButtonItem>(BarButtonSystemItem::Done,
                                                    bind(&VZABrowserController::relinquishScreen));
  vars.doneButton->setStyle(platform::ui::BarButtonItemStyle::Done);
  vars.doneButton->setAccessibilityLabel("Done");
}

void VZABrowserController::refreshToolbar() {
  auto& vars = browserVars();
  // Does nothing while either part is missing, as when the first load has started but the bar is
  // not made yet. The items themselves are not checked, so createToolbarButtons must have run
  // before a refresh that gets past this line.
  if (!vars.toolbar || !vars.webView) return;
  vars.backButton->setEnabled(vars.webView->canGoBack());
  vars.forwardButton->setEnabled(vars.webView->canGoForward());
  const bool loading = vars.webView->isLoading();
  if (loading) {
    vars.spinner->startAnimating();
  } else {
    vars.spinner->stopAnimating();
  }
  vars.safariButton->setEnabled(!loading);
  const auto& space = vars.flexibleSpaceButton;
  // The whole list is set anew because the fifth place changes: the spinner's item while loading,
  // the reload item otherwise. The same flexible space item stands in all four gaps.
  vars.toolbar->setItems({vars.backButton, space, vars.forwardButton, space,
                          loading ? vars.spinnerContainingButton : vars.reloadButton, space,
                          vars.safariButton, space, vars.doneButton});
}

// ---- The toolbar's actions ----

void VZABrowserController::back() {
  auto& webView = browserVars().webView;
  // Asks the page again instead of relying on the button, whose enabled state is only as recent as
  // the last refresh; callers can also come here without the button.
  if (webView && webView->canGoBack()) webView->goBack();
}

void VZABrowserController::forward() {
  auto& webView = browserVars().webView;
  if (webView && webView->canGoForward()) webView->goForward();
}

void VZABrowserController::stop() {
  if (auto& webView = browserVars().webView) webView->stopLoading();
}

void VZABrowserController::reload() {
  if (auto& webView = browserVars().webView) webView->reload();
}

void VZABrowserController::openInSafari() {
  auto& webView = browserVars().webView;
  if (!webView) return;
  // Takes the address the page is at now, which may differ from the one given to load after the
  // user has followed links. If it does not parse, nothing is opened or recorded.
  const auto url = platform::Url::parse(webView->url());
  if (!url) return;
  auto opener = VZAOpener::create();
  // Set before openApp, so the publisher's delegate can be told that the app is being left.
  opener->setDelegateManager(delegateManager());
  opener->openApp(*url);
  // The browser may have no slot, in which case the page still opens and just the statistics are
  // skipped.
  if (auto slot = adController()) slot->slotStatistics().setBreakOutToSafari();
}

void VZABrowserController::didRotateFromInterfaceOrientation(
    platform::ui::InterfaceOrientation from) {
  VZAViewController::didRotateFromInterfaceOrientation(from);
  // The page is given the orientation now in force, read from the application, as `from` is the
  // one being left.
  if (auto& webView = browserVars().webView) {
    webView->didRotateToOrientation(
        static_cast<int>(platform::ui::Application::shared().statusBarOrientation()));
  }
}

}  // namespace tidora
