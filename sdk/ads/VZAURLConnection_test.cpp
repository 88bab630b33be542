/*
 * Exercises VZAURLConnection against a fake connection factory and checks what the delegate hears,
 * in which order, and what the shared memory cache keeps. A test starts a connection, then uses
 * the factory to play the server's side: redirect, respond, data, finish and fail one by one, or
 * answer for a whole transfer. UrlConnectionRecorder turns the reports into text lines, which are
 * compared as one list. The cache is static state shared by all connections, so the fixture
 * empties it around each test, and expiry follows a virtual clock that the test advances by hand.
 */
#include "sdk/ads/VZAURLConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "sdk/ads/FakeConnectionFactory.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZANumberUtilities.h"

namespace tidora {
namespace {

using platform::HttpError;
using platform::HttpHeaders;
using platform::Url;

// The parse result is dereferenced without a check, so pass literals that are known to parse.
Url urlConnectionUrl(std::string_view text) {
  return *Url::parse(text);
}

// Writes down each report as one line, so a test compares the whole sequence at once.
class UrlConnectionRecorder final : public VZAURLConnectionDelegate {
 public:
  std::vector<std::string> events;
  // Empty lets a redirect go on; a value is handed back for every redirect question until the test
  // changes it.
  std::optional<platform::Error> refusal;
  // The answer given at each response. While it stays false, a finished transfer leaves nothing in
  // the cache.
  bool allowCaching = false;

  std::optional<platform::Error> shouldRedirectToURL(const Url& url) override {
    // The question mark separates being asked about a redirect from being told of its response, so
    // a test can see which came first and whether the second came at all.
    events.push_back("redirect? " + url.absoluteString());
    return refusal;
  }
  void loadDidReceiveRedirectResponse(const platform::HttpResponse& response) override {
    events.push_back("redirect " + std::to_string(response.statusCode));
  }
  bool loadShouldUseCachedResponse(const platform::HttpResponse& response) override {
    events.push_back("response " + std::to_string(response.statusCode));
    return allowCaching;
  }
  void loadDidReceiveCachedResponse(const platform::HttpResponse& response) override {
    // X-Mark shows which stored response was served, since the status alone would look the same
    // for two of them. Without the header the line ends in a space: "cached 200 ".
    events.push_back("cached " + std::to_string(response.statusCode) + " " +
                     response.headers.get("X-Mark").value_or(""));
  }
  void loadDidFinish(const std::string& body, const Url& baseURL) override {
    events.push_back("finish [" + body + "] " + baseURL.absoluteString());
  }
  void loadDidFail(const std::optional<platform::Error>& error, int httpStatusCode) override {
    // A failure without an error object prints "none", which keeps it apart from an error whose
    // code is 0.
    events.push_back("fail " + (error ? std::to_string(error->code) : std::string("none")) + " " +
                     std::to_string(httpStatusCode));
  }
};

// A fake factory, a virtual clock and an empty memory cache, all put back at the end.
class VZAURLConnectionTest : public ::testing::Test {
 protected:
  // Clearing on the way in protects this test from entries left by code outside the fixture;
  // clearing on the way out protects whatever runs next. The destructor body runs while the clock
  // and the factory are still in place.
  VZAURLConnectionTest() { VZAURLConnection::clearCache(); }
  ~VZAURLConnectionTest() override { VZAURLConnection::clearCache(); }

  // Declared first so that it is built first and destroyed last: the connection, the recorder and
  // the factory are gone before real time returns.
  platform::testing::ScopedVirtualClock clock_{1'800'000'000};
  testing::ScopedFakeConnectionFactory factory_;
  // startWithURL takes its delegate as a weak pointer (Restarter below passes one), so the fixture
  // holds the strong reference that keeps the recorder listening for the whole test.
  std::shared_ptr<UrlConnectionRecorder> recorder_ = std::make_shared<UrlConnectionRecorder>();
  std::shared_ptr<VZAURLConnection> connection_ = VZAURLConnection::create();
};

TEST_F(VZAURLConnectionTest, BuildsAGetOrAPostWithTheLibrarysUserAgent) {
  // The agent string is process-wide, so it is read before the test changes it and written back at
  // the end.
  const std::string before = VZANetworkUtilities::userAgentString();
  VZANetworkUtilities::setUserAgentString("AdsAgent/1.0");
  connection_->startWithURL(urlConnectionUrl("http://127.0.0.1:9/ad?slotname=a"), recorder_);
  // An assertion that ends the test, because last() below needs a recorded connection to refer to.
  ASSERT_EQ(factory_->count(), 1u);
  const platform::HttpRequest& get = factory_->last().request;
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.url, "http://127.0.0.1:9/ad?slotname=a");
  EXPECT_EQ(get.userAgent, "AdsAgent/1.0");
  EXPECT_TRUE(get.body.empty());
  EXPECT_TRUE(factory_->last().started);
  // The request was never answered and still runs; without this stop the next start would be
  // ignored.
  connection_->stop();

