// URL text from pages, headers and redirects: whatever parses prints back as the same text and
// parses again to the same parts, and its resolution against a page's address is a URL whose
// path holds no dot segments left to remove.
#include "fuzz/FuzzSupport.h"
#include "platform/net/Url.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  const std::optional<platform::Url> url = platform::Url::parse(text);
  if (!url) return 0;
  check(url->absoluteString() == text);
  const std::optional<platform::Url> again = platform::Url::parse(url->absoluteString());
  check(again && again->host() == url->host() && again->port() == url->port() &&
        again->encodedPath() == url->encodedPath() && again->query() == url->query());
  (void)url->lastPathComponent();
  (void)url->path();

  static const platform::Url base = *platform::Url::parse("http://ads.example/a/b/c?q#f");
  if (const std::optional<platform::Url> resolved = url->resolvedAgainst(base)) {
    check(!resolved->isRelative());
    check(platform::Url::parse(resolved->absoluteString()).has_value());
    // Dot segments are gone: resolving the path again against the base changes nothing.
    if (resolved->hasAuthority() && resolved->encodedPath().starts_with("/") &&
        !resolved->encodedPath().starts_with("//")) {
      const std::optional<platform::Url> again = base.resolve(resolved->encodedPath());
      check(again && again->encodedPath() == resolved->encodedPath());
    }
  }
  return 0;
}
