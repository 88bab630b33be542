/*
 * Decides what becomes of each navigation an ad page attempts and runs the commands that the page
 * sends as special URLs. shouldStartLoadWithRequest filters link clicks first, then hands a
 * command to performCommand and refuses its load, and leaves other addresses to decideByScheme,
 * which lets them load, refuses them or passes them to the opener. A finished load sets the flag
 * that lets library events into the page, and the first one is also announced to observers. The
 * opener may be null, so it is checked before use.
 */
#include "sdk/ads/VZAWebViewDelegate.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>

#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/SoundSink.h"
#include "platform/ui/ViewController.h"
#include "sdk/ads/SignalLibrary.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZANotification.h"
#include "sdk/ads/VZANotificationCenter.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZASlotStatistics.h"
#include "sdk/ads/VZAViewController.h"
#include "sdk/ads/VZAWebAppViewController.h"
#include "sdk/ads/VZAWebView.h"
#include "sdk/ads/VZAWebViewPrivate.h"

namespace tidora {
namespace {

using platform::ui::WebViewNavigationType;

std::string lowerCased(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Null when the view is not an ad web view; callers then skip the steps that need its companion.
// The view must be owned by a shared_ptr for shared_from_this to work.
std::shared_ptr<VZAWebView> asAdWebView(platform::ui::WebView& webView) {
  return std::dynamic_pointer_cast<VZAWebView>(webView.shared_from_this());
}

// The text of `key`, nullopt when it is missing or no text.
std::optional<std::string> stringForKey(const platform::Value::Dictionary& dictionary,
                                        std::string_view key) {
  const auto found = dictionary.find(key);
  if (found == dictionary.end()) return std::nullopt;
  return found->second.asString();
}

// A clicked link that only moves within the page shown: the same address but for a fragment.
bool isJumpWithinPage(const platform::Url& url, const platform::ui::WebView& webView) {
  if (!url.fragment()) return false;
  const auto current = platform::Url::parse(webView.url());
  return current &&
         url.withoutFragment().absoluteString() == current->withoutFragment().absoluteString();
}

}  // namespace

std::shared_ptr<VZAWebViewDelegate> VZAWebViewDelegate::create() {
  return std::shared_ptr<VZAWebViewDelegate>(new VZAWebViewDelegate());
}

VZAWebViewDelegate::VZAWebViewDelegate() : opener_(VZAOpener::create()) {}

VZAWebViewDelegate::~VZAWebViewDelegate() {
  // The opener is shared and may outlive this delegate, so its links to the controller, slot and
  // web view are cleared here.
  if (!opener_) return;
  opener_->setViewController({});
  opener_->setAdController({});
  opener_->setWebView({});
}

void VZAWebViewDelegate::setOpener(std::shared_ptr<VZAOpener> opener) {
  opener_ = std::move(opener);
}

bool VZAWebViewDelegate::shouldStartLoadWithRequest(
    platform::ui::WebView& webView, const platform::ui::WebRequest& request,
    platform::ui::WebViewNavigationType navigationType) {
  const auto url = platform::Url::parse(request.url);
  // An address that does not parse is refused before the user agent is stored or any observer
  // hears of it.
  if (!url) return false;
  const std::string scheme = lowerCased(url->scheme());

  // The engine's own requests are how the library learns the user agent its pages go out with.
  VZANetworkUtilities::setUserAgentString(request.header("User-Agent"));
  const std::shared_ptr<VZAWebView> adWebView = asAdWebView(webView);
  if (opener_) {
    // Set again on each request, because viewController_ may have changed since the last one and
    // the steps below act through the opener.
    opener_->setViewController(viewController_);
    if (adWebView) opener_->setWebView(adWebView);
  }

  if (navigationType == WebViewNavigationType::LinkClicked) {
    // Tested before the rich-media case, which would otherwise open the page already shown in a
    // browser over itself.
    if (isJumpWithinPage(*url, webView)) return false;
    const auto slot = opener_ ? opener_->adController() : nullptr;
    if (scheme.starts_with("http") && slot && slot->isMRAID()) {
      // A rich-media ad keeps its page: what it links to opens over it.
      opener_->openBrowserToURL(*url, 1);
      // This return comes before the posts below, so no "didReceiveWebAction" goes out for a link
      // opened this way.
      return false;
    }
  }

  // Observers find the address under "u". For a command the name is added under "a", which tells
  // the two kinds of action apart.
  platform::Value::Dictionary userInfo{{"u", url->absoluteString()}};
  VZANotificationCenter& center = VZANotificationCenter::defaultCenter();
  if (VZANotification::isNotificationURL(*url)) {
    const auto notification = VZANotification::notificationFromURL(*url);
    // A URL that has the form of a command but cannot be read as one is refused without a post.
    if (!notification) return false;
    userInfo["a"] = notification->name();
    center.post("didReceiveWebAction", &webView, std::move(userInfo));
    performCommand(*notification, *url, webView);
    // A command URL is a message to the library and not a page, so the web view must not load it.
    return false;
  }

  // A page that sends itself to a site's root is settling in, not acting.
  const bool settling = navigationType == WebViewNavigationType::Other && url->path().size() < 2;
  // For navigation type Other, a path of "" or "/" is shorter than two characters and posts
  // nothing, while "/a" does post. A clicked link to "/" posts too, since its type is not Other.
  if (!settling) center.post("didReceiveWebAction", &webView, std::move(userInfo));
  return decideByScheme(webView, *url, scheme);
}

bool VZAWebViewDelegate::decideByScheme(platform::ui::WebView& webView, const platform::Url& url,
                                        const std::string& scheme) {
  // The comparisons are exact, so `scheme` must arrive in lower case. An "HTTP" left as it was
  // would fall through to openApp and be refused.
  if (scheme == "mailto") {
    if (opener_) opener_->openEmailComposer(url);
    return false;
  }
  if (scheme == "sms") {
    if (opener_) opener_->openSmsComposer(url);
    return false;
  }
  if (scheme == "file") return allowFileAccess_;
  if (scheme == "about") return true;
  if (scheme == "http" || scheme == "https") {
    const std::shared_ptr<VZAWebView> adWebView = asAdWebView(webView);
    const auto companion = adWebView ? adWebView->privateData() : nullptr;
    // A page that moves on by itself does not pass through VZAWebView::loadRequest, so its new
    // address is recorded here. An unchanged address is not recorded again.
    if (companion && companion->url() != url.absoluteString()) {
      companion->setURL(url.absoluteString(), adWebView);
    }
    return true;
  }
  // Another app's scheme ("tel", the store's): the platform opens it, never the page.
  if (opener_) opener_->openApp(url);
  // The load is refused even when there is no opener to take the address.
  return false;
}

void VZAWebViewDelegate::webViewDidStartLoad(platform::ui::WebView& /*webView*/) {}

void VZAWebViewDelegate::webViewDidFinishLoad(platform::ui::WebView& webView) {
  if (const std::shared_ptr<VZAWebView> adWebView = asAdWebView(webView)) {
    // The cast relies on the status bar values matching the 1 to 4 that
    // setHtmlWindowWithOrientation understands; it ignores any other value.
    adWebView->forceRotateToOrientation(
        static_cast<int>(platform::ui::Application::shared().statusBarOrientation()));
    // From here on notifyOfSdkEvent gets through, so the observers and loadedFirstPage below can
    // already send events into the page.
    if (const auto companion = adWebView->privateData()) companion->setDidReceiveLoadEvent(true);
  }
  if (hasLoadedAtLeastOnce_) return;
  // Set before the post and loadedFirstPage, so that a finish arriving during either is not taken
  // for the first one again.
  hasLoadedAtLeastOnce_ = true;
  VZANotificationCenter::defaultCenter().post("webViewDidFinishLoad", &webView);
  loadedFirstPage(webView);
}

void VZAWebViewDelegate::didFailLoadWithError(platform::ui::WebView& webView,
                                              const platform::ui::WebError& /*error*/) {
  // A failure leaves both the load flag and hasLoadedAtLeastOnce_ alone, so a later success can
  // still count as the first finish.
  VZANotificationCenter::defaultCenter().post("webViewDidFailLoad", &webView);
}

void VZAWebViewDelegate::performCommand(const VZANotification& notification,
                                        const platform::Url& url, platform::ui::WebView& webView) {
  const std::string& name = notification.name();
  // A command without parameters gets an empty dictionary, so the branches below treat it like one
  // whose keys are missing.
  const platform::Value::Dictionary parameters =
      notification.parameters().value_or(platform::Value::Dictionary{});
  if (name == "click") {
    click(parameters);
  } else if (name == "close") {
    // Nothing happens when the controller is gone or is of another type, because the cast then
    // gives null.
    if (auto controller = std::dynamic_pointer_cast<VZAViewController>(viewController())) {
      controller->relinquishScreen();
    }
  } else if (name == "httpTrack") {
    if (auto tracked = platform::Url::parse(stringForKey(parameters, "u").value_or(""))) {
      VZAClickTrackerCollection::sharedInstance().trackURL(*tracked);
    }
  } else if (name == "log") {
    // The page's text is masked only for a log that goes somewhere.
    if (platform::SystemLog::isEnabled()) {
      platform::SystemLog::write(
          platform::maskSecrets(stringForKey(parameters, "string").value_or("(null)")));
    }
  } else if (name == "open") {
    if (opener_) opener_->openNotification(notification);
  } else if (name == "touch") {
    processTouchSignals(parameters);
  } else if (name == "vibrate") {
    platform::ui::SoundSink::shared().playSystemSound(platform::ui::kSystemSoundVibrate);
  } else if (name == "canOpenURLs") {
    // A missing "urls" becomes an empty list, and the page still gets its "openableURLs" answer.
    const auto urls = stringForKey(parameters, "urls");
    processCanOpenURLs(
        urls ? platform::componentsSeparatedBy(*urls, ',') : std::vector<std::string>{}, webView);
  } else if (name == "appEvent") {
    processAppEvent(parameters);
  } else if (name == "customClose") {
    if (auto controller = std::dynamic_pointer_cast<VZAWebAppViewController>(viewController())) {
      // Only the text "1" turns the custom close on; a missing key or any other text turns it off.
      controller->setUseCustomClose(stringForKey(parameters, "custom_close") == "1");
    }
  } else {
    // A command nobody here handles goes to whoever observes its name, on a later turn, so that
    // the page's navigation is refused before any observer acts on it.
    VZANotificationCenter::defaultCenter().postNotificationFromURL(url, webView.shared_from_this(),
                                                                   0);
  }
}

void VZAWebViewDelegate::click(const platform::Value::Dictionary& parameters) {
  const auto clicked = platform::Url::parse(stringForKey(parameters, "u").value_or(""));
  const auto slot = opener_ ? opener_->adController() : nullptr;
  // Without a slot there is no ad to have been clicked (the core script's hidden page).
  if (!clicked || !slot) return;
  // The address tracked is the one the slot's statistics return for this click, not `clicked`
  // itself.
  VZAClickTrackerCollection::sharedInstance().trackURL(
      slot->slotStatistics().updateStatsAndReturnSpamClickURL(*clicked));
}

void VZAWebViewDelegate::processTouchSignals(const platform::Value::Dictionary& parameters) {
  // A touch that lacks one of the three keys is still recorded, with -1 in its place.
  RecordTouchSignal(intForKey("tx", parameters), intForKey("ty", parameters),
                    intForKey("td", parameters));
}

void VZAWebViewDelegate::processCanOpenURLs(const std::vector<std::string>& urls,
                                            platform::ui::WebView& webView) {
  platform::Value::Dictionary openable;
  for (const auto& [text, canOpen] : VZAIdentifierUtilities::sharedInstance().canOpenURLs(urls)) {
    openable.emplace(text, canOpen);
  }
  // Goes to the page without the load check that notifyOfSdkEvent makes, so a page that asks while
  // still loading is answered too.
  VZANotificationCenter::postJSNotification("openableURLs", openable, webView);
}

// Takes no action, but having its own branch in performCommand keeps "appEvent" from being posted
// to observers as an unhandled command.
void VZAWebViewDelegate::processAppEvent(const platform::Value::Dictionary& /*parameters*/) {}

int VZAWebViewDelegate::intForKey(std::string_view key,
                                  const platform::Value::Dictionary& dictionary) {
  const auto found = dictionary.find(key);
  // -1 marks a missing key, as opposed to the 0 returned at the end for a value that is neither
  // text nor an integer.
  if (found == dictionary.end()) return -1;
  const platform::Value& value = found->second;
  if (auto text = value.asString()) return platform::intValue(*text);
  if (auto number = value.asInteger()) {
    // Clamping before the cast keeps a large number at the edge of the range: 3000000000 becomes
    // 2147483647 instead of wrapping to a negative value.
    return static_cast<int>(std::clamp<int64_t>(*number, INT32_MIN, INT32_MAX));
  }
  return 0;
}

}  // namespace tidora
