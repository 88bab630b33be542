// Hit requests as the collection service receives them, and the connection that carries them.
#include "sdk/analytics/MAIRequestBuilder.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "sdk/analytics/MAIURLConnection.h"

namespace tidora {
namespace {

using platform::Date;
// Upper limit, in seconds, for each wait on the main loop.
constexpr double kWait = 5.0;

TEST(MAIRequestBuilderTest, BodiesPutTheTimesAndTheCacheBusterLast) {
  struct Case {
    const char* name;
    MAIParameters params;
    double stored;  // seconds since 1970
    double sent;
    std::string body;
  };
  // Whole bodies are compared, so the order of the pairs counts: these expectations hold only
  // while the map hands out its names in ascending order ("ec" before "t"). In the first case
  // 1.0009 s is cut to ht=1000 and the 1.5 s until the send give qt=1500; in the fourth, 1.5 ms
  // give qt=1.
  const Case cases[] = {
      {"queue time and buster",
       {{"t", "event"}, {"z", "42"}, {"ec", "a b&c"}},
       1.0009,
       2.5009,
       "ec=a+b%26c&t=event&ht=1000&qt=1500&z=42"},
      {"empty values are bare names", {{"el", ""}, {"t", "x"}}, 2, 2, "el&t=x&ht=2000"},
      {"a hit from the future has no queue time", {{"t", "x"}}, 10, 9, "t=x&ht=10000"},
      {"no buster, nothing in its place", {}, 0.5, 0.5015, "ht=500&qt=1"},
      // A caller's raw "&..." key could add parameters of its own to the body.
      {"names are encoded as values are",
       {{"cd1&tid=UA-evil", "x"}, {"a=b", "c"}},
       1,
       1,
       "a%3Db=c&cd1%26tid%3DUA-evil=x&ht=1000"},
      {"non-ASCII in both", {{"\xC3\xA9", "\xC3\xA9"}}, 1, 1, "%C3%A9=%C3%A9&ht=1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MAIRequestBuilder::bodyForHit(c.params, Date{c.stored}, Date{c.sent}), c.body);
  }
  EXPECT_EQ(MAIRequestBuilder::encodeParameter("n", ""), "n");
  EXPECT_EQ(MAIRequestBuilder::encodeParameters({{"z", "1"}, {"a", "b"}}),
            std::vector<std::string>{"a=b"});
}

// A listener on 127.0.0.1 that reads one request and hangs up without a word.
class HangUpServer {
 public:
  // The port in `address` is zero, so the system picks a free one. Listening begins before the
  // thread does, so a client can connect as soon as the constructor returns and waits in the
  // backlog until accept takes it.
  HangUpServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
    listen(fd_, 1);
    // Reads back the port the system chose, which url() needs.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Takes a single connection, reads at most 1024 bytes of it and closes without an answer. The
    // client has then sent its request but gets no response, which is the case behind code -1005.
    thread_ = std::thread([this] {
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[1024];
      (void)read(client, buffer, sizeof buffer);
      close(client);
    });
  }
  ~HangUpServer() {
    // The shutdown comes first so that a thread still waiting in accept can return when no client
    // ever came. The join comes before the close, so that the thread cannot use a descriptor
    // number that was already given up; a thread destroyed while joinable would end the program.
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/harvest"; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// What the completion callback delivered. The count tells a callback that never came from one that
// came twice.
struct Outcome {
  int calls = 0;
  std::optional<platform::HttpResponse> response;
  std::optional<platform::Data> body;
  std::optional<MAIError> error;
};

// Gives each test a local server with a prompt answer, a redirect and a late answer, and a client
// to reach it with.
class MAIURLConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.isRunning());
    server_.route("POST", "/harvest",
                  [](const platform::FakeRequest&) { return platform::FakeResponse::text("ok"); });
    server_.route("POST", "/old", [](const platform::FakeRequest&) {
      // A 307 keeps the method and the body, so /harvest, routed for POST alone, receives the same
      // form.
      return platform::FakeResponse::redirect("/harvest", 307);
    });
    server_.route("POST", "/slow", [](const platform::FakeRequest&) {
      platform::FakeResponse r = platform::FakeResponse::text("late", 200);
      // Late enough for a cancel, or a timeout of 0.2 s, to come before the answer.
      r.delaySeconds = 3;
      return r;
    });
  }

  // The callback writes through a reference, so `outcome` must stay alive as long as a callback
  // may still come.
  std::shared_ptr<MAIURLConnection> send(platform::HttpRequest request, Outcome& outcome) {
    return MAIURLConnection::create(
        std::move(request),
        [&outcome](const auto& response, const auto& body, const auto& error) {
          ++outcome.calls;
          outcome.response = response;
          outcome.body = body;
          outcome.error = error;
        },
        client_);
  }

