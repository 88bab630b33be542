// CookieStore: reading "Set-Cookie" as browsers do, which cookies go with which URL, expiry on
// the platform clock, and replacing, deleting and telling of changes.
#include "platform/net/CookieStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

constexpr double kCookieNow = 1700000000.0;  // 2023-11-14 22:13:20 UTC

Cookie storedCookie(std::string name, std::string value, std::string domain,
                    std::string path = "/") {
  Cookie made;
  made.name = std::move(name);
  made.value = std::move(value);
  made.domain = std::move(domain);
  made.path = std::move(path);
  return made;
}

std::vector<std::string> cookieNames(const std::vector<Cookie>& cookies) {
  std::vector<std::string> names;
  for (const Cookie& cookie : cookies) names.push_back(cookie.name + "=" + cookie.value);
  return names;
}

TEST(CookieStoreParseTest, ASetCookieFieldIsReadAsBrowsersReadIt) {
  struct Case {
    std::string field;
    std::string url;
    std::optional<Cookie> cookie;
  };
  const auto made = [](std::string name, std::string value, std::string domain, std::string path,
                       std::optional<double> expires = std::nullopt, bool secure = false,
                       bool httpOnly = false) {
    Cookie cookie =
        storedCookie(std::move(name), std::move(value), std::move(domain), std::move(path));
    cookie.expiresDate = expires;
    cookie.isSecure = secure;
    cookie.isHTTPOnly = httpOnly;
    return std::optional<Cookie>(cookie);
  };
  const Case cases[] = {
      // Host-only, with the path up to the URL's last "/".
      {"a=1", "http://ads.example.com/dir/page?x=1", made("a", "1", "ads.example.com", "/dir")},
      {"a=1", "http://ads.example.com/page", made("a", "1", "ads.example.com", "/")},
      {"a=1", "http://ads.example.com", made("a", "1", "ads.example.com", "/")},
      {"a=1", "http://ADS.Example.com./", made("a", "1", "ads.example.com", "/")},
      // Blanks around names and values go; quotes and "=" inside a value stay.
      {" a = 1 ; path = /p ", "http://h.example.com/", made("a", "1", "h.example.com", "/p")},
      {"a=\"q=1\"", "http://h.example.com/", made("a", "\"q=1\"", "h.example.com", "/")},
      {"a=", "http://h.example.com/", made("a", "", "h.example.com", "/")},
      // No name, no "=", control bytes: nothing is set.
      {"=1", "http://h.example.com/", std::nullopt},
      {"lonely", "http://h.example.com/", std::nullopt},
      {"", "http://h.example.com/", std::nullopt},
      {"a=1\r\nX: y", "http://h.example.com/", std::nullopt},
      // Only web URLs take cookies.
      {"a=1", "ftp://h.example.com/", std::nullopt},
      {"a=1", "not a url", std::nullopt},
      // Domain: the host itself or a domain above it, with or without a leading ".", any case.
      {"a=1; Domain=example.com", "http://ads.example.com/", made("a", "1", ".example.com", "/")},
      {"a=1; domain=.EXAMPLE.com", "http://ads.example.com/", made("a", "1", ".example.com", "/")},
      {"a=1; Domain=ads.example.com", "http://ads.example.com/",
       made("a", "1", ".ads.example.com", "/")},
      {"a=1; Domain=", "http://ads.example.com/", made("a", "1", "ads.example.com", "/")},
      // A look-alike, a sibling, a domain below, a top-level domain: refused.
      {"a=1; Domain=ample.com", "http://example.com/", std::nullopt},
      {"a=1; Domain=badexample.com", "http://example.com/", std::nullopt},
      {"a=1; Domain=other.example.com", "http://ads.example.com/", std::nullopt},
      {"a=1; Domain=x.ads.example.com", "http://ads.example.com/", std::nullopt},
      {"a=1; Domain=com", "http://example.com/", std::nullopt},
      // An address covers nothing but itself.
      {"a=1; Domain=127.0.0.1", "http://127.0.0.1:8080/", made("a", "1", "127.0.0.1", "/")},
      {"a=1; Domain=0.0.1", "http://127.0.0.1:8080/", std::nullopt},
      // Path: the last one wins; one that is no absolute path leaves the default.
      {"a=1; Path=/x; Path=/y", "http://h.example.com/", made("a", "1", "h.example.com", "/y")},
      {"a=1; Path=rel", "http://h.example.com/d/p", made("a", "1", "h.example.com", "/d")},
      // Secure and HttpOnly in any case; plain http may not set a Secure one.
      {"a=1; SECURE; httponly", "https://h.example.com/",
       made("a", "1", "h.example.com", "/", std::nullopt, true, true)},
      {"a=1; Secure", "http://h.example.com/", std::nullopt},
      // Expiry: Max-Age from now, and over Expires wherever it stands.
      {"a=1; Max-Age=60", "http://h.example.com/",
       made("a", "1", "h.example.com", "/", kCookieNow + 60)},
      {"a=1; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "http://h.example.com/",
       made("a", "1", "h.example.com", "/", kCookieNow + 60)},
      {"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "http://h.example.com/",
       made("a", "1", "h.example.com", "/", 1445412480.0)},
      {"a=1; expires=Wednesday, 21-Oct-15 07:28:00 GMT", "http://h.example.com/",
       made("a", "1", "h.example.com", "/", 1445412480.0)},
      {"a=1; Max-Age=0", "http://h.example.com/", made("a", "1", "h.example.com", "/", kCookieNow)},
      {"a=1; Max-Age=-5", "http://h.example.com/",
       made("a", "1", "h.example.com", "/", kCookieNow)},
      // What does not read as a number or a date is left out.
      {"a=1; Max-Age=6o", "http://h.example.com/", made("a", "1", "h.example.com", "/")},
      {"a=1; Expires=soon", "http://h.example.com/", made("a", "1", "h.example.com", "/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " from " + c.url);
    const std::optional<Cookie> parsed = parseSetCookie(c.field, c.url, kCookieNow);
    ASSERT_EQ(parsed.has_value(), c.cookie.has_value());
    if (parsed) {
      EXPECT_EQ(*parsed, *c.cookie);
    }
  }
}

class CookieStoreTest : public ::testing::Test {
 protected:
  // Sets the cookie as an answer from `url` would, failing the test when it sets nothing.
  void answer(const std::string& url, const std::string& field) {
    HttpHeaders headers{{"Set-Cookie", field}};
    ASSERT_EQ(store_.setCookiesFromHeaders(url, headers), 1) << field;
  }

  testing::ScopedVirtualClock clock_{kCookieNow};
  const std::shared_ptr<CookieStore> owned_ = CookieStore::create();
  CookieStore& store_ = *owned_;
};

TEST_F(CookieStoreTest, ACookieGoesOnlyWhereItsHostPathAndSchemeAllow) {
  answer("http://www.example.com/", "host=1");
  answer("http://www.example.com/", "wide=2; Domain=example.com");
  answer("http://www.example.com/account/login", "deep=3; Path=/account");
  answer("http://www.example.com/dir/", "slash=4; Path=/dir/");
  answer("https://www.example.com/", "secure=5; Secure");
  answer("http://127.0.0.1:8080/x", "loop=6; Path=/");

  const struct {
    std::string url;
    std::string sent;
  } cases[] = {
      {"http://www.example.com/", "host=1; wide=2"},
      {"https://www.example.com/", "host=1; wide=2; secure=5"},
      {"http://WWW.EXAMPLE.COM/", "host=1; wide=2"},
      // A domain cookie goes to the domain itself and below; a host-only one does not.
      {"http://example.com/", "wide=2"},
      {"http://a.b.example.com/", "wide=2"},
      {"http://badexample.com/", ""},
      {"http://www.example.com.evil.test/", ""},
      // Paths match by whole segments; longer paths go first.
      {"http://www.example.com/account", "deep=3; host=1; wide=2"},
      {"http://www.example.com/account/x?y", "deep=3; host=1; wide=2"},
      {"http://www.example.com/accounts", "host=1; wide=2"},
      {"http://www.example.com/dir/x", "slash=4; host=1; wide=2"},
      {"http://www.example.com/dir", "host=1; wide=2"},
      // The port does not matter; the host does.
      {"http://127.0.0.1:9999/", "loop=6"},
      {"http://127.0.0.2:8080/", ""},
      {"ftp://www.example.com/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(store_.cookieHeaderForUrl(c.url), c.sent) << c.url;
}

TEST_F(CookieStoreTest, ACookieLapsesOnThePlatformClock) {
  answer("http://h.example.com/", "short=1; Max-Age=60");
  answer("http://h.example.com/", "dated=2; Expires=Wed, 15 Nov 2023 22:13:20 GMT");  // +1 day
  answer("http://h.example.com/", "session=3");
  EXPECT_EQ(store_.cookieHeaderForUrl("http://h.example.com/"), "short=1; dated=2; session=3");

  clock_->advance(59);
  EXPECT_EQ(store_.cookieHeaderForUrl("http://h.example.com/"), "short=1; dated=2; session=3");
  clock_->advance(1);
  EXPECT_EQ(store_.cookieHeaderForUrl("http://h.example.com/"), "dated=2; session=3");
  clock_->advance(86400);
  EXPECT_EQ(cookieNames(store_.cookies()), std::vector<std::string>{"session=3"});

  // An answer that sets a lapsed cookie deletes the one it names; one that names none sets
  // nothing.
  answer("http://h.example.com/", "session=gone; Max-Age=0");
  answer("http://h.example.com/", "never=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT");
  EXPECT_TRUE(store_.cookies().empty());
}

TEST_F(CookieStoreTest, ACookieIsReplacedByNameDomainAndPathKeepingItsPlace) {
  answer("http://h.example.com/", "a=1");
  answer("http://h.example.com/", "b=2");
  answer("http://h.example.com/", "a=3");                      // replaces a=1, stays first
  answer("http://h.example.com/", "a=4; Path=/other");         // another path: another cookie
  answer("http://h.example.com/", "a=5; Domain=example.com");  // another domain: another one
  EXPECT_EQ(cookieNames(store_.cookies()), (std::vector<std::string>{"a=3", "b=2", "a=4", "a=5"}));

  // Deleting names the cookie; its value does not matter.
  EXPECT_TRUE(store_.deleteCookie(storedCookie("a", "whatever", "H.example.com")));
  EXPECT_FALSE(store_.deleteCookie(storedCookie("a", "", "h.example.com")));
  // A conditional delete spares a cookie whose value moved on.
  EXPECT_FALSE(store_.deleteCookieIfUnchanged(storedCookie("b", "old", "h.example.com")));
  EXPECT_TRUE(store_.deleteCookieIfUnchanged(storedCookie("b", "2", "h.example.com")));
  EXPECT_EQ(cookieNames(store_.cookies()), (std::vector<std::string>{"a=4", "a=5"}));

  // A cookie must name itself and its domain, and stay within a browser's size.
  EXPECT_FALSE(store_.setCookie(storedCookie("", "1", "h.example.com")));
  EXPECT_FALSE(store_.setCookie(storedCookie("n", "1", "")));
  EXPECT_FALSE(store_.setCookie(
      storedCookie("n", std::string(CookieStore::kMaxNameAndValueBytes, 'v'), "h.example.com")));
  HttpHeaders tooLong{{"Set-Cookie", "n=" + std::string(CookieStore::kMaxNameAndValueBytes, 'v')}};
  EXPECT_EQ(store_.setCookiesFromHeaders("http://h.example.com/", tooLong), 0);
  store_.deleteAllCookies();
  EXPECT_TRUE(store_.cookies().empty());
}

TEST_F(CookieStoreTest, TheObserverHearsOfChangesOnly) {
  std::atomic<int> heard{0};
  store_.setChangeObserver([&] { ++heard; });
  answer("http://h.example.com/", "a=1");
  EXPECT_EQ(heard, 1);
  answer("http://h.example.com/", "a=1");  // the same cookie again changes nothing
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(store_.setCookie(storedCookie("a", "2", "h.example.com")));
  EXPECT_EQ(heard, 2);
  store_.deleteCookie(storedCookie("missing", "", "h.example.com"));
  EXPECT_EQ(heard, 2);
  store_.deleteAllCookies();
  EXPECT_EQ(heard, 3);
  store_.setChangeObserver(nullptr);
  answer("http://h.example.com/", "b=1");
  EXPECT_EQ(heard, 3);
}

TEST_F(CookieStoreTest, AFullStoreLetsTheOldestGo) {
  for (size_t i = 0; i <= CookieStore::kMaxCookies; ++i) {
    ASSERT_TRUE(store_.setCookie(storedCookie("c" + std::to_string(i), "v", "h.example.com")));
  }
  const std::vector<Cookie> held = store_.cookies();
  ASSERT_EQ(held.size(), CookieStore::kMaxCookies);
  EXPECT_EQ(held.front().name, "c1");
  EXPECT_EQ(held.back().name, "c" + std::to_string(CookieStore::kMaxCookies));
}

TEST_F(CookieStoreTest, ThreadsSettingAndReadingAtOnceLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) {
        HttpHeaders headers{{"Set-Cookie", "t" + std::to_string(t) + "_" + std::to_string(i) +
                                               "=1; Domain=example.com"}};
        store_.setCookiesFromHeaders("http://h.example.com/", headers);
        (void)store_.cookieHeaderForUrl("http://x.example.com/");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(store_.cookiesForUrl("http://example.com/").size(), size_t{kThreads * kEach});
}

}  // namespace
}  // namespace platform
