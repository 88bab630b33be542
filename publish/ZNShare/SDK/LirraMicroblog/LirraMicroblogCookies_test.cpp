// Forgetting a log-in also forgets the web-login host's cookies, so that its authorize page asks
// the user again; the cookies of other hosts stay. A program of its own: it starts the web
// engine, whose store the cookies live in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/net/HostRoles.h"
#include "platform/ui/HTTPCookieStorage.h"
#include "platform/ui/WebView.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblog.h"

namespace tidora {
namespace {

using platform::ui::HTTPCookie;
using platform::ui::HTTPCookieStorage;

HTTPCookie lirraCookie(std::string name, std::string domain, bool secure = false,
                       std::string path = "/") {
  HTTPCookie cookie;
  cookie.name = std::move(name);
  cookie.value = "v";
  cookie.domain = std::move(domain);
  cookie.path = std::move(path);
  cookie.isSecure = secure;
  return cookie;
}

TEST(LirraMicroblogCookiesTest, RemovingTheAuthDataDeletesOnlyTheLoginHostsCookies) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
  // The bundle's role, whatever scheme a test or deployment gives it.
  platform::HostRoles::shared().setOverride(std::string(LirraMicroblog::kWebLoginHostRole),
                                            "http://lirra-login.tidora.invalid");
  HTTPCookieStorage& store = HTTPCookieStorage::sharedHTTPCookieStorage();
  for (const HTTPCookie& cookie :
       {lirraCookie("session", "lirra-login.tidora.invalid"),
        lirraCookie("secure", "lirra-login.tidora.invalid", true),
        lirraCookie("page", "lirra-login.tidora.invalid", false, "/3/oauth2"),
        lirraCookie("wide", ".tidora.invalid"), lirraCookie("api", "lirra.tidora.invalid"),
        lirraCookie("other", "other.invalid")}) {
    ASSERT_TRUE(store.setCookie(cookie)) << cookie.name;
  }

  auto client = LirraMicroblog::create("1234567890", "secret", "http://r.invalid/cb", {});
  client->removeAuthData();

  std::vector<std::string> left;
  for (const HTTPCookie& cookie : store.cookies()) left.push_back(cookie.name);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"api", "other"}));

  for (const HTTPCookie& cookie : store.cookies()) store.deleteCookie(cookie);
  platform::HostRoles::shared().clearOverride(LirraMicroblog::kWebLoginHostRole);
}

}  // namespace
}  // namespace tidora
