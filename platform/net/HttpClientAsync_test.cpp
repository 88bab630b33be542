// HttpClient::start: completions on the main run loop, redirect questions, cancelling, and many
// requests at once, against a loopback FakeServer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <tuple>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HttpClient.h"

namespace platform {
namespace {

// Drives asynchronous requests end to end: a test starts them against routes of a loopback server,
// then runs the main loop by hand until a completion has stored its result in a captured local.
// The test body is itself on the main thread, so no completion can run until it enters
// RunLoop::main(). That is why those locals need no lock, while what the request observer writes
// does. Waits carry a limit, usually kWait seconds, so a lost completion fails the test instead of
// hanging it.
constexpr double kWait = 5.0;

class HttpClientAsyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test waits on a server that never
    // came up.
    ASSERT_TRUE(server_.isRunning());
    // The answer repeats the query's n, which ties it to its request: /echo?n=7 answers "7".
    server_.route("GET", "/echo",
                  [](const FakeRequest& r) { return FakeResponse::text(r.queryValue("n")); });
    server_.route("GET", "/slow", [](const FakeRequest&) {
      FakeResponse r = FakeResponse::text("late");
      r.delaySeconds = 3;  // longer than any wait below; cut short when the server stops
      return r;
    });
  }

  // The order matters: the client stops before the server it talks to.
  FakeServer server_;
  HttpClient client_;
};

TEST_F(HttpClientAsyncTest, CompletionRunsOnceOnTheMainLoop) {
  // The same promises are checked on a client the test owns and on the process-wide one.
  for (HttpClient* client : {&client_, &HttpClient::shared()}) {
    int calls = 0;
    bool onMain = false;
    std::optional<HttpResponse> response;
    client->start(HttpRequest::get(server_.url("/echo?n=7")), [&](HttpResponse r) {
      ++calls;
      onMain = isMainThread();
      response = std::move(r);
    });
    EXPECT_EQ(calls, 0);  // never inline, even for a fast answer

    ASSERT_TRUE(RunLoop::main().runUntil([&] { return calls > 0; }, kWait));
    // The wait above ends at the first call; running the loop a little longer gives a wrongly
    // repeated completion the chance to show in the count.
    RunLoop::main().runFor(0.01);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(response->bodyString(), "7");
  }
}

TEST_F(HttpClientAsyncTest, FailuresArriveThroughTheCompletion) {
  int closed = 0;
  {
    // Starting a server and destroying it at once yields a port on which nothing listens any more,
    // so a connection to it is refused.
    FakeServer gone;
    closed = gone.port();
  }
  std::optional<HttpResponse> refused;
  client_.start(HttpRequest::get("http://127.0.0.1:" + std::to_string(closed) + "/"),
                [&](HttpResponse r) { refused = std::move(r); });
  std::optional<HttpResponse> timedOut;
  HttpRequest slow = HttpRequest::get(server_.url("/slow"));
  // Far below the route's delay of 3 seconds, so the time-out ends the exchange before the answer
  // can.
  slow.timeoutSeconds = 0.2;
  client_.start(slow, [&](HttpResponse r) { timedOut = std::move(r); });

  // Both requests are in flight together and may fail in either order, so the wait is for the
  // pair.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return refused && timedOut; }, kWait));
  EXPECT_EQ(refused->error, HttpError::CannotConnect);
  EXPECT_EQ(timedOut->error, HttpError::Timeout);
}

