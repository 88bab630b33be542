// The response cache against a loopback FakeServer that counts what reaches it: which answers
// are served without a request, which are asked about with a conditional request, what a 304,
// a new 200 or a removal does to the stored answer, damaged files, and the size bound. Time is
// a virtual clock; the server's dates are written from it.
#include "platform/net/ResponseCache.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HttpClient.h"

namespace platform {
namespace {

constexpr double kStart = 1700000000.0;

std::string httpDate(double seconds) {
  const auto t = static_cast<time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

// An origin for one path: the 200 carries `body` and `fields`; a request whose If-None-Match
// or If-Modified-Since matches the ETag or Last-Modified in `fields` gets a bodiless 304 with
// `fields` instead.
FakeServer::Handler origin(std::string body, HttpHeaders fields) {
  return [body, fields](const FakeRequest& request) {
    const auto etag = fields.get("ETag");
    const auto modified = fields.get("Last-Modified");
    const bool unchanged = (etag && request.headers.get("If-None-Match") == etag) ||
                           (modified && request.headers.get("If-Modified-Since") == modified);
    FakeResponse response = unchanged ? FakeResponse::text("", 304) : FakeResponse::text(body);
    for (const auto& [name, value] : fields.fields()) response.headers.add(name, value);
    return response;
  };
}

class ResponseCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.isRunning()); }

  double now() const { return Clock::now().secondsSince1970; }

  // A GET of `path` through `cache` (the test's own by default), as sendSync runs it.
  HttpResponse get(std::string_view path, std::shared_ptr<ResponseCache> cache = nullptr) {
    HttpRequest request = HttpRequest::get(server_.url(path));
    request.responseCache = cache ? cache : cache_;
    return HttpClient::sendSync(request);
  }

  // The requests that reached `path`.
  std::vector<FakeRequest> asked(std::string_view path) const {
    std::vector<FakeRequest> out;
    for (FakeRequest& r : server_.requests()) {
      if (r.path == path) out.push_back(std::move(r));
    }
    return out;
  }

  testing::ScopedTempDir temp_;
  testing::ScopedVirtualClock clock_{kStart};
  FakeServer server_;
  std::shared_ptr<ResponseCache> cache_ = ResponseCache::create(temp_ / "cache");
};

TEST_F(ResponseCacheTest, FreshnessDecidesWhetherTheSecondGetIsSent) {
  // Each answer carries an ETag so that it is stored whatever its freshness; a second GET after
  // `later` seconds is then either served from the cache or asked about (and answered 304).
  // Field values "@<n>" are HTTP dates n seconds from the first answer.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> fields;
    double later;
    bool sent;
  };
  const Case cases[] = {
      {"max-age, within", {{"Cache-Control", "max-age=60"}}, 59, false},
      {"max-age, past", {{"Cache-Control", "max-age=60"}}, 61, true},
      {"private is the user's own", {{"Cache-Control", "private, max-age=60"}}, 30, false},
      {"s-maxage is for shared caches", {{"Cache-Control", "s-maxage=600"}}, 1, true},
      {"no-cache asks every time", {{"Cache-Control", "no-cache, max-age=600"}}, 1, true},
      {"Expires ahead", {{"Expires", "@600"}}, 599, false},
      {"Expires passed", {{"Expires", "@600"}}, 601, true},
      {"Expires behind", {{"Expires", "@-10"}}, 0, true},
      {"Expires that is no date", {{"Expires", "0"}}, 0, true},
      {"max-age wins over Expires", {{"Cache-Control", "max-age=0"}, {"Expires", "@600"}}, 1, true},
      // The server's clock runs 1000 s ahead: freshness counts from its Date, not ours.
      {"Expires counts from Date", {{"Date", "@1000"}, {"Expires", "@1030"}}, 31, true},
      {"Expires from Date, within", {{"Date", "@1000"}, {"Expires", "@1030"}}, 29, false},
      {"Age already spent", {{"Cache-Control", "max-age=60"}, {"Age", "50"}}, 11, true},
      {"nothing explicit is stale", {}, 0, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/doc" + std::to_string(n++);
    HttpHeaders fields{{"ETag", "\"" + path + "\""}};
    for (const auto& [name, value] : c.fields) {
      fields.add(name,
                 value.starts_with("@") ? httpDate(now() + std::stod(value.substr(1))) : value);
    }
    server_.route("GET", path, origin("body of " + path, fields));

    EXPECT_EQ(get(path).bodyString(), "body of " + path);
    clock_->advance(c.later);
    const HttpResponse second = get(path);

    EXPECT_EQ(second.statusCode, 200);
    EXPECT_EQ(second.bodyString(), "body of " + path);
    const auto requests = asked(path);
    ASSERT_EQ(requests.size(), c.sent ? 2u : 1u);
    if (c.sent) {
      EXPECT_EQ(requests[1].headers.get("If-None-Match"), "\"" + path + "\"");
    }
  }
}

