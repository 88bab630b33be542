// What the share framework needs to know of the app that embeds it: the app's version and id,
// the store's links, the window its share pickers open on and the redirect address the Lirra
// login returns to. The framework sits beneath the app, so the app hands these over at start
// rather than the framework reaching up for them.
//
// Each member is asked when the framework needs it, so a value the app changes later is seen.
// A member the app leaves empty answers neutrally: an empty text, app id 0, and the key window
// for the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class View;
}

namespace tidora {

struct ZNShareHost {
  // The app's version, put into the app names of the share texts.
  std::function<std::string()> appVersion;
  // The app's store id, put into shares that name no app.
  std::function<uint64_t()> appId;
  // The store's host name, for store links no server role covers.
  std::function<std::string()> appStoreHost;
  // The store's web page of `appId`.
  std::function<std::string(uint64_t appId)> storePageUrl;
  // The window the app made for itself; null when it made none.
  std::function<std::shared_ptr<platform::ui::View>()> window;
  // Where the Lirra login page sends its answer.
  std::function<std::string()> lirraRedirectUri;

  // Makes `host` the one the framework asks from now on. Any thread.
  static void install(ZNShareHost host);
  // The installed host (a copy); an empty one before any install. Any thread.
  static ZNShareHost current();

  // The answers, neutral for an empty member.
  std::string version() const { return appVersion ? appVersion() : std::string(); }
  uint64_t id() const { return appId ? appId() : 0; }
  std::string storeHost() const { return appStoreHost ? appStoreHost() : std::string(); }
  std::string storePage(uint64_t forAppId) const {
    return storePageUrl ? storePageUrl(forAppId) : std::string();
  }
  // The app's window, else the application's key window, else its first window; null when there
  // is no window at all.
  std::shared_ptr<platform::ui::View> appWindow() const;
  std::string lirraRedirect() const {
    return lirraRedirectUri ? lirraRedirectUri() : std::string();
  }
};

}  // namespace tidora