TEST_F(HttpClientAsyncTest, RedirectQuestionsAreAskedOnTheMainLoop) {
  server_.route("GET", "/old", [](const FakeRequest&) {
    FakeResponse r = FakeResponse::redirect("/echo?n=moved", 301);
    // The header lets the callback prove that it was handed the redirect's own answer, not just a
    // target URL.
    r.headers.set("X-Reason", "renamed");
    return r;
  });
  // Declining makes the redirect itself the final response (301, empty body); agreeing leads on to
  // /echo and its 200 with "moved".
  for (const bool follow : {false, true}) {
    SCOPED_TRACE(follow);
    std::vector<std::string> reasons;
    bool askedOnMain = false;
    std::optional<HttpResponse> response;
    HttpRequest request = HttpRequest::get(server_.url("/old"));
    request.redirectPolicy = RedirectPolicy::Ask;
    request.shouldFollowRedirect = [&](const HttpResponse& redirect) {
      askedOnMain = isMainThread();
      reasons.push_back(redirect.headers.get("X-Reason").value_or(""));
      return follow;
    };
    client_.start(request, [&](HttpResponse r) { response = std::move(r); });

    ASSERT_TRUE(RunLoop::main().runUntil([&] { return response.has_value(); }, kWait));
    EXPECT_TRUE(askedOnMain);
    // One element also means one question: the single hop is not asked about twice.
    EXPECT_EQ(reasons, std::vector<std::string>{"renamed"});
    EXPECT_EQ(response->statusCode, follow ? 200 : 301);
    EXPECT_EQ(response->bodyString(), follow ? "moved" : "");
  }
}

// Every exchange reaches the observer, whether it ran on the network thread or in sendSync:
// each hop of an asked redirect, an error status and a refused connection; a cancelled one
// does not, and nothing does once the observer is removed.
TEST_F(HttpClientAsyncTest, TheObserverIsToldOfEveryFinishedExchange) {
  server_.route("GET", "/old",
                [](const FakeRequest&) { return FakeResponse::redirect("/echo?n=moved", 302); });
  server_.route("POST", "/missing", [](const FakeRequest&) { return FakeResponse::text("", 404); });
  struct Seen {
    std::string method, url;
    int status;
    HttpError error;
  };
  // The observer runs on the network thread for start() and on this thread for sendSync, so the
  // list needs a lock.
  std::mutex mutex;
  std::vector<Seen> seen;
  HttpClient::setRequestObserver(
      [&](const std::string& method, const std::string& url, const HttpResponse& r) {
        std::lock_guard lock(mutex);
        seen.push_back({method, url, r.statusCode, r.error});
      });
  int closed = 0;
  {
    FakeServer gone;
    closed = gone.port();
  }
  const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(closed) + "/";

  int done = 0;
  HttpRequest redirected = HttpRequest::get(server_.url("/old"));
  redirected.redirectPolicy = RedirectPolicy::Ask;
  redirected.shouldFollowRedirect = [](const HttpResponse&) { return true; };
  client_.start(redirected, [&](HttpResponse) { ++done; });
  // Each request is waited for before the next begins. Exchanges running side by side could finish
  // in any order, and the list is compared by position.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done == 1; }, kWait));
  client_.start(HttpRequest::get(refusedUrl), [&](HttpResponse) { ++done; });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done == 2; }, kWait));
  HttpClient::sendSync(HttpRequest::post(server_.url("/missing"), "x", "text/plain"));
  // Cancelled straight away, well before the delayed answer; the short run of the loop then gives
  // a stray report or completion time to appear.
  client_.start(HttpRequest::get(server_.url("/slow")), [&](HttpResponse) { ++done; })->cancel();
  RunLoop::main().runFor(0.05);
  // The observer refers to locals of this test, so it has to be removed before they go out of
  // scope.
  HttpClient::setRequestObserver(nullptr);
  HttpClient::sendSync(HttpRequest::get(server_.url("/echo?n=1")));

  std::lock_guard lock(mutex);
  // Two hops of the redirect, the refused connection and the 404 make four. The check is fatal
  // because the loop below indexes seen by the expected entries.
  ASSERT_EQ(seen.size(), 4u);
  // A refused connection has status 0 and an error, whereas a 404 is a completed exchange and
  // carries HttpError::None.
  const std::vector<std::tuple<std::string, std::string, int, HttpError>> expected = {
      {"GET", server_.url("/old"), 302, HttpError::None},
      {"GET", server_.url("/echo?n=moved"), 200, HttpError::None},
      {"GET", refusedUrl, 0, HttpError::CannotConnect},
      {"POST", server_.url("/missing"), 404, HttpError::None},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].method, std::get<0>(expected[i]));
    EXPECT_EQ(seen[i].url, std::get<1>(expected[i]));
    EXPECT_EQ(seen[i].status, std::get<2>(expected[i]));
    EXPECT_EQ(seen[i].error, std::get<3>(expected[i]));
  }
}