TEST_F(ResponseCacheTest, StaleAnswerIsAskedAboutWithItsValidatorAnd304ServesTheStoredBody) {
  struct Case {
    const char* validator;
    const char* value;
    const char* asked;
  };
  for (const Case& c :
       {Case{"ETag", "\"v1\"", "If-None-Match"},
        Case{"Last-Modified", "Tue, 01 Nov 2022 10:00:00 GMT", "If-Modified-Since"}}) {
    SCOPED_TRACE(c.validator);
    const std::string path = std::string("/") + c.validator;
    server_.route(
        "GET", path,
        origin("the stored body", {{c.validator, c.value}, {"Cache-Control", "max-age=0"}}));
    ASSERT_EQ(get(path).bodyString(), "the stored body");
    // The 304 gives the answer ten minutes more.
    server_.route("GET", path,
                  origin("not sent", {{c.validator, c.value}, {"Cache-Control", "max-age=600"}}));

    const HttpResponse second = get(path);
    EXPECT_EQ(second.statusCode, 200);
    EXPECT_EQ(second.bodyString(), "the stored body");
    EXPECT_EQ(second.headers.get("Cache-Control"), "max-age=600");
    clock_->advance(599);
    EXPECT_EQ(get(path).bodyString(), "the stored body");

    const auto requests = asked(path);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].headers.contains(c.asked));
    EXPECT_EQ(requests[1].headers.get(c.asked), c.value);
  }
}

TEST_F(ResponseCacheTest, NewAnswerOnRevalidationReplacesTheStoredOne) {
  server_.route("GET", "/lib", origin("version 1", {{"ETag", "\"1\""}}));
  ASSERT_EQ(get("/lib").bodyString(), "version 1");
  server_.route("GET", "/lib", origin("version 2", {{"ETag", "\"2\""}}));

  EXPECT_EQ(get("/lib").bodyString(), "version 2");
  EXPECT_EQ(get("/lib").bodyString(), "version 2");

  const auto requests = asked("/lib");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].headers.get("If-None-Match"), "\"1\"");
  EXPECT_EQ(requests[2].headers.get("If-None-Match"), "\"2\"");
}

TEST_F(ResponseCacheTest, WhatTheServerAnswersNextKeepsOrRemovesTheStoredAnswer) {
  // A stale stored answer with an ETag; the server's answer to the conditional request decides
  // whether the third GET still asks with it.
  struct Case {
    const char* name;
    FakeResponse next;
    bool kept;
  };
  FakeResponse noStore = FakeResponse::text("new, not to keep");
  noStore.headers.add("Cache-Control", "no-store");
  FakeResponse notModifiedNoStore = FakeResponse::text("", 304);
  notModifiedNoStore.headers.add("Cache-Control", "no-store");
  const Case cases[] = {
      {"200 with no-store", noStore, false},
      {"304 with no-store", notModifiedNoStore, false},
      {"404", FakeResponse::text("gone", 404), false},
      {"410", FakeResponse::text("gone", 410), false},
      {"500", FakeResponse::text("busy", 500), true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/entry" + std::to_string(n++);
    server_.route("GET", path, origin("first", {{"ETag", "\"e\""}}));
    ASSERT_EQ(get(path).bodyString(), "first");
    server_.route("GET", path, [&c](const FakeRequest&) { return c.next; });
    const HttpResponse second = get(path);
    EXPECT_EQ(second.statusCode, c.next.status == 304 ? 200 : c.next.status);
    EXPECT_EQ(second.bodyString(), c.next.status == 304 ? "first" : c.next.body);
    get(path);

    const auto requests = asked(path);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].headers.contains("If-None-Match"), c.kept);
  }
}

