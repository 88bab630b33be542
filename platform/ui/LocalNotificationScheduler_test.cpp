/*
 * Checks scheduled notifications from the application object down to the delegate, on a main run
 * loop whose clock the tests move forward. Most tests schedule at offsets from kStart, run the
 * loop for a stretch and compare the delegate's log, the scheduled list or the icon badge with
 * what should have come due. Two hand over a new list from a background thread, one of them while
 * deliveries are under way. The last two use the scheduler and the value type directly, without an
 * application.
 */
#include "platform/ui/LocalNotificationScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/ApplicationTestSupport.h"

namespace platform::ui {
namespace {

using testing::ApplicationTest;
using Log = std::vector<std::string>;

// Equal arguments build equal notifications, which the tests rely on when they cancel or compare
// by value. The body is also stored in the user info, so two different bodies differ in both
// fields.
LocalNotification at(double when, const std::string& body, int badge = 0) {
  LocalNotification notification;
  notification.fireDate = Date{when};
  notification.timeZone = "Asia/Shanghai";
  notification.alertBody = body;
  notification.soundName = "sound1.caf";
  notification.userInfo = Value::Dictionary{{"type", body}};
  notification.applicationIconBadgeNumber = badge;
  return notification;
}

class LocalNotificationTest : public ApplicationTest {
 protected:
  void SetUp() override {
    ApplicationTest::SetUp();
    driver.launch();
    // Drops what launching logged, so a test starts with an empty log.
    takeLog();
  }

  // Runs the loop for `seconds` and answers each delivery to the delegate with the seconds
  // since the start of the test at which it came.
  std::vector<std::pair<std::string, double>> deliveriesDuring(double seconds) {
    std::vector<std::pair<std::string, double>> deliveries;
    // The end is fixed once and the remaining time worked out anew for each wait. With a 24-hour
    // window and a delivery after 1 hour, the next wait lasts at most 23 hours.
    const double end = now() + seconds;
    while (RunLoop::main().runUntil([&] { return !log_.empty(); }, end - now())) {
      // Taking the log also empties it; otherwise the condition above would stay true and the loop
      // would not end. Entries taken together get the same time.
      for (const std::string& entry : takeLog()) deliveries.emplace_back(entry, now() - kStart);
    }
    return deliveries;
  }

