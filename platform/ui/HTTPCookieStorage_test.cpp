#include "platform/ui/HTTPCookieStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/CookieStore.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/WebEngine.h"
#include "platform/ui/WebView.h"

namespace platform::ui {
namespace {

// A page at "/page" for a web view to load, so that its requests and scripts run on the
// server's host.
void servePlainPage(FakeServer& server) {
  server.route("GET", "/page", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text("<p>page</p>");
    response.contentType = "text/html";
    return response;
  });
}

std::vector<std::string> namesOf(std::vector<HTTPCookie> cookies) {
  std::vector<std::string> names;
  for (const HTTPCookie& cookie : cookies) names.push_back(cookie.name + "=" + cookie.value);
  std::sort(names.begin(), names.end());
  return names;
}

HTTPCookie cookie(std::string name, std::string value, std::string domain, std::string path = "/") {
  HTTPCookie made;
  made.name = std::move(name);
  made.value = std::move(value);
  made.domain = std::move(domain);
  made.path = std::move(path);
  return made;
}

// Counts the loads of the web views it is the delegate of that ended, well or not.
struct PageLoadEnds {
  class Delegate : public WebViewDelegate {
   public:
    void webViewDidFinishLoad(WebView&) override { ++ended; }
    void didFailLoadWithError(WebView&, const WebError&) override { ++ended; }
    int ended = 0;
  };
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

// A process that shows no page never loads the engine for its cookies: reading and deleting
// answer from the process's store. (Its own suite, so its own process: no other test has
// started the engine.)
TEST(HTTPCookieStorageWithoutEngineTest, ReadingAndDeletingLeaveTheEngineUnloaded) {
  HTTPCookieStorage& store = HTTPCookieStorage::sharedHTTPCookieStorage();
  EXPECT_TRUE(store.cookies().empty());
  EXPECT_TRUE(store.cookiesForURL("https://lirra-login.tidora.invalid/").empty());
  store.deleteCookie(cookie("session", "1", "lirra-login.tidora.invalid"));
  EXPECT_EQ(webengine::runningEngine(), nullptr);
  // A cookie without a name or host is refused before anything starts.
  EXPECT_FALSE(store.setCookie(cookie("", "1", "a.invalid")));
  EXPECT_FALSE(store.setCookie(cookie("a", "1", "")));
  EXPECT_EQ(webengine::runningEngine(), nullptr);
}

// The store is the process's own: a cookie set before any page shows is kept without the
// engine, for the pages and requests to come.
TEST(HTTPCookieStorageWithoutEngineTest, SettingKeepsTheCookieWithoutLoadingTheEngine) {
  HTTPCookieStorage& store = HTTPCookieStorage::sharedHTTPCookieStorage();
  ASSERT_TRUE(store.setCookie(cookie("session", "1", ".tidora.invalid")));
  EXPECT_EQ(namesOf(store.cookiesForURL("https://lirra-login.tidora.invalid/")),
            std::vector<std::string>{"session=1"});
  EXPECT_EQ(CookieStore::shared()->cookieHeaderForUrl("https://api.tidora.invalid/"), "session=1");
  store.deleteCookie(cookie("session", "", ".tidora.invalid"));
  EXPECT_TRUE(store.cookies().empty());
  EXPECT_EQ(webengine::runningEngine(), nullptr);
}

// Pages and HTTP requests that carry the process's store see one set of cookies: what an answer
// set is in the engine once it starts, and goes with a page's request and into its scripts.
TEST(HTTPCookieStorageLateEngineTest, CookiesHeldBeforeTheEngineStartsReachItsPages) {
  FakeServer server;
  server.route("GET", "/http", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text("set");
    response.headers.add("Set-Cookie", "early=e; Max-Age=3600");
    return response;
  });
  servePlainPage(server);
  HttpRequest request = HttpRequest::get(server.url("/http"));
  request.cookieStore = CookieStore::shared();
  ASSERT_TRUE(HttpClient::sendSync(request).succeeded());
  ASSERT_EQ(webengine::runningEngine(), nullptr);