TEST_F(ResponseCacheTest, NoStoreAnswerIsNeverWritten) {
  server_.route("GET", "/secret",
                origin("secret", {{"Cache-Control", "no-store, max-age=600"}, {"ETag", "\"s\""}}));
  EXPECT_EQ(get("/secret").bodyString(), "secret");
  EXPECT_EQ(get("/secret").bodyString(), "secret");

  const auto requests = asked("/secret");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[1].headers.contains("If-None-Match"));
  EXPECT_TRUE(listDirectory(cache_->folder()).empty());
}

TEST_F(ResponseCacheTest, RequestsTheCacheMustNotAnswerPassItBy) {
  server_.route("GET", "/doc", origin("doc", {{"Cache-Control", "max-age=600"}}));
  server_.route("POST", "/doc", [](const FakeRequest&) {
    FakeResponse r = FakeResponse::text("posted");
    r.headers.add("Cache-Control", "max-age=600");
    return r;
  });
  server_.route("GET", "/moved", [this](const FakeRequest&) {
    FakeResponse r = FakeResponse::redirect(server_.url("/doc"));
    r.headers.add("Cache-Control", "max-age=600");
    return r;
  });
  ASSERT_EQ(get("/doc").bodyString(), "doc");  // stored, fresh for ten minutes

  HttpRequest post = HttpRequest::post(server_.url("/doc"), std::string_view("x"), "text/plain");
  post.responseCache = cache_;
  EXPECT_EQ(HttpClient::sendSync(post).bodyString(), "posted");
  EXPECT_EQ(HttpClient::sendSync(post).bodyString(), "posted");
  HttpRequest ownValidator = HttpRequest::get(server_.url("/doc"));
  ownValidator.headers.set("If-None-Match", "\"mine\"");
  ownValidator.responseCache = cache_;
  EXPECT_EQ(HttpClient::sendSync(ownValidator).bodyString(), "doc");
  // An answer that came through a redirect is not stored under the URL asked for.
  EXPECT_EQ(get("/moved").bodyString(), "doc");
  EXPECT_EQ(get("/moved").bodyString(), "doc");

  // The first GET of /doc, both posts, the GET with its own validator, and each redirect
  // followed to /doc (a hop the transfer follows is never answered from the cache).
  EXPECT_EQ(asked("/moved").size(), 2u);
  EXPECT_EQ(asked("/doc").size(), 6u);
}

