// How the ads commands tell a ping's end: by the tracker's own verdict, kept for each tracker
// until another ping takes that tracker's place.
#include "app/AdsCommandSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/net/Url.h"
#include "sdk/ads/VZAClickTracker.h"
#include "sdk/ads/VZAClickTrackerCollection.h"

namespace tidora::app::ads {
namespace {

TEST(PingVerdictTest, TheTrackersVerdictComesBeforeTheStatus) {
  struct Case {
    PingVerdict verdict;
    const char* text;
  };
  const Case cases[] = {
      // Stopped at a redirect to another scheme: arrived, with no status kept.
      {{true, 0}, "reached"},
      {{true, 200}, "reached"},
      {{false, 404}, "failed: the server answered HTTP 404"},
      {{false, 0}, "failed: no answer from the server"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.verdict.text(), c.text) << c.verdict.reached << " " << c.verdict.status;
  }
}

TEST(PingVerdictsTest, AVerdictLastsUntilAnotherPingTakesTheTrackersPlace) {
  const VZAClickTrackerCollection::Observer before = VZAClickTrackerCollection::setObserver({});
  {
    const std::shared_ptr<VZAClickTracker> tracker = VZAClickTracker::create();
    const PingVerdicts verdicts;
    // The observer the verdicts set, played as the collection plays it.
    const VZAClickTrackerCollection::Observer observer = VZAClickTrackerCollection::setObserver({});
    VZAClickTrackerCollection::setObserver(observer);
    ASSERT_TRUE(observer.started && observer.ended);
    const platform::Url url = *platform::Url::parse("http://127.0.0.1/t/ping");

    observer.started(*tracker, url);
    EXPECT_FALSE(verdicts.of(*tracker));
    observer.ended(*tracker, true, std::nullopt);
    ASSERT_TRUE(verdicts.of(*tracker));
    EXPECT_TRUE(verdicts.of(*tracker)->reached);
    // The same place, a new ping: it has not ended.
    observer.started(*tracker, url);
    EXPECT_FALSE(verdicts.of(*tracker));
    observer.ended(*tracker, false, std::nullopt);
    ASSERT_TRUE(verdicts.of(*tracker));
    EXPECT_FALSE(verdicts.of(*tracker)->reached);
  }
  // The observer before the verdicts is back.
  EXPECT_FALSE(VZAClickTrackerCollection::setObserver(before).ended);
}

}  // namespace
}  // namespace tidora::app::ads
