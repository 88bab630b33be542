// The process's cookies, kept in memory for the run: what servers set with "Set-Cookie" and
// what later requests to them send back, matched as browsers match them (host, domain, path,
// Secure, expiry). The HTTP client consults it when a request asks to (HttpRequest::cookieStore),
// and the web engine's pages share the process's store (platform/ui/HTTPCookieStorage.h), so a
// cookie an ad server sets on a plain request is sent by its pages, and the other way round.
//
// Expiry is read on the platform Clock, so that a test moving a virtual clock sees cookies lapse.
// Lapsed cookies are never answered and are dropped as they are found.
//
// Every method may be called on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HttpHeaders.h"

namespace platform {

// One cookie. A `domain` written without a leading "." belongs to that host alone (the answer
// that set it named no Domain); one beginning with "." covers that host and every host below it.
struct Cookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  // When the cookie lapses, in seconds since 1970-01-01 UTC on the platform Clock; none for a
  // cookie of the session (kept until the process ends).
  std::optional<double> expiresDate;
  bool isSecure = false;    // sent over https only
  bool isHTTPOnly = false;  // hidden from the page's scripts

  bool isSessionOnly() const { return !expiresDate.has_value(); }
  // Whether `other` would replace this cookie: the same name, domain and path.
  bool sameKey(const Cookie& other) const {
    return name == other.name && domain == other.domain && path == other.path;
  }
  bool operator==(const Cookie&) const = default;
};

// The cookie one "Set-Cookie" field sets for an answer from `url` (http or https) at `now`
// (seconds since 1970), read as browsers read it: the name and value before the first ";",
// then attributes in any case, the last of a kind winning; Max-Age over Expires; a Domain the
// URL's host does not belong to, or that names a single label (a top-level domain), refuses the
// cookie, as do a Secure one from plain http and one without a name. A cookie answered with an
// expiry at or before `now` deletes the one it names. Nullopt when the field sets nothing.
std::optional<Cookie> parseSetCookie(std::string_view field, std::string_view url, double now);

class CookieStore {
 public:
  // The most cookies held at once; a new one past it pushes out the one set longest ago.
  static constexpr size_t kMaxCookies = 3000;
  // The longest name and value together that a cookie may have, as browsers allow.
  static constexpr size_t kMaxNameAndValueBytes = 4096;

  // An empty store of its own, for requests that keep their cookies apart from the process's.
  static std::shared_ptr<CookieStore> create();
  // The process's store: the one the web engine's pages share and ad connections use. It lives
  // until exit.
  static const std::shared_ptr<CookieStore>& shared();

  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

  // Keeps the cookies of every "Set-Cookie" field of an answer from `url`; fields that set
  // nothing are skipped. Answers how many cookies were stored or deleted.
  int setCookiesFromHeaders(std::string_view url, const HttpHeaders& headers);

  // The value of the "Cookie" field a request for `url` sends ("a=1; b=2"), empty when none
  // goes: cookies with longer paths first, then those set earlier.
  std::string cookieHeaderForUrl(std::string_view url) const;
  // The cookies a request for `url` (http or https) sends, in the order of its "Cookie" field:
  // those of its host or of a domain above it whose path covers the URL's path, Secure ones
  // only over https. Empty for other URLs.
  std::vector<Cookie> cookiesForUrl(std::string_view url) const;
  // Every cookie held, in the order they were first set.
  std::vector<Cookie> cookies() const;

  // Stores `cookie` as it is (the domain lower-cased), replacing one of the same name, domain
  // and path but keeping that one's place in the order; a cookie already lapsed only deletes
  // its namesake. False, storing nothing, for a cookie without a name or domain, or whose
  // name and value are too long.
  bool setCookie(Cookie cookie);
  // Deletes the cookie of `cookie`'s name, domain and path, whatever its value; false when none
  // was held.
  bool deleteCookie(const Cookie& cookie);
  // Deletes the cookie of `cookie`'s name, domain and path only while it still equals `cookie`,
  // so that a newer value set meanwhile survives; false when nothing was deleted.
  bool deleteCookieIfUnchanged(const Cookie& cookie);
  void deleteAllCookies();

  // Called after every change of the held cookies (not for lapsed ones dropped on reading), on
  // the thread that made it, after the store's lock is released; empty removes it. There is
  // one such observer: the bridge to the web engine.
  void setChangeObserver(std::function<void()> observer);

 private:
  CookieStore() = default;

  struct Entry {
    Cookie cookie;
    uint64_t order = 0;
  };

  // Stores or deletes under the lock; answers whether anything changed.
  bool storeLocked(Cookie cookie, double now);
  void dropLapsedLocked(double now) const;
  void changed();

  mutable std::mutex mutex_;
  mutable std::vector<Entry> entries_;
  uint64_t nextOrder_ = 0;
  std::shared_ptr<const std::function<void()>> observer_;
};

}  // namespace platform