TEST_F(ResponseCacheTest, DamagedStoredAnswerIsAMissAndIsReplaced) {
  struct Case {
    const char* name;
    std::function<std::string(std::string)> damage;
  };
  const Case cases[] = {
      {"cut short", [](std::string s) { return s.substr(0, s.size() - 3); }},
      {"cut in its header", [](std::string s) { return s.substr(0, 30); }},
      {"a flipped body byte",
       [](std::string s) {
         s.back() ^= 0x20;
         return s;
       }},
      {"a bad line",
       [](std::string s) { return s.replace(s.find("status: 200"), 11, "status: ok!"); }},
      {"empty", [](std::string) { return std::string(); }},
      {"foreign", [](std::string) { return std::string(4096, '\xff'); }},
  };
  server_.route("GET", "/table", origin("the table", {{"Cache-Control", "max-age=600"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.clearRequests();
    cache_->removeAll();
    ASSERT_EQ(get("/table").bodyString(), "the table");
    const auto files = listDirectory(cache_->folder());
    ASSERT_EQ(files.size(), 1u);
    const auto file = cache_->folder() / files[0];
    ASSERT_TRUE(writeFileAtomically(file, std::string_view(c.damage(*readFileString(file)))));

    // Read by a fresh cache too, as the next process would.
    for (auto cache : {cache_, ResponseCache::create(cache_->folder())}) {
      EXPECT_EQ(get("/table", cache).bodyString(), "the table");
    }
    EXPECT_EQ(asked("/table").size(), 2u) << "the damaged file was served";
    EXPECT_TRUE(parseCachedResponse(*readFileString(file)).has_value()) << "not replaced";
  }
}

TEST_F(ResponseCacheTest, SizeBoundLetsTheLeastRecentlyUsedGoFirst) {
  const std::string body(1000, 'x');
  for (const char* path : {"/a", "/b", "/c", "/d"}) {
    server_.route("GET", path, origin(body, {{"Cache-Control", "max-age=600"}}));
  }
  server_.route("GET", "/big", origin(body + body, {{"Cache-Control", "max-age=600"}}));
  // One answer's file, to size the bounds by: room for three and a half, and nothing much
  // larger than one.
  get("/a");
  const uint64_t one = cache_->totalBytes();
  ASSERT_GT(one, body.size());
  server_.clearRequests();
  const auto folder = temp_ / "small";
  auto cache =
      ResponseCache::create(folder, {.totalBytes = 3 * one + one / 2, .entryBytes = one + 100});

  for (const char* path : {"/a", "/b", "/c", "/a", "/d", "/big", "/big"}) get(path, cache);
  for (const char* path : {"/a", "/c", "/d", "/b"}) get(path, cache);

  // /a was used after /b, so /b went when /d came; /big was never kept.
  EXPECT_EQ(asked("/a").size(), 1u);
  EXPECT_EQ(asked("/c").size(), 1u);
  EXPECT_EQ(asked("/d").size(), 1u);
  EXPECT_EQ(asked("/b").size(), 2u);
  EXPECT_EQ(asked("/big").size(), 2u);
  EXPECT_EQ(cache->totalBytes(), 3 * one);
  EXPECT_EQ(listDirectory(folder).size(), 3u);
  // A smaller bound in the next process trims what the last one kept.
  EXPECT_EQ(ResponseCache::create(folder, {.totalBytes = 2 * one + one / 2})->totalBytes(),
            2 * one);
  EXPECT_EQ(listDirectory(folder).size(), 2u);

  // A bound smaller than one answer keeps none, whatever the per-answer bound says.
  auto tiny = ResponseCache::create(temp_ / "tiny", {.totalBytes = one - 1});
  get("/c", tiny);
  get("/c", tiny);
  EXPECT_EQ(asked("/c").size(), 3u);
  EXPECT_TRUE(listDirectory(temp_ / "tiny").empty());
}

TEST_F(ResponseCacheTest, AsynchronousFreshAnswerComesOnTheMainLoopWithoutARequest) {
  server_.route("GET", "/ad", origin("config", {{"Cache-Control", "max-age=600"}}));
  HttpClient client;
  std::vector<std::string> bodies;
  for (int i = 0; i < 2; ++i) {
    HttpRequest request = HttpRequest::get(server_.url("/ad"));
    request.responseCache = cache_;
    client.start(request, [&](HttpResponse r) {
      EXPECT_TRUE(isMainThread());
      bodies.push_back(r.bodyString());
    });
    EXPECT_EQ(bodies.size(), static_cast<size_t>(i)) << "called back inline";
    ASSERT_TRUE(
        RunLoop::main().runUntil([&] { return bodies.size() > static_cast<size_t>(i); }, 5));
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"config", "config"}));
  EXPECT_EQ(asked("/ad").size(), 1u);
}

TEST(CachedResponseFile, RoundTripsEveryField) {
  CachedResponse entry;
  entry.url = "http://127.0.0.1:1/a?b=c d";
  entry.headers = {{"ETag", "W/\"x: y\""}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}};
  entry.body = {0, '\n', '\n', 0xff, 'z'};
  entry.requestTime = 1700000000.25;
  entry.responseTime = 1700000001.5;

  const auto back = parseCachedResponse(encodeCachedResponse(entry));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->url, entry.url);
  EXPECT_EQ(back->statusCode, 200);
  EXPECT_EQ(back->headers, entry.headers);
  EXPECT_EQ(back->body, entry.body);
  EXPECT_DOUBLE_EQ(back->requestTime, entry.requestTime);
  EXPECT_DOUBLE_EQ(back->responseTime, entry.responseTime);
}

}  // namespace
}  // namespace platform
