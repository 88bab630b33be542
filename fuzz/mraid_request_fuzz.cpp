// The rich-media interceptor's matching of a web view's request: the first line of the input is
// the address the page asks for, the rest the page that asks (its "Referer"). Only a request
// whose path ends in "mraid.js" is taken, never one of the implementation scripts themselves;
// a page the stash knows is found again by every spelling the stash promises (with a fragment,
// with a final "/", with the default port written) and by none once it is removed.
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Strings.h"
#include "platform/net/Url.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/VZAAdURLStash.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"

using tidora::VZAAdURLStash;
using tidora::VZAMRAIDInterceptor;
using tidora::fuzz::check;

namespace {

platform::ui::WebRequest requestOf(std::string_view url, std::string_view referer) {
  platform::ui::WebRequest request;
  request.url = std::string(url);
  request.headers.emplace_back("Referer", std::string(referer));
  return request;
}

// Every spelling of `page` the stash promises to find it by: with a fragment, with a final "/",
// and with its scheme's default port written after the host.
void checkSpellings(std::string_view page) {
  const auto url = platform::Url::parse(page);
  if (!url || url->port() || page.find('#') != std::string_view::npos) return;
  check(VZAAdURLStash::entryForURL(std::string(page) + "#top").has_value());
  if (page.ends_with('/')) return;
  check(VZAAdURLStash::entryForURL(std::string(page) + "/").has_value());
  // The port goes right after the host, written where the authority begins (in any case: the
  // URL keeps its host in lower case).
  const std::string& host = url->host();
  const size_t authority = page.find("://");
  if (host.empty() || authority == std::string_view::npos ||
      page.find('@') != std::string_view::npos) {
    return;
  }
  // Only the authority's host gets the port, however often the name stands elsewhere.
  const std::string lowered = platform::toLower(page);
  const size_t after = authority + 3 + host.size();
  if (lowered.compare(authority + 3, host.size(), host) != 0) return;
  // "http://h:/" writes an empty port: a port after it is no spelling of the page.
  if (page.substr(after).starts_with(':')) return;
  const std::string& scheme = url->scheme();
  const char* port = scheme == "http" ? ":80" : scheme == "https" ? ":443" : nullptr;
  if (!port) return;
  const std::string withPort =
      std::string(page.substr(0, after)) + port + std::string(page.substr(after));
  if (platform::Url::parse(withPort)) check(VZAAdURLStash::entryForURL(withPort).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  const size_t newline = text.find('\n');
  const std::string_view script = text.substr(0, newline);
  const std::string_view page =
      newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  const platform::ui::WebRequest request = requestOf(script, page);

  const bool taken = VZAMRAIDInterceptor::shouldRedirectForMRAID(request);
  if (taken) {
    const auto url = platform::Url::parse(script);
    check(url && url->lastPathComponent() == "mraid.js");
  }
  for (const auto& address : {VZAMRAIDInterceptor::bannerImplementationPath(),
                              VZAMRAIDInterceptor::interstitialImplementationPath(),
                              VZAMRAIDInterceptor::expandedBannerImplementationPath()}) {
    if (address) check(!VZAMRAIDInterceptor::shouldRedirectForMRAID(requestOf(*address, page)));
  }
  // A page nobody registered is no ad's.
  check(!VZAMRAIDInterceptor::canInitWithRequest(request));

  static const auto view = std::make_shared<platform::ui::View>();
  if (!VZAAdURLStash::canonicalURLForURL(page)) return 0;
  VZAAdURLStash::add(page, view, [] { return tidora::VZAMRAIDScript::Interstitial; });
  check(VZAAdURLStash::entryForURL(page).has_value());
  check(VZAMRAIDInterceptor::canInitWithRequest(request) ==
        (taken && VZAMRAIDInterceptor::refererURLFromRequest(request).has_value()));
  if (VZAMRAIDInterceptor::refererURLFromRequest(request)) {
    check(VZAMRAIDInterceptor::mraidLocationToLoad(request) ==
          VZAMRAIDInterceptor::interstitialImplementationPath());
  }
  checkSpellings(page);
  VZAAdURLStash::remove(page);
  check(!VZAAdURLStash::entryForURL(page).has_value());
  check(VZAAdURLStash::stash().empty());
  return 0;
}
