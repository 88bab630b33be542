/*
 * Checks the recording clients' rules directly on local objects, then the installing and resetting
 * of the process-wide clients. The recording tests share no state, whereas the last test changes
 * the globals and puts SDK clients back before it ends.
 */
#include "publish/QVStat/QVStatAnalytics.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

TEST(RecordingWendleTest, OnlyTheFirstSessionCountsAndTheVersionOnlyBeforeIt) {
  RecordingWendleClient wendle;
  // Logged before any session on purpose: the event must still appear in events().
  wendle.logEvent("beforeSession");
  wendle.setAppVersion("1.0_1");
  wendle.setAppVersion("2.0_7");
  wendle.startSession("KEY1");
  // Must be ignored with a log line, leaving "KEY1" as the session key.
  wendle.startSession("KEY2");
  wendle.setAppVersion("3.0_9");

  EXPECT_EQ(wendle.sessionApiKey(), "KEY1");
  EXPECT_EQ(wendle.appVersion(), "2.0_7");
  // One line for the second start, one for the late version.
  EXPECT_EQ(wendle.logLines().size(), 2u);
  EXPECT_EQ(wendle.events(), (std::vector<RecordedWendleEvent>{{"beforeSession", std::nullopt}}));
}

TEST(RecordingWendleTest, EventsKeepTheirParametersApartFromPlainOnes) {
  RecordingWendleClient wendle;
  wendle.startSession("KEY");
  wendle.logEvent("plain");
  // An empty dictionary must be stored as present but empty, and so compare unequal to the nullopt
  // of the plain event.
  wendle.logEvent("withEmpty", {});
  wendle.logEvent("withArgs", {{"adid", "7"}});
  const std::vector<RecordedWendleEvent> expected = {
      {"plain", std::nullopt},
      {"withEmpty", platform::Value::Dictionary{}},
      {"withArgs", platform::Value::Dictionary{{"adid", "7"}}},
  };
  EXPECT_EQ(wendle.events(), expected);
}

TEST(RecordingMAITest, TrackersByTrimmedIdWithTheFirstAsDefault) {
  RecordingMAIClient mai;
  struct Case {
    const char* id;
    bool made;
  };
  const Case cases[] = {{"", false}, {" \t\n", false}, {" MA-1-01 ", true}, {"MA-2-02", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(mai.trackerWithTrackingId(c.id) != nullptr, c.made) << '"' << c.id << '"';
  }
  // One line for each refused id: the empty one and the one that trims to nothing.
  EXPECT_EQ(mai.logLines().size(), 2u);

  auto first = mai.trackerFor("MA-1-01");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->trackingId(), "MA-1-01");
  EXPECT_EQ(mai.defaultTracker(), first);
  // Asking again with the trimmed form must return the tracker made for " MA-1-01 ", not a second
  // one.
  EXPECT_EQ(mai.trackerWithTrackingId("MA-1-01"), first);
  EXPECT_NE(mai.trackerFor("MA-2-02"), first);
}

TEST(RecordingMAITest, HitsCarryTheAppIdAndAViewNeedsAName) {
  RecordingMAIClientTracker tracker("MA-1-01", "Tidora", "1.0");
  EXPECT_FALSE(tracker.sendView(std::nullopt));
  EXPECT_EQ(tracker.logLines().size(), 1u);
  EXPECT_TRUE(tracker.sendView("home"));
  // Set between the two hits, so the view keeps the empty app id and the event carries "42".
  tracker.setAppId("42");
  EXPECT_TRUE(tracker.sendEventWithCategory("operation", "using", std::nullopt, 1));

  const std::vector<RecordedMAIHit> hits = tracker.hits();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].kind, RecordedMAIHit::Kind::View);
  EXPECT_EQ(hits[0].screenName, "home");
  EXPECT_EQ(hits[0].appId, "");
  EXPECT_EQ(hits[1], (RecordedMAIHit{RecordedMAIHit::Kind::Event, "42", std::nullopt, "operation",
                                     "using", std::nullopt, 1}));
}

TEST(AnalyticsClientsTest, InstalledClientsReplaceTheDefaults) {
  auto wendle = std::make_shared<RecordingWendleClient>();
  WendleClient::install(wendle);
  EXPECT_EQ(WendleClient::current(), wendle);
  // Null brings back an SDK client, which also keeps the recording one from staying installed
  // after this test.
  WendleClient::install(nullptr);
  EXPECT_NE(WendleClient::current(), wendle);
  EXPECT_NE(dynamic_cast<WendleSdkClient*>(WendleClient::current().get()), nullptr);

  auto mai = std::make_shared<RecordingMAIClient>();
  MAIClient::install(mai);
  EXPECT_EQ(MAIClient::sharedInstance(), mai);
  MAIClient::install(nullptr);
  EXPECT_NE(MAIClient::sharedInstance(), mai);
  // Two calls must give the same pointer, showing that the client is stored and not made anew per
  // call.
  EXPECT_EQ(MAIClient::sharedInstance(), MAIClient::sharedInstance());
  EXPECT_NE(dynamic_cast<MAISdkClient*>(MAIClient::sharedInstance().get()), nullptr);
}

}  // namespace
}  // namespace tidora
