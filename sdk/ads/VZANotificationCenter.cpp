/*
 * Posts the command a URL carries as a notification named after it, at once or on a later run loop
 * turn, and sends messages the other way as a script call evaluated in a page. Waiting postings
 * are tied to the centre's address and call back into it, so the destructor has to cancel them.
 * The observer of outgoing scripts is a single process-wide slot, not a member of one centre.
 */
#include "sdk/ads/VZANotificationCenter.h"

#include <fmt/format.h>

#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZANotification.h"

namespace tidora {
namespace {

constexpr char kDeliverEventFunction[] = "ZOZA_DeliverEvent";

VZANotificationCenter::JSNotificationObserver& jsNotificationObserver() {
  static VZANotificationCenter::JSNotificationObserver observer;
  return observer;
}

}  // namespace

VZANotificationCenter& VZANotificationCenter::defaultCenter() {
  // Never destroyed: observers and delayed postings may outlive static destruction order.
  static auto* const center = new VZANotificationCenter();
  return *center;
}

VZANotificationCenter::~VZANotificationCenter() {
  platform::cancelPerformRequests(this);
}

void VZANotificationCenter::postNotificationFromURL(const platform::Url& url, const void* object) {
  auto notification = VZANotification::notificationFromURL(url);
  if (!notification) return;
  platform::Value userInfo;
  if (notification->parameters()) userInfo = *notification->parameters();
  post(notification->name(), object, std::move(userInfo));
}

void VZANotificationCenter::postNotificationFromURL(const platform::Url& url,
                                                    std::shared_ptr<const void> object,
                                                    double delaySeconds) {
  // The closure owns copies of the URL and the object pointer; `this` is the key that the
  // destructor cancels by.
  platform::performAfterDelay(
      this, delaySeconds,
      [this, posting = DelayedPosting{url, std::move(object)}] { delayedPosting(posting); });
}

void VZANotificationCenter::delayedPosting(const DelayedPosting& posting) {
  postNotificationFromURL(posting.url, posting.object.get());
}

void VZANotificationCenter::postJSNotification(
    const std::string& name, const std::optional<platform::Value::Dictionary>& userInfo,
    platform::ui::WebView& webView) {
  // For "onshow" with a version of 6.2 this gives ZOZA_DeliverEvent('onshow', {"version":"6.2"});
  // an empty dictionary still goes in as {}, only nullopt leaves the argument out.
  const std::string script = userInfo ? fmt::format("{}('{}', {});", kDeliverEventFunction, name,
                                                    VZAMacros::jsonifyDictionary(*userInfo))
                                      : fmt::format("{}('{}');", kDeliverEventFunction, name);
  // A copy: the observer may replace itself while it runs.
  if (const JSNotificationObserver observer = jsNotificationObserver()) observer(script, webView);
  webView.stringByEvaluatingJavaScriptFromString(script);
}

VZANotificationCenter::JSNotificationObserver VZANotificationCenter::setJSNotificationObserver(
    JSNotificationObserver observer) {
  return std::exchange(jsNotificationObserver(), std::move(observer));
}

}  // namespace tidora
