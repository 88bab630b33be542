#include "platform/net/CookieStore.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/net/CachedResponse.h"
#include "platform/net/Url.h"

namespace platform {
namespace {

// A cookie's lifetime past this many seconds (about 3,000 years) is read as this long: a
// Max-Age of a hundred digits still makes a date, not an infinity.
constexpr double kLongestLifetime = 1e11;

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string lowerCased(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lowerCased(a) == lowerCased(b);
}

// Control bytes (tab aside) never belong in a cookie: a field carrying one was cut or forged.
bool hasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
}

bool isIpAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return c == '.' || std::isdigit(static_cast<unsigned char>(c));
  });
}

// Where a cookie may go: an http or https URL with a host.
struct CookieTarget {
  bool secure = false;
  std::string host;
  std::string path;
};

std::optional<CookieTarget> targetOf(std::string_view url) {
  const std::optional<Url> parsed = Url::parse(url);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return std::nullopt;
  std::string host = parsed->host();
  if (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return std::nullopt;
  const std::string& path = parsed->encodedPath();
  return CookieTarget{parsed->scheme() == "https", std::move(host), path.empty() ? "/" : path};
}

// The path a cookie without a usable Path gets: the URL's path up to its last "/", "/" when
// that leaves nothing.
std::string defaultPath(const std::string& urlPath) {
  if (urlPath.empty() || urlPath.front() != '/') return "/";
  const size_t last = urlPath.rfind('/');
  return last == 0 ? "/" : urlPath.substr(0, last);
}

bool domainMatches(const std::string& cookieDomain, const std::string& host) {
  if (cookieDomain.empty() || cookieDomain.front() != '.') return host == cookieDomain;
  const std::string_view bare = std::string_view(cookieDomain).substr(1);
  if (host == bare) return true;
  return host.size() > cookieDomain.size() && host.ends_with(cookieDomain) && !isIpAddress(host);
}

bool pathMatches(const std::string& cookiePath, const std::string& path) {
  if (path == cookiePath) return true;
  if (!path.starts_with(cookiePath)) return false;
  return cookiePath.back() == '/' || path[cookiePath.size()] == '/';
}

bool lapsed(const Cookie& cookie, double now) {
  return cookie.expiresDate && *cookie.expiresDate <= now;
}

// The seconds a Max-Age value names: digits with an optional leading "-"; nullopt for anything
// else, which leaves the attribute unread.
std::optional<double> maxAgeSeconds(std::string_view value) {
  const bool negative = !value.empty() && value.front() == '-';
  const std::string_view digits = negative ? value.substr(1) : value;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      })) {
    return std::nullopt;
  }
  if (negative) return 0.0;
  double seconds = 0;
  for (char c : digits) {
    seconds = std::min(kLongestLifetime, seconds * 10 + (c - '0'));
  }
  return seconds;
}

}  // namespace

