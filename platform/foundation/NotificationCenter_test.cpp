/*
 * Checks which observers a post reaches, in what order and on which thread, and when a removed
 * observer stops receiving. Callbacks record into locals captured by reference, such as a log
 * string or a counter, and each test compares what was recorded. The last two tests use real
 * threads: one holds a delivery open while another thread removes its observer, the other
 * registers and posts from four threads at once. Tokens are declared after the logs, counters and
 * flags their callbacks write to, so an observer is unregistered before those locals are
 * destroyed.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// One post and the letters it should log. Each letter stands for one observer registered in the
// test, so `expected` checks the order of delivery as well as the matching.
struct FilterCase {
  const char* name;
  std::string postedName;
  int postedObject;  // index into the objects below, or -1 for none
  std::string expected;
};

TEST(NotificationCenterTest, DeliversToMatchingObserversInRegistrationOrder) {
  NotificationCenter center;
  // Both ints hold 0: objects are told apart by address, so equal contents must not make a filter
  // on one match the other.
  const int objects[2] = {0, 0};
  std::string log;
  std::vector<ObserverToken> tokens;
  tokens.push_back(center.addObserver("x", nullptr, [&](const Notification&) { log += 'A'; }));
  tokens.push_back(center.addObserver("x", &objects[0], [&](const Notification&) { log += 'B'; }));
  tokens.push_back(center.addObserver("", nullptr, [&](const Notification&) { log += 'C'; }));
  tokens.push_back(center.addObserver("y", nullptr, [&](const Notification&) { log += 'D'; }));
  tokens.push_back(center.addObserver("", &objects[1], [&](const Notification&) { log += 'E'; }));

  const std::vector<FilterCase> cases = {
      {"name only reaches observers of that name and of every name", "x", -1, "AC"},
      {"a matching object adds the observers filtered on it", "x", 0, "ABC"},
      {"an object filter works with any name", "y", 1, "CDE"},
      {"an unknown name reaches only the catch-all", "z", 0, "C"},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // For {"y", 1} the post carries &objects[1]: C and D take any object, E asks for this one, and
    // A and B want the name "x", which gives "CDE".
    center.post(c.postedName, c.postedObject < 0 ? nullptr : &objects[c.postedObject]);
    EXPECT_EQ(log, c.expected);
  }
}

TEST(NotificationCenterTest, ObserversSeeTheNotificationAsPostedOnThePostingThread) {
  NotificationCenter center;
  const int sender = 0;
  Notification seen;
  std::thread::id deliveredOn;
  auto token = center.addObserver("changed", nullptr, [&](const Notification& n) {
    // Copied, because the notification delivered belongs to the post call while the checks run
    // after the poster thread has ended.
    seen = n;
    deliveredOn = std::this_thread::get_id();
  });
  std::thread::id postedOn;
  std::thread poster([&] {
    postedOn = std::this_thread::get_id();
    center.post("changed", &sender, Value::Dictionary{{"level", 3}});
  });
  // The join orders the poster's writes before the reads below, so `seen` and the two ids need no
  // lock.
  poster.join();
  EXPECT_EQ(seen.name, "changed");
  EXPECT_EQ(seen.object, &sender);
  EXPECT_EQ(seen.userInfo["level"].asInteger(), 3);
  EXPECT_EQ(deliveredOn, postedOn);
}

TEST(NotificationCenterTest, ObserversMayRemoveAndAddObserversDuringDelivery) {
  NotificationCenter center;
  std::string log;
  ObserverToken first;
  ObserverToken second;
  ObserverToken third;
  ObserverToken added;
  first = center.addObserver("n", nullptr, [&](const Notification&) {
    log += '1';
    center.removeObserver(second);
    first.remove();  // itself, while it runs
    // Runs after the callback has removed itself and still uses its captures, so removal must not
    // destroy a callback that is running. The token goes to an outer variable; a local one would
    // unregister the new observer as soon as the callback returned.
    added = center.addObserver("n", nullptr, [&](const Notification&) { log += '4'; });
  });
  second = center.addObserver("n", nullptr, [&](const Notification&) { log += '2'; });
  third = center.addObserver("n", nullptr, [&](const Notification&) { log += '3'; });
  center.post("n");
  EXPECT_EQ(log, "13") << "a removed observer is skipped, an added one waits for the next post";
  log.clear();
  center.post("n");
  EXPECT_EQ(log, "34");
  EXPECT_FALSE(first.isActive());
  EXPECT_FALSE(second.isActive());
  EXPECT_EQ(center.observerCount(), 2u);
}

TEST(NotificationCenterTest, TokensRemoveTheirObserverWhenDestroyedOrReplaced) {
  NotificationCenter center;
  int count = 0;
  auto callback = [&](const Notification&) { ++count; };
  {
    auto scoped = center.addObserver("n", nullptr, callback);
    center.post("n");
  }
  center.post("n");
  EXPECT_EQ(count, 1);

  auto token = center.addObserver("n", nullptr, callback);
  // The new observer is registered before the assignment drops the old one. The next post to "n"
  // then reaches nobody, so count stays at 1.
  token = center.addObserver("other", nullptr, callback);  // the first observer goes
  center.post("n");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(center.observerCount(), 1u);

  ObserverToken moved = std::move(token);
  EXPECT_TRUE(moved.isActive());
  center.post("other");
  EXPECT_EQ(count, 2);

  NotificationCenter otherCenter;
  otherCenter.removeObserver(moved);
  EXPECT_TRUE(moved.isActive()) << "a centre must not remove another centre's observer";
}

TEST(NotificationCenterTest, ATokenMayOutliveItsCentre) {
  auto capture = std::make_shared<int>(0);
  ObserverToken token;
  {
    NotificationCenter center;
    token = center.addObserver("n", nullptr, [capture](const Notification&) {});
  }
  EXPECT_FALSE(token.isActive());
  token.remove();
  // The token is still alive here, so a count of 1 shows that the callback and its captured
  // pointer were destroyed, not merely marked as removed.
  EXPECT_EQ(capture.use_count(), 1);
}

TEST(NotificationCenterTest, RemovalWaitsForADeliveryRunningOnAnotherThread) {
  NotificationCenter center;
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  auto token = center.addObserver("n", nullptr, [&](const Notification&) {
    // `inside` tells the main thread that the delivery has begun; `finished` is set last, so it is
    // true only once the callback has nothing left to do.
    inside = true;
    while (!release) std::this_thread::yield();
    finished = true;
  });
  std::thread poster([&] { center.post("n"); });
  while (!inside) std::this_thread::yield();
  std::atomic<bool> finishedWhenRemoved{false};
  std::thread remover([&] {
    token.remove();
    finishedWhenRemoved = finished.load();
  });
  // The remover may reach remove() before or after this store. Either way `finished` must be true
  // by the time remove() returns, so passing does not depend on timing.
  release = true;
  remover.join();
  poster.join();
  EXPECT_TRUE(finishedWhenRemoved) << "remove returned while the callback still ran";
}

TEST(NotificationCenterTest, ConcurrentPostsAndRegistrationsStayConsistent) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  NotificationCenter center;
  std::atomic<int> catchAll{0};
  auto all = center.addObserver("", nullptr, [&](const Notification&) { ++catchAll; });
  // Built at its final size, as atomics can be neither copied nor moved. A slot is raised from its
  // own thread and from the neighbour that posts to it.
  std::vector<std::atomic<int>> own(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop variable changes while the threads run.
    threads.emplace_back([&, t] {
      const std::string name = "thread" + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        // Each round adds, posts to itself and to a neighbour, then removes again.
        auto token = center.addObserver(name, nullptr, [&, t](const Notification&) { ++own[t]; });
        center.post(name);
        center.post("thread" + std::to_string((t + 1) % kThreads));
        token.remove();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // The catch-all was registered before the threads started, so it sees all 4 * 200 * 2 = 1600
  // posts.
  EXPECT_EQ(catchAll, kThreads * kRounds * 2);
  EXPECT_EQ(center.observerCount(), 1u);
  // Own posts always arrive; a neighbour's post arrives only while this round's token lives.
  for (int t = 0; t < kThreads; ++t) {
    // A thread posts 200 times to itself and is the neighbour of exactly one other thread, which
    // also posts 200 times, so its count lies between 200 and 400.
    EXPECT_GE(own[t], kRounds);
    EXPECT_LE(own[t], 2 * kRounds);
  }
}

}  // namespace
}  // namespace platform
