/*
 * Runs WendleHttpAsyncTask against local HTTP servers and checks which delegate outcome each
 * answer leads to, then tests the URL helpers and WendleHTTPResponse without a network. A fixture
 * test hands a RecordingDelegate to a task, lets outcome() run the main loop until a report
 * arrives, and compares that report with the last error held by WendleNetworkUtil. That error
 * outlives a single test, so the fixture resets it on both sides, and the table-driven loops clear
 * it together with the old reports before each case. RawServer supplies the malformed and
 * truncated answers.
 */
#include "sdk/wendle/WendleHttpAsyncTask.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "sdk/wendle/WendleConnectionDelegate.h"
#include "sdk/wendle/WendleNetworkUtil.h"

namespace tidora {
namespace {

platform::Data bytes(std::string_view text) {
  return platform::Data(text.begin(), text.end());
}

// One delegate call, held as copies of the response and the tag, so a report can still be read
// after its task has been destroyed.
struct Report {
  std::string outcome;
  WendleHTTPResponse response;
  std::string tag;
};

class RecordingDelegate : public WendleHttpAsyncTaskDelegate {
 public:
  void requestSuccessful(WendleHttpAsyncTask& task, const WendleHTTPResponse& response) override {
    reports.push_back({"successful", response, task.tag()});
  }
  void requestDidFail(WendleHttpAsyncTask& task, const WendleHTTPResponse& response) override {
    reports.push_back({"failed", response, task.tag()});
  }
  // Recorded under its own name so that a cancel report would show up in the list; the
  // cancellation test expects none.
  void requestDidCancel(WendleHttpAsyncTask& task, const WendleHTTPResponse& response) override {
    reports.push_back({"cancelled", response, task.tag()});
  }
  std::vector<Report> reports;
};

// A server on 127.0.0.1 that answers one connection with raw bytes and hangs up: answers no
// HTTP library would send.
class RawServer {
 public:
  // The port in `address` is left at zero, so the kernel picks a free one and parallel test runs
  // do not collide.
  explicit RawServer(std::string answer) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // getsockname() overwrites `address` with the bound address, which is the only way to learn
    // the port the kernel chose; url() needs it.
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(socket_, 1);
    // The socket already listens when the thread starts, so a client may connect before accept()
    // is reached and simply waits in the backlog. The answer is moved into the closure and lives
    // as long as the thread's work.
    thread_ = std::thread([this, answer = std::move(answer)] {
      const int client = ::accept(socket_, nullptr, nullptr);
      if (client < 0) return;
      // The request is read, though its content is ignored, because closing a socket with unread
      // input can reset the connection and destroy the answer before the client sees it.
      // MSG_NOSIGNAL keeps a client that hung up early from killing the test process with SIGPIPE.
      char request[4096];
      (void)::recv(client, request, sizeof request, 0);
      (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(client);
    });
  }
  // The shutdown wakes an accept() that is still blocked because no client ever came; without it
  // the join would hang.
  ~RawServer() {
    ::shutdown(socket_, SHUT_RDWR);
    // The join comes before the close, so the descriptor number cannot be reused by someone else
    // while the thread may still pass it to accept().
    thread_.join();
    ::close(socket_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/wsa.do"; }

 private:
  int socket_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class WendleHttpAsyncTaskTest : public ::testing::Test {
 protected:
  WendleHttpAsyncTaskTest() {
    WendleNetworkUtil::resetForTesting();
    // The mixed-case header name is deliberate: the success test looks it up in lower case and
    // checks that the original spelling is gone.
    server.route("POST", "/wsa.do", [](const platform::FakeRequest&) {
      platform::FakeResponse answer = platform::FakeResponse::text("stored");
      answer.headers.set("X-Wendle-Block", "B7");
      return answer;
    });
    server.route("GET", "/moved", [this](const platform::FakeRequest&) {
      return platform::FakeResponse::redirect(server.url("/here"), 301);
    });
    server.route("GET", "/here",
                 [](const platform::FakeRequest&) { return platform::FakeResponse::text("here"); });
    // Redirects to itself, so following it can never reach a final answer; the transport failure
    // test relies on this.
    server.route("GET", "/loop", [this](const platform::FakeRequest&) {
      return platform::FakeResponse::redirect(server.url("/loop"), 301);
    });
    server.route("GET", "/unchanged", [](const platform::FakeRequest&) {
      return platform::FakeResponse::text("", 304);
    });
  }
  ~WendleHttpAsyncTaskTest() override { WendleNetworkUtil::resetForTesting(); }

  // Runs the main loop until the delegate heard an outcome.
  const Report& outcome() {
    EXPECT_TRUE(
        platform::RunLoop::main().runUntil([this] { return !delegate->reports.empty(); }, 30));
    // Exactly one report is expected: a task that reported twice would fail here even if its first
    // report was right.
    EXPECT_EQ(delegate->reports.size(), 1u);
    // After a timeout the list is empty and front() would be undefined, so a placeholder with
    // outcome "none" lets the caller's checks fail normally. The returned reference points into
    // the delegate's list and dies with the next reports.clear().
    if (delegate->reports.empty()) delegate->reports.push_back({"none", {{}, 0, {}, {}}, ""});
    return delegate->reports.front();
  }

  // Declared ahead of the server, so the virtual clock is in place before the server is built and
  // is removed only after the server is gone.
  platform::testing::ScopedVirtualClock clock{1000};
  platform::FakeServer server;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(WendleHttpAsyncTaskTest, A2xxAnswerIsSuccessfulAndClearsTheLastError) {
  // Moves the shared network state away from the fixture's fresh reset, so the check for no last
  // error at the end looks at what the successful request left behind.
  WendleNetworkUtil::setNetworkLikelyNotReachable();
  auto task =
      WendleHttpAsyncTask::post(server.url("/wsa.do"), bytes("body"),
                                WendleHttpAsyncTask::HeaderFields{{"X-Api", "k"}}, delegate);
  // The tag is set after post() has returned and still reaches the report, because the outcome is
  // delivered later, while outcome() runs the main loop.
  task->setTag("B7");
  const Report& report = outcome();
  EXPECT_EQ(report.outcome, "successful");
  EXPECT_EQ(report.tag, "B7");
  EXPECT_EQ(report.response.statusCode(), 200);
  EXPECT_EQ(report.response.body(), bytes("stored"));
  EXPECT_EQ(report.response.error(), std::nullopt);
  // Header names arrive lower-cased.
  EXPECT_EQ(report.response.headers().at("x-wendle-block"), "B7");
  EXPECT_EQ(report.response.headers().count("X-Wendle-Block"), 0u);
  EXPECT_TRUE(report.response.headers().contains("content-type"));
  EXPECT_EQ(WendleNetworkUtil::lastNetworkOperationError(), std::nullopt);

  const platform::FakeRequest request = server.lastRequest("/wsa.do");
  EXPECT_EQ(request.body, "body");
  EXPECT_EQ(request.headers.get("X-Api"), "k");
}

// Shows that isSuccess() and the delegate outcome are separate judgements: a 304 answers
// isSuccess() with true and yet is reported as failed. The 301 from /moved is followed, so the
// delegate sees only the final 200 with the body "here".
TEST_F(WendleHttpAsyncTaskTest, StatusesAndTheirOutcomes) {
  struct Case {
    const char* path;
    const char* outcome;
    int32_t status;
    bool isSuccess;
    // Null means the body is not compared, as for the 404, whose text is the fake server's own.
    const char* body;
  };
  for (const Case& c : std::vector<Case>{{"/moved", "successful", 200, true, "here"},
                                         {"/unchanged", "failed", 304, true, ""},
                                         {"/missing", "failed", 404, false, nullptr}}) {
    SCOPED_TRACE(c.path);
    delegate->reports.clear();
    WendleNetworkUtil::setLastNetworkOperationError(std::nullopt);
    WendleHttpAsyncTask::get(server.url(c.path), delegate);
    const Report& report = outcome();
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(report.response.statusCode(), c.status);
    EXPECT_EQ(report.response.isSuccess(), c.isSuccess);
    // A bad status is not a transport error: the response carries no error even for the failed
    // cases, while the shared last error below is set to code 4.
    EXPECT_EQ(report.response.error(), std::nullopt);
    if (c.body) {
      EXPECT_EQ(report.response.body(), bytes(c.body));
    }
    const auto last = WendleNetworkUtil::lastNetworkOperationError();
    if (std::string(c.outcome) == "failed") {
      // ASSERT rather than EXPECT, since the next lines dereference `last` and must not run when
      // it is empty.
      ASSERT_TRUE(last);
      EXPECT_EQ(last->domain, "Failed to load url");
      EXPECT_EQ(last->code, 4);
    } else {
      EXPECT_EQ(last, std::nullopt);
    }
  }
}

// Covers failures below the HTTP status level. Whatever arrived before the failure is kept: the
// truncated answer still reports status 200 and a body, and the redirect loop keeps a 301, while a
// refused connection and an answer without a status line give status 0 and no body.
TEST_F(WendleHttpAsyncTaskTest, TransportFailuresFailWithTheErrorKept) {
  // A port that was free a moment ago: nothing listens there now.
  int freePort;
  {
    // The server picks a port and gives it up at the end of this scope, which leaves a number that
    // should refuse connections.
    platform::FakeServer gone;
    freePort = gone.port();
  }
  // Promises 100 bytes but sends the 9 of "only part" before hanging up, so the transfer ends
  // early.
  RawServer cutShort("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part");
  RawServer noStatusLine("this is not http\r\n\r\n");
  struct Case {
    std::string url;
    int32_t status;
    bool hasBody;
  };
  for (const Case& c :
       std::vector<Case>{{"http://127.0.0.1:" + std::to_string(freePort) + "/wsa.do", 0, false},
                         {cutShort.url(), 200, true},
                         {noStatusLine.url(), 0, false},
                         {server.url("/loop"), 301, true}}) {
    SCOPED_TRACE(c.url);
    delegate->reports.clear();
    WendleNetworkUtil::setLastNetworkOperationError(std::nullopt);
    WendleHttpAsyncTask::get(c.url, delegate);
    const Report& report = outcome();
    EXPECT_EQ(report.outcome, "failed");
    EXPECT_EQ(report.response.statusCode(), c.status);
    EXPECT_EQ(report.response.body().has_value(), c.hasBody);
    // Only a response with status 0 has to deny success; for the 200 and 301 cases the value of
    // isSuccess() is left open here.
    EXPECT_FALSE(report.response.isSuccess() && c.status == 0);
    ASSERT_TRUE(report.response.error());
    EXPECT_EQ(report.response.error()->domain, "NSURLErrorDomain");
    // The shared last error must equal the one in the response, unlike a bad status, where the
    // response has none.
    EXPECT_EQ(WendleNetworkUtil::lastNetworkOperationError(), report.response.error());
  }
}

TEST_F(WendleHttpAsyncTaskTest, RequestsWaitTwentySecondsIgnoringCaches) {
  // The final false leaves the task unstarted, so its request can be inspected without any
  // traffic. No headers are passed, which makes the form Content-Type checked below the default.
  auto task = WendleHttpAsyncTask::sendMethod("PUT", server.url("/wsa.do"), bytes("x"),
                                              std::nullopt, delegate, false);
  EXPECT_EQ(task->request().timeoutSeconds, 20);
  EXPECT_EQ(task->cachePolicy(), 4);
  EXPECT_EQ(task->request().method, "PUT");
  EXPECT_EQ(task->request().redirectPolicy, platform::RedirectPolicy::Follow);
  EXPECT_EQ(task->request().headers.get("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(task->backgroundTask(), WendleHttpAsyncTask::kInvalidBackgroundTask);
  EXPECT_TRUE(task->taskParams().isDictionary());

  // A time-out is counted in whole seconds.
  auto odd = WendleHttpAsyncTask::sendMethod("GET", server.url("/here"), std::nullopt, std::nullopt,
                                             7.9, 0, delegate, false);
  // The fraction is cut off, not rounded: 7.9 becomes 7.
  EXPECT_EQ(odd->request().timeoutSeconds, 7);
}

TEST_F(WendleHttpAsyncTaskTest, ATaskNotStartedSendsNothingUntilStarted) {
  auto task = WendleHttpAsyncTask::sendMethod("GET", server.url("/here"), std::nullopt,
                                              std::nullopt, delegate, false);
  // Gives the loop time to send something, so that the zero request count means the task really
  // held back.
  platform::RunLoop::main().runFor(0.2);
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_TRUE(delegate->reports.empty());
  task->startInRunLoop(platform::RunLoop::main());
  EXPECT_EQ(outcome().outcome, "successful");
}

TEST_F(WendleHttpAsyncTaskTest, ADroppedTaskStillReportsAndACancelledOneNever) {
  // Only a weak pointer is kept, so the checks show that a running task is kept alive without its
  // caller and is released once it has reported.
  std::weak_ptr<WendleHttpAsyncTask> dropped =
      WendleHttpAsyncTask::get(server.url("/here"), delegate);
  EXPECT_FALSE(dropped.expired());
  EXPECT_EQ(outcome().outcome, "successful");
  EXPECT_TRUE(dropped.expired());

  delegate->reports.clear();
  platform::FakeServer slow;
  slow.route("GET", "/slow", [](const platform::FakeRequest&) {
    platform::FakeResponse answer = platform::FakeResponse::text("late");
    answer.delaySeconds = 0.3;
    return answer;
  });
  auto task = WendleHttpAsyncTask::get(slow.url("/slow"), delegate);
  task->cancelTask();
  // One second outlasts the server's 0.3 second delay, so a late answer would have had time to
  // reach the delegate.
  platform::RunLoop::main().runFor(1);
  EXPECT_TRUE(delegate->reports.empty());
}

TEST(WendleHttpAsyncTaskUrlTest, QueryStringsBothWays) {
  // Values are joined as they are, without percent-encoding: the space in "x y" stays a space.
  EXPECT_EQ(WendleHttpAsyncTask::queryDictionaryToString({{"a", "1"}, {"b", "x y"}}), "a=1&b=x y");
  EXPECT_EQ(WendleHttpAsyncTask::queryDictionaryToString({}), "");
  // A key without "=" maps to an empty value, and a value ends at a second "=", so "c=2=3" yields
  // "2".
  EXPECT_EQ(WendleHttpAsyncTask::stringToQueryDictionary("a=1&b&c=2=3"),
            (WendleHttpAsyncTask::QueryDictionary{{"a", "1"}, {"b", ""}, {"c", "2"}}));
}

TEST(WendleHttpAsyncTaskUrlTest, UrlsFromTheirParts) {
  using Q = WendleHttpAsyncTask::QueryDictionary;
  // A missing protocol becomes http, and port 80 is left out of the URL while 8080 is written.
  EXPECT_EQ(WendleHttpAsyncTask::urlWithProtocol(std::nullopt, "h.invalid", 80, "x", Q{{"k", "v"}}),
            "http://h.invalid/x?k=v");
  EXPECT_EQ(
      WendleHttpAsyncTask::urlWithProtocol(std::nullopt, "h.invalid", 8080, "x", Q{{"k", "v"}}),
      "http://h.invalid:8080/x?k=v");
  // Port 0 is left out too, and without a path or query neither "/" nor "?" is added.
  EXPECT_EQ(WendleHttpAsyncTask::urlWithProtocol("https", "h.invalid", 0, std::nullopt,
                                                 std::optional<std::string>()),
            "https://h.invalid");
  // Port 443 is written even for https, and a missing host leaves an empty place before the colon.
  EXPECT_EQ(WendleHttpAsyncTask::urlWithProtocol("https", std::nullopt, 443, "p", "q=1"),
            "https://:443/p?q=1");
}

TEST(WendleHTTPResponseTest, HeadlessResponsesAndDescriptions) {
  // With no response head the given body is discarded, the status reads 0 and only the error
  // remains.
  const WendleHTTPResponse none(
      std::nullopt, bytes("ignored"),
      WendleErrorObject{"NSURLErrorDomain", -1004, "Could not connect", {}});
  EXPECT_EQ(none.statusCode(), 0);
  EXPECT_EQ(none.body(), std::nullopt);
  EXPECT_FALSE(none.isSuccess());
  EXPECT_TRUE(none.isError());
  EXPECT_EQ(none.description(), "status:0 error:Could not connect body:(null)");

  const WendleHTTPResponse made(bytes("ok"), 201, {{"Content-Type", "text/plain"}}, std::nullopt);
  EXPECT_EQ(made.headers(), (WendleHTTPResponse::Headers{{"content-type", "text/plain"}}));
  EXPECT_EQ(made.description(), "status:201 error:(null) body:ok");
}

TEST(WendleHTTPResponseTest, AResponseKeptOnDiskReadsBack) {
  platform::testing::ScopedSandbox sandbox;
  // The fraction of a second is there to show that the file name uses whole seconds: 1700000000.75
  // is stored under 1700000000.
  platform::testing::ScopedVirtualClock clock{1700000000.75};
  const WendleHTTPResponse response(bytes("kept"), 200, {{"X-A", "1"}}, std::nullopt);
  ASSERT_TRUE(response.saveToDisk());
  const auto path = WendleHTTPResponse::filePath(1700000000);
  EXPECT_EQ(path.filename(), "wendleResponse1700000000");
  EXPECT_EQ(path.parent_path().filename(), "WendleFiles");

  for (const std::string& url : {path.string(), "file://" + path.string()}) {
    const WendleHTTPResponse read = WendleHTTPResponse::readFromURL(url);
    EXPECT_EQ(read.statusCode(), 200);
    EXPECT_EQ(read.body(), bytes("kept"));
    EXPECT_EQ(read.headers(), (WendleHTTPResponse::Headers{{"x-a", "1"}}));
    EXPECT_EQ(read.error(), std::nullopt);
  }
  // An unreadable location gives an empty response with status 0 instead of throwing.
  const WendleHTTPResponse missing = WendleHTTPResponse::readFromURL((sandbox / "none").string());
  EXPECT_EQ(missing.statusCode(), 0);
  EXPECT_EQ(missing.body(), std::nullopt);
}

}  // namespace
}  // namespace tidora