std::optional<Cookie> parseSetCookie(std::string_view field, std::string_view url, double now) {
  const std::optional<CookieTarget> target = targetOf(url);
  if (!target) return std::nullopt;

  const size_t firstSemicolon = field.find(';');
  const std::string_view pair = field.substr(0, firstSemicolon);
  const size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  Cookie cookie;
  cookie.name = trimBlanks(pair.substr(0, equals));
  cookie.value = trimBlanks(pair.substr(equals + 1));
  if (cookie.name.empty() || hasControl(cookie.name) || hasControl(cookie.value)) {
    return std::nullopt;
  }

  std::optional<double> expires;
  std::optional<double> maxAge;
  std::optional<std::string> domain;
  std::optional<std::string> path;
  std::string_view rest =
      firstSemicolon == std::string_view::npos ? std::string_view{} : field.substr(firstSemicolon);
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the ";"
    const size_t end = rest.find(';');
    const std::string_view attribute = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    const size_t eq = attribute.find('=');
    const std::string_view name = trimBlanks(attribute.substr(0, eq));
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : trimBlanks(attribute.substr(eq + 1));
    if (sameText(name, "expires")) {
      if (const std::optional<double> date = parseHttpDate(value)) expires = date;
    } else if (sameText(name, "max-age")) {
      if (const std::optional<double> seconds = maxAgeSeconds(value)) maxAge = seconds;
    } else if (sameText(name, "domain")) {
      std::string_view bare = value;
      while (!bare.empty() && bare.front() == '.') bare.remove_prefix(1);
      // An empty Domain is as good as none.
      domain = bare.empty() ? std::nullopt : std::optional<std::string>(lowerCased(bare));
    } else if (sameText(name, "path")) {
      // A Path that is no absolute path is ignored; the default applies.
      path =
          !value.empty() && value.front() == '/' ? std::optional<std::string>(value) : std::nullopt;
    } else if (sameText(name, "secure")) {
      cookie.isSecure = true;
    } else if (sameText(name, "httponly")) {
      cookie.isHTTPOnly = true;
    }
  }

  if (maxAge) {
    cookie.expiresDate = *maxAge <= 0 ? now : now + *maxAge;
  } else if (expires) {
    cookie.expiresDate = *expires;
  }

  const std::string& host = target->host;
  if (domain && !domain->empty() && domain->back() == '.') domain->pop_back();
  if (!domain || *domain == host) {
    // A Domain naming the host itself covers the hosts below it, unless the host is an
    // address or a bare name like a top-level domain, which have none to cover.
    const bool widens = domain && !isIpAddress(host) && host.find('.') != std::string::npos;
    cookie.domain = widens ? "." + host : host;
  } else {
    const bool above = host.size() > domain->size() && host.ends_with("." + *domain);
    // Without a list of public suffixes, a single label is the one suffix known for certain
    // ("com"): a cookie for all of it would go to every site beneath.
    if (!above || isIpAddress(host) || domain->find('.') == std::string::npos) return std::nullopt;
    cookie.domain = "." + *domain;
  }
  cookie.path = path ? *path : defaultPath(target->path);
  // Plain http may not set (or overwrite) a cookie meant for https only.
  if (cookie.isSecure && !target->secure) return std::nullopt;
  return cookie;
}

std::shared_ptr<CookieStore> CookieStore::create() {
  return std::shared_ptr<CookieStore>(new CookieStore);
}

const std::shared_ptr<CookieStore>& CookieStore::shared() {
  // Never destroyed: the network thread may still keep an answer's cookies while the process
  // runs its exit handlers.
  static const auto* const store = new std::shared_ptr<CookieStore>(create());
  return *store;
}

int CookieStore::setCookiesFromHeaders(std::string_view url, const HttpHeaders& headers) {
  const double now = Clock::now().secondsSince1970;
  int kept = 0;
  bool anyChange = false;
  {
    std::lock_guard lock(mutex_);
    for (const std::string& field : headers.values("Set-Cookie")) {
      std::optional<Cookie> cookie = parseSetCookie(field, url, now);
      if (!cookie) continue;
      if (cookie->name.size() + cookie->value.size() > kMaxNameAndValueBytes) continue;
      ++kept;
      anyChange = storeLocked(std::move(*cookie), now) || anyChange;
    }
  }
  if (anyChange) changed();
  return kept;
}

std::string CookieStore::cookieHeaderForUrl(std::string_view url) const {
  std::string header;
  for (const Cookie& cookie : cookiesForUrl(url)) {
    if (!header.empty()) header += "; ";
    header += cookie.name;
    header += '=';
    header += cookie.value;
  }
  return header;
}

