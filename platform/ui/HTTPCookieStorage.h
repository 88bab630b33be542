// The cookies of the process's web pages: one store that every WebView shares, kept by the web
// engine in memory for the run (nothing is written to disk). Pages set and read them as they
// load; the app reads them, deletes those of a host when a user signs out, or sets one before a
// page loads.
//
// The store is the engine's, so it exists only once the engine runs (the first web view, or the
// first cookie set). Until then it holds nothing, and reading or deleting answers at once
// without loading the engine: a command that shows no page stays free of it.
//
// Main thread only. Each call waits for the engine's answer (turning only the engine's own
// event loop, never the main run loop, so no app work runs meanwhile).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// One cookie, as a page or the app set it.
struct HTTPCookie {
  std::string name;
  std::string value;
  // The host the cookie belongs to. A domain beginning with "." also covers its subdomains.
  std::string domain;
  std::string path = "/";
  // When the cookie lapses, in seconds since 1970-01-01 UTC; none for a cookie of the session.
  std::optional<double> expiresDate;
  bool isSecure = false;    // sent over https only
  bool isHTTPOnly = false;  // hidden from the page's scripts

  bool isSessionOnly() const { return !expiresDate.has_value(); }
  bool operator==(const HTTPCookie&) const = default;
};

class HTTPCookieStorage {
 public:
  // The one store of the process.
  static HTTPCookieStorage& sharedHTTPCookieStorage();

  HTTPCookieStorage(const HTTPCookieStorage&) = delete;
  HTTPCookieStorage& operator=(const HTTPCookieStorage&) = delete;

  // Every cookie held now, in no particular order; empty before the engine runs.
  std::vector<HTTPCookie> cookies() const;
  // The cookies a request for `url` (http or https) would send: those of its host (or of a
  // domain above it) whose path covers the URL's path, secure ones only over https, lapsed ones
  // never. Empty for anything else, and before the engine runs.
  std::vector<HTTPCookie> cookiesForURL(const std::string& url) const;
  // Deletes the held cookie with the name, domain and path of `cookie`; nothing when none is
  // held (or the engine does not run).
  void deleteCookie(const HTTPCookie& cookie);
  // Stores `cookie`, replacing a held one of the same name, domain and path; starts the engine
  // when it does not run yet, since only pages read cookies. False when the cookie has no name
  // or domain, or no engine can run here.
  bool setCookie(const HTTPCookie& cookie);

 private:
  HTTPCookieStorage() = default;
};

}  // namespace platform::ui
