/*
 * Turns calls to open a URL, store page, web app, composer or notification into a VZAOpenerRequest
 * and hands it to one observer shared by the whole process. The methods that report fill in a
 * request tagged with an entry string and pass it on synchronously; they present no UI themselves.
 * The observer is not tied to an instance, so replacing it affects every opener at once.
 */
#include "sdk/ads/VZAOpener.h"

#include <utility>

#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZANotification.h"
#include "sdk/ads/VZAWebAppViewController.h"

namespace tidora {
namespace {

// The function-local static is built on first use, so an observer can be installed during static
// initialization. Returning a reference lets setObserver swap the stored value in place.
VZAOpener::Observer& observerSlot() {
  static VZAOpener::Observer observer;
  return observer;
}

void report(const VZAOpenerRequest& request) {
  // A copy: the observer may replace itself while it runs.
  const VZAOpener::Observer observer = observerSlot();
  // With no observer set, the request is simply dropped.
  if (observer) observer(request);
}

// Fields without a parameter here, such as productId, html and parameters, keep their defaults
// until the caller sets them before reporting.
VZAOpenerRequest makeRequest(std::string entry, std::string url, int supportedOrientations = 0,
                             bool customClose = false) {
  VZAOpenerRequest request;
  request.entry = std::move(entry);
  request.url = std::move(url);
  request.supportedOrientations = supportedOrientations;
  request.customClose = customClose;
  return request;
}

}  // namespace

class VZAOpener::Entry {};

std::shared_ptr<VZAOpener> VZAOpener::create() {
  return std::shared_ptr<VZAOpener>(new VZAOpener());
}

VZAOpener::~VZAOpener() = default;

VZAOpener::Observer VZAOpener::setObserver(Observer observer) {
  // Hands back the previous observer so a caller can restore it later; passing an empty one turns
  // reporting off.
  return std::exchange(observerSlot(), std::move(observer));
}

void VZAOpener::openNotification(const VZANotification& notification) {
  VZAOpenerRequest request = makeRequest("openNotification", "");
  request.parameters = notification.parameters();
  // The parameters may be null, so they are tested before the lookup. An entry "u" holding the
  // string "abc" gives url "abc"; a missing key, or a value asString cannot supply, leaves url
  // empty.
  if (notification.parameters()) {
    const auto found = notification.parameters()->find("u");
    if (found != notification.parameters()->end()) {
      request.url = found->second.asString().value_or("");
    }
  }
  report(request);
}

void VZAOpener::openInAppStore(const std::string& productId,
                               const std::optional<platform::Url>& fallbackURL) {
  VZAOpenerRequest request =
      makeRequest("openInAppStore", fallbackURL ? fallbackURL->absoluteString() : "");
  request.productId = productId;
  report(request);
}

void VZAOpener::openBrowserToURL(const platform::Url& url, int supportedOrientations) {
  report(makeRequest("openBrowserToURL", url.absoluteString(), supportedOrientations));
}

void VZAOpener::openWebApp(const platform::Url& url, int supportedOrientations, bool customClose) {
  report(makeRequest("openWebApp", url.absoluteString(), supportedOrientations, customClose));
}

void VZAOpener::openWebAppWithHTML(const std::optional<std::string>& html,
                                   int supportedOrientations, bool customClose) {
  VZAOpenerRequest request =
      makeRequest("openWebAppWithHTML", "", supportedOrientations, customClose);
  // Absent HTML and an empty string look the same to the observer.
  request.html = html.value_or("");
  report(request);
}

void VZAOpener::expandToWebAppWithSupportedOrientations(int supportedOrientations,
                                                        bool customClose) {
  // The entry string is shorter than the method name, so observers must match "expandToWebApp".
  report(makeRequest("expandToWebApp", "", supportedOrientations, customClose));
}

std::shared_ptr<VZAWebAppViewController> VZAOpener::overlayWithWebView(
    const std::shared_ptr<VZAWebView>&, int, bool) {
  return nullptr;
}

void VZAOpener::openApp(const platform::Url& url) {
  report(makeRequest("openApp", url.absoluteString()));
}

void VZAOpener::openEmailComposer(const platform::Url& url) {
  report(makeRequest("openEmailComposer", url.absoluteString()));
}

void VZAOpener::openSmsComposer(const platform::Url& url) {
  report(makeRequest("openSmsComposer", url.absoluteString()));
}

void VZAOpener::presentComposerController(const std::shared_ptr<platform::ui::ViewController>&) {}

bool VZAOpener::isInAppStoreSupported() {
  // Asks the platform directly, without involving the observer.
  return platform::ui::StoreProductViewController::isAvailable();
}

void VZAOpener::didOpen() {}
void VZAOpener::didOpenInApp() {}
void VZAOpener::didOpenExternalApp() {}

void VZAOpener::mailComposeController(platform::ui::MailComposeViewController&,
                                      platform::ui::MailComposeResult) {}
void VZAOpener::messageComposeViewController(platform::ui::MessageComposeViewController&,
                                             platform::ui::MessageComposeResult) {}
void VZAOpener::productViewControllerDidFinish(platform::ui::StoreProductViewController&) {}

int VZAOpener::leaveDeferrals() {
  return 0;
}

}  // namespace tidora
