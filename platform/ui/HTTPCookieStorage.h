// The app's view of the process's cookies: the one CookieStore (platform/net/CookieStore.h)
// that HTTP requests use when they ask to and that every WebView's pages share, kept in memory
// for the run (nothing is written to disk). Pages set and read them as they load, ad servers set
// them on plain requests; the app reads them, deletes those of a host when a user signs out, or
// sets one before a page loads.
//
// The store is ours, so no call needs the web engine: setting a cookie before any page shows
// keeps it in the store, and the engine receives every held cookie when it starts. Once it runs,
// each call first takes in what pages changed and hands the engine what changed here, so what it
// answers is exact and a page loaded next sees what was set.
//
// Main thread only. While the engine runs, each call waits for its answers (turning only the
// engine's own event loop, never the main run loop, so no app work runs meanwhile).
#pragma once

#include <string>
#include <vector>

#include "platform/net/CookieStore.h"

namespace platform::ui {

// One cookie, as a page, a server or the app set it. A domain beginning with "." also covers
// its subdomains.
using HTTPCookie = platform::Cookie;

class HTTPCookieStorage {
 public:
  // The one store of the process.
  static HTTPCookieStorage& sharedHTTPCookieStorage();

  HTTPCookieStorage(const HTTPCookieStorage&) = delete;
  HTTPCookieStorage& operator=(const HTTPCookieStorage&) = delete;

  // Every cookie held now, in no particular order.
  std::vector<HTTPCookie> cookies() const;
  // The cookies a request for `url` (http or https) would send: those of its host (or of a
  // domain above it) whose path covers the URL's path, secure ones only over https, lapsed ones
  // never. Empty for anything else.
  std::vector<HTTPCookie> cookiesForURL(const std::string& url) const;
  // Deletes the held cookie with the name, domain and path of `cookie`; nothing when none is
  // held.
  void deleteCookie(const HTTPCookie& cookie);
  // Stores `cookie`, replacing a held one of the same name, domain and path (one already lapsed
  // only deletes its namesake). Never starts the engine. False when the cookie has no name or
  // domain, or is longer than a browser takes.
  bool setCookie(const HTTPCookie& cookie);

 private:
  HTTPCookieStorage() = default;
};

}  // namespace platform::ui
