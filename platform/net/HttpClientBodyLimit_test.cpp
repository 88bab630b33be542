// A request's limit on the answer's body, against a loopback FakeServer: an answer within it
// comes whole, one past it fails the exchange however its length shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/net/FakeServer.h"
#include "platform/net/GzipTestSupport.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlError.h"

namespace platform {
namespace {

constexpr uint64_t kBodyLimit = 1000;

TEST(HttpClientBodyLimitTest, ABodyPastTheLimitFailsTheExchange) {
  FakeServer server;
  ASSERT_TRUE(server.isRunning());
  server.route("GET", "/sized", [](const FakeRequest& r) {
    FakeResponse response = FakeResponse::text(std::string(std::stoul(r.queryValue("n")), 'x'));
    response.headers.add("X-Kept", "yes");
    return response;
  });
  // Small on the wire, large once unpacked: only the unpacked length counts.
  server.route("GET", "/packed", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(testing::gzip(std::string(kBodyLimit + 1, 'z')));
    response.headers.set("Content-Encoding", "gzip");
    response.headers.add("X-Kept", "yes");
    return response;
  });

  struct Case {
    std::string path;
    uint64_t limit;
    HttpError error;
    size_t bodyBytes;
  };
  const Case cases[] = {
      {"/sized?n=1000", kBodyLimit, HttpError::None, 1000},
      {"/sized?n=1001", kBodyLimit, HttpError::TooLarge, 0},
      {"/sized?n=100000", kBodyLimit, HttpError::TooLarge, 0},
      {"/sized?n=100000", 0, HttpError::None, 100000},  // no limit
      {"/packed", kBodyLimit, HttpError::TooLarge, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " within " + std::to_string(c.limit));
    HttpRequest request = HttpRequest::get(server.url(c.path));
    request.maxBodyBytes = c.limit;
    const HttpResponse response = HttpClient::sendSync(request);
    EXPECT_EQ(response.error, c.error) << response.errorMessage;
    EXPECT_EQ(response.body.size(), c.bodyBytes);
    // The answer's head is kept either way, for whoever reports what the server said.
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.headers.get("X-Kept"), "yes");
    if (c.error == HttpError::TooLarge) {
      EXPECT_EQ(response.errorMessage, "the answer's body is longer than 1000 bytes");
      EXPECT_EQ(urlError(response, request.url).code, -1103);
    }
  }

  // The same through the client's network thread.
  HttpClient client;
  std::optional<HttpResponse> answered;
  HttpRequest request = HttpRequest::get(server.url("/sized?n=1001"));
  request.maxBodyBytes = kBodyLimit;
  client.start(request, [&](HttpResponse r) { answered = std::move(r); });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return answered.has_value(); }, 5));
  EXPECT_EQ(answered->error, HttpError::TooLarge);
  EXPECT_TRUE(answered->body.empty());
}

TEST(HttpClientBodyLimitTest, ARequestThatSetsNoLimitHasTheDefaultOne) {
  FakeServer server;
  ASSERT_TRUE(server.isRunning());
  // A few kilobytes on the wire that unpack to one byte past the default: what a hostile peer
  // sends to make a client that trusts it hold gigabytes.
  const std::string packed = testing::gzip(std::string(HttpRequest::kDefaultMaxBodyBytes + 1, 0));
  server.route("GET", "/bomb", [&packed](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(packed);
    response.headers.set("Content-Encoding", "gzip");
    return response;
  });
  const HttpRequest request = HttpRequest::get(server.url("/bomb"));
  const HttpResponse response = HttpClient::sendSync(request);
  EXPECT_EQ(response.error, HttpError::TooLarge) << response.errorMessage;
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(response.errorMessage, "the answer's body is longer than 8388608 bytes");
}

}  // namespace
}  // namespace platform
