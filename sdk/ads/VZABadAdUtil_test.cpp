/*
 * Checks the report's body, address, headers and the life of its connection. The tests of what is
 * sent run against a loopback server that the fixture puts in place of the report role, and wait
 * on the main run loop for requests to arrive. The tests of connection handling install a fake
 * connection factory instead, so nothing is answered until the test itself calls the delegate. The
 * fixture changes process-wide settings, the role override and the user agent, and its destructor
 * puts them back.
 */
#include "sdk/ads/VZABadAdUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "sdk/ads/FakeConnectionFactory.h"
#include "sdk/ads/VZANetworkUtilities.h"

namespace tidora {
namespace {

// Turns the bytes into a string, so that a mismatch prints as readable text.
std::string badAdText(const platform::Data& data) {
  return std::string(data.begin(), data.end());
}

// A home of its own for the user defaults and the report role pointed at a loopback server,
// both put back at the end.
class VZABadAdUtilTest : public ::testing::Test {
 protected:
  VZABadAdUtilTest() {
    server_.route("POST", "/s/reportAd", [](const platform::FakeRequest&) {
      return platform::FakeResponse::text("thanks");
    });
    server_.route("POST", "/elsewhere", [](const platform::FakeRequest&) {
      return platform::FakeResponse::text("thanks");
    });
    // Keeps reports on the loopback server; without the override they would go to the role's usual
    // host.
    platform::HostRoles::shared().setOverride(std::string(VZABadAdUtil::kReportRole),
                                              server_.baseUrl());
  }
  ~VZABadAdUtilTest() override {
    platform::HostRoles::shared().clearOverride(VZABadAdUtil::kReportRole);
    VZANetworkUtilities::setUserAgentString(userAgent_);
  }

  void setReportPath(platform::Value value) {
    platform::UserDefaults::standard().setObject(VZABadAdUtil::kReportPathKey, std::move(value));
  }
  bool runUntilRequests(size_t count) {
    // Asks for at least the count, so an extra request does not fail the wait. The count runs over
    // the whole test, which is why a second report waits for 2.
    return platform::RunLoop::main().runUntil(
        [this, count] { return server_.requestCount() >= count; }, 90);
  }

