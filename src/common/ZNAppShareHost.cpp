/*
 * Fills a ZNShareHost with callbacks that reach the shared ZNApp, the store links, the current
 * application delegate and CommomURL, and installs it for the share framework.
 */
#include "src/common/ZNAppShareHost.h"

#include <memory>

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "src/common/AppDelegate.h"
#include "src/common/CommomURL.h"
#include "src/common/ZNApp.h"

namespace tidora {

// The callbacks capture nothing: each looks up its source when called, so the host can be copied
// freely and keeps neither delegate nor window alive.
ZNShareHost appShareHost() {
  ZNShareHost host;
  host.appVersion = [] { return ZNApp::sharedInstance().appVersion(); };
  host.appId = []() -> uint64_t { return ZNApp::sharedInstance().appId(); };
  host.appStoreHost = [] { return ZNApp::appStoreHost(); };
  host.storePageUrl = [](uint64_t appId) { return ZNApp::iTunesUrlForAppId(appId); };
  // Only the app's own delegate has a window to offer; any other leaves the key window.
  host.window = []() -> std::shared_ptr<platform::ui::View> {
    auto delegate =
        std::dynamic_pointer_cast<AppDelegate>(platform::ui::Application::shared().delegate());
    return delegate ? delegate->window() : nullptr;
  };
  host.lirraRedirectUri = [] {
    return CommomURL::sharedMyURL().get_URL_MICROBLOG_LIRRA_APPREDIRECTURI();
  };
  return host;
}

void installAppShareHost() {
  ZNShareHost::install(appShareHost());
}

}  // namespace tidora
