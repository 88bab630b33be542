/*
 * Runs both overloads of ZNUrlDownload::url against a local fake server, so status, delay and body
 * are under each test's control. A test registers a route, downloads from the server's URL, then
 * compares the returned bool with what reached the data or the file. Calls made in a test body
 * wait by running the main loop, while the worker test takes the path that blocks its own thread.
 */
#include "publish/ZNCommon/ZNUrlDownload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"

namespace tidora {
namespace {

using platform::Data;
using platform::FakeRequest;
using platform::FakeResponse;
using platform::FakeServer;

Data bytes(std::string_view text) {
  return Data(text.begin(), text.end());
}

class ZNUrlDownloadTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so no download is judged against a
  // server that never came up.
  void SetUp() override { ASSERT_TRUE(server_.isRunning()); }

  // A URL nothing listens on: the port of a server that has stopped.
  static std::string refusedUrl() {
    // The returned string is built before `gone` is destroyed, so it names a port that was really
    // in use a moment ago and is closed by the time the caller connects.
    FakeServer gone;
    return gone.url("/file");
  }

  FakeServer server_;
};

TEST_F(ZNUrlDownloadTest, OnlyA2xxAnswerIsADownload) {
  const struct {
    int status;
    bool succeeds;
  } cases[] = {{200, true},  {201, true},  {204, true},  {299, true}, {304, false},
               {400, false}, {404, false}, {500, false}, {503, false}};
  for (const auto& c : cases) {
    server_.route("GET", "/file", [&c](const FakeRequest&) {
      return FakeResponse::text(c.status == 204 ? "" : "body " + std::to_string(c.status),
                                c.status);
    });
    // Filled beforehand so that a failure must actively clear it: with an empty optional, a call
    // that left *data untouched would pass too.
    std::optional<Data> data = bytes("stale");
    EXPECT_EQ(ZNUrlDownload::url(server_.url("/file"), &data), c.succeeds) << c.status;
    if (c.succeeds) {
      // A 204 has no body, yet it counts as a download: the optional holds empty data, which
      // differs from the nullopt of a failure.
      EXPECT_EQ(data, bytes(c.status == 204 ? "" : "body " + std::to_string(c.status)));
    } else {
      EXPECT_EQ(data, std::nullopt) << "an error page is not taken for the file: " << c.status;
    }
  }
}

TEST_F(ZNUrlDownloadTest, FollowsRedirectsToTheFile) {
  server_.route("GET", "/old", [](const FakeRequest&) { return FakeResponse::redirect("/new"); });
  server_.route("GET", "/new", [](const FakeRequest&) { return FakeResponse::text("moved"); });
  std::optional<Data> data;
  EXPECT_TRUE(ZNUrlDownload::url(server_.url("/old"), &data));
  EXPECT_EQ(data, bytes("moved"));
}

TEST_F(ZNUrlDownloadTest, UnreachableSlowAndMalformedUrlsFail) {
  server_.route("GET", "/slow", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text("late");
    response.delaySeconds = 30;  // cut short when the server stops
    return response;
  });
  const struct {
    std::string url;
    double timeout;
  } cases[] = {{refusedUrl(), 5}, {server_.url("/slow"), 0.2}, {"not a url", 5}, {"", 5}};
  // On the main thread the loop waits 5 s beyond the request's time-out, so for "/slow" the
  // request has 0.2 s and the wait up to 5.2 s.
  for (const auto& c : cases) {
    std::optional<Data> data = bytes("stale");
    EXPECT_FALSE(ZNUrlDownload::url(c.url, &data, c.timeout)) << c.url;
    EXPECT_EQ(data, std::nullopt) << c.url;
    // Null means the caller wants only the verdict; the body is then not stored.
    EXPECT_FALSE(ZNUrlDownload::url(c.url, nullptr, c.timeout)) << c.url;
  }
}

TEST_F(ZNUrlDownloadTest, TheMainLoopKeepsRunningWhileTheMainThreadWaits) {
  server_.route("GET", "/file", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text("body");
    response.delaySeconds = 0.05;
    return response;
  });
  std::atomic<bool> served{false};
  // Posted before the download, so the flag can be seen set afterwards only if main-thread work
  // was served by then; the 0.05 s delay keeps the wait from ending at once.
  platform::runOnMain([&] { served = true; });
  EXPECT_TRUE(ZNUrlDownload::url(server_.url("/file"), nullptr));
  EXPECT_TRUE(served.load());
}

TEST_F(ZNUrlDownloadTest, WorksOnAWorkerThreadWithoutTheMainLoop) {
  server_.route("GET", "/file", [](const FakeRequest&) { return FakeResponse::text("body"); });
  server_.route("GET", "/missing",
                [](const FakeRequest&) { return FakeResponse::text("not here", 404); });
  // Both flags start as the opposite of what is expected, so each result must come from the
  // worker's call.
  bool found = false;
  bool missing = true;
  std::optional<Data> data;
  std::thread worker([&] {
    found = ZNUrlDownload::url(server_.url("/file"), &data);
    missing = ZNUrlDownload::url(server_.url("/missing"), nullptr);
  });
  // The main thread sits in join and runs no loop, so a download that needed the main loop could
  // not finish here. Joining also makes the plain variables readable without a lock.
  worker.join();
  EXPECT_TRUE(found);
  EXPECT_EQ(data, bytes("body"));
  EXPECT_FALSE(missing);
}

TEST_F(ZNUrlDownloadTest, WritesOnlyASuccessfulDownloadToTheFile) {
  platform::testing::ScopedTempDir dir;
  server_.route("GET", "/file", [](const FakeRequest&) { return FakeResponse::text("package"); });
  server_.route("GET", "/error",
                [](const FakeRequest&) { return FakeResponse::text("<html>500</html>", 500); });
  const auto target = dir / "manifest.plist";
  EXPECT_TRUE(ZNUrlDownload::url(server_.url("/file"), target));
  EXPECT_EQ(platform::readFileString(target), "package");

  EXPECT_FALSE(ZNUrlDownload::url(server_.url("/error"), target));
  EXPECT_EQ(platform::readFileString(target), "package") << "the good file stays";

  // The download itself succeeds here; the false comes from the write, whose parent folder does
  // not exist.
  EXPECT_FALSE(ZNUrlDownload::url(server_.url("/file"), dir / "no-folder" / "x"));
}

}  // namespace
}  // namespace tidora