TEST_F(HttpClientAsyncTest, CancelledInFlightIsDroppedWithoutItsCompletion) {
  // The completion captures a copy of this pointer, so the use count stays above 1 until the
  // client has destroyed the completion.
  auto sentinel = std::make_shared<int>(0);
  bool called = false;
  auto task = client_.start(HttpRequest::get(server_.url("/slow")),
                            [&called, sentinel](HttpResponse) { called = true; });
  // Once the server has counted the request, the cancel is sure to hit a transfer under way, not
  // one still waiting to be sent.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return server_.requestCount() == 1; }, kWait));
  task->cancel();
  EXPECT_TRUE(task->isCancelled());

  // The client lets go of the completion (and what it captured) long before the server would
  // answer, so the transfer really was abandoned rather than waited out.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return sentinel.use_count() == 1; }, 2.0));
  EXPECT_FALSE(called);

  // The client carries on with other work.
  std::optional<HttpResponse> next;
  client_.start(HttpRequest::get(server_.url("/echo?n=1")),
                [&](HttpResponse r) { next = std::move(r); });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return next.has_value(); }, kWait));
  EXPECT_EQ(next->bodyString(), "1");
  EXPECT_FALSE(called);
}

TEST_F(HttpClientAsyncTest, CancelOnMainWinsOverAnAnswerAlreadyQueued) {
  bool called = false;
  auto task = client_.start(HttpRequest::get(server_.url("/echo?n=2")),
                            [&](HttpResponse) { called = true; });
  // Wait, without running the loop, until the answer sits in the main loop's queue.
  for (int i = 0; i < 5000 && RunLoop::main().pendingCount() == 0; ++i) {
    // At 1 ms a turn, 5000 turns bound the wait to roughly five seconds or somewhat more.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Without an answer in the queue, the cancel would merely stop a transfer and the case meant
  // here would go untested.
  ASSERT_GT(RunLoop::main().pendingCount(), 0u);
  task->cancel();
  // Draining the queue gives the queued delivery its turn, so the flag shows that it was dropped
  // and not just still waiting.
  RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, kWait);
  EXPECT_FALSE(called);
}

TEST_F(HttpClientAsyncTest, ManyConcurrentRequestsEachGetTheirOwnAnswer) {
  // Eight times the six connections allowed to one host, so many of these requests have to wait
  // for a free one.
  constexpr int kCount = 48;
  std::vector<std::optional<std::string>> bodies(kCount);
  std::vector<int> calls(kCount, 0);
  int done = 0;
  for (int i = 0; i < kCount; ++i) {
    client_.start(HttpRequest::get(server_.url("/echo?n=" + std::to_string(i))),
                  [&, i](HttpResponse r) {
                    ++calls[i];
                    ++done;
                    // A failure is stored as text, so the comparison below prints its message
                    // beside the expected number.
                    bodies[i] = r.ok() ? r.bodyString() : "error: " + r.errorMessage;
                  });
  }
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done == kCount; }, 10.0));
  RunLoop::main().runFor(0.01);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(calls[i], 1) << i;
    EXPECT_EQ(bodies[i], std::to_string(i));
  }
  // As many requests at the server as were started: none was sent twice.
  EXPECT_EQ(server_.requestCount(), static_cast<size_t>(kCount));
}

TEST_F(HttpClientAsyncTest, StartIsSafeFromOtherThreads) {
  constexpr int kThreads = 4;
  int done = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      client_.start(HttpRequest::get(server_.url("/echo?n=" + std::to_string(t))),
                    [&](HttpResponse r) { done += r.succeeded() ? 1 : 0; });
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done == kThreads; }, kWait));
}