  // Members are destroyed in reverse order: the client goes before the server it talks to, and the
  // sandbox goes last.
  platform::testing::ScopedSandbox sandbox_;
  platform::FakeServer server_;
  platform::HttpClient client_;
};

TEST_F(MAIURLConnectionTest, AHitArrivesAsTheServiceReadsIt) {
  MAIRequestBuilder builder;
  EXPECT_TRUE(builder.userAgent().starts_with("MarquoAnalytics/3.1c7 ("));
  const MAIParameters params{{"t", "appview"}, {"cd", "Caf\xC3\xA9 & bar"}, {"z", "7"}};
  Outcome outcome;
  auto connection =
      send(builder.requestForHit(params, platform::Clock::now(), server_.url("/harvest")), outcome);
  // The callback arrives while the main loop runs, so the test has to turn the loop itself.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return outcome.calls > 0; }, kWait));
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.response->statusCode, 200);
  EXPECT_EQ(outcome.body, (platform::Data{'o', 'k'}));
  EXPECT_FALSE(connection->isRunning());

  const platform::FakeRequest received = server_.lastRequest("/harvest");
  EXPECT_EQ(received.method, "POST");
  // The value holds a two-byte letter, spaces and an "&"; left unescaped, the "&" would have cut
  // it short.
  EXPECT_EQ(received.formValue("cd"), "Caf\xC3\xA9 & bar");
  EXPECT_TRUE(received.body.ends_with("&z=7")) << received.body;
  EXPECT_EQ(received.headers.get("Content-Length"), std::to_string(received.body.size()));
  EXPECT_EQ(received.headers.get("Content-Type"),
            "application/x-www-form-urlencoded; charset=UTF-8");
  EXPECT_EQ(received.headers.get("User-Agent"), builder.userAgent());
}

TEST_F(MAIURLConnectionTest, RedirectsAreFollowedToTheFinalAnswer) {
  MAIRequestBuilder builder;
  Outcome outcome;
  auto connection =
      send(builder.requestForHit({{"t", "x"}}, Date{1}, server_.url("/old")), outcome);
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return outcome.calls > 0; }, kWait));
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.response->statusCode, 200);
  EXPECT_EQ(outcome.response->finalUrl, server_.url("/harvest"));
  // The hit is stamped one second into 1970 and sent at the real time, so its queue time cannot be
  // known beforehand. It is taken from the received form, and the comparison checks its place and
  // that nothing follows it.
  EXPECT_EQ(server_.lastRequest("/harvest").body,
            "t=x&ht=1000&qt=" + server_.lastRequest("/harvest").formValue("qt"));
}

TEST_F(MAIURLConnectionTest, ACancelledConnectionNeverCallsBack) {
  Outcome outcome;
  auto connection =
      send(MAIRequestBuilder().requestForHit({}, Date{1}, server_.url("/slow")), outcome);
  // Waits until the server has the request, so that the cancel meets a transfer under way and not
  // one still to begin.
  ASSERT_TRUE(
      platform::RunLoop::main().runUntil([&] { return server_.requestCount() == 1; }, kWait));
  connection->cancel();
  EXPECT_FALSE(connection->isRunning());
  // The client lets go of the connection once the transfer is abandoned.
  std::weak_ptr<MAIURLConnection> weak = connection;
  // With the test's own pointer gone, `weak` expires once nobody else holds the connection. The
  // count is checked after that, when no callback can be on its way.
  connection.reset();
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return weak.expired(); }, kWait));
  EXPECT_EQ(outcome.calls, 0);
}

TEST_F(MAIURLConnectionTest, FailuresCarryThePhonesCodes) {
  int closedPort = 0;
  {
    platform::FakeServer gone;
    // The port outlives its server, so the first case connects where nothing listens any more and
    // is refused.
    closedPort = gone.port();
  }
  // Answers one connection only, so no more than one case may use it.
  HangUpServer hangUp;
  struct Case {
    std::string url;
    double timeout;
    int code;
  };
  // In order: a refused connection, a name that cannot resolve because "invalid" is a reserved
  // top-level domain, an answer slower than the timeout, and a connection closed before any
  // answer.
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/harvest", 5, -1004},
      {"http://collector.tidora.invalid/harvest", 5, -1003},
      {server_.url("/slow"), 0.2, -1001},
      {hangUp.url(), 5, -1005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    platform::HttpRequest request = MAIRequestBuilder().requestForHit({}, Date{1}, c.url);
    request.timeoutSeconds = c.timeout;
    Outcome outcome;
    auto connection = send(request, outcome);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return outcome.calls > 0; }, kWait));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, "NSURLErrorDomain");
    EXPECT_EQ(outcome.error->code, c.code);
    EXPECT_FALSE(outcome.response);
    EXPECT_FALSE(outcome.body);
  }
  struct Mapping {
    platform::HttpError error;
    int code;
  };
  // The requests above do not provoke these errors, so the mapping is called directly.
  for (const Mapping& m :
       {Mapping{platform::HttpError::NotConnected, -1009},
        Mapping{platform::HttpError::TooManyRedirects, -1007},
        Mapping{platform::HttpError::Cancelled, -999}, Mapping{platform::HttpError::Other, -1}}) {
    EXPECT_EQ(MAIURLConnection::urlErrorCode(m.error), m.code);
  }
}

}  // namespace
}  // namespace tidora
