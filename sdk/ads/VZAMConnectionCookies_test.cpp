// The ads library's own connections against loopback servers: they carry the process's cookies
// from one ad answer to the next, and refuse an answer larger than any ad.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/CookieStore.h"
#include "platform/net/FakeServer.h"
#include "sdk/ads/VZAMConnectionFactory.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora {
namespace {

constexpr size_t kEightMegabytes = 8u << 20;

// What one connection told: the status of its response and how it ended.
class CookieConnectionRecorder : public VZAMConnectionDelegate {
 public:
  bool connectionWillRedirect(VZAMConnection&, const platform::HttpResponse&,
                              const std::string&) override {
    return true;
  }
  void connectionDidReceiveResponse(VZAMConnection&,
                                    const platform::HttpResponse& response) override {
    status = response.statusCode;
  }
  void connectionDidReceiveData(VZAMConnection&, const platform::Data&) override {}
  void connectionDidFinishLoading(VZAMConnection&) override { ended = true; }
  void connectionDidFail(VZAMConnection&, const platform::HttpResponse& why) override {
    failure = why.error;
    ended = true;
  }

  int status = 0;
  bool ended = false;
  std::optional<platform::HttpError> failure;
};

// Runs one connection of the default factory to its end.
CookieConnectionRecorder fetchThroughFactory(const std::string& url) {
  CookieConnectionRecorder recorder;
  std::unique_ptr<VZAMConnection> connection =
      VZAMNSURLConnectionFactory::sharedFactory().connectionWithRequest(
          platform::HttpRequest::get(url), &recorder);
  EXPECT_NE(connection, nullptr);
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return recorder.ended; }, 10)) << url;
  return recorder;
}

TEST(VZAMConnectionCookiesTest, ACookieSetByOneAdAnswerIsSentWithTheNext) {
  platform::AdServerPeer peer;
  ASSERT_TRUE(peer.isRunning());
  EXPECT_FALSE(fetchThroughFactory(peer.adUrl("banner")).failure);
  EXPECT_FALSE(fetchThroughFactory(peer.adUrl("interstitial")).failure);

  const std::vector<platform::AdServerRequest> taken = peer.requests();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].cookie, "");
  EXPECT_EQ(taken[1].cookie, "zozapeer=banner");

  // The process's store is left as it was found.
  const std::shared_ptr<platform::CookieStore>& store = platform::CookieStore::shared();
  for (const platform::Cookie& cookie : store->cookiesForUrl(peer.baseUrl() + "/")) {
    store->deleteCookie(cookie);
  }
}

TEST(VZAMConnectionCookiesTest, AnAnswerAnnouncingMoreThanEightMegabytesFailsItsConnection) {
  platform::FakeServer server;
  ASSERT_TRUE(server.isRunning());
  // Each answer announces its length and then breaks off: no body is ever made or sent.
  server.route("GET", "/announce", [](const platform::FakeRequest& r) {
    platform::FakeResponse response;
    response.hangUp = true;
    response.announcedLength = std::stoul(r.queryValue("n"));
    return response;
  });
  const struct {
    size_t announced;
    platform::HttpError error;
  } cases[] = {
      {kEightMegabytes, platform::HttpError::ConnectionLost},
      {kEightMegabytes + 1, platform::HttpError::TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced);
    const CookieConnectionRecorder told =
        fetchThroughFactory(server.url("/announce?n=" + std::to_string(c.announced)));
    EXPECT_EQ(told.status, 200);
    EXPECT_EQ(told.failure, c.error);
  }
}

}  // namespace
}  // namespace tidora
