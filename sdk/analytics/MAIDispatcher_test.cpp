// The dispatcher under the virtual clock, sending to a collector on loopback.
#include "sdk/analytics/MAIDispatcher.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/ReachabilityWatcher.h"
#include "sdk/analytics/MAILog.h"

namespace tidora {
namespace {

using platform::Date;

constexpr double kStart = 1700000000.0;

// A port on 127.0.0.1 where nothing listens: connections to it are refused.
int closedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

class MAIDispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.isRunning());
    platform::ReachabilityWatcher::setOverrideForTesting(0x2);
    answer([](int) { return platform::FakeResponse::text("", 200); });
  }
  void TearDown() override {
    if (dispatcher_) dispatcher_->waitAndRelease();
    dispatcher_.reset();
    runFor(0);
    platform::ReachabilityWatcher::setOverrideForTesting(std::nullopt);
  }

  // Answers the n-th hit request (from 1) with what `fn` gives.
  void answer(std::function<platform::FakeResponse(int)> fn) {
    auto count = std::make_shared<std::atomic<int>>(0);
    server_.route("POST", "/harvest",
                  [fn, count](const platform::FakeRequest&) { return fn(++*count); });
  }

  std::shared_ptr<MAIDispatcher> make(double interval) {
    MAIError error;
    dispatcher_ =
        MAIDispatcher::dispatcherWithDatastorePath(MAIDataStore::defaultPath(), interval, &error);
    EXPECT_TRUE(dispatcher_) << error.description;
    return dispatcher_;
  }

  void queue(const std::string& name, const std::string& url = "") {
    dispatcher_->queueDispatch({{"t", "event"}, {"ea", name}},
                               url.empty() ? server_.url("/harvest") : url);
  }

  // The "ea" of every hit the collector received, in order.
  std::vector<std::string> received() const {
    std::vector<std::string> names;
    for (const platform::FakeRequest& r : server_.requests()) names.push_back(r.formValue("ea"));
    return names;
  }

  static void runFor(double seconds) { platform::RunLoop::main().runFor(seconds); }
  static bool runUntil(const std::function<bool()>& done, double seconds) {
    return platform::RunLoop::main().runUntil(done, seconds);
  }
  int64_t stored() { return dispatcher_->dataStore()->hitCount(); }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kStart};
  platform::testing::CapturedSystemLog log_;
  platform::FakeServer server_;
  std::shared_ptr<MAIDispatcher> dispatcher_;
};

TEST_F(MAIDispatcherTest, AHitArmsTheTimerAndOneRunSendsEveryHitOldestFirst) {
  make(120);
  EXPECT_FALSE(dispatcher_->hasTimer());
  dispatcher_->setCacheBuster(41);
  queue("first");
  runFor(10);
  EXPECT_TRUE(dispatcher_->hasTimer());
  queue("second");
  runFor(10);
  queue("third");
  runFor(99);  // 119 s after the first hit
  EXPECT_TRUE(received().empty());
  EXPECT_EQ(stored(), 3);

  ASSERT_TRUE(runUntil([&] { return received().size() == 3 && !dispatcher_->isDispatching(); }, 5));
  EXPECT_NEAR(clock_.elapsed(), 120, 0.5);
  EXPECT_EQ(received(), (std::vector<std::string>{"first", "second", "third"}));
  const auto requests = server_.requests();
  EXPECT_EQ(requests[0].formValue("z"), "41");
  EXPECT_EQ(requests[2].formValue("z"), "43");
  EXPECT_TRUE(requests[2].body.ends_with("&z=43")) << requests[2].body;
  EXPECT_EQ(stored(), 0);
  EXPECT_FALSE(dispatcher_->hasTimer());
  // Nothing more goes out when the timer would have fired again.
  runFor(300);
  EXPECT_EQ(server_.requestCount(), 3u);
}