  // Three bytes, from which the Content-Length of "3" checked below follows.
  const platform::Data body = {'a', '=', '1'};
  connection_->startWithURL(urlConnectionUrl("http://127.0.0.1:9/report"), body,
                            std::string("application/x-www-form-urlencoded"), recorder_);
  // Fetched again after the second start: last() now means the POST, while the earlier reference
  // belongs to the GET.
  const platform::HttpRequest& post = factory_->last().request;
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.body, body);
  EXPECT_EQ(post.headers.get("Content-Length"), "3");
  EXPECT_EQ(post.headers.get("Content-Type"), "application/x-www-form-urlencoded");
  connection_->stop();

  // A body without a type is no POST.
  connection_->startWithURL(urlConnectionUrl("http://127.0.0.1:9/report"), body, std::nullopt,
                            recorder_);
  EXPECT_EQ(factory_->last().request.method, "GET");
  // The agent cannot be unset; one that was set before comes back.
  VZANetworkUtilities::setUserAgentString(before);
}

TEST_F(VZAURLConnectionTest, RunsOneRequestAtATime) {
  const Url first = urlConnectionUrl("http://127.0.0.1:9/first");
  connection_->startWithURL(first, recorder_);
  connection_->startWithURL(urlConnectionUrl("http://127.0.0.1:9/second"), recorder_);
  EXPECT_EQ(factory_->count(), 1u) << "a second start while one runs is ignored";
  EXPECT_TRUE(connection_->isInProgress());
  // The ignored start must not overwrite the URL of the running request either.
  EXPECT_EQ(connection_->sourceURL(), first);

  connection_->stop();
  EXPECT_FALSE(connection_->isInProgress());
  EXPECT_EQ(connection_->sourceURL(), std::nullopt);
  EXPECT_EQ(connection_->destinationURL(), std::nullopt);
  // Stopping has to cancel the transfer underneath, and not merely forget about it.
  EXPECT_TRUE(factory_->at(0).cancelled);

  // The ignored start was not queued, so the second URL has to be started again by hand.
  connection_->startWithURL(urlConnectionUrl("http://127.0.0.1:9/second"), recorder_);
  ASSERT_EQ(factory_->count(), 2u) << "after stop a new start runs";
  EXPECT_TRUE(factory_->answer(200, {}, "two"));
  // These are all the lines since the test began, so neither the ignored start nor the stop
  // reported anything to the delegate.
  EXPECT_EQ(recorder_->events,
            (std::vector<std::string>{"response 200", "finish [two] http://127.0.0.1:9/second"}));
  EXPECT_FALSE(connection_->isInProgress());
}

TEST_F(VZAURLConnectionTest, NoConnectionFailsWithMinusOneAndStaysIdle) {
  factory_->setRefuse(true);
  connection_->startWithURL(urlConnectionUrl("http://127.0.0.1:9/ad"), recorder_);
  // Nothing is played on the factory here, so the failure is reported from within startWithURL.
  // There is no error object and no status, hence "none" and -1.
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"fail none -1"}));
  EXPECT_FALSE(connection_->isInProgress());

  factory_->setRefuse(false);
  connection_->startWithURL(urlConnectionUrl("http://127.0.0.1:9/ad"), recorder_);
  // A count of 1 shows that the refused attempt left no record and that the same connection can be
  // started again after it.
  EXPECT_EQ(factory_->count(), 1u);
  EXPECT_TRUE(connection_->isInProgress());
}