  AppDriver driver;
};

TEST_F(LocalNotificationTest, NotificationsFireAtTheirDatesAcrossADay) {
  const double hour = 3600;
  app().scheduleLocalNotification(at(kStart + 12 * hour, "noon"));
  app().scheduleLocalNotification(at(kStart + 1 * hour, "one"));
  app().scheduleLocalNotification(at(kStart + 6 * hour, "six"));
  app().scheduleLocalNotification(at(kStart + 6 * hour, "six too"));  // same date: added order
  app().scheduleLocalNotification(at(kStart + 30 * hour, "tomorrow"));
  // Overdue by 10 seconds, so it is expected at 0, ahead of the others.
  app().scheduleLocalNotification(at(kStart - 10, "already due"));
  LocalNotification undated = at(0, "undated");
  undated.fireDate.reset();
  app().scheduleLocalNotification(undated);
  EXPECT_EQ(app().scheduledLocalNotifications().size(), 7u);

  // Ends 6 hours short of "tomorrow", which must therefore still be listed.
  const auto deliveries = deliveriesDuring(24 * hour);
  const std::vector<std::pair<std::string, double>> expected = {
      {"didReceiveLocalNotification already due@active", 0},
      {"didReceiveLocalNotification one@active", 1 * hour},
      {"didReceiveLocalNotification six@active", 6 * hour},
      {"didReceiveLocalNotification six too@active", 6 * hour},
      {"didReceiveLocalNotification noon@active", 12 * hour},
  };
  EXPECT_EQ(deliveries, expected);

  // Delivered ones leave the list; the undated one stays and never fires.
  std::vector<std::string> left;
  for (const auto& n : app().scheduledLocalNotifications()) left.push_back(n.alertBody);
  EXPECT_EQ(left, (std::vector<std::string>{"tomorrow", "undated"}));
  // The app was active throughout, so the delegate got the notifications and none was shown by the
  // system.
  EXPECT_TRUE(app().shownLocalNotifications().empty());
}

TEST_F(LocalNotificationTest, InTheBackgroundTheyAreShownAndBadgeTheIcon) {
  app().scheduleLocalNotification(at(kStart + 60, "keep open", 1));
  app().scheduleLocalNotification(at(kStart + 120, "no badge", 0));
  driver.enterBackground();
  takeLog();
  // Passes the notification due at 60 seconds but not the one at 120; the second run below passes
  // that one too.
  RunLoop::main().runFor(90);
  EXPECT_EQ(app().applicationIconBadgeNumber(), 1);
  // A value neither notification carries, so a badge reset to 0 or left at 1 would be noticed.
  app().setApplicationIconBadgeNumber(5);
  RunLoop::main().runFor(60);
  EXPECT_EQ(app().applicationIconBadgeNumber(), 5) << "a badge number of 0 leaves the icon alone";
  ASSERT_EQ(app().shownLocalNotifications().size(), 2u);
  EXPECT_EQ(app().shownLocalNotifications()[0], at(kStart + 60, "keep open", 1));
  EXPECT_EQ(takeLog(), Log{}) << "the delegate hears nothing until the user opens one";
}

TEST_F(LocalNotificationTest, PresentNowDeliversOnTheNextTurnWithoutListing) {
  // The distant fire date must play no part: the notification arrives once the loop settles, not
  // 9999 seconds later.
  app().presentLocalNotificationNow(at(kStart + 9999, "low memory"));
  // Still empty here, because delivery waits for the loop and doesn't happen inside the call.
  EXPECT_EQ(takeLog(), Log{});
  EXPECT_TRUE(app().scheduledLocalNotifications().empty());
  driver.settle();
  EXPECT_EQ(takeLog(), Log{"didReceiveLocalNotification low memory@active"});
}

TEST_F(LocalNotificationTest, CancellingByACopyStopsTheDelivery) {
  app().scheduleLocalNotification(at(kStart + 60, "a"));
  app().scheduleLocalNotification(at(kStart + 60, "b"));
  app().scheduleLocalNotification(at(kStart + 60, "a"));  // the same value twice
  // Taken from the list instead of built again, as an app would do to cancel an entry.
  const LocalNotification copy = app().scheduledLocalNotifications().front();
  EXPECT_EQ(app().cancelLocalNotification(copy), 2u) << "every equal entry goes";
  EXPECT_EQ(app().cancelLocalNotification(copy), 0u);
  LocalNotification other = copy;
  // All other fields still match, so this shows that user info takes part in the comparison.
  other.userInfo = Value::Dictionary{{"type", "else"}};
  EXPECT_EQ(app().cancelLocalNotification(other), 0u) << "a different user info is another one";
  RunLoop::main().runFor(120);
  EXPECT_EQ(takeLog(), Log{"didReceiveLocalNotification b@active"});

  app().scheduleLocalNotification(at(kStart + 500, "c"));
  app().cancelAllLocalNotifications();
  // Runs well past the cancelled date at 500 seconds, so a timer left running would show up in the
  // log.
  RunLoop::main().runFor(1000);
  EXPECT_EQ(takeLog(), Log{});
}

TEST_F(LocalNotificationTest, ReplacingTheListStopsTheOldTimers) {
  app().scheduleLocalNotification(at(kStart + 60, "old"));
  app().scheduleLocalNotification(at(kStart + 180, "kept"));
  // The reminder registration copies the list, adds to it and hands it over from a thread of
  // its own.
  auto replacement = app().scheduledLocalNotifications();
  // Removes "old", the first entry. The replacement is then "kept" at 180 seconds followed by
  // "new" at 120, so the deliveries expected below follow the dates and not the list order.
  replacement.erase(replacement.begin());
  replacement.push_back(at(kStart + 120, "new"));
  std::atomic<bool> replaced{false};
  runInBackground([&] {
    Application::shared().setScheduledLocalNotifications(replacement);
    replaced = true;
  });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return replaced.load(); }, 1));
  EXPECT_EQ(now(), kStart) << "the clock waited for the thread";
  // Passes all three dates. "old" must stay silent, and "kept" must come once although it had a
  // timer in both lists.
  RunLoop::main().runFor(200);
  EXPECT_EQ(takeLog(), (Log{"didReceiveLocalNotification new@active",
                            "didReceiveLocalNotification kept@active"}));
}

