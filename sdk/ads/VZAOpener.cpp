#include "sdk/ads/VZAOpener.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "sdk/ads/VZABrowserController.h"
#include "sdk/ads/VZAClickTracker.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZANotification.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAOpenerDelegate.h"
#include "sdk/ads/VZASlotStatistics.h"
#include "sdk/ads/VZAWebAppViewController.h"

namespace tidora {
namespace {

using platform::ui::ViewController;

VZAOpener::Observer& observerSlot() {
  static VZAOpener::Observer observer;
  return observer;
}

// How deep the process is inside the openers' entry points.
int& entryDepth() {
  static int depth = 0;
  return depth;
}

// The deferrals of leaving the app since it was last left, counted over every opener.
int& leaveDeferralCount() {
  static int count = 0;
  return count;
}

VZAOpenerRequest makeRequest(std::string entry, std::string url, int supportedOrientations = 0,
                             bool customClose = false) {
  VZAOpenerRequest request;
  request.entry = std::move(entry);
  request.url = std::move(url);
  request.supportedOrientations = supportedOrientations;
  request.customClose = customClose;
  return request;
}

// A parameter of a page's command: a text, or none (a value of another kind counts as none).
std::optional<std::string> textFor(const platform::Value::Dictionary& parameters, const char* key) {
  const auto found = parameters.find(key);
  if (found == parameters.end()) return std::nullopt;
  return found->second.asString();
}

// Pieces of `text` between the commas, empty ones left out: "a,,b" names two addresses.
std::vector<std::string> splitAtCommas(std::string_view text) {
  std::vector<std::string> pieces;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    if (!piece.empty()) pieces.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return pieces;
}

// The address part and the query of a "mailto:" or "sms:" text after its scheme, split at the
// first "?"; the keys of the query in lower case.
struct AddressAndQuery {
  std::string address;
  std::map<std::string, std::string> query;
};

AddressAndQuery splitAddress(const std::string& absolute, size_t schemeLength) {
  const std::string_view rest =
      std::string_view(absolute).substr(std::min(schemeLength, absolute.size()));
  const size_t mark = rest.find('?');
  if (mark == std::string_view::npos) return {std::string(rest), {}};
  return {std::string(rest.substr(0, mark)),
          VZANetworkUtilities::dictionaryFromQueryString(rest.substr(mark + 1), true)};
}

std::string valueOr(const std::map<std::string, std::string>& query, const char* key) {
  const auto found = query.find(key);
  return found == query.end() ? std::string() : found->second;
}

// Whether a new screen can go over `controller`: the platform presents one at a time from each
// presenter, and a second open while one shows (a double tap) opens nothing.
bool canPresentFrom(const ViewController& controller) {
  const auto shown = controller.presentedViewController();
  return !shown || shown->isBeingDismissed();
}

}  // namespace

// One run of an entry point. Only the outermost one reports, so that an entry calling another
// (the dispatcher opening the browser) shows as the one request the caller made.
class VZAOpener::Entry {
 public:
  explicit Entry(const VZAOpenerRequest& request) {
    if (entryDepth()++ > 0) return;
    // A copy: the observer may replace itself while it runs.
    const Observer observer = observerSlot();
    if (observer) observer(request);
  }
  ~Entry() { --entryDepth(); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
};

std::shared_ptr<VZAOpener> VZAOpener::create() {
  return std::shared_ptr<VZAOpener>(new VZAOpener());
}

VZAOpener::~VZAOpener() = default;

VZAOpener::Observer VZAOpener::setObserver(Observer observer) {
  return std::exchange(observerSlot(), std::move(observer));
}

int VZAOpener::leaveDeferrals() {
  return leaveDeferralCount();
}

bool VZAOpener::isInAppStoreSupported() {
  return platform::ui::StoreProductViewController::isAvailable();
}

// ---- The dispatcher ----

void VZAOpener::openNotification(const VZANotification& notification) {
  const platform::Value::Dictionary parameters =
      notification.parameters().value_or(platform::Value::Dictionary{});
  VZAOpenerRequest request = makeRequest("openNotification", textFor(parameters, "u").value_or(""));
  request.parameters = notification.parameters();
  Entry entry(request);

  const std::string action = textFor(parameters, "a").value_or("");
  const std::optional<std::string> urlText = textFor(parameters, "u");
  if (action == "in_app_store") {
    std::optional<platform::Url> fallback;
    if (urlText && !urlText->empty()) fallback = platform::Url::parse(*urlText);
    if (isInAppStoreSupported()) {
      openInAppStore(textFor(parameters, "product_id").value_or(""), fallback);
    } else if (fallback) {
      openApp(*fallback);
    }
    return;
  }

  // A text that makes no URL (or none at all) leaves only the actions that need none.
  std::optional<platform::Url> url;
  if (urlText && !urlText->empty()) url = platform::Url::parse(*urlText);
  const std::optional<std::string> html = textFor(parameters, "html");
  if (!url && !((action == "webapp" && html) || action == "expand")) return;

  const std::string orientation = textFor(parameters, "o").value_or("");
  const int orientations = orientation == "p" ? 2 : orientation == "l" ? 3 : 1;
  const bool customClose = textFor(parameters, "custom_close") == "1";

  if (action == "browser" || action == "video") {
    openBrowserToURL(*url, orientations);
  } else if (action == "webapp") {
    if (url) {
      openWebApp(*url, orientations, customClose);
    } else {
      openWebAppWithHTML(html, orientations, customClose);
    }
  } else if (action == "expand") {
    expandToWebAppWithSupportedOrientations(orientations, customClose);
  } else {
    openApp(*url);
  }
}

// ---- The store sheet ----

void VZAOpener::openInAppStore(const std::string& productId,
                               const std::optional<platform::Url>& fallbackURL) {
  VZAOpenerRequest request =
      makeRequest("openInAppStore", fallbackURL ? fallbackURL->absoluteString() : "");
  request.productId = productId;
  Entry entry(request);

  const auto sheet = platform::ui::StoreProductViewController::create();
  if (!sheet) {
    if (fallbackURL) leaveApp(*fallbackURL, true);
    return;
  }
  sheet->setDelegate(weak_from_this());
  const platform::Value::Dictionary parameters{
      {platform::ui::StoreProductViewController::kParameterITunesItemIdentifier,
       platform::Value(platform::integerValue(productId))}};
  // The opener stays for the store's answer, as the sheet does.
  sheet->loadProductWithParameters(parameters,
                                   [self = shared_from_this(), sheet, fallbackURL](
                                       bool loaded, const std::optional<platform::Error>&) {
                                     if (!loaded) {
                                       if (fallbackURL) self->leaveApp(*fallbackURL, true);
                                       return;
                                     }
                                     self->presentStoreSheet(sheet);
                                   });
}

void VZAOpener::presentStoreSheet(
    const std::shared_ptr<platform::ui::StoreProductViewController>& sheet) {
  const auto controller = viewController();
  if (!controller || controller->isBeingDismissed() || !canPresentFrom(*controller)) return;
  if (controller->presentViewController(sheet, true)) didOpenInApp();
}

void VZAOpener::productViewControllerDidFinish(
    platform::ui::StoreProductViewController& controller) {
  dismissFinished(controller);
}

// ---- The in-app browser and the web apps ----

void VZAOpener::openBrowserToURL(const platform::Url& url, int supportedOrientations) {
  Entry entry(makeRequest("openBrowserToURL", url.absoluteString(), supportedOrientations));
  const auto controller = viewController();
  if (!controller || !canPresentFrom(*controller)) return;
  auto browser = std::make_shared<VZABrowserController>();
  browser->setSupportedOrientations(supportedOrientations);
  browser->setAdController(std::dynamic_pointer_cast<VZAObjectPrivate>(adController()));
  browser->load(url, referringURL_);
  if (delegateManager_) browser->setDelegateManager(delegateManager_);
  browser->presentFromViewController(controller);
  didOpenInApp();
}

std::shared_ptr<VZAWebAppViewController> VZAOpener::overlayWithWebView(
    const std::shared_ptr<VZAWebView>& webView, int supportedOrientations, bool customClose) {
  auto controller = std::make_shared<VZAWebAppViewController>(webView);
  controller->setSupportedOrientations(supportedOrientations);
  if (delegateManager_) controller->setDelegateManager(delegateManager_);
  controller->setAdController(std::dynamic_pointer_cast<VZAObjectPrivate>(adController()));
  controller->setUseCustomClose(customClose);
  return controller;
}

void VZAOpener::presentWebApp(const std::shared_ptr<VZAWebAppViewController>& webApp) {
  webApp->presentFromViewController(viewController());
  didOpenInApp();
}

void VZAOpener::openWebApp(const platform::Url& url, int supportedOrientations, bool customClose) {
  Entry entry(makeRequest("openWebApp", url.absoluteString(), supportedOrientations, customClose));
  const auto controller = viewController();
  if (!controller || !canPresentFrom(*controller)) return;
  const auto webApp = overlayWithWebView(nullptr, supportedOrientations, customClose);
  webApp->load(url);
  presentWebApp(webApp);
}

void VZAOpener::openWebAppWithHTML(const std::optional<std::string>& html,
                                   int supportedOrientations, bool customClose) {
  VZAOpenerRequest request =
      makeRequest("openWebAppWithHTML", "", supportedOrientations, customClose);
  request.html = html.value_or("");
  Entry entry(request);
  const auto controller = viewController();
  if (!controller || !html || !canPresentFrom(*controller)) return;
  const auto webApp = overlayWithWebView(nullptr, supportedOrientations, customClose);
  webApp->loadHTML(*html, std::nullopt);
  presentWebApp(webApp);
}

void VZAOpener::expandToWebAppWithSupportedOrientations(int supportedOrientations,
                                                        bool customClose) {
  Entry entry(makeRequest("expandToWebApp", "", supportedOrientations, customClose));
  const auto controller = viewController();
  const auto adWebView = webView();
  if (!controller || !adWebView || !canPresentFrom(*controller)) return;
  // An ad already shown full screen has nowhere to expand to.
  if (dynamic_cast<VZAViewController*>(controller.get())) return;
  presentWebApp(overlayWithWebView(adWebView, supportedOrientations, customClose));
}

// ---- Leaving the app ----

void VZAOpener::openApp(const platform::Url& url) {
  Entry entry(makeRequest("openApp", url.absoluteString()));
  leaveApp(url, true);
}

void VZAOpener::leaveApp(const platform::Url& url, bool firstPass) {
  if (firstPass) didOpenExternalApp();
  // The click's pings may not outlive the app going away: wait a little for them, a bounded
  // number of times.
  if (VZAClickTracker::activeTrackings() && leaveDeferralCount() < kMaxLeaveDeferrals) {
    ++leaveDeferralCount();
    platform::performAfterDelay(this, kLeaveDeferralSeconds,
                                [self = shared_from_this(), url] { self->leaveApp(url, false); });
    return;
  }
  leaveDeferralCount() = 0;
  if (delegateManager_) delegateManager_->willLeaveApplication();
  didOpenAnotherApplication_ = true;
  if (const auto slot = adController()) slot->slotStatistics().setClickBackgroundedApp();
  platform::performAfterDelay(this, 0, [self = shared_from_this(), url] {
    platform::ui::Application::shared().openURL(url.absoluteString());
  });
}

// ---- The composers ----

void VZAOpener::openEmailComposer(const platform::Url& url) {
  Entry entry(makeRequest("openEmailComposer", url.absoluteString()));
  if (!viewController()) return;
  // Addresses stay as the page wrote them; only the query is decoded.
  const AddressAndQuery parts =
      splitAddress(url.absoluteString(), std::string_view("mailto:").size());
  const auto composer = platform::ui::MailComposeViewController::create();
  composer->setMailComposeDelegate(weak_from_this());
  std::vector<std::string> to;
  if (!parts.address.empty()) to.push_back(parts.address);
  composer->setToRecipients(std::move(to));
  composer->setCcRecipients(splitAtCommas(valueOr(parts.query, "cc")));
  composer->setBccRecipients(splitAtCommas(valueOr(parts.query, "bcc")));
  composer->setSubject(valueOr(parts.query, "subject"));
  composer->setMessageBody(valueOr(parts.query, "body"));
  composer->setModalTransitionStyle(platform::ui::ModalTransitionStyle::CoverVertical);
  presentComposer(composer, true);
}

void VZAOpener::openSmsComposer(const platform::Url& url) {
  Entry entry(makeRequest("openSmsComposer", url.absoluteString()));
  if (!viewController() || !VZAIdentifierUtilities::isOSAtLeastMajor(4, 0, 0) ||
      !platform::ui::MessageComposeViewController::canSendText()) {
    return;
  }
  const AddressAndQuery parts = splitAddress(url.absoluteString(), std::string_view("sms:").size());
  const auto composer = platform::ui::MessageComposeViewController::create();
  composer->setMessageComposeDelegate(weak_from_this());
  composer->setRecipients(splitAtCommas(parts.address));
  composer->setBody(valueOr(parts.query, "body"));
  presentComposer(composer, true);
}

void VZAOpener::presentComposerController(const std::shared_ptr<ViewController>& composer) {
  presentComposer(composer, false);
}

void VZAOpener::presentComposer(const std::shared_ptr<ViewController>& composer, bool report) {
  const auto controller = viewController();
  if (!composer || !controller) return;
  // Over a full-screen ad still coming up, the composer waits for it; a controller that left
  // the screen meanwhile will not come up, and the composer is dropped.
  const auto* fullScreen = dynamic_cast<const VZAViewController*>(controller.get());
  if (fullScreen && !fullScreen->viewDidAppear()) {
    if (!controller->isOnScreen()) return;
    platform::performAfterDelay(
        this, kComposerRetrySeconds,
        [self = shared_from_this(), composer, report] { self->presentComposer(composer, report); });
    return;
  }
  if (!canPresentFrom(*controller)) return;
  auto& application = platform::ui::Application::shared();
  const bool statusBarWasHidden = application.isStatusBarHidden();
  if (!controller->presentViewController(composer, true)) return;
  if (statusBarWasHidden && VZAIdentifierUtilities::isOSAtLeastMajor(5, 0, 0)) {
    application.setStatusBarHidden(true);
  }
  // Told once the composer really shows: one that never came up opened nothing.
  if (report) didOpenExternalApp();
}

void VZAOpener::mailComposeController(platform::ui::MailComposeViewController& controller,
                                      platform::ui::MailComposeResult) {
  dismissFinished(controller);
}

void VZAOpener::messageComposeViewController(platform::ui::MessageComposeViewController& controller,
                                             platform::ui::MessageComposeResult) {
  dismissFinished(controller);
}

void VZAOpener::dismissFinished(ViewController& controller) {
  // The finished screen itself is dismissed, so a presenter that changed or went meanwhile
  // cannot leave it on screen or take another screen away.
  const auto presenter = controller.presentingViewController();
  if (!presenter) return;
  controller.dismissViewControllerAnimated(true);
  if (const auto current = viewController()) {
    current->becomeFirstResponder();
  } else {
    presenter->becomeFirstResponder();
  }
}

// ---- The reports ----

void VZAOpener::didOpen() {
  const auto slot = adController();
  if (!slot) return;
  VZAClickTrackerCollection::sharedInstance().trackURLs(slot->pendingClickURLs());
}

void VZAOpener::didOpenInApp() {
  didOpen();
  if (const auto told = delegate()) told->didOpenInApplication();
}

void VZAOpener::didOpenExternalApp() {
  didOpen();
  if (const auto told = delegate()) told->didLeaveApplication();
}

}  // namespace tidora