  std::string why;
  if (!WebView::engineAvailable(&why)) {
    CookieStore::shared()->deleteAllCookies();
    GTEST_SKIP() << "no web engine here: " << why;
  }
  auto page = WebView::create(Rect{0, 0, 100, 100});
  PageLoadEnds ends;
  page->setDelegate(ends.delegate);
  page->loadRequest(WebRequest{server.url("/page")});
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return ends.delegate->ended == 1; }, 20));
  EXPECT_EQ(server.lastRequest("/page").headers.get("Cookie"), "early=e");
  EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("document.cookie"), "early=e");

  HTTPCookieStorage& store = HTTPCookieStorage::sharedHTTPCookieStorage();
  for (const HTTPCookie& held : store.cookies()) store.deleteCookie(held);
}

class HTTPCookieStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine here: " << why;
  }
  // The store is the process's: every test leaves it empty, as it found it.
  void TearDown() override {
    for (const HTTPCookie& held : store_.cookies()) store_.deleteCookie(held);
  }

  HTTPCookieStorage& store_ = HTTPCookieStorage::sharedHTTPCookieStorage();
};

TEST_F(HTTPCookieStorageTest, ACookieGoesOnlyWhereItsHostPathAndSchemeAllow) {
  HTTPCookie secure = cookie("token", "s", "login.tidora.invalid");
  secure.isSecure = true;
  HTTPCookie deep = cookie("deep", "d", "login.tidora.invalid", "/account");
  HTTPCookie wide = cookie("wide", "w", ".tidora.invalid");
  HTTPCookie lapsed = cookie("old", "o", "login.tidora.invalid");
  lapsed.expiresDate = 1000000000;  // 2001
  HTTPCookie other = cookie("other", "x", "other.invalid");
  for (const HTTPCookie& each : {secure, deep, wide, lapsed, other}) {
    ASSERT_TRUE(store_.setCookie(each)) << each.name;
  }

  const struct {
    std::string url;
    std::vector<std::string> sent;
  } cases[] = {
      {"https://login.tidora.invalid/", {"token=s", "wide=w"}},
      {"http://login.tidora.invalid/", {"wide=w"}},
      {"https://login.tidora.invalid/account/x", {"deep=d", "token=s", "wide=w"}},
      {"https://api.tidora.invalid/", {"wide=w"}},
      {"https://other.invalid/", {"other=x"}},
      {"https://nobody.invalid/", {}},
      {"ftp://login.tidora.invalid/", {}},
      {"not a url", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(namesOf(store_.cookiesForURL(c.url)), c.sent) << c.url;
  EXPECT_EQ(namesOf(store_.cookies()),
            (std::vector<std::string>{"deep=d", "other=x", "token=s", "wide=w"}));
}

TEST_F(HTTPCookieStorageTest, ACookieIsReplacedByNameHostAndPathAndDeletedWhateverItsValue) {
  HTTPCookie first = cookie("session", "1", "login.tidora.invalid");
  first.expiresDate = 4102444800;  // 2100
  first.isHTTPOnly = true;
  ASSERT_TRUE(store_.setCookie(first));
  std::vector<HTTPCookie> held = store_.cookies();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0], first);
  EXPECT_FALSE(held[0].isSessionOnly());

  ASSERT_TRUE(store_.setCookie(cookie("session", "2", "login.tidora.invalid")));
  ASSERT_TRUE(store_.setCookie(cookie("session", "3", "login.tidora.invalid", "/other")));
  ASSERT_TRUE(store_.setCookie(cookie("session", "4", "else.tidora.invalid")));
  EXPECT_EQ(namesOf(store_.cookies()),
            (std::vector<std::string>{"session=2", "session=3", "session=4"}));

  // The caller names the cookie; the value it holds does not matter.
  store_.deleteCookie(cookie("session", "anything", "login.tidora.invalid"));
  EXPECT_EQ(namesOf(store_.cookies()), (std::vector<std::string>{"session=3", "session=4"}));
  store_.deleteCookie(cookie("missing", "", "login.tidora.invalid"));
  EXPECT_EQ(store_.cookies().size(), 2u);
}