// Many replacements from another thread while the main loop is delivering: every notification
// of the final list comes exactly once, and nothing comes twice.
TEST_F(LocalNotificationTest, ReplacementsRacingWithDeliveriesLoseAndDoubleNothing) {
  constexpr int kPerList = 60;
  constexpr int kRounds = 20;
  std::map<std::string, int> received;
  std::mutex mutex;
  // Takes the place of the logging delegate and counts deliveries by body.
  struct Counting : ApplicationDelegate {
    std::map<std::string, int>* received;
    std::mutex* mutex;
    void didReceiveLocalNotification(const LocalNotification& n) override {
      std::lock_guard lock(*mutex);
      ++(*received)[n.alertBody];
    }
  };
  auto counting = std::make_shared<Counting>();
  counting->received = &received;
  counting->mutex = &mutex;
  app().setDelegate(counting);

  auto list = [&](int round) {
    std::vector<LocalNotification> notifications;
    // All but the last round are due at once, so their timers fire while the next replacement
    // arrives; the last round is due a minute later and must survive intact.
    const double when = round == kRounds - 1 ? kStart + 60 : kStart;
    for (int i = 0; i < kPerList; ++i) {
      // Round and index make each body unique, such as "19/7", so a count of 2 can only mean that
      // one entry was delivered twice.
      notifications.push_back(at(when, std::to_string(round) + "/" + std::to_string(i)));
    }
    return notifications;
  };
  app().setScheduledLocalNotifications(list(0));
  std::atomic<bool> done{false};
  runInBackground([&] {
    for (int round = 1; round < kRounds; ++round) {
      // Each call replaces the list while the main thread may be delivering from the one before.
      Application::shared().setScheduledLocalNotifications(list(round));
    }
    done = true;
  });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, 5));
  // Goes past the final round's date, 60 seconds after the start.
  RunLoop::main().runFor(120);

  std::lock_guard lock(mutex);
  // Entries of rounds 0 to 18 may be delivered or replaced first, so these are checked for
  // duplicates but not for absence. Round 19 is not replaced, so its 60 entries must all have
  // arrived.
  for (const auto& [body, count] : received) EXPECT_EQ(count, 1) << body << " came twice";
  for (int i = 0; i < kPerList; ++i) {
    const std::string body = std::to_string(kRounds - 1) + "/" + std::to_string(i);
    EXPECT_EQ(received.count(body), 1u) << body << " was lost";
  }
  EXPECT_TRUE(app().scheduledLocalNotifications().empty());
}

TEST(LocalNotificationSchedulerTest, ADestroyedSchedulerDeliversNothing) {
  int delivered = 0;
  {
    LocalNotificationScheduler scheduler([&](const LocalNotification&) { ++delivered; });
    // Due at once, but the loop gets no turn before the scheduler is destroyed at the end of this
    // block.
    scheduler.schedule(at(0, "due long ago"));
  }
  // The condition never holds and the limit is zero, so the loop gets a chance to run what is
  // already due without waiting.
  RunLoop::main().runUntil([] { return false; }, 0);
  EXPECT_EQ(delivered, 0);
}

TEST(LocalNotificationValueTest, ToValueCarriesEveryFieldAndOmitsAMissingDate) {
  LocalNotification notification = at(1000, "body", 2);
  // Set here because at() leaves the action empty, and an empty string would not show that the
  // field was carried over.
  notification.alertAction = "open";
  Value value = notification.toValue();
  EXPECT_EQ(value["fireDate"].asDate(), Date{1000});
  EXPECT_EQ(value["timeZone"].asString(), "Asia/Shanghai");
  EXPECT_EQ(value["alertBody"].asString(), "body");
  EXPECT_EQ(value["alertAction"].asString(), "open");
  EXPECT_EQ(value["soundName"].asString(), "sound1.caf");
  EXPECT_EQ(value["userInfo"]["type"].asString(), "body");
  EXPECT_EQ(value["applicationIconBadgeNumber"].asInteger(), 2);
  EXPECT_EQ(value["hasAction"].asBool(), true);
  notification.fireDate.reset();
  // The key itself must be missing, not present with a null value.
  EXPECT_FALSE(notification.toValue().contains("fireDate"));
}

}  // namespace
}  // namespace platform::ui
