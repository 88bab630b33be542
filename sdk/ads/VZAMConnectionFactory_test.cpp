// The library's connections over the HTTP client: the order of their reports, redirects asked
// about and refused, a transfer cut after its headers, and cancelling from inside a report,
// against a loopback FakeServer.
#include "sdk/ads/VZAMConnectionFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/FakeServer.h"

namespace tidora {
namespace {

using platform::FakeRequest;
using platform::FakeResponse;
using platform::HttpRequest;
using platform::HttpResponse;

// A limit on waits that should end sooner; the ASSERT around each wait fails when it runs out.
constexpr double kConnectionWait = 5.0;

// Writes each report as a word, so that a test compares the whole sequence at once.
class ReportLog : public VZAMConnectionDelegate {
 public:
  bool connectionWillRedirect(VZAMConnection&, const HttpResponse& redirect,
                              const std::string& newURL) override {
    // `newURL` is logged as handed over, so a comparison also checks that a relative Location was
    // resolved to a full URL.
    events.push_back("redirect " + std::to_string(redirect.statusCode) + " " + newURL);
    return followRedirects;
  }
  void connectionDidReceiveResponse(VZAMConnection& connection,
                                    const HttpResponse& response) override {
    events.push_back("response " + std::to_string(response.statusCode));
    // Comes last because the callback may destroy `connection`; nothing here may touch the
    // reference afterwards.
    if (dropOnResponse) dropOnResponse(connection);
  }
  void connectionDidReceiveData(VZAMConnection&, const platform::Data& data) override {
    events.push_back("data " + std::string(data.begin(), data.end()));
  }
  void connectionDidFinishLoading(VZAMConnection&) override {
    events.push_back("finished");
    ended = true;
  }
  void connectionDidFail(VZAMConnection&, const HttpResponse& failure) override {
    events.push_back(std::string("failed ") + std::to_string(failure.statusCode));
    // Set by either kind of end. A refused redirect or a dropped connection never sets it, so
    // those tests must wait on something else.
    ended = true;
  }

  std::vector<std::string> events;
  bool ended = false;
  bool followRedirects = true;
  std::function<void(VZAMConnection&)> dropOnResponse;
};

class VZAMConnectionFactoryTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without its server.
  void SetUp() override {
    ASSERT_TRUE(server_.isRunning());
    server_.route("GET", "/ad", [](const FakeRequest&) { return FakeResponse::text("<p>ad</p>"); });
    // The target is relative on purpose: the connection has to resolve it against the URL of this
    // answer.
    server_.route("GET", "/moved",
                  [](const FakeRequest&) { return FakeResponse::redirect("/ad?from=moved"); });
    server_.route("GET", "/cut", [](const FakeRequest&) {
      FakeResponse response = FakeResponse::text("never whole", 400);
      response.hangUp = true;
      return response;
    });
    // A complete 404 is still a finished transfer: the failure report is for one that broke off,
    // not for an error status.
    server_.route("GET", "/missing",
                  [](const FakeRequest&) { return FakeResponse::text("no such ad", 404); });
  }

  // Runs the loop until `log` heard an end, or a moment when nothing more should come.
  void settle(const ReportLog& log, bool expectEnd = true) {
    // A failed ASSERT leaves only this helper; the calling test goes on and its own comparisons
    // still run.
    if (expectEnd) {
      ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return log.ended; }, kConnectionWait));
    } else {
      // A refusal is never reported as an end, so the request's arrival at the server is the sign
      // to go on. The count must be zero beforehand, or this returns at once.
      ASSERT_TRUE(platform::RunLoop::main().runUntil(
          [&] { return server_.requestCount() > 0; }, kConnectionWait));
    }
    // Leaves time for a surplus report to arrive, which the comparison of events would then show.
    // After a refusal it also lets the redirect answer reach the client.
    platform::RunLoop::main().runFor(0.05);
  }

  platform::FakeServer server_;
};