TEST_F(MAIDispatcherTest, TheIntervalDecidesWhenHitsGo) {
  // Immediate: each hit goes as it is stored; those stored meanwhile go in the same run.
  make(0);
  queue("a");
  runFor(1);
  queue("b");
  // The run ends after the collector's answer to "b": a hit stored before then would still go
  // in it, whatever the interval has become.
  ASSERT_TRUE(
      runUntil([&] { return received().size() == 2 && !dispatcher_->isDispatching(); }, 5));
  EXPECT_FALSE(dispatcher_->hasTimer());

  // Manual: hits only wait until dispatch().
  dispatcher_->setDispatchInterval(-1);
  queue("c");
  runFor(1);
  queue("d");
  runFor(600);
  EXPECT_EQ(received().size(), 2u);
  EXPECT_EQ(stored(), 2);
  dispatcher_->dispatch();
  ASSERT_TRUE(runUntil([&] { return received().size() == 4 && stored() == 0; }, 5));
  EXPECT_EQ(received(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(MAIDispatcherTest, HitsLeftByAnEarlierRunGoAtTheNextStart) {
  make(-1);
  queue("left");
  runFor(1);
  ASSERT_EQ(stored(), 1);
  dispatcher_->waitAndRelease();
  dispatcher_.reset();

  make(120);
  ASSERT_TRUE(runUntil([&] { return received().size() == 1; }, 1));
  EXPECT_EQ(received(), std::vector<std::string>{"left"});
}

TEST_F(MAIDispatcherTest, FailuresAreTriedAgainOrGivenUp) {
  struct Case {
    const char* name;
    std::function<platform::FakeResponse(int)> answer;
    size_t attempts;
  };
  auto status = [](int code) {
    return [code](int) { return platform::FakeResponse::text("", code); };
  };
  const Case cases[] = {
      {"204 is a success", status(204), 1},
      {"400 gives up at once", status(400), 1},
      {"500 gives up at once", status(500), 1},
      {"404 gives up at once", status(404), 1},
      {"408 is tried six times", status(408), 6},
      {"503 is tried six times", status(503), 6},
      {"504 is tried six times", status(504), 6},
      {"503 then a success",
       [](int n) { return platform::FakeResponse::text("", n < 3 ? 503 : 200); }, 3},
      {"a dropped connection is tried again",
       [](int n) {
         platform::FakeResponse r = platform::FakeResponse::text("", 200);
         r.hangUp = n == 1;
         return r;
       },
       2},
  };
  make(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.clearRequests();
    answer(c.answer);
    queue(c.name);
    ASSERT_TRUE(runUntil([&] { return stored() == 0 && !dispatcher_->isDispatching(); }, 5));
    runFor(1);
    EXPECT_EQ(server_.requestCount(), c.attempts);
  }
  // The next hit after a given-up one goes as usual.
  server_.clearRequests();
  answer([](int) { return platform::FakeResponse::text("", 200); });
  queue("after");
  ASSERT_TRUE(runUntil([&] { return received().size() == 1; }, 5));
}

// The next hits are read from the store while a request is out. A hit stored meanwhile still
// goes in the order of its time, whether it falls among the hits read, after them, or past
// the end of what one read takes in.
TEST_F(MAIDispatcherTest, AHitStoredDuringARunGoesInItsPlace) {
  struct Case {
    const char* name;
    int queued;     // hits h0, h1, ... stored a second apart, h0 at the start
    double offset;  // the late hit's time, in seconds after h0's
    size_t place;   // where it goes out among all the hits
  };
  const Case cases[] = {
      {"among the hits read", 3, 1.5, 2},
      {"after the last hit", 3, 100, 3},
      {"among the hits of a long queue", 40, 10.5, 11},
      {"past what was read of a long queue", 40, 35.5, 36},
      {"after the last hit of a long queue", 40, 1000, 40},
  };
  make(-1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double first = clock_->seconds();
    std::vector<std::string> expected;
    for (int i = 0; i < c.queued; ++i) {
      expected.push_back("h" + std::to_string(i));
      queue(expected.back());
      runFor(1);
    }
    expected.insert(expected.begin() + static_cast<long>(c.place), "late");
    server_.clearRequests();
    // Stored while the first request is out, before its answer reaches the dispatcher.
    answer([this, first, offset = c.offset](int n) {
      if (n == 1) {
        platform::runOnMain([this, first, offset] {
          dispatcher_->persistAndDispatch({{"t", "event"}, {"ea", "late"}},
                                          server_.url("/harvest"), Date{first + offset});
        });
      }
      return platform::FakeResponse::text("", 200);
    });
    dispatcher_->dispatch();
    ASSERT_TRUE(runUntil(
        [&] { return received().size() == expected.size() && !dispatcher_->isDispatching(); },
        10));
    EXPECT_EQ(received(), expected);
    EXPECT_EQ(stored(), 0);
  }
}

// The hits' deletions are saved while the next request is out. When those saves fail, the hits
// sent stay deleted for the run all the same: none goes twice, and the next save that works
// writes their deletions, so that the next start sends none of them again.
TEST_F(MAIDispatcherTest, AHitSentWhoseDeletionCannotBeSavedGoesOnce) {
  make(-1);
  for (const char* name : {"a", "b", "c"}) {
    queue(name);
    runFor(1);
  }
  platform::UnitOfWork* unit = dispatcher_->dataStore()->contextForThread();
  ASSERT_TRUE(unit);
  // A property without its required values: every save of the unit fails while it is there.
  platform::EntityObjectPtr blocker = unit->insert(MAIDataStore::kPropertyEntity);
  log_.clear();
  dispatcher_->dispatch();
  ASSERT_TRUE(runUntil([&] { return received().size() == 3 && !dispatcher_->isDispatching(); }, 5));
  runFor(1);
  EXPECT_EQ(received(), (std::vector<std::string>{"a", "b", "c"}));
  int failedSaves = 0;
  for (const std::string& line : log_.lines()) {
    failedSaves += line.find("ERROR: Unable to save after deleting hit") != std::string::npos;
  }
  EXPECT_EQ(failedSaves, 3);

  unit->remove(blocker);
  queue("d");
  runFor(1);
  dispatcher_->dispatch();
  ASSERT_TRUE(runUntil([&] { return received().size() == 4 && !dispatcher_->isDispatching(); }, 5));
  dispatcher_->waitAndRelease();
  dispatcher_.reset();
  make(-1);
  EXPECT_EQ(stored(), 0);
  dispatcher_->dispatch();
  runFor(1);
  EXPECT_EQ(received(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(MAIDispatcherTest, ARedirectIsFollowedToTheCollector) {
  server_.route("POST", "/old", [](const platform::FakeRequest&) {
    return platform::FakeResponse::redirect("/harvest", 307);
  });
  make(0);
  queue("moved", server_.url("/old"));
  ASSERT_TRUE(runUntil([&] { return received().size() == 2 && stored() == 0; }, 5));
  EXPECT_EQ(server_.lastRequest("/harvest").formValue("ea"), "moved");
}

// The collector is down (its connections refused) on a network that works all along: the
// checker never sees a change of network, so only the period's retry can send the hit.
TEST_F(MAIDispatcherTest, ACollectorThatIsDownIsTriedAgainEachPeriod) {
  std::atomic<bool> up{false};
  std::atomic<int> refused{0};
  const std::string downUrl = "http://127.0.0.1:" + std::to_string(closedPort()) + "/harvest";
  make(120);
  dispatcher_->setConnectionStarter([&](platform::HttpRequest request, auto handler) {
    if (up)
      request.url = server_.url("/harvest");
    else
      ++refused;
    return MAIURLConnection::create(std::move(request), std::move(handler));
  });
  queue("waiting", downUrl);
  ASSERT_TRUE(runUntil([&] { return dispatcher_->isSuspended(); }, 130));
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(stored(), 1);

  // Reachable from the start: no burst of attempts on a refusing host.
  runFor(119);
  EXPECT_EQ(refused, 1);
  ASSERT_TRUE(runUntil([&] { return refused == 2 && dispatcher_->isSuspended(); }, 5));
  EXPECT_EQ(stored(), 1);

  up = true;
  ASSERT_TRUE(runUntil([&] { return received().size() == 1 && stored() == 0; }, 125));
  EXPECT_FALSE(dispatcher_->isSuspended());
  EXPECT_EQ(received(), std::vector<std::string>{"waiting"});
}

TEST_F(MAIDispatcherTest, ANetworkThatComesBackResumesSendingAtOnce) {
  platform::ReachabilityWatcher::setOverrideForTesting(0);
  std::atomic<bool> up{false};
  const std::string downUrl = "http://127.0.0.1:" + std::to_string(closedPort()) + "/harvest";
  make(-1);  // manual: no period to retry on, only the network's return
  dispatcher_->setConnectionStarter([&](platform::HttpRequest request, auto handler) {
    if (up) request.url = server_.url("/harvest");
    return MAIURLConnection::create(std::move(request), std::move(handler));
  });
  queue("one", downUrl);
  runFor(1);
  queue("two", downUrl);
  runFor(1);
  dispatcher_->dispatch();
  ASSERT_TRUE(runUntil([&] { return dispatcher_->isSuspended(); }, 5));
  runFor(1000);
  EXPECT_EQ(stored(), 2);

  up = true;
  platform::ReachabilityWatcher::setOverrideForTesting(0x2);
  ASSERT_TRUE(runUntil([&] { return received().size() == 2 && stored() == 0; }, 5));
  EXPECT_EQ(received(), (std::vector<std::string>{"one", "two"}));
  EXPECT_FALSE(dispatcher_->isSuspended());
}

TEST_F(MAIDispatcherTest, HitsThirtyDaysOldAreDroppedUnsent) {
  make(-1);
  auto& store = *dispatcher_->dataStore();
  const double now = clock_->seconds();
  for (auto [name, age] : {std::pair{"exactly", 2592000.0}, std::pair{"older", 2592000.5},
                           std::pair{"younger", 2591999.0}}) {
    std::optional<MAIHit> hit = store.addHit();
    hit->setTimestamp(Date{now - age});
    hit->setParameters(MAIParameters{{"t", "event"}, {"ea", name}});
    hit->setDispatchUrl(server_.url("/harvest"));
  }
  ASSERT_TRUE(store.save());
  dispatcher_->dispatch();
  ASSERT_TRUE(runUntil([&] { return stored() == 0 && !dispatcher_->isDispatching(); }, 5));
  EXPECT_EQ(received(), std::vector<std::string>{"younger"});
}

TEST_F(MAIDispatcherTest, AHitWhoseParametersCannotBeReadIsDeleted) {
  make(-1);
  auto& store = *dispatcher_->dataStore();
  std::optional<MAIHit> hit = store.addHit();
  hit->setTimestamp(Date{clock_->seconds()});
  hit->setParametersData(platform::Data{'x', 'y'});
  hit->setDispatchUrl(server_.url("/harvest"));
  ASSERT_TRUE(store.save());
  dispatcher_->dispatch();
  ASSERT_TRUE(runUntil([&] { return stored() == 0; }, 5));
  EXPECT_EQ(server_.requestCount(), 0u);
  bool logged = false;
  for (const std::string& line : log_.lines()) {
    logged |= line.find("ERROR: Failed to generate request for hit.") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST_F(MAIDispatcherTest, OptingOutDeletesTheHitsAndRefusesNewOnes) {
  make(-1);
  queue("before");
  runFor(1);
  ASSERT_EQ(stored(), 1);
  dispatcher_->setOptOut(true);
  runFor(1);
  EXPECT_EQ(stored(), 0);
  queue("while");
  dispatcher_->dispatch();
  runFor(10);
  EXPECT_EQ(stored(), 0);
  EXPECT_EQ(server_.requestCount(), 0u);

  // The flag is kept for the next start; opting in sends nothing by itself.
  dispatcher_->waitAndRelease();
  dispatcher_.reset();
  make(-1);
  EXPECT_TRUE(dispatcher_->optOut());
  dispatcher_->setOptOut(false);
  runFor(1);
  queue("after");
  runFor(1);
  dispatcher_->dispatch();
  ASSERT_TRUE(runUntil([&] { return received().size() == 1; }, 5));
  EXPECT_EQ(received(), std::vector<std::string>{"after"});
}

// Hits already read ahead of the sending are deleted with the rest when the user opts out in
// the middle of a run: opting in again sends none of them.
TEST_F(MAIDispatcherTest, OptingOutDuringARunDropsTheHitsReadAhead) {
  make(-1);
  for (const char* name : {"a", "b", "c"}) {
    queue(name);
    runFor(1);
  }
  answer([this](int n) {
    if (n == 1) dispatcher_->setOptOut(true);
    return platform::FakeResponse::text("", 200);
  });
  dispatcher_->dispatch();
  ASSERT_TRUE(runUntil([&] { return received().size() == 1 && stored() == 0; }, 5));
  runFor(1);
  EXPECT_FALSE(dispatcher_->isDispatching());

  dispatcher_->setOptOut(false);
  runFor(1);
  queue("after");
  runFor(1);
  dispatcher_->dispatch();
  ASSERT_TRUE(runUntil([&] { return received().size() == 2 && !dispatcher_->isDispatching(); }, 5));
  runFor(1);
  EXPECT_EQ(received(), (std::vector<std::string>{"a", "after"}));
}

TEST_F(MAIDispatcherTest, TheCacheBusterCountsOnAndWraps) {
  make(-1);
  const std::string clientId = dispatcher_->clientId();
  EXPECT_EQ(clientId.size(), 36u);
  dispatcher_->setCacheBuster(std::numeric_limits<uint64_t>::max());
  queue("last");
  runFor(1);
  queue("wrapped");
  runFor(1);
  dispatcher_->dispatch();
  ASSERT_TRUE(runUntil([&] { return received().size() == 2; }, 5));
  const auto requests = server_.requests();
  EXPECT_EQ(requests[0].formValue("z"), "18446744073709551615");
  EXPECT_EQ(requests[1].formValue("z"), "0");

  // The client id is the install's: the same at the next start.
  dispatcher_->waitAndRelease();
  dispatcher_.reset();
  EXPECT_EQ(make(-1)->clientId(), clientId);
}

TEST_F(MAIDispatcherTest, ItIsMadeOnlyOnTheMainThread) {
  std::shared_ptr<MAIDispatcher> made;
  MAIError error;
  std::thread([&] {
    made = MAIDispatcher::dispatcherWithDatastorePath(std::nullopt, 120, &error);
  }).join();
  EXPECT_FALSE(made);
  EXPECT_EQ(error.code, 1);
  EXPECT_EQ(error.domain, "vad.uzezoz.analytics.error");
  EXPECT_EQ(error.description, "Dispatcher must be initialized on main thread.");
}

}  // namespace
}  // namespace tidora
