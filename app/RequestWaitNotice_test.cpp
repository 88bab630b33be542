// The lines that tell a user which requests a command waits for.
#include "app/RequestWaitNotice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HttpClient.h"

namespace tidora::app {
namespace {

using platform::FakeRequest;
using platform::FakeResponse;

TEST(RequestWaitNoticeTest, ARequestAHostHoldsIsSaidWithItsUrlAndTimeOut) {
  platform::FakeServer server;
  ASSERT_TRUE(server.isRunning());
  server.route("GET", "/held", [](const FakeRequest&) {
    FakeResponse r = FakeResponse::text("late");
    r.delaySeconds = 0.8;
    return r;
  });
  std::mutex mutex;
  std::vector<std::string> lines;
  {
    const RequestWaitNotice notice({.after = 0.2, .every = 60, .look = 0.02},
                                   [&](const std::string& line) {
                                     std::lock_guard lock(mutex);
                                     lines.push_back(line);
                                   });
    std::optional<platform::HttpResponse> held;
    auto request = platform::HttpRequest::get(server.url("/held"));
    request.timeoutSeconds = 5;
    platform::HttpClient::shared().start(request, [&](platform::HttpResponse r) { held = r; });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return held.has_value(); }, 10));
    EXPECT_TRUE(held->succeeded());
  }
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];
  EXPECT_TRUE(line.starts_with("waiting for GET " + server.url("/held") + " (")) << line;
  EXPECT_TRUE(line.ends_with(" s so far; it gives up after 5 s)")) << line;
}

TEST(RequestWaitNoticeTest, AWaitedAddressKeepsSchemeHostAndPathOnly) {
  const std::string longPath = "/" + std::string(kWaitedPathLimit + 40, 'p');
  const struct {
    std::string url;
    std::string address;
  } cases[] = {
      {"http://127.0.0.1:4000/x", "http://127.0.0.1:4000/x"},
      {"http://127.0.0.1:4000/oauth2/authorize?client_id=1&access_token=SECRETTOKEN#top",
       "http://127.0.0.1:4000/oauth2/authorize"},
      {"http://127.0.0.1:4000?q=1", "http://127.0.0.1:4000"},
      {"https://user:pass@h.example:8443/p/q?x=y", "https://h.example:8443/p/q"},
      {"http://h.example" + longPath + "?x=y",
       "http://h.example" + longPath.substr(0, kWaitedPathLimit) + "..."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(waitedAddress(c.url), c.address) << c.url;
}

// A held request with a long query is named without it, on its first line and on its repeats.
TEST(RequestWaitNoticeTest, ARepeatedLineNamesTheAddressWithoutTheQuery) {
  // Made before the server, so that they outlive a handler still waiting when a check fails.
  std::mutex mutex;
  std::condition_variable said;
  std::vector<std::string> lines;
  platform::FakeServer server;
  ASSERT_TRUE(server.isRunning());
  // The host answers once the request has been told of twice.
  server.route("GET", "/held", [&](const FakeRequest&) {
    std::unique_lock lock(mutex);
    said.wait_for(lock, std::chrono::seconds(20), [&] { return lines.size() >= 2; });
    return FakeResponse::text("late");
  });
  const std::string query = "?access_token=" + std::string(600, 'T');
  {
    const RequestWaitNotice notice({.after = 0.05, .every = 0.05, .look = 0.02},
                                   [&](const std::string& line) {
                                     std::lock_guard lock(mutex);
                                     lines.push_back(line);
                                     said.notify_all();
                                   });
    std::optional<platform::HttpResponse> held;
    auto request = platform::HttpRequest::get(server.url("/held") + query);
    request.timeoutSeconds = 30;
    platform::HttpClient::shared().start(request, [&](platform::HttpResponse r) { held = r; });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return held.has_value(); }, 30));
  }
  std::lock_guard lock(mutex);
  ASSERT_GE(lines.size(), 2u);
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with("waiting for GET " + server.url("/held") + " (")) << line;
    EXPECT_EQ(line.find("TTTTTTT"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tidora::app