TEST_F(HttpClientAsyncTest, RequestsInFlightHoldVirtualTimeStill) {
  testing::ScopedVirtualClock clock(1000.0);
  std::optional<HttpResponse> response;
  client_.start(HttpRequest::get(server_.url("/echo?n=v")),
                [&](HttpResponse r) { response = std::move(r); });
  // Without the hold the loop would jump straight to its deadline and give up.
  const bool arrived = RunLoop::main().runUntil([&] { return response.has_value(); }, 3600.0);
  const double elapsed = clock.elapsed();
  ASSERT_TRUE(arrived);
  EXPECT_LT(elapsed, 3600.0);
  EXPECT_EQ(response->bodyString(), "v");
}

// A machine so busy that the loop's short grace is spent before a loopback answer comes: a
// request that its own time-out ends still holds the clock; one that may wait forever does not.
TEST_F(HttpClientAsyncTest, ARequestWithATimeOutHoldsVirtualTimePastTheShortGrace) {
  server_.route("GET", "/late", [](const FakeRequest&) {
    FakeResponse r = FakeResponse::text("late");
    // Sixty times the 5 ms grace set below, so the grace is long spent when the answer comes.
    r.delaySeconds = 0.3;
    return r;
  });
  // Shortens the loop's grace for one scope; the destructor sets it to 5 even when a fatal
  // assertion leaves the scope early.
  struct ShortGrace {
    ShortGrace() { RunLoop::main().setBackgroundGrace(0.005); }
    ~ShortGrace() { RunLoop::main().setBackgroundGrace(5); }
  };
  struct Case {
    double timeoutSeconds;
    bool arrivesFirst;
  };
  // With a time-out of 10 the clock stands still, the answer arrives and 0 virtual seconds pass.
  // With 0, meaning none, the clock is let go after 5 ms and jumps to the deadline, so runUntil
  // gives up with 60 seconds elapsed and no answer.
  for (const Case& c : {Case{10, true}, Case{0, false}}) {
    SCOPED_TRACE(c.timeoutSeconds);
    testing::ScopedVirtualClock clock(1000.0);
    std::optional<HttpResponse> response;
    HttpRequest request = HttpRequest::get(server_.url("/late"));
    request.timeoutSeconds = c.timeoutSeconds;
    {
      const ShortGrace grace;
      client_.start(request, [&](HttpResponse r) { response = std::move(r); });
      EXPECT_EQ(RunLoop::main().runUntil([&] { return response.has_value(); }, 60.0),
                c.arrivesFirst);
    }
    EXPECT_EQ(clock.elapsed(), c.arrivesFirst ? 0.0 : 60.0);
    // The grace is 5 again, ample for the 0.3 second delay, so the case that gave up now gets its
    // answer too. This also lets the completion run while the local it writes to still exists.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return response.has_value(); }, 60.0));
    EXPECT_EQ(response->bodyString(), "late");
  }
}

TEST(HttpClientLifetimeTest, CancelAfterTheClientIsGoneIsHarmless) {
  FakeServer server;
  server.route("GET", "/slow", [](const FakeRequest&) {
    FakeResponse r = FakeResponse::text("late");
    r.delaySeconds = 3;
    return r;
  });
  bool called = false;
  // Declared outside the block so that the handle outlives the client that issued it.
  std::shared_ptr<HttpTask> task;
  {
    HttpClient client;
    task =
        client.start(HttpRequest::get(server.url("/slow")), [&](HttpResponse) { called = true; });
    // Makes sure that the client is destroyed with the transfer in flight.
    RunLoop::main().runUntil([&] { return server.requestCount() == 1; }, kWait);
  }
  task->cancel();
  // Runs whatever might still be queued for the main loop before checking that the completion
  // never ran.
  RunLoop::main().runFor(0.01);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace platform
