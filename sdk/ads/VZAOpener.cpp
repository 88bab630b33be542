#include "sdk/ads/VZAOpener.h"

#include <utility>

#include "sdk/ads/VZANotification.h"

namespace tidora {
namespace {

VZAOpener::Observer& observerSlot() {
  static VZAOpener::Observer observer;
  return observer;
}

}  // namespace

std::shared_ptr<VZAOpener> VZAOpener::create() {
  return std::shared_ptr<VZAOpener>(new VZAOpener());
}

VZAOpener::Observer VZAOpener::setObserver(Observer observer) {
  return std::exchange(observerSlot(), std::move(observer));
}

void VZAOpener::report(VZAOpenerRequest request) {
  // A copy: the observer may replace itself while it runs.
  const Observer observer = observerSlot();
  if (observer) observer(request);
}

void VZAOpener::openNotification(const VZANotification& notification) {
  VZAOpenerRequest request{"openNotification", "", notification.parameters(), 0};
  if (notification.parameters()) {
    const auto found = notification.parameters()->find("u");
    if (found != notification.parameters()->end()) {
      request.url = found->second.asString().value_or("");
    }
  }
  report(std::move(request));
}

void VZAOpener::openBrowserToURL(const platform::Url& url, int supportedOrientations) {
  report({"openBrowserToURL", url.absoluteString(), std::nullopt, supportedOrientations});
}

void VZAOpener::openApp(const platform::Url& url) {
  report({"openApp", url.absoluteString(), std::nullopt, 0});
}

void VZAOpener::openEmailComposer(const platform::Url& url) {
  report({"openEmailComposer", url.absoluteString(), std::nullopt, 0});
}

void VZAOpener::openSmsComposer(const platform::Url& url) {
  report({"openSmsComposer", url.absoluteString(), std::nullopt, 0});
}

}  // namespace tidora
