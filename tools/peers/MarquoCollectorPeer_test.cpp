/*
 * Runs the hit checker as a plain function, then the loopback collector over real HTTP. The first
 * test feeds bodies to checkMarquoHit with a fixed clock and matches the first problem reported.
 * The fixture tests post to a peer built anew for each test, so hit counts start from nothing, and
 * the order of posts within a test matters because counted faults are used up one request at a
 * time. The last test writes a host table to a temporary folder and reads it back through
 * HostRoles.
 */
#include "tools/peers/MarquoCollectorPeer.h"

#include <gtest/gtest.h>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HttpClient.h"

namespace platform {
namespace {

// Milliseconds, fixed so that the hit times in the table keep their distance from it:
// 1699999999000 is one second earlier.
constexpr long long kNow = 1700000000000LL;
constexpr std::string_view kForm = "application/x-www-form-urlencoded; charset=UTF-8";
constexpr std::string_view kAgent = "MarquoAnalytics/3.1c7 (Linux; U; CPU 5 like Mac OS X; en-us)";
const std::string kValid = "v=1&tid=UA-1&cid=c-1&an=Tidora&t=event&ea=go&ht=1699999999000&z=7";

TEST(MarquoHitCheckTest, EachRuleOfTheServiceIsHeld) {
  struct Case {
    const char* name;
    std::string body;
    // The defaults are the good values, so a case that gives only a body tests the body alone.
    std::string_view contentType = kForm;
    std::string_view agent = kAgent;
    std::string problem{};  // a word of the first problem expected; empty for none
  };
  // Two times sit at telling distances from kNow: 1699999999, read as milliseconds, falls in
  // January 1970, and 1700172800001 is two days (172800000 ms) and one millisecond ahead.
  const Case cases[] = {
      {"a whole event hit", kValid},
      {"queue time and escapes",
       "v=1&tid=UA-1&cid=c-1&an=T+%C3%A9&t=event&ht=1699999999000&qt=1500&z=0"},
      {"an appview names its screen", "v=1&tid=UA-1&cid=c&an=T&t=appview&ht=1699999999000&z=1",
       kForm, kAgent, "\"cd\""},
      {"an item names the transaction and the item",
       "v=1&tid=UA-1&cid=c&an=T&t=item&ti=1&ht=1699999999000&z=1", kForm, kAgent, "\"in\""},
      {"no client id", "v=1&tid=UA-1&an=T&t=event&ht=1699999999000&z=1", kForm, kAgent, "\"cid\""},
      {"an assumed value sent", "v=1&tid=UA-1&cid=c&an=T&t=event&sf=100&ht=1699999999000&z=1",
       kForm, kAgent, "assumed"},
      {"z not last", "v=1&tid=UA-1&cid=c&an=T&t=event&z=1&ht=1699999999000", kForm, kAgent,
       "not last"},
      {"no z", "v=1&tid=UA-1&cid=c&an=T&t=event&ht=1699999999000", kForm, kAgent, "missing"},
      {"a hit time in seconds", "v=1&tid=UA-1&cid=c&an=T&t=event&ht=1699999999&z=1", kForm, kAgent,
       "hit time"},
      {"a hit time two days ahead", "v=1&tid=UA-1&cid=c&an=T&t=event&ht=1700172800001&z=1", kForm,
       kAgent, "hit time"},
      {"a negative queue time", "v=1&tid=UA-1&cid=c&an=T&t=event&ht=1699999999000&qt=-5&z=1", kForm,
       kAgent, "queue time"},
      {"a raw space", "v=1&tid=UA-1&cid=c&an=T T&t=event&ht=1699999999000&z=1", kForm, kAgent,
       "0x20"},
      {"a broken escape", "v=1&tid=UA-1&cid=c&an=T%4&t=event&ht=1699999999000&z=1", kForm, kAgent,
       "escape"},
      {"an escape that is no UTF-8", "v=1&tid=UA-1&cid=c&an=%FF&t=event&ht=1699999999000&z=1",
       kForm, kAgent, "UTF-8"},
      {"a parameter twice", "v=1&tid=UA-1&cid=c&an=T&an=U&t=event&ht=1699999999000&z=1", kForm,
       kAgent, "twice"},
      {"another content type", kValid, "text/plain", kAgent, "content type"},
      {"another agent", kValid, kForm, "curl/8", "User-Agent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MarquoCollectedHit hit = checkMarquoHit(c.body, c.contentType, c.agent, kNow);
    if (c.problem.empty()) {
      EXPECT_TRUE(hit.problems.empty()) << describeMarquoHit(hit);
    } else {
      // The first problem is the one the case is about; an unreadable pair also loses its field.
      ASSERT_FALSE(hit.problems.empty());
      // The assertion above leaves the test on an empty list, so index 0 exists here; the cases
      // after a failing one are then not run.
      EXPECT_NE(hit.problems[0].find(c.problem), std::string::npos) << hit.problems[0];
    }
  }
  const MarquoCollectedHit hit = checkMarquoHit(
      "v=1&tid=UA-1&cid=c-1&an=T+%C3%A9&t=event&el&ht=1699999999000&z=0", kForm, kAgent, kNow);
  // Form decoding: "+" becomes a space and "%C3%A9" the two UTF-8 bytes of one letter.
  EXPECT_EQ(hit.value("an"), "T \xC3\xA9");
  // "el" is sent without "=", and must read as an empty value without being a problem for the hit.
  EXPECT_EQ(hit.value("el"), "");
  // The body carries eight parameters, so two of them are not counted as stable.
  EXPECT_EQ(hit.stableParameters().size(), 6u);
}

class MarquoCollectorPeerTest : public ::testing::Test {
 protected:
  // Blocks until the answer or an error. The limit of 5 seconds keeps a silent peer from hanging
  // the test.
  HttpResponse post(const std::string& url, const std::string& body,
                    std::string_view agent = kAgent) {
    HttpRequest request = HttpRequest::post(url, std::string_view(body), std::string(kForm));
    request.userAgent = std::string(agent);
    request.timeoutSeconds = 5;
    return HttpClient::sendSync(request);
  }

  // Real time: the peer checks "ht" against its clock.
  std::string validBody() const {
    // The clock gives seconds, "ht" is in milliseconds; the cast drops what is left below one.
    const auto ms = static_cast<long long>(Clock::current().seconds() * 1000);
    return "v=1&tid=UA-1&cid=c-1&an=Tidora&t=event&ea=go&ht=" + std::to_string(ms) + "&z=7";
  }

  testing::ScopedTempDir dir_;
  // Runs from construction: no test starts it.
  MarquoCollectorPeer peer_;
};

TEST_F(MarquoCollectorPeerTest, HitsAreAnsweredAsTheFaultSays) {
  ASSERT_TRUE(peer_.isRunning());
  struct Case {
    MarquoCollectorFault fault;
    int status;
  };
  // RequestTimeout is an answer with status 408, unlike Timeout further down, where the client
  // gives up waiting.
  const Case cases[] = {
      {MarquoCollectorFault::None, 200},        {MarquoCollectorFault::NoContent, 204},
      {MarquoCollectorFault::BadRequest, 400},  {MarquoCollectorFault::ServerError, 500},
      {MarquoCollectorFault::Unavailable, 503}, {MarquoCollectorFault::RequestTimeout, 408},
  };
  for (const Case& c : cases) {
    peer_.setFault(c.fault);
    EXPECT_EQ(post(peer_.harvestUrl(), validBody()).statusCode, c.status);
  }
  // A fault for a count of hits, then 200 again; a hit that breaks a rule is refused.
  peer_.setFault(MarquoCollectorFault::Unavailable, 2);
  EXPECT_EQ(post(peer_.harvestUrl(), validBody()).statusCode, 503);
  EXPECT_EQ(post(peer_.harvestUrl(), validBody()).statusCode, 503);
  // The count of two is spent, and the peer goes back to plain 200, not to the 408 the loop set
  // last.
  EXPECT_EQ(post(peer_.harvestUrl(), validBody()).statusCode, 200);
  EXPECT_EQ(post(peer_.harvestUrl(), validBody(), "curl/8").statusCode, 400);
  // Six hits from the loop, two refused with 503, one answered 200 and one with the wrong agent
  // make ten. Accepted are the loop's 200 and 204 and the later 200; hits refused by a fault are
  // recorded but not accepted.
  EXPECT_EQ(peer_.hitCount(), 10u);
  EXPECT_EQ(peer_.acceptedHits().size(), 3u);
  EXPECT_EQ(peer_.hits().back().problems.size(), 1u);

  // A count of one leaves no fault behind for the next request.
  peer_.setFault(MarquoCollectorFault::HangUp, 1);
  EXPECT_EQ(post(peer_.harvestUrl(), validBody()).error, HttpError::ConnectionLost);
  peer_.setTimeoutDelay(3);
  peer_.setFault(MarquoCollectorFault::Timeout, 1);
  HttpRequest slow =
      HttpRequest::post(peer_.harvestUrl(), std::string_view(validBody()), std::string(kForm));
  // Far below the peer's delay of 3 seconds, so the client gives up first. The 5 seconds of post()
  // would outlast the delay.
  slow.timeoutSeconds = 0.5;
  EXPECT_EQ(HttpClient::sendSync(slow).error, HttpError::Timeout);

  EXPECT_EQ(post(peer_.refusingUrl(), validBody()).error, HttpError::CannotConnect);
  const HttpResponse moved = post(peer_.movedUrl(), validBody());
  EXPECT_EQ(moved.statusCode, 200);
  // The 200 above is the collector's own: the hit sent to the moved address was recorded there
  // with that status.
  EXPECT_EQ(peer_.hits().back().answeredStatus, 200);
}

TEST_F(MarquoCollectorPeerTest, TheHostTableNamesTheCollector) {
  std::string error;
  const auto file = dir_ / "hosts.plist";
  // The extra "wendle" entry shows that other roles can share the table. Its address is only
  // compared as text, so nothing has to listen there.
  ASSERT_TRUE(peer_.writeHostsPlist(file, &error, {{"wendle", "http://127.0.0.1:1"}})) << error;
  HostRoles roles(file);
  EXPECT_EQ(roles.baseUrl(HostRoles::kMarquo), peer_.baseUrl());
  EXPECT_EQ(roles.baseUrl(HostRoles::kWendle), "http://127.0.0.1:1");
}

}  // namespace
}  // namespace platform