  // Members are destroyed in reverse order, so the reporter goes first and stops its reports while
  // the server and the sandbox still exist.
  platform::testing::ScopedSandbox sandbox_;
  platform::FakeServer server_;
  // Read before the constructor's body and any test run, so it holds the value to go back to.
  const std::string userAgent_ = VZANetworkUtilities::userAgentString();
  std::shared_ptr<VZABadAdUtil> reporter_ = VZABadAdUtil::create();
};

TEST_F(VZABadAdUtilTest, TheBodyHoldsTheCreativeInformationOrNull) {
  // The expected texts are raw strings, so \n in them is a backslash and a letter, the escaped
  // form of the real line break in the input. The two UTF-8 bytes of the accented letter pass
  // through unescaped.
  const struct {
    std::optional<std::string> info;
    std::string json;
  } cases[] = {
      {std::nullopt, R"({"debugHeader":null})"},
      {"", R"({"debugHeader":""})"},
      {"creative 42; line \"a\"\nnext", R"({"debugHeader":"creative 42; line \"a\"\nnext"})"},
      {"caf\xc3\xa9", "{\"debugHeader\":\"caf\xc3\xa9\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info.value_or("(none)"));
    EXPECT_EQ(badAdText(VZABadAdUtil::jsonData(c.info)), c.json);
  }
}

TEST_F(VZABadAdUtilTest, TheAddressComesFromTheUserDefaultsElseTheReportRole) {
  const std::string roleAddress = server_.url("/s/reportAd");
  const struct {
    const char* name;
    std::optional<platform::Value> stored;
    std::optional<std::string> address;
  } cases[] = {
      {"nothing stored", std::nullopt, roleAddress},
      {"an address stored", platform::Value("http://127.0.0.1:9/r?x=1"),
       "http://127.0.0.1:9/r?x=1"},
      {"an empty string", platform::Value(""), roleAddress},
      {"a number", platform::Value(int64_t(7)), roleAddress},
      {"no URL", platform::Value("not an address"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one sandbox, so a value left by the row before would otherwise decide this
    // one.
    platform::UserDefaults::standard().remove(VZABadAdUtil::kReportPathKey);
    if (c.stored) setReportPath(*c.stored);
    const std::optional<platform::Url> url = reporter_->badAdURL();
    // Fatal, so that the address is only read when both sides have one.
    ASSERT_EQ(url.has_value(), c.address.has_value());
    if (url) {
      EXPECT_EQ(url->absoluteString(), *c.address);
    }
  }
}

TEST_F(VZABadAdUtilTest, AReportIsPostedAsJsonWithTheLibrarysUserAgent) {
  VZANetworkUtilities::setUserAgentString("ReportAgent/2.0");
  reporter_->reportBadAd("creative 42");
  // Sending is asynchronous; the server has nothing to show until the loop has run.
  ASSERT_TRUE(runUntilRequests(1));
  const platform::FakeRequest request = server_.lastRequest("/s/reportAd");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, R"({"debugHeader":"creative 42"})");
  EXPECT_EQ(request.headers.get("Content-Type").value_or(""), "application/json");
  EXPECT_EQ(request.headers.get("User-Agent").value_or(""), "ReportAgent/2.0");

  // An address in the user defaults wins over the role, and a report without a note says null.
  setReportPath(platform::Value(server_.url("/elsewhere")));
  reporter_->reportBadAd(std::nullopt);
  ASSERT_TRUE(runUntilRequests(2));
  EXPECT_EQ(server_.lastRequest("/elsewhere").body, R"({"debugHeader":null})");
}

TEST_F(VZABadAdUtilTest, NoAddressSendsNothing) {
  testing::ScopedFakeConnectionFactory factory;
  setReportPath(platform::Value("not an address"));
  reporter_->reportBadAd("creative 42");
  EXPECT_EQ(factory->count(), 0u);
  // Still null because reportBadAd returns before it makes a connection.
  EXPECT_EQ(reporter_->connection(), nullptr);
}

TEST_F(VZABadAdUtilTest, ASecondReportReplacesTheFirstWithoutCuttingIt) {
  testing::ScopedFakeConnectionFactory factory;
  reporter_->reportBadAd("first");
  const std::shared_ptr<VZAURLConnection> first = reporter_->connection();
  ASSERT_NE(first, nullptr);
  reporter_->reportBadAd("second");
  ASSERT_EQ(factory->count(), 2u);
  EXPECT_NE(reporter_->connection(), first);
  // The first report was let go, not stopped: it is neither cancelled nor ended.
  EXPECT_FALSE(factory->at(0).cancelled);
  EXPECT_TRUE(first->isInProgress());
  EXPECT_EQ(badAdText(factory->at(1).request.body), R"({"debugHeader":"second"})");

  // The first's answer arrives after it was replaced and changes nothing.
  const std::weak_ptr<VZAURLConnection> weakFirst = first;
  platform::HttpResponse moved;
  moved.statusCode = 302;
  // True means the redirect is followed, since shouldRedirectToURL returns no error.
  EXPECT_TRUE(factory->at(0).delegate->connectionWillRedirect(*factory->at(0).connection, moved,
                                                              "http://127.0.0.1:9/moved"));
  // Ends the first report, which queues the reporter's clean-up instead of running it at once.
  factory->at(0).delegate->connectionDidFinishLoading(*factory->at(0).connection);
  EXPECT_FALSE(first->isInProgress());
  EXPECT_TRUE(reporter_->connection()->isInProgress());

  // Once it has ended, the reporter lets it go.
  bool ran = false;
  // Queued after the clean-up, so once this has run the clean-up has too, given that tasks run in
  // the order they were posted.
  platform::runOnMain([&ran] { ran = true; });
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&ran] { return ran; }, 1));
  // The one owner left is the local first, which shows that letGo_ no longer holds it.
  EXPECT_EQ(weakFirst.use_count(), 1);

  // Going away stops the latest report too.
  reporter_.reset();
  EXPECT_TRUE(factory->at(1).cancelled);
}

}  // namespace
}  // namespace tidora