TEST_F(VZAMConnectionFactoryTest, ReportsComeInTransferOrder) {
  struct Case {
    const char* path;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"/ad", {"response 200", "data <p>ad</p>", "finished"}},
      {"/missing", {"response 404", "data no such ad", "finished"}},
      // The status of a transfer cut after its headers is kept for the failure.
      {"/cut", {"response 400", "failed 400"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ReportLog log;
    // `log` is declared first, so it is destroyed after the connection, whose destructor cancels
    // and lets go of the delegate.
    std::unique_ptr<VZAMConnection> connection =
        VZAMNSURLConnectionFactory::sharedFactory().connectionWithRequest(
            HttpRequest::get(server_.url(c.path)), &log);
    ASSERT_TRUE(connection);
    settle(log);
    EXPECT_EQ(log.events, c.events);
  }
}

TEST_F(VZAMConnectionFactoryTest, RedirectsAreAskedAboutAndARefusalEndsSilently) {
  for (bool follow : {true, false}) {
    SCOPED_TRACE(follow);
    // The followed round leaves two requests behind. Without this the refused round would not wait
    // in settle() and would count three instead of one.
    server_.clearRequests();
    ReportLog log;
    log.followRedirects = follow;
    std::unique_ptr<VZAMConnection> connection =
        VZAMNSURLConnectionFactory::sharedFactory().connectionWithRequest(
            HttpRequest::get(server_.url("/moved")), &log);
    settle(log, follow);
    std::vector<std::string> expected = {"redirect 302 " + server_.url("/ad?from=moved")};
    if (follow) expected.insert(expected.end(), {"response 200", "data <p>ad</p>", "finished"});
    EXPECT_EQ(log.events, expected);
    // Following takes `/moved` and then `/ad`; a refusal stops after `/moved`.
    EXPECT_EQ(server_.requestCount(), follow ? 2u : 1u);
  }
}

TEST_F(VZAMConnectionFactoryTest, ADelegateMayDropItsConnectionWhileBeingTold) {
  ReportLog log;
  std::unique_ptr<VZAMConnection> connection;
  // The destructor's cancel() clears the delegate in the shared state, which the delivery checks
  // again after the response report. So the body and the end are never told.
  log.dropOnResponse = [&](VZAMConnection&) { connection.reset(); };
  connection = VZAMNSURLConnectionFactory::sharedFactory().connectionWithRequest(
      HttpRequest::get(server_.url("/ad")), &log);
  // `ended` stays false here, so the wait watches the pointer that the callback resets.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !connection; }, kConnectionWait));
  platform::RunLoop::main().runFor(0.05);
  EXPECT_EQ(log.events, std::vector<std::string>{"response 200"});
}

TEST_F(VZAMConnectionFactoryTest, ANotStartedConnectionWaitsAndABadURLMakesNone) {
  ReportLog log;
  std::unique_ptr<VZAMConnection> connection =
      VZAMNSURLConnectionFactory::sharedFactory().newConnectionWithRequest(
          HttpRequest::get(server_.url("/ad")), &log, false);
  ASSERT_TRUE(connection);
  // Gives a transfer begun too early the chance to show up in the request count.
  platform::RunLoop::main().runFor(0.1);
  EXPECT_EQ(server_.requestCount(), 0u);
  connection->start();
  connection->start();
  settle(log);
  EXPECT_EQ(server_.requestCount(), 1u);

  // Null comes back even with `startImmediately` set, since the URL is checked before a connection
  // is built.
  for (const char* bad : {"", "not a url", "/relative/only"}) {
    EXPECT_FALSE(VZAMNSURLConnectionFactory::sharedFactory().newConnectionWithRequest(
        HttpRequest::get(bad), &log, true))
        << bad;
  }
}

// A factory put in place makes every connection until the default is put back.
class CountingFactory : public VZAMConnectionFactory {
 public:
  std::unique_ptr<VZAMConnection> connectionWithRequest(HttpRequest,
                                                        VZAMConnectionDelegate*) override {
    ++made;
    return nullptr;
  }
  std::unique_ptr<VZAMConnection> newConnectionWithRequest(HttpRequest, VZAMConnectionDelegate*,
                                                           bool) override {
    ++made;
    return nullptr;
  }
  int made = 0;
};

TEST_F(VZAMConnectionFactoryTest, AFactoryPutInPlaceMakesTheConnections) {
  // The test keeps its own reference, so `made` can still be read once the factory is no longer in
  // place.
  auto counting = std::make_shared<CountingFactory>();
  VZAMNSURLConnectionFactory::setSharedFactory(counting);
  ReportLog log;
  EXPECT_FALSE(VZAMNSURLConnectionFactory::sharedFactory().newConnectionWithRequest(
      HttpRequest::get(server_.url("/ad")), &log, true));
  // The slot is shared by the whole process; left in place, this factory would hand null
  // connections to later tests.
  VZAMNSURLConnectionFactory::setSharedFactory(nullptr);
  EXPECT_EQ(counting->made, 1);
  // With the slot empty, sharedFactory() builds a new default, and the cast gives null for any
  // other kind of factory.
  EXPECT_NE(dynamic_cast<VZAMNSURLConnectionFactory*>(&VZAMNSURLConnectionFactory::sharedFactory()),
            nullptr);
}

}  // namespace
}  // namespace tidora
