// What a server's "Set-Cookie" fields carry into the cookie store. A cookie read from one has a
// name free of control bytes, belongs to the answering host or a domain above it, and is sent
// back with a request for that host whenever its path and scheme allow.
#include <cmath>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/Url.h"

namespace {

constexpr double kSetCookieNow = 1700000000.0;

bool hasControlByte(const std::string& text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tidora::fuzz::check;
  const std::string_view field = tidora::fuzz::textOf(data, size);
  for (const char* url : {"https://ads.example.com/a/b", "http://127.0.0.1:8080/"}) {
    const auto cookie = platform::parseSetCookie(field, url, kSetCookieNow);
    if (!cookie) continue;
    check(!cookie->name.empty() && !hasControlByte(cookie->name) && !hasControlByte(cookie->value));
    check(!cookie->path.empty() && cookie->path.front() == '/');
    check(!cookie->expiresDate || std::isfinite(*cookie->expiresDate));
    const std::string host =
        std::string(url).find("127.0.0.1") != std::string::npos ? "127.0.0.1" : "ads.example.com";
    const bool ownHost = cookie->domain == host;
    const bool above = cookie->domain.size() > 1 && cookie->domain.front() == '.' &&
                       ("." + host).ends_with(cookie->domain) &&
                       cookie->domain.find('.', 1) != std::string::npos;
    check(ownHost || (host != "127.0.0.1" && above));

    // Stored, it goes back to its own host at its own path, unless it already lapsed.
    const std::shared_ptr<platform::CookieStore> store = platform::CookieStore::create();
    platform::HttpHeaders headers;
    headers.add("Set-Cookie", std::string(field));
    store->setCookiesFromHeaders(url, headers);
    const bool lapsed = cookie->expiresDate && *cookie->expiresDate <= kSetCookieNow;
    if (!lapsed && store->cookies().size() == 1) {
      // A path no URL can have (blanks, quotes) is kept, but no request ever matches it.
      const std::string back = "https://" + host + cookie->path;
      const auto parsed = platform::Url::parse(back);
      if (parsed && parsed->encodedPath() == cookie->path && !parsed->query() &&
          !parsed->fragment()) {
        check(store->cookiesForUrl(back).size() == 1);
      }
    }
  }
  return 0;
}
