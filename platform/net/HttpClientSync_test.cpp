// sendSync against a loopback FakeServer: what goes out on the wire and what comes back.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/CookieStore.h"
#include "platform/net/CurlTransfer.h"
#include "platform/net/FakeServer.h"
#include "platform/net/GzipTestSupport.h"
#include "platform/net/HttpClient.h"

namespace platform {
namespace {

// A port on which nothing listens: one a server had a moment ago.
int closedPort() {
  FakeServer server;
  // The number is read before `server` is destroyed, so by the time the caller holds it this
  // server has gone.
  return server.port();
}

class HttpClientSyncTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs against a dead server.
  // Each test gets its own fixture, and with it a server without routes or recorded requests from
  // another test.
  void SetUp() override { ASSERT_TRUE(server_.isRunning()); }
  FakeServer server_;
};

TEST_F(HttpClientSyncTest, GetSendsQueryAndHeadersAndReadsTheResponse) {
  server_.route("GET", "/info", [](const FakeRequest&) {
    FakeResponse r = FakeResponse::text("hello", 201);
    r.headers.add("Set-Cookie", "a=1");
    // The repeated name is deliberate: `add` keeps both fields where `set` would leave just "b=2",
    // and the test expects both values back in this order.
    r.headers.add("Set-Cookie", "b=2");
    r.headers.add("X-Server", "fake");
    return r;
  });
  // The query is already escaped. The URL has to go out as written, so the server decodes "a%20b"
  // to "a b" and finalUrl equals request.url; escaping it a second time would break the first of
  // these.
  HttpRequest request = HttpRequest::get(server_.url("/info?id=42&name=a%20b"));
  request.headers.set("X-Client", "tidora");
  // A GET has no body to describe, yet a Content-Type the caller set explicitly must still reach
  // the server.
  request.headers.set("Content-Type", "application/octet-stream");
  request.userAgent = "tidora/1.0";

  const HttpResponse response = HttpClient::sendSync(request);

  ASSERT_TRUE(response.ok()) << response.errorMessage;
  EXPECT_EQ(response.statusCode, 201);
  EXPECT_TRUE(response.succeeded());
  EXPECT_EQ(response.bodyString(), "hello");
  EXPECT_EQ(response.headers.get("x-server"), "fake");
  EXPECT_EQ(response.headers.values("set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(response.finalUrl, request.url);

  const FakeRequest seen = server_.lastRequest("/info");
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.queryValue("id"), "42");
  EXPECT_EQ(seen.queryValue("name"), "a b");
  EXPECT_EQ(seen.headers.get("X-Client"), "tidora");
  EXPECT_EQ(seen.headers.get("User-Agent"), "tidora/1.0");
  EXPECT_EQ(seen.headers.get("Content-Type"), "application/octet-stream");
  EXPECT_TRUE(seen.body.empty());
}

TEST_F(HttpClientSyncTest, ErrorStatusIsAResponseNotAFailure) {
  // No route is registered for this path, so the server answers 404 by itself. ok() tells that an
  // exchange completed, while succeeded() also looks at the status, which is why the two differ
  // here.
  const HttpResponse response = HttpClient::sendSync(HttpRequest::get(server_.url("/missing")));
  EXPECT_TRUE(response.ok());
  EXPECT_FALSE(response.succeeded());
  EXPECT_EQ(response.statusCode, 404);
}

TEST_F(HttpClientSyncTest, FormPostReachesTheServerIntact) {
  server_.route("POST", "/form", [](const FakeRequest&) { return FakeResponse::text("ok"); });
  // Each field strains a different part of the encoding: separators and escape characters inside a
  // value, repeated spaces, multi-byte UTF-8, an empty value, and separators inside a key.
  const FormFields fields = {
      {"plain", "value"},
      {"spaces", "a b  c"},
      {"symbols", "x&y=z+1%2"},
      {"unicode", "h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C"},
      {"empty", ""},
      {"key with=&", "v"},
  };
  const HttpResponse response =
      HttpClient::sendSync(HttpRequest::postForm(server_.url("/form"), fields));
  ASSERT_TRUE(response.succeeded()) << response.errorMessage;

  const FakeRequest seen = server_.lastRequest("/form");
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.headers.get("Content-Type"), "application/x-www-form-urlencoded");
  // `form` is what the server decoded, so equality covers the whole round trip, including the
  // field whose value is empty.
  EXPECT_EQ(seen.form, fields);
  // Nothing the server could split on or read as a space survives unencoded.
  EXPECT_EQ(seen.body.find(' '), std::string::npos);
  // This rules out two things at once: a space written as '+' instead of %20, and the literal '+'
  // of "x&y=z+1%2" left unescaped, which a form decoder would turn into a space.
  EXPECT_EQ(seen.body.find('+'), std::string::npos);
  // Six fields need five separators. An unescaped '&' from the "symbols" value or from the last
  // key would raise the count above five.
  EXPECT_EQ(std::count(seen.body.begin(), seen.body.end(), '&'), 5);
}

// The services played on loopback take a long form as a real service does, and answer it
// themselves: 900 CJK characters escape to some 8 KiB, past which the server library alone would
// refuse the body. The type the client sent stays what the route sees.
TEST_F(HttpClientSyncTest, ALongFormPostReachesTheRoute) {
  server_.route("POST", "/form", [](const FakeRequest&) { return FakeResponse::text("ok"); });
  std::string cjk;
  // The character is three bytes in UTF-8 and each byte escapes to three characters, so 900 of
  // them make 900 * 3 * 3 = 8100 bytes on the wire, after "status=".
  for (int i = 0; i < 900; ++i) cjk += "\xE5\xAD\x97";
  // The first form is long because of its escapes. The second is long without any and has a field
  // after the long one, which would be missing if the body were cut. The third carries a full
  // mebibyte.
  const std::vector<FormFields> forms = {
      {{"status", cjk}},
      {{"status", std::string(9000, 'a')}, {"source", "app"}},
      {{"status", std::string(1 << 20, 'b')}},
  };
  for (const FormFields& fields : forms) {
    HttpRequest request = HttpRequest::postForm(server_.url("/form"), fields);
    // Media types compare without regard to case and may carry parameters, so the server must
    // still decode this body as a form, and the odd spelling shows whether the header was passed
    // on untouched.
    request.headers.set("Content-Type", "Application/X-WWW-Form-Urlencoded; charset=utf-8");
    const HttpResponse response = HttpClient::sendSync(request);
    ASSERT_TRUE(response.ok()) << response.errorMessage;
    EXPECT_EQ(response.statusCode, 200) << fields[0].second.size();
    const FakeRequest seen = server_.lastRequest("/form");
    // The fields are long: only whether they came whole is printed.
    EXPECT_TRUE(seen.form == fields)
        << fields[0].second.size() << " bytes: " << seen.form.size() << " fields came";
    EXPECT_EQ(seen.headers.get("Content-Type"), "Application/X-WWW-Form-Urlencoded; charset=utf-8");
    // The client must not add its own form type beside the one the caller set; get() alone would
    // not reveal a second field.
    EXPECT_EQ(seen.headers.values("Content-Type").size(), 1u);
  }
}

TEST_F(HttpClientSyncTest, MultipartPostCarriesFieldsAndFiles) {
  server_.route("POST", "/upload", [](const FakeRequest&) { return FakeResponse::text("ok"); });
  // The bytes include NULs, a 0xFF that is not valid UTF-8, and CR LF followed by two dashes,
  // which is how a multipart delimiter line begins. Text handling or a careless boundary search
  // would cut the content short.
  const Data binary = {0x00, 0xFF, 0x0D, 0x0A, 0x2D, 0x2D, 0x00, 0x7F};
  // "blob" has a file name but no type, so the default for files applies to it. "raw" has neither
  // and goes out as a plain field although it is given among the parts.
  const HttpRequest request =
      HttpRequest::postMultipart(server_.url("/upload"), {{"uid", "u 1"}, {"note", "h\xC3\xA9"}},
                                 {{"log", "report.txt", "text/plain", Data{'l', 'o', 'g'}},
                                  {"blob", "data.bin", "", binary},
                                  {"raw", "", "", Data{'x'}}});

  const HttpResponse response = HttpClient::sendSync(request);
  ASSERT_TRUE(response.succeeded()) << response.errorMessage;

  const FakeRequest seen = server_.lastRequest("/upload");
  // rfind with position 0 is a prefix test: the boundary parameter follows the type and is not
  // fixed. A missing header becomes "", which does not match and fails the check.
  EXPECT_EQ(seen.headers.get("Content-Type").value_or("").rfind("multipart/form-data", 0), 0u);
  // Two form fields and three parts travel in one body, which makes five.
  ASSERT_EQ(seen.parts.size(), 5u);
  // part() gives a pointer that may be null, so the fatal check has to come before it is
  // dereferenced.
  ASSERT_NE(seen.part("uid"), nullptr);
  EXPECT_EQ(seen.part("uid")->content, "u 1");
  EXPECT_EQ(seen.part("uid")->filename, "");
  EXPECT_EQ(seen.part("note")->content, "h\xC3\xA9");
  ASSERT_NE(seen.part("log"), nullptr);
  EXPECT_EQ(seen.part("log")->filename, "report.txt");
  EXPECT_EQ(seen.part("log")->contentType, "text/plain");
  EXPECT_EQ(seen.part("log")->content, "log");
  ASSERT_NE(seen.part("blob"), nullptr);
  EXPECT_EQ(seen.part("blob")->contentType, "application/octet-stream");
  // The expected string is built from iterators so that the NUL bytes count as content.
  EXPECT_EQ(seen.part("blob")->content, std::string(binary.begin(), binary.end()));
  ASSERT_NE(seen.part("raw"), nullptr);
  EXPECT_EQ(seen.part("raw")->content, "x");
}

TEST_F(HttpClientSyncTest, RawBodyPostSendsBytesUnchanged) {
  // The route echoes the body, so one exchange checks the bytes in both directions.
  server_.route("POST", "/raw", [](const FakeRequest& r) { return FakeResponse::text(r.body); });
  struct Case {
    std::string contentType;
    std::string expectedType;
  };
  // The explicit length is needed because a plain literal would end at the embedded NUL: 7 bytes
  // of JSON, the NUL and 4 bytes of "tail" make 12.
  const std::string bytes("{\"a\":1}\0tail", 12);
  // With an empty type HttpRequest::post sets no Content-Type at all, so in the second case the
  // default has to come from the client when it sends.
  for (const Case& c :
       {Case{"application/json", "application/json"}, Case{"", "application/octet-stream"}}) {
    SCOPED_TRACE(c.expectedType);
    const HttpResponse response =
        HttpClient::sendSync(HttpRequest::post(server_.url("/raw"), bytes, c.contentType));
    ASSERT_TRUE(response.succeeded()) << response.errorMessage;
    EXPECT_EQ(response.bodyString(), bytes);
    const FakeRequest seen = server_.lastRequest("/raw");
    EXPECT_EQ(seen.body, bytes);
    EXPECT_EQ(seen.headers.get("Content-Type"), c.expectedType);
    // An Expect field would ask the server for an interim answer before the body is sent; this
    // request must go out without that extra step.
    EXPECT_FALSE(seen.headers.contains("Expect"));
  }
}

TEST_F(HttpClientSyncTest, OtherMethodsCarryTheirBody) {
  server_.route("PUT", "/item", [](const FakeRequest& r) { return FakeResponse::text(r.body); });
  server_.route("DELETE", "/item", [](const FakeRequest&) { return FakeResponse::text("gone"); });
  HttpRequest put = HttpRequest::post(server_.url("/item"), "new", "text/plain");
  // The request keeps the body and Content-Type that post() gave it; replacing the method must not
  // make the client drop them.
  put.method = "PUT";
  HttpRequest del = HttpRequest::get(server_.url("/item"));
  del.method = "DELETE";

  EXPECT_EQ(HttpClient::sendSync(put).bodyString(), "new");
  EXPECT_EQ(HttpClient::sendSync(del).bodyString(), "gone");
  const auto seen = server_.requests();
  // sendSync returns after its exchange has ended, so the PUT is recorded before the DELETE leaves
  // and the indexes below are reliable.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[1].method, "DELETE");
}

TEST_F(HttpClientSyncTest, GzipBodyIsDecoded) {
  const std::string text(4000, 'z');
  server_.route("GET", "/packed", [&](const FakeRequest&) {
    FakeResponse r;
    // A type the server library would not compress again on its own.
    r.contentType = "application/octet-stream";
    r.headers.set("Content-Encoding", "gzip");
    // The handler compresses the body and labels it itself, so the test does not depend on what
    // the server library chooses to compress.
    r.body = testing::gzip(text);
    return r;
  });
  const HttpResponse response = HttpClient::sendSync(HttpRequest::get(server_.url("/packed")));
  ASSERT_TRUE(response.succeeded()) << response.errorMessage;
  // Equality with the original 4000 characters shows the body was decompressed; the caller never
  // has to undo the Content-Encoding.
  EXPECT_EQ(response.bodyString(), text);
  // The server may compress only what the client offered to accept. A missing header becomes "",
  // in which "gzip" is not found, so the check fails.
  EXPECT_NE(server_.lastRequest("/packed").headers.get("Accept-Encoding").value_or("").find("gzip"),
            std::string::npos);
}

TEST_F(HttpClientSyncTest, SlowServerTimesOut) {
  server_.route("GET", "/slow", [](const FakeRequest&) {
    FakeResponse r = FakeResponse::text("late");
    r.delaySeconds = 1.5;
    return r;
  });
  HttpRequest request = HttpRequest::get(server_.url("/slow"));
  // The limit of 0.2 s lies well below the 1.5 s delay, so the time-out comes first even on a slow
  // machine.
  request.timeoutSeconds = 0.2;
  const HttpResponse response = HttpClient::sendSync(request);
  EXPECT_EQ(response.error, HttpError::Timeout);
  EXPECT_FALSE(response.errorMessage.empty());
  EXPECT_TRUE(response.body.empty());
}

// A request waiting on a server that holds its answer ends as cancelled once its flag is set
// from another thread, long before its time-out; a flag set beforehand sends nothing at all.
// Neither is told to the request observer.
TEST_F(HttpClientSyncTest, ACancelFlagCutsTheRequestShort) {
  server_.route("GET", "/held", [](const FakeRequest&) {
    FakeResponse r = FakeResponse::text("late");
    // The delay exceeds the default time-out of 60 s as well, so a client that ignored the flag
    // would end with Timeout, not Cancelled.
    r.delaySeconds = 600;
    return r;
  });
  int observed = 0;
  // The observer belongs to HttpClient as a whole and not to one request, and it holds a reference
  // to the local `observed`. It must therefore be removed before this function returns.
  HttpClient::setRequestObserver(
      [&observed](const std::string&, const std::string&, const HttpResponse&) { ++observed; });
  HttpRequest request = HttpRequest::get(server_.url("/held"));
  auto flag = std::make_shared<std::atomic<bool>>(false);
  request.cancelFlag = flag;
  // Waiting for the server to record the request makes sure the flag is set in the middle of the
  // exchange; set earlier, it would test the other case, in which nothing is sent.
  std::thread canceller([&] {
    while (server_.requestCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    flag->store(true);
  });
  const HttpResponse held = HttpClient::sendSync(request);
  canceller.join();

  const size_t sent = server_.requestCount();
  // The same request is sent again with its flag still set. The count taken just before stays
  // equal only if nothing reaches the server this time.
  const HttpResponse refused = HttpClient::sendSync(request);
  HttpClient::setRequestObserver(nullptr);

  EXPECT_EQ(held.error, HttpError::Cancelled);
  EXPECT_TRUE(held.body.empty());
  EXPECT_EQ(refused.error, HttpError::Cancelled);
  EXPECT_EQ(server_.requestCount(), sent);
  EXPECT_EQ(observed, 0);
}

TEST(HttpClientSyncErrorsTest, ReportsWhyNoResponseCame) {
  struct Case {
    std::string url;
    HttpError error;
  };
  // The table covers a refused connection, a string that is no URL, a scheme that is not HTTP, and
  // a reserved host name written in lower case, in mixed case and with a trailing root dot.
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", HttpError::CannotConnect},
      {"not a url", HttpError::Other},
      {"ftp://127.0.0.1/file", HttpError::Other},
      // The reserved domain of placeholder hosts fails as unresolved without any lookup.
      {"https://stat.tidora.invalid/start/?s=1", HttpError::Dns},
      {"http://STAT.Tidora.INVALID./", HttpError::Dns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    HttpRequest request = HttpRequest::get(c.url);
    request.timeoutSeconds = 2;
    const HttpResponse response = HttpClient::sendSync(request);
    EXPECT_EQ(response.error, c.error) << response.errorMessage;
    EXPECT_FALSE(response.errorMessage.empty());
    // Status 0 stands for no answer at all, so a caller cannot mistake these failures for an HTTP
    // error status.
    EXPECT_EQ(response.statusCode, 0);
  }
}

// A listener on 127.0.0.1 that takes one connection, reads the request and closes without a
// word: the empty reply of a server that died mid-request.
class HangUpServer {
 public:
  HangUpServer() {
    // The port in the zeroed address stays 0, which lets the kernel choose a free one; getsockname
    // then reads back which one it was.
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
    // Listening starts before the constructor returns, so a client can connect at once even if the
    // thread has not reached accept() yet; the kernel queues the connection.
    listen(fd_, 1);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The thread starts last because it uses `fd_`, which must be a listening socket by then.
    thread_ = std::thread([this] {
      const int client = accept(fd_, nullptr, nullptr);
      // accept() fails when the destructor shuts the socket down before any client came; the
      // thread then just ends.
      if (client < 0) return;
      char buffer[512];
      (void)read(client, buffer, sizeof buffer);
      // The request is read before closing because closing a TCP socket with unread data can send
      // a reset in place of an orderly end.
      close(client);
    });
  }
  ~HangUpServer() {
    // The order matters: on Linux shutdown wakes a thread blocked in accept(), which lets join()
    // return, and the descriptor is closed last so that the thread never uses a number already
    // given to something else.
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(HttpClientSyncErrorsTest, AConnectionThatBreaksIsToldFromOneThatIsRefused) {
  HangUpServer server;
  HttpRequest request = HttpRequest::get("http://127.0.0.1:" + std::to_string(server.port()) + "/");
  request.timeoutSeconds = 2;
  const HttpResponse response = HttpClient::sendSync(request);
  // The connection was accepted, so CannotConnect would be wrong. What fails is the wait for an
  // answer.
  EXPECT_EQ(response.error, HttpError::ConnectionLost) << response.errorMessage;
  EXPECT_EQ(response.statusCode, 0);
}

// A person reads what the host did: a host that holds its answer past the time-out did not
// answer, one with nobody listening refused, one that hung up broke the connection off.
TEST(HttpClientSyncErrorsTest, EachFailureSaysWhatTheHostDid) {
  FakeServer slow;
  slow.route("GET", "/slow", [](const FakeRequest&) {
    FakeResponse r = FakeResponse::text("late");
    r.delaySeconds = 1.5;
    return r;
  });
  // This server takes a single connection, so the table below may use its port in one row only.
  HangUpServer hangUp;
  struct Case {
    std::string url;
    std::string_view said;
  };
  const Case cases[] = {
      {slow.url("/slow"), "did not answer in time"},
      {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", "refused the connection"},
      {"http://127.0.0.1:" + std::to_string(hangUp.port()) + "/",
       "broke the connection off before its answer was complete"},
      {"https://stat.tidora.invalid/", "could not be found: its name did not resolve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    HttpRequest request = HttpRequest::get(c.url);
    // The slow route waits 1.5 s, five times this limit, so its row ends by time-out and not with
    // the text "late".
    request.timeoutSeconds = 0.3;
    const HttpResponse response = HttpClient::sendSync(request);
    EXPECT_EQ(httpErrorDescription(response.error), c.said) << response.errorMessage;
  }
}

// The exchanges under way are listed from their start to their end, with what a person waiting
// for them needs: the method, the URL and the time-out.
TEST_F(HttpClientSyncTest, AnExchangeIsListedWhileItIsUnderWay) {
  server_.route("GET", "/held", [](const FakeRequest&) {
    FakeResponse r = FakeResponse::text("late");
    r.delaySeconds = 600;
    return r;
  });
  HttpRequest request = HttpRequest::get(server_.url("/held"));
  request.timeoutSeconds = 30;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  request.cancelFlag = flag;
  std::vector<HttpExchangeUnderWay> seen;
  // The list is copied after the server has recorded the request and before the flag releases it,
  // so the exchange is certain to be under way. The flag then ends a wait that would otherwise
  // last the full 30 s.
  std::thread watcher([&] {
    while (server_.requestCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    seen = HttpClient::exchangesUnderWay();
    flag->store(true);
  });
  HttpClient::sendSync(request);
  // join() also makes it safe to read `seen`, which the other thread wrote.
  watcher.join();

  // The list is searched by URL because it covers the client as a whole and may hold exchanges
  // other than this one.
  const auto held = std::find_if(seen.begin(), seen.end(), [&](const HttpExchangeUnderWay& e) {
    return e.url == server_.url("/held");
  });
  ASSERT_NE(held, seen.end());
  EXPECT_EQ(held->method, "GET");
  EXPECT_EQ(held->timeoutSeconds, 30);
  // Once sendSync has returned, its entry must be gone. The id is compared, since another exchange
  // could have the same URL.
  for (const HttpExchangeUnderWay& exchange : HttpClient::exchangesUnderWay()) {
    EXPECT_NE(exchange.id, held->id) << exchange.url;
  }
}

TEST(HttpClientSyncErrorsTest, CurlFailuresMapToTheirKinds) {
  struct Case {
    CURLcode code;
    // One curl code can have several causes. For CURLE_COULDNT_CONNECT the errno decides:
    // ECONNREFUSED or 0 means the host could not be connected to, while an unreachable or downed
    // network gives NotConnected.
    long osErrno;
    HttpError error;
  };
  const Case cases[] = {
      {CURLE_OK, 0, HttpError::None},
      {CURLE_OPERATION_TIMEDOUT, 0, HttpError::Timeout},
      {CURLE_COULDNT_RESOLVE_HOST, 0, HttpError::Dns},
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, HttpError::CannotConnect},
      {CURLE_COULDNT_CONNECT, 0, HttpError::CannotConnect},
      {CURLE_COULDNT_CONNECT, ENETUNREACH, HttpError::NotConnected},
      {CURLE_COULDNT_CONNECT, EHOSTUNREACH, HttpError::NotConnected},
      {CURLE_COULDNT_CONNECT, ENETDOWN, HttpError::NotConnected},
      {CURLE_RECV_ERROR, ECONNRESET, HttpError::ConnectionLost},
      {CURLE_SEND_ERROR, EPIPE, HttpError::ConnectionLost},
      {CURLE_GOT_NOTHING, 0, HttpError::ConnectionLost},
      {CURLE_PARTIAL_FILE, 0, HttpError::ConnectionLost},
      {CURLE_TOO_MANY_REDIRECTS, 0, HttpError::TooManyRedirects},
      {CURLE_FILESIZE_EXCEEDED, 0, HttpError::TooLarge},
      {CURLE_SSL_CONNECT_ERROR, 0, HttpError::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(curl_easy_strerror(c.code) + std::string(" errno ") + std::to_string(c.osErrno));
    EXPECT_EQ(httpErrorFromCurl(c.code, c.osErrno), c.error);
  }
}

// A server with a redirect chain: /start -> /middle -> /end, plus a loop and a POST target.
class HttpRedirectTest : public HttpClientSyncTest {
 protected:
  void SetUp() override {
    // The base class checks the server first; the routes are added to the same `server_`.
    HttpClientSyncTest::SetUp();
    // This Location is a bare path and the next one a full URL, so following the chain exercises
    // both forms. X-Hop marks the first answer, so tests can tell whose headers they hold.
    server_.route("GET", "/start", [](const FakeRequest&) {
      FakeResponse r = FakeResponse::redirect("/middle", 302);
      r.headers.set("X-Hop", "start");
      return r;
    });
    server_.route("GET", "/middle", [this](const FakeRequest&) {
      return FakeResponse::redirect(server_.url("/end"), 301);
    });
    server_.route("GET", "/end", [](const FakeRequest&) { return FakeResponse::text("arrived"); });
    server_.route("GET", "/loop",
                  [](const FakeRequest&) { return FakeResponse::redirect("/loop"); });
    // A 303 asks for a GET. /end has a route for GET alone, so a client that repeated the POST
    // would not receive "arrived".
    server_.route("POST", "/submit",
                  [](const FakeRequest&) { return FakeResponse::redirect("/end", 303); });
    // A 307 keeps method and body. /echo answers POST alone and returns the body, so a lost
    // payload or a changed method shows in the response.
    server_.route("POST", "/keep",
                  [](const FakeRequest&) { return FakeResponse::redirect("/echo", 307); });
    server_.route("POST", "/echo", [](const FakeRequest& r) { return FakeResponse::text(r.body); });
  }

  // Joins method and path of each recorded request in order of arrival, so a single comparison
  // checks the number of hops, their order and their methods.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : server_.requests()) out.push_back(r.method + " " + r.path);
    return out;
  }
};

TEST_F(HttpRedirectTest, FollowReturnsTheLastResponse) {
  const HttpResponse response = HttpClient::sendSync(HttpRequest::get(server_.url("/start")));
  ASSERT_TRUE(response.succeeded()) << response.errorMessage;
  EXPECT_EQ(response.bodyString(), "arrived");
  EXPECT_EQ(response.finalUrl, server_.url("/end"));
  EXPECT_FALSE(response.headers.contains("X-Hop"));  // the redirect's headers are not mixed in
  EXPECT_EQ(paths(), (std::vector<std::string>{"GET /start", "GET /middle", "GET /end"}));
}

TEST_F(HttpRedirectTest, DontFollowReturnsTheRedirect) {
  HttpRequest request = HttpRequest::get(server_.url("/start"));
  request.redirectPolicy = RedirectPolicy::DontFollow;
  const HttpResponse response = HttpClient::sendSync(request);
  ASSERT_TRUE(response.ok()) << response.errorMessage;
  EXPECT_EQ(response.statusCode, 302);
  EXPECT_TRUE(response.isRedirect());
  // The Location is reported as the server sent it, not resolved against the request's URL.
  EXPECT_EQ(response.headers.get("Location"), "/middle");
  EXPECT_EQ(paths(), std::vector<std::string>{"GET /start"});
}

TEST_F(HttpRedirectTest, AskSeesEachRedirectAndMayVetoIt) {
  struct Case {
    int allowed;  // how many redirects the callback lets through
    std::vector<std::string> paths;
    int status;
    std::string finalPath;
  };
  // The status and final URL belong to the last hop that was let through: with one redirect
  // allowed, /start is followed and the 301 of /middle is what the caller gets.
  const Case cases[] = {
      {0, {"GET /start"}, 302, "/start"},
      {1, {"GET /start", "GET /middle"}, 301, "/middle"},
      {2, {"GET /start", "GET /middle", "GET /end"}, 200, "/end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowed);
    // All cases share one server, so earlier requests have to be cleared or paths() would include
    // them.
    server_.clearRequests();
    std::vector<HttpResponse> asked;
    HttpRequest request = HttpRequest::get(server_.url("/start"));
    request.redirectPolicy = RedirectPolicy::Ask;
    request.shouldFollowRedirect = [&](const HttpResponse& redirect) {
      asked.push_back(redirect);
      // The redirect is recorded before it is counted. With `allowed` 1 the first call compares 1
      // <= 1 and follows, and the second compares 2 <= 1 and stops.
      return static_cast<int>(asked.size()) <= c.allowed;
    };
    const HttpResponse response = HttpClient::sendSync(request);
    ASSERT_TRUE(response.ok()) << response.errorMessage;
    EXPECT_EQ(response.statusCode, c.status);
    EXPECT_EQ(response.finalUrl, server_.url(c.finalPath));
    EXPECT_EQ(paths(), c.paths);
    // The callback sees the allowed redirects plus the one it refuses, but the chain has just two:
    // 0, 1 and 2 allowed give 1, 2 and 2 calls.
    ASSERT_EQ(asked.size(), std::min<size_t>(c.allowed + 1, 2));
    EXPECT_EQ(asked[0].statusCode, 302);
    EXPECT_EQ(asked[0].headers.get("x-hop"), "start");
    EXPECT_EQ(asked[0].headers.get("Location"), "/middle");
    EXPECT_EQ(asked[0].finalUrl, server_.url("/start"));
  }
}

TEST_F(HttpRedirectTest, PostRedirectsChangeMethodOnlyWhereHttpSaysSo) {
  // Followed by libcurl, asked about, and followed hop by hop for a request's cookies.
  const std::pair<RedirectPolicy, bool> modes[] = {{RedirectPolicy::Follow, false},
                                                   {RedirectPolicy::Ask, false},
                                                   {RedirectPolicy::Follow, true}};
  for (const auto& [policy, withCookies] : modes) {
    // Doubling the policy and adding the cookie flag gives each mode its own number in the trace.
    SCOPED_TRACE(static_cast<int>(policy) * 2 + withCookies);
    server_.clearRequests();
    // Both requests of a mode share one store; a null store leaves cookies out.
    const std::shared_ptr<CookieStore> store = withCookies ? CookieStore::create() : nullptr;
    HttpRequest seeOther = HttpRequest::post(server_.url("/submit"), "payload", "text/plain");
    seeOther.redirectPolicy = policy;
    seeOther.cookieStore = store;
    const HttpResponse afterSeeOther = HttpClient::sendSync(seeOther);
    EXPECT_EQ(afterSeeOther.bodyString(), "arrived");

    HttpRequest temporary = HttpRequest::post(server_.url("/keep"), "payload", "text/plain");
    temporary.redirectPolicy = policy;
    temporary.cookieStore = store;
    const HttpResponse afterTemporary = HttpClient::sendSync(temporary);
    EXPECT_EQ(afterTemporary.bodyString(), "payload");

    EXPECT_EQ(paths(),
              (std::vector<std::string>{"POST /submit", "GET /end", "POST /keep", "POST /echo"}));
  }
}

TEST_F(HttpRedirectTest, EndlessRedirectsStop) {
  for (RedirectPolicy policy : {RedirectPolicy::Follow, RedirectPolicy::Ask}) {
    SCOPED_TRACE(static_cast<int>(policy));
    server_.clearRequests();
    HttpRequest request = HttpRequest::get(server_.url("/loop"));
    // No shouldFollowRedirect is set, which under Ask means each redirect is followed, so
    // maxRedirects alone has to end the loop under both policies.
    request.redirectPolicy = policy;
    request.maxRedirects = 3;
    const HttpResponse response = HttpClient::sendSync(request);
    EXPECT_EQ(response.error, HttpError::TooManyRedirects);
    EXPECT_EQ(server_.requestCount(), 4u);  // the first request and three redirects
  }
}

}  // namespace
}  // namespace platform