TEST_F(VZAURLConnectionTest, ReportsEachTransferAsItsDelegateShouldHear) {
  // One row: a name for the failure message, a script played on the factory, and the exact lines
  // the delegate should hear.
  struct Case {
    const char* name;
    std::function<void(testing::FakeConnectionFactory&)> play;
    std::vector<std::string> events;
  };
  // Without a redirect the base URL of the finish is the requested URL, so most rows append this
  // string to their expected line.
  const std::string start = "http://127.0.0.1:9/ad?slotname=s";
  // The failing rows show how the status is passed on: 400 known from a response stays 400, while
  // 0, meaning no response came, is reported as -1.
  const Case cases[] = {
      {"a redirect followed, the base URL is where it led",
       [](auto& f) {
         // Starts as the opposite of what is expected, so the check passes only if the factory
         // really wrote the result.
         bool followed = false;
         f.redirect(302, {{"X-Mark", "r"}}, "http://127.0.0.1:9/landed", &followed);
         EXPECT_TRUE(followed);
         f.answer(200, {}, "<p>ad</p>");
       },
       {"redirect? http://127.0.0.1:9/landed", "redirect 302", "response 200",
        "finish [<p>ad</p>] http://127.0.0.1:9/landed"}},
      {"a 404 page is a body like any other",
       [](auto& f) { f.answer(404, {}, "<p>no ad</p>"); },
       {"response 404", "finish [<p>no ad</p>] " + start}},
      {"a body that is not UTF-8 reads as no text",
       [](auto& f) { f.answer(200, {}, "\xff\xfe"); },
       {"response 200", "finish [] " + start}},
      {"a body in two pieces arrives whole, after a response that empties what came before",
       [](auto& f) {
         f.respond(200, {});
         // This piece is dropped when the second response arrives: the body starts again from
         // empty, and the finish reads "one two" without "lost".
         f.data("lost");
         f.respond(200, {});
         f.data("one ");
         f.data("two");
         f.finish();
       },
       {"response 200", "response 200", "finish [one two] " + start}},
      {"a cut after its status keeps the status",
       [](auto& f) {
         f.respond(400, {});
         // The partial body is not delivered: the expected lines hold a failure and no finish.
         f.data("<p>ha");
         f.fail(HttpError::ConnectionLost, 400);
       },
       {"response 400", "fail -1005 400"}},
      {"no answer at all fails with -1",
       [](auto& f) { f.fail(HttpError::ConnectionLost, 0); },
       {"fail -1005 -1"}},
      {"a time-out", [](auto& f) { f.fail(HttpError::Timeout, 0); }, {"fail -1001 -1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder and the connection serve all the rows, so the lines are cleared here, and each
    // start also proves that the row before left the connection idle.
    recorder_->events.clear();
    connection_->startWithURL(urlConnectionUrl(start), recorder_);
    c.play(*factory_);
    EXPECT_EQ(recorder_->events, c.events);
    EXPECT_FALSE(connection_->isInProgress());
    EXPECT_EQ(connection_->sourceURL(), std::nullopt);
  }
}

TEST_F(VZAURLConnectionTest, ARefusedRedirectFailsWithMinusOne) {
  // The code 17 comes back in the failure line, which proves that the delegate's own error is
  // passed on rather than replaced by a general one.
  recorder_->refusal = platform::Error("diz.irozur.izo", 17);
  connection_->startWithURL(urlConnectionUrl("http://127.0.0.1:9/ad"), recorder_);
  bool followed = true;
  ASSERT_TRUE(factory_->redirect(302, {}, "zozapeer://ad/banner", &followed));
  EXPECT_FALSE(followed);
  // There is no "redirect 302" line: the delegate is asked about the target first, and a refusal
  // ends the transfer before the redirect response would be reported.
  EXPECT_EQ(recorder_->events,
            (std::vector<std::string>{"redirect? zozapeer://ad/banner", "fail 17 -1"}));
  EXPECT_FALSE(connection_->isInProgress());
  EXPECT_FALSE(factory_->respond(200, {})) << "the refused transfer reports nothing more";
}

// Checks re-entrancy: the connection must be idle before it reports a finish, or the start made
// inside the report would be ignored, and it must look at its state again after reporting a
// redirect.
TEST_F(VZAURLConnectionTest, ADelegateMayStopOrRestartFromWithinAReport) {
  // A delegate that starts the next request when it hears of a finish.
  struct Restarter final : VZAURLConnectionDelegate {
    std::shared_ptr<VZAURLConnection> connection;
    // Weak, because an object that held a strong pointer to itself would never be freed.
    std::weak_ptr<Restarter> self;
    int finished = 0;
    std::optional<platform::Error> shouldRedirectToURL(const Url&) override { return {}; }
    void loadDidReceiveRedirectResponse(const platform::HttpResponse&) override {
      connection->stop();
    }
    bool loadShouldUseCachedResponse(const platform::HttpResponse&) override { return false; }
    void loadDidReceiveCachedResponse(const platform::HttpResponse&) override {}
    void loadDidFinish(const std::string&, const Url&) override {
      // Counting limits the restart to the first finish; otherwise every answer would start
      // another request.
      if (++finished == 1) connection->startWithURL(urlConnectionUrl("http://127.0.0.1:9/b"), self);
    }
    void loadDidFail(const std::optional<platform::Error>&, int) override {}
  };
  auto restarter = std::make_shared<Restarter>();
  restarter->connection = connection_;
  restarter->self = restarter;
  connection_->startWithURL(urlConnectionUrl("http://127.0.0.1:9/a"), restarter);
  factory_->answer(200, {}, "a");
  // One transfer for /a and one for /b, the latter started inside the answer to the former.
  ASSERT_EQ(factory_->count(), 2u);
  EXPECT_TRUE(connection_->isInProgress()) << "the request started from the finish runs";
  EXPECT_EQ(connection_->sourceURL(), urlConnectionUrl("http://127.0.0.1:9/b"));

  bool followed = true;
  factory_->redirect(302, {}, "http://127.0.0.1:9/c", &followed);
  EXPECT_FALSE(followed) << "a connection stopped while hearing a redirect does not follow it";
  EXPECT_FALSE(connection_->isInProgress());
}

TEST_F(VZAURLConnectionTest, TheCacheKeyNamesTheAdUnitOrTheWholeURL) {
  const auto key = [](std::string_view text) {
    return VZAURLConnection::cacheKeyForURL(urlConnectionUrl(text));
  };
  // The key is the MD5 of host, path and slotname value, joined without separators: "ads.test" +
  // "/mads/gma" + "u1". The scheme and the other parameters are left out.
  EXPECT_EQ(key("http://ads.test/mads/gma?slotname=u1&seq=1"),
            VZANumberUtilities::md5OfString("ads.test/mads/gmau1"));
  // The order of the parameters and the values of seq and preqs make no difference, so repeated
  // requests for one ad unit meet in one entry.
  EXPECT_EQ(key("http://ads.test/mads/gma?slotname=u1&seq=1"),
            key("http://ads.test/mads/gma?seq=2&slotname=u1&preqs=3"));
  EXPECT_NE(key("http://ads.test/mads/gma?slotname=u1"),
            key("http://ads.test/mads/gma?slotname=u2"));
  EXPECT_NE(key("http://ads.test/mads/gma?slotname=u1"),
            key("http://other.test/mads/gma?slotname=u1"));
  // Without a slotname the whole URL is hashed, scheme and query included, so a different seq
  // gives a different key.
  EXPECT_EQ(key("http://ads.test/mads/gma?seq=1"),
            VZANumberUtilities::md5OfString("http://ads.test/mads/gma?seq=1"));
  EXPECT_NE(key("http://ads.test/mads/gma?seq=1"), key("http://ads.test/mads/gma?seq=2"));
}

TEST_F(VZAURLConnectionTest, OneAdUnitsResponsesShareAnEntryOnceCachingIsAllowed) {
  const HttpHeaders kept = {{"Cache-Control", "max-age=300"}, {"X-Mark", "kept"}};
  recorder_->allowCaching = true;
  connection_->startWithURL(urlConnectionUrl("http://127.0.0.1:9/ad?slotname=m&seq=1"), recorder_);
  // The entry is filed under the URL that was requested, not the one the redirect led to: the
  // later lookup for /ad finds it although the body came from /final.
  factory_->redirect(302, {}, "http://127.0.0.1:9/final?slotname=m");
  factory_->answer(200, kept, "{\"ad\":1}");
  // The delegate's yes at the response switched this on, and it stays on, which lets the next
  // start look in the cache before sending anything.
  EXPECT_TRUE(connection_->allowCache());
  EXPECT_EQ(VZAURLConnection::memoryCache().count(), 1u);

  recorder_->events.clear();
  // Another seq and another parameter order, but the same host, path and slotname, hence the same
  // key.
  connection_->startWithURL(urlConnectionUrl("http://127.0.0.1:9/ad?seq=2&slotname=m"), recorder_);
  EXPECT_EQ(factory_->count(), 1u) << "served from the cache: nothing is sent";
  EXPECT_FALSE(connection_->isInProgress());
  // The finish names the stored base URL, where the redirect led, and not the URL of this start.
  // No "response" line appears, as the delegate is not asked again.
  EXPECT_EQ(recorder_->events,
            (std::vector<std::string>{"cached 200 kept",
                                      "finish [{\"ad\":1}] http://127.0.0.1:9/final?slotname=m"}));

  // Past its expiry the entry is removed when it is looked up, and the request goes out.
  clock_->advance(301);
  // The entry was good for 300 seconds and 301 have passed.
  connection_->startWithURL(urlConnectionUrl("http://127.0.0.1:9/ad?seq=3&slotname=m"), recorder_);
  EXPECT_EQ(factory_->count(), 2u);
  // The new request has not been answered yet, so the zero comes from the removal alone.
  EXPECT_EQ(VZAURLConnection::memoryCache().count(), 0u);
}

TEST_F(VZAURLConnectionTest, OnlyResponsesWithAFutureExpiryAreKept) {
  struct Case {
    const char* name;
    HttpHeaders headers;
    bool allow;
    // Whether one entry is expected in the cache after the answer.
    bool kept;
  };
  const Case cases[] = {
      {"max-age", {{"Cache-Control", "max-age=60"}}, true, true},
      {"no-cache", {{"Cache-Control", "max-age=60"}, {"Pragma", "no-cache"}}, true, false},
      {"no expiry at all", {}, true, false},
      {"an expiry that does not parse", {{"Expires", "soon"}}, true, false},
      {"caching not allowed", {{"Cache-Control", "max-age=60"}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VZAURLConnection::clearCache();
    // allowCache is never cleared, so each case gets a connection of its own.
    auto connection = VZAURLConnection::create();
    recorder_->allowCaching = c.allow;
    connection->startWithURL(urlConnectionUrl("http://127.0.0.1:9/ad?slotname=m"), recorder_);
    factory_->answer(200, c.headers, "{}");
    EXPECT_EQ(VZAURLConnection::memoryCache().count(), c.kept ? 1u : 0u);
  }
}

TEST_F(VZAURLConnectionTest, AResponseThatAllowsCachingIsAnsweredByAFreshEntry) {
  // Another connection filled the entry; this one learns only at its response that it may use it.
  auto filler = VZAURLConnection::create();
  recorder_->allowCaching = true;
  filler->startWithURL(urlConnectionUrl("http://127.0.0.1:9/ad?slotname=m"), recorder_);
  factory_->answer(200, {{"Cache-Control", "max-age=60"}, {"X-Mark", "first"}}, "old");

  recorder_->events.clear();
  connection_->startWithURL(urlConnectionUrl("http://127.0.0.1:9/ad?slotname=m&x=1"), recorder_);
  EXPECT_EQ(factory_->count(), 2u) << "caching was not yet allowed here: the request goes out";
  // The delegate's yes makes the connection look in the cache in the middle of the transfer. It
  // finds the filler's entry and delivers that instead of waiting for the body.
  factory_->respond(200, {{"X-Mark", "second"}});
  EXPECT_TRUE(factory_->last().cancelled) << "the request stops once the entry is delivered";
  EXPECT_FALSE(connection_->isInProgress());
  // The mark "first", the body "old" and a base URL without x=1 all come from the filler's
  // transfer, so nothing of the second response reaches the delegate except its status.
  EXPECT_EQ(recorder_->events,
            (std::vector<std::string>{"response 200", "cached 200 first",
                                      "finish [old] http://127.0.0.1:9/ad?slotname=m"}));
}

TEST_F(VZAURLConnectionTest, AFullCacheDropsItsOldestEntry) {
  VZAURLConnection::MemoryCache& cache = VZAURLConnection::memoryCache();
  // Every entry expires 60 seconds from now and the clock stands still in this test, so an entry
  // can go missing only through the count limit.
  const auto entry = [this](std::string mark) {
    platform::HttpResponse response;
    response.statusCode = 200;
    response.headers.set("X-Mark", mark);
    return VZACachedURLResponse(response, {}, platform::Clock::now().addingTimeInterval(60),
                                urlConnectionUrl("http://127.0.0.1:9/ad"));
  };
  // Fills the cache exactly to its limit with key0 to key24.
  for (size_t i = 0; i < VZAURLConnection::MemoryCache::kCountLimit; ++i) {
    cache.store("key" + std::to_string(i), entry(std::to_string(i)));
  }
  cache.store("key0", entry("0 again"));  // replacing an entry makes it the newest
  EXPECT_EQ(cache.count(), 25u);
  // The 26th key. After the replacement the order from oldest to newest is key1, key2 to key24,
  // key0, so key1 has to make room.
  cache.store("key25", entry("25"));
  EXPECT_EQ(cache.count(), 25u);
  EXPECT_EQ(cache.lookup("key1"), std::nullopt) << "the oldest entry went";
  ASSERT_TRUE(cache.lookup("key0"));
  EXPECT_EQ(cache.lookup("key0")->response().headers.get("X-Mark"), "0 again");
  EXPECT_TRUE(cache.lookup("key25"));
  // The next oldest is still there, so storing one entry too many drops exactly one.
  EXPECT_TRUE(cache.lookup("key2"));
}

}  // namespace
}  // namespace tidora
