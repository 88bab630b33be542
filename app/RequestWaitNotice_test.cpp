// The lines that tell a user which requests a command waits for.
#include "app/RequestWaitNotice.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tidora::app
