// Requests that carry a cookie store, against a loopback FakeServer: what one answer sets, the
// next request sends, on every hop of a redirect and whichever way the request is sent.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/CookieStore.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HttpClient.h"

namespace platform {
namespace {

class HttpClientCookiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.isRunning());
    // /set sets what its "c" parameter says; every path answers with the Cookie field it got.
    server_.route("GET", "/set", [](const FakeRequest& r) {
      FakeResponse response = FakeResponse::text(r.headers.get("Cookie").value_or(""));
      for (const auto& [name, value] : r.query) {
        if (name == "c") response.headers.add("Set-Cookie", value);
      }
      return response;
    });
    for (const char* path : {"/read", "/a/read", "/b/read"}) {
      server_.route("GET", path, [](const FakeRequest& r) {
        return FakeResponse::text(r.headers.get("Cookie").value_or(""));
      });
    }
    // A login that sets its cookie on the redirect to the page that needs it.
    server_.route("GET", "/login", [](const FakeRequest&) {
      FakeResponse response = FakeResponse::redirect("/a/read");
      response.headers.add("Set-Cookie", "session=s1; Path=/a");
      response.headers.add("Set-Cookie", "everywhere=e1");
      return response;
    });
    server_.route("GET", "/loop", [](const FakeRequest&) {
      FakeResponse response = FakeResponse::redirect("/loop");
      response.headers.add("Set-Cookie", "loops=1");
      return response;
    });
    server_.route("GET", "/cut", [](const FakeRequest&) {
      FakeResponse response = FakeResponse::text("never all of it");
      response.headers.add("Set-Cookie", "cut=1");
      response.hangUp = true;
      return response;
    });
  }

  HttpRequest withStore(const std::string& path) const {
    HttpRequest request = HttpRequest::get(server_.url(path));
    request.cookieStore = store_;
    return request;
  }

  // The Cookie field each request for `path` brought, in order.
  std::vector<std::string> sentTo(const std::string& path) const {
    std::vector<std::string> sent;
    for (const FakeRequest& r : server_.requests()) {
      if (r.path == path) sent.push_back(r.headers.get("Cookie").value_or("-"));
    }
    return sent;
  }

  std::shared_ptr<CookieStore> store_ = CookieStore::create();
  FakeServer server_;
  HttpClient client_;
};

TEST_F(HttpClientCookiesTest, ACookieSetByOneAnswerIsSentWithTheNext) {
  // Sent one way, then the other: both share the store.
  const HttpResponse first = HttpClient::sendSync(withStore("/set?c=a%3D1&c=b%3D2%3B%20Path%3D/b"));
  ASSERT_TRUE(first.succeeded()) << first.errorMessage;
  EXPECT_EQ(first.bodyString(), "");

  std::optional<HttpResponse> second;
  client_.start(withStore("/set?c=a%3D3"), [&](HttpResponse r) { second = std::move(r); });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return second.has_value(); }, 5));
  EXPECT_EQ(second->bodyString(), "a=1");

  EXPECT_EQ(HttpClient::sendSync(withStore("/b/read")).bodyString(), "b=2; a=3");
  EXPECT_EQ(store_->cookieHeaderForUrl(server_.url("/b/x")), "b=2; a=3");

  // A request without the store neither sends nor keeps any.
  HttpRequest plain = HttpRequest::get(server_.url("/set?c=plain%3D1"));
  EXPECT_EQ(HttpClient::sendSync(plain).bodyString(), "");
  EXPECT_EQ(store_->cookieHeaderForUrl(server_.url("/")), "a=3");

  // A Cookie field of the caller's own goes first, in the same field.
  HttpRequest own = withStore("/read");
  own.headers.set("Cookie", "mine=0");
  EXPECT_EQ(HttpClient::sendSync(own).bodyString(), "mine=0; a=3");
}

TEST_F(HttpClientCookiesTest, EveryHopOfARedirectKeepsAndSendsItsOwnCookies) {
  struct Mode {
    const char* name;
    RedirectPolicy policy;
    bool async;
  };
  const Mode modes[] = {
      {"follow, sync", RedirectPolicy::Follow, false},
      {"follow, async", RedirectPolicy::Follow, true},
      {"ask, sync", RedirectPolicy::Ask, false},
      {"ask, async", RedirectPolicy::Ask, true},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    store_->deleteAllCookies();
    server_.clearRequests();
    HttpRequest request = withStore("/login");
    request.redirectPolicy = mode.policy;
    int asked = 0;
    if (mode.policy == RedirectPolicy::Ask) {
      request.shouldFollowRedirect = [&](const HttpResponse&) {
        // The redirect's cookies are kept before anyone is asked about it.
        EXPECT_EQ(store_->cookieHeaderForUrl(server_.url("/a/x")), "session=s1; everywhere=e1");
        ++asked;
        return true;
      };
    }
    std::optional<HttpResponse> response;
    if (mode.async) {
      client_.start(request, [&](HttpResponse r) { response = std::move(r); });
      ASSERT_TRUE(RunLoop::main().runUntil([&] { return response.has_value(); }, 5));
    } else {
      response = HttpClient::sendSync(request);
    }
    ASSERT_TRUE(response->succeeded()) << response->errorMessage;
    EXPECT_EQ(response->finalUrl, server_.url("/a/read"));
    EXPECT_EQ(response->bodyString(), "session=s1; everywhere=e1");
    EXPECT_EQ(sentTo("/login"), std::vector<std::string>{"-"});
    EXPECT_EQ(asked, mode.policy == RedirectPolicy::Ask ? 1 : 0);
    // The cookie of one path does not go to another.
    EXPECT_EQ(HttpClient::sendSync(withStore("/b/read")).bodyString(), "everywhere=e1");
  }
}

TEST_F(HttpClientCookiesTest, FollowingHopByHopStillStopsEndlessRedirects) {
  for (const bool async : {false, true}) {
    SCOPED_TRACE(async);
    store_->deleteAllCookies();
    server_.clearRequests();
    HttpRequest request = withStore("/loop");
    request.maxRedirects = 3;
    std::optional<HttpResponse> response;
    if (async) {
      client_.start(request, [&](HttpResponse r) { response = std::move(r); });
      ASSERT_TRUE(RunLoop::main().runUntil([&] { return response.has_value(); }, 5));
    } else {
      response = HttpClient::sendSync(request);
    }
    EXPECT_EQ(response->error, HttpError::TooManyRedirects);
    // The first request and three redirects; from the second on, each brings the cookie.
    EXPECT_EQ(sentTo("/loop"), (std::vector<std::string>{"-", "loops=1", "loops=1", "loops=1"}));
  }
}

TEST_F(HttpClientCookiesTest, AnAnswerCutShortStillSetsItsCookies) {
  const HttpResponse response = HttpClient::sendSync(withStore("/cut"));
  EXPECT_EQ(response.error, HttpError::ConnectionLost);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(store_->cookieHeaderForUrl(server_.url("/")), "cut=1");
}

}  // namespace
}  // namespace platform