std::vector<Cookie> CookieStore::cookiesForUrl(std::string_view url) const {
  const std::optional<CookieTarget> target = targetOf(url);
  if (!target) return {};
  std::vector<const Entry*> matched;
  std::lock_guard lock(mutex_);
  dropLapsedLocked(Clock::now().secondsSince1970);
  for (const Entry& entry : entries_) {
    const Cookie& cookie = entry.cookie;
    if (cookie.isSecure && !target->secure) continue;
    if (!domainMatches(cookie.domain, target->host)) continue;
    if (!pathMatches(cookie.path, target->path)) continue;
    matched.push_back(&entry);
  }
  std::stable_sort(matched.begin(), matched.end(), [](const Entry* a, const Entry* b) {
    if (a->cookie.path.size() != b->cookie.path.size()) {
      return a->cookie.path.size() > b->cookie.path.size();
    }
    return a->order < b->order;
  });
  std::vector<Cookie> out;
  out.reserve(matched.size());
  for (const Entry* entry : matched) out.push_back(entry->cookie);
  return out;
}

std::vector<Cookie> CookieStore::cookies() const {
  std::lock_guard lock(mutex_);
  dropLapsedLocked(Clock::now().secondsSince1970);
  std::vector<Cookie> out;
  out.reserve(entries_.size());
  for (const Entry& entry : entries_) out.push_back(entry.cookie);
  return out;
}

bool CookieStore::setCookie(Cookie cookie) {
  cookie.domain = lowerCased(cookie.domain);
  if (cookie.name.empty() || cookie.domain.empty() || cookie.domain == ".") return false;
  if (cookie.name.size() + cookie.value.size() > kMaxNameAndValueBytes) return false;
  if (cookie.path.empty()) cookie.path = "/";
  bool anyChange;
  {
    std::lock_guard lock(mutex_);
    anyChange = storeLocked(std::move(cookie), Clock::now().secondsSince1970);
  }
  if (anyChange) changed();
  return true;
}

bool CookieStore::deleteCookie(const Cookie& cookie) {
  Cookie key = cookie;
  key.domain = lowerCased(key.domain);
  size_t removed;
  {
    std::lock_guard lock(mutex_);
    removed = std::erase_if(entries_, [&](const Entry& e) { return e.cookie.sameKey(key); });
  }
  if (removed > 0) changed();
  return removed > 0;
}

bool CookieStore::deleteCookieIfUnchanged(const Cookie& cookie) {
  size_t removed;
  {
    std::lock_guard lock(mutex_);
    removed = std::erase_if(entries_, [&](const Entry& e) { return e.cookie == cookie; });
  }
  if (removed > 0) changed();
  return removed > 0;
}

void CookieStore::deleteAllCookies() {
  bool had;
  {
    std::lock_guard lock(mutex_);
    had = !entries_.empty();
    entries_.clear();
  }
  if (had) changed();
}

void CookieStore::setChangeObserver(std::function<void()> observer) {
  auto installed =
      observer ? std::make_shared<const std::function<void()>>(std::move(observer)) : nullptr;
  std::lock_guard lock(mutex_);
  observer_ = std::move(installed);
}

bool CookieStore::storeLocked(Cookie cookie, double now) {
  const auto held = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.cookie.sameKey(cookie); });
  if (lapsed(cookie, now)) {
    if (held == entries_.end()) return false;
    entries_.erase(held);
    return true;
  }
  if (held != entries_.end()) {
    if (held->cookie == cookie) return false;
    held->cookie = std::move(cookie);
    return true;
  }
  if (entries_.size() >= kMaxCookies) {
    dropLapsedLocked(now);
    // Entries stay in the order they were first set, so the front is the oldest.
    if (entries_.size() >= kMaxCookies) entries_.erase(entries_.begin());
  }
  entries_.push_back(Entry{std::move(cookie), nextOrder_++});
  return true;
}

void CookieStore::dropLapsedLocked(double now) const {
  std::erase_if(entries_, [now](const Entry& e) { return lapsed(e.cookie, now); });
}

void CookieStore::changed() {
  std::shared_ptr<const std::function<void()>> observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) (*observer)();
}

}  // namespace platform