// Pages and the app share one store: what a server sets in one web view, the app reads, and
// what the app sets, another web view sends.
TEST_F(HTTPCookieStorageTest, EveryWebViewSharesTheStoreWithTheApp) {
  FakeServer server;
  server.route("GET", "/set", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text("<p>set</p>");
    response.contentType = "text/html";
    response.headers.add("Set-Cookie", "fromPage=p; Path=/");
    return response;
  });
  server.route("GET", "/read", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text("<p>read</p>");
    response.contentType = "text/html";
    return response;
  });
  class Ends : public WebViewDelegate {
   public:
    void webViewDidFinishLoad(WebView&) override { ++ended; }
    void didFailLoadWithError(WebView&, const WebError&) override { ++ended; }
    int ended = 0;
  };
  auto ends = std::make_shared<Ends>();
  auto setter = WebView::create(Rect{0, 0, 100, 100});
  auto reader = WebView::create(Rect{0, 0, 100, 100});
  setter->setDelegate(ends);
  reader->setDelegate(ends);

  setter->loadRequest(WebRequest{server.url("/set")});
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return ends->ended == 1; }, 20));
  EXPECT_EQ(namesOf(store_.cookiesForURL(server.url("/"))),
            (std::vector<std::string>{"fromPage=p"}));

  ASSERT_TRUE(store_.setCookie(cookie("fromApp", "a", "127.0.0.1")));
  reader->loadRequest(WebRequest{server.url("/read")});
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return ends->ended == 2; }, 20));
  const std::string sent = server.lastRequest("/read").headers.get("Cookie").value_or("");
  EXPECT_NE(sent.find("fromPage=p"), std::string::npos) << sent;
  EXPECT_NE(sent.find("fromApp=a"), std::string::npos) << sent;
}

// The HTTP client and the pages share the store both ways: a cookie an answer to a plain
// request sets goes with a page's request (and into its scripts unless HttpOnly), and one a
// page's script sets goes with the next plain request.
TEST_F(HTTPCookieStorageTest, HttpRequestsAndPagesShareTheStoreBothWays) {
  FakeServer server;
  server.route("GET", "/http", [](const FakeRequest& r) {
    FakeResponse response = FakeResponse::text(r.headers.get("Cookie").value_or(""));
    response.headers.add("Set-Cookie", "fromHttp=h; Path=/");
    response.headers.add("Set-Cookie", "hidden=x; Path=/; HttpOnly");
    return response;
  });
  servePlainPage(server);
  HttpRequest request = HttpRequest::get(server.url("/http"));
  request.cookieStore = CookieStore::shared();
  std::optional<HttpResponse> answered;
  HttpClient::shared().start(request, [&](HttpResponse r) { answered = std::move(r); });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return answered.has_value(); }, 20));
  ASSERT_TRUE(answered->succeeded()) << answered->errorMessage;

  auto page = WebView::create(Rect{0, 0, 100, 100});
  PageLoadEnds ends;
  page->setDelegate(ends.delegate);
  page->loadRequest(WebRequest{server.url("/page")});
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return ends.delegate->ended == 1; }, 20));
  EXPECT_EQ(server.lastRequest("/page").headers.get("Cookie"), "fromHttp=h; hidden=x");
  EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("document.cookie"), "fromHttp=h");

  page->stringByEvaluatingJavaScriptFromString(
      "document.cookie = 'fromScript=s; path=/'; document.cookie = 'fromHttp=changed; path=/'");
  const std::string wanted = "fromHttp=changed; hidden=x; fromScript=s";
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] { return CookieStore::shared()->cookieHeaderForUrl(server.url("/")) == wanted; }, 20))
      << CookieStore::shared()->cookieHeaderForUrl(server.url("/"));
  answered.reset();
  HttpClient::shared().start(request, [&](HttpResponse r) { answered = std::move(r); });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return answered.has_value(); }, 20));
  EXPECT_EQ(answered->bodyString(), wanted);
}

}  // namespace
}  // namespace platform::ui
