// The older engine under a virtual clock against a loopback host: its 10-second ticks, the
// hourly upload gate that opens at the first tick, what an upload removes and keeps, and the
// record cache it shares with the live generation.
#include "publish/QVStat/V5Base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "publish/QVStat/V5Hosts.h"
#include "publish/QVStat/V5RecordAddActions.h"
#include "publish/QVStat/V5TestSupport.h"

namespace tidora {
namespace {

using platform::Value;

// An engine that counts its passes, numbers the common infos of each one, and can add a record
// in the middle of a pass (after the records were taken, before the host answers).
class CountingEngine : public V5Base {
 public:
  using V5Base::V5Base;
  std::atomic<int> passes{0};
  std::atomic<int> infoRequests{0};
  std::vector<std::string> calls;  // written on the upload thread, read after it ended

 protected:
  void onBeforeUpload() override {
    calls.push_back("onBeforeUpload");
    ++passes;
  }
  std::optional<Value::Dictionary> onGetCommonInfos() override {
    return Value::Dictionary{{"pass", ++infoRequests}};
  }
};

class RecordingDelegate : public V5Delegate {
 public:
  explicit RecordingDelegate(std::vector<std::string>& calls) : calls_(calls) {}
  void v5_onBeforeUpload(V5Base&) override { calls_.push_back("delegate"); }

 private:
  std::vector<std::string>& calls_;
};

class V5BaseTest : public ::testing::Test {
 protected:
  V5BaseTest() {
    platform::HostRoles::shared().setOverride(std::string(kV5StatisticsRole), host_.baseUrl());
    answer(200);
  }
  ~V5BaseTest() override { platform::HostRoles::shared().clearOverride(kV5StatisticsRole); }

  void answer(int status) {
    host_.route("POST", "/", [status](const platform::FakeRequest&) {
      return platform::FakeResponse::text("", status);
    });
  }

  std::shared_ptr<CountingEngine> makeEngine() {
    auto engine = V5Base::create<CountingEngine>();
    engines_.push_back(engine);
    return engine;
  }

  // Runs the loop until `passes` upload passes have ended and their threads are gone.
  bool runUntilPasses(const CountingEngine& engine, int passes) {
    return platform::RunLoop::main().runUntil(
        [&] {
          return engine.passes.load() >= passes &&
                 platform::RunLoop::main().backgroundWorkInFlight() == 0;
        },
        7200);
  }

  // Every record line the host received, in order.
  std::vector<std::string> sentLines() const {
    std::vector<std::string> lines;
    for (const auto& request : host_.requests()) {
      std::string text = v5testing::gunzip(request.body).value_or("<not gzip>");
      for (size_t end; (end = text.find("\r\n")) != std::string::npos; text.erase(0, end + 2)) {
        lines.push_back(text.substr(0, end));
      }
    }
    return lines;
  }

  static bool cached(const std::string& name) {
    return platform::fileExists(V5RecordCollection::cacheFilePath(name));
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  platform::FakeServer host_;
  std::vector<std::shared_ptr<CountingEngine>> engines_;

 private:
  void TearDown() override {
    // Ticks hold their engine; disposing ends them so no engine outlives the test's sandbox.
    for (const auto& engine : engines_) engine->disposeAndRelease();
  }
};

TEST_F(V5BaseTest, FirstTickUploadsWhatAnEarlierRunLeftInTheCache) {
  auto earlier = makeEngine();
  earlier->record(earlier->createRecord("open", {{"times", 1}}));
  earlier->disposeAndRelease();  // saves at once
  ASSERT_TRUE(cached("open"));

  auto engine = makeEngine();
  ASSERT_TRUE(runUntilPasses(*engine, 1));
  EXPECT_DOUBLE_EQ(clock_.elapsed(), V5Base::kTickInterval);
  EXPECT_EQ(sentLines(),
            (std::vector<std::string>{"actionname=open&actiontime=1700000000000&times=1"}));
  EXPECT_FALSE(cached("open"));
  EXPECT_TRUE(engine->recorder()->allRecords().empty());
}

TEST_F(V5BaseTest, TicksKeepComingWithoutRecordsAndSaveButUploadHourly) {
  auto engine = makeEngine();
  ASSERT_TRUE(runUntilPasses(*engine, 1));  // the first tick opens the gate with nothing to send
  EXPECT_EQ(host_.requestCount(), 0u);

  // Many quiet ticks later a record is saved by the next tick, not before, and not uploaded.
  platform::RunLoop::main().runFor(300);
  engine->record(engine->createRecord("page", {{"page", "home"}}));
  platform::RunLoop::main().runFor(V5Base::kTickInterval - 1);
  EXPECT_FALSE(cached("page"));
  platform::RunLoop::main().runFor(1);
  EXPECT_TRUE(cached("page"));
  EXPECT_EQ(engine->passes.load(), 1);

  // The gate opens again an hour after the first tick, and the record goes up then.
  ASSERT_TRUE(runUntilPasses(*engine, 2));
  EXPECT_DOUBLE_EQ(clock_.elapsed(), V5Base::kTickInterval + V5Base::kUploadInterval);
  EXPECT_EQ(sentLines().size(), 1u);
  EXPECT_FALSE(cached("page"));
}

TEST_F(V5BaseTest, FailedUploadKeepsRecordsForTheNextGateAndSendsThemOnce) {
  answer(500);
  auto engine = makeEngine();
  engine->record(engine->createRecord("open"));
  ASSERT_TRUE(runUntilPasses(*engine, 1));
  EXPECT_EQ(host_.requestCount(), 1u);
  EXPECT_TRUE(cached("open"));
  EXPECT_EQ(engine->recorder()->allRecords().size(), 1u);

  answer(200);
  ASSERT_TRUE(runUntilPasses(*engine, 2));
  ASSERT_TRUE(runUntilPasses(*engine, 3));
  // The failed send and the accepted one carry the record; the pass after sends nothing.
  EXPECT_EQ(sentLines().size(), 2u);
  EXPECT_EQ(host_.requestCount(), 2u);
  EXPECT_TRUE(engine->recorder()->allRecords().empty());
}

TEST_F(V5BaseTest, RecordAddedWhileTheHostAnswersStaysForTheNextUpload) {
  auto engine = makeEngine();
  engine->record(engine->createRecord("open", {{"n", 1}}));
  std::atomic<bool> addOnce{true};
  host_.route("POST", "/", [&](const platform::FakeRequest&) {
    if (addOnce.exchange(false)) engine->record(engine->createRecord("open", {{"n", 2}}));
    return platform::FakeResponse::text("");
  });
  ASSERT_TRUE(runUntilPasses(*engine, 1));

  const auto left = engine->recorder()->allRecords();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->valueForKey("n"), Value(2));
  ASSERT_TRUE(runUntilPasses(*engine, 2));
  EXPECT_EQ(sentLines(),
            (std::vector<std::string>{"actionname=open&actiontime=1700000000000&n=1",
                                      "actionname=open&actiontime=1700000010000&n=2"}));
}

TEST_F(V5BaseTest, EveryPassAsksTheDelegateThenTheHookAndFreshCommonInfos) {
  auto engine = makeEngine();
  engine->setDelegate(std::make_shared<RecordingDelegate>(engine->calls));
  engine->record(engine->createRecord("open"));
  ASSERT_TRUE(runUntilPasses(*engine, 1));
  engine->record(engine->createRecord("open"));
  ASSERT_TRUE(runUntilPasses(*engine, 2));

  EXPECT_EQ(engine->calls,
            (std::vector<std::string>{"delegate", "onBeforeUpload", "delegate", "onBeforeUpload"}));
  const auto requests = host_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers.get("tou"), "pass=1");
  EXPECT_EQ(requests[1].headers.get("tou"), "pass=2");
}

TEST_F(V5BaseTest, PassWithoutRecordsContactsNoHost) {
  auto engine = makeEngine();
  EXPECT_TRUE(engine->_uploadRecords());
  EXPECT_EQ(engine->passes.load(), 1);
  EXPECT_EQ(engine->infoRequests.load(), 0);
  EXPECT_EQ(host_.requestCount(), 0u);
}

TEST_F(V5BaseTest, DisposingSavesAndStopsTheTicks) {
  auto engine = makeEngine();
  engine->record(engine->createRecord("open"));
  engine->disposeAndRelease();
  EXPECT_TRUE(cached("open"));

  engine->record(engine->createRecord("late"));
  platform::RunLoop::main().runFor(V5Base::kUploadInterval);
  EXPECT_EQ(engine->passes.load(), 0);
  EXPECT_FALSE(cached("late"));
  EXPECT_EQ(host_.requestCount(), 0u);
}

// A pass called directly while a tick's pass waits for the host finds nothing of its own to
// send, and must leave the other pass's records to it: they are removed once, when taken.
TEST_F(V5BaseTest, APassDuringAnotherSendsNothingAndLeavesItsRecordsToIt) {
  auto engine = makeEngine();
  engine->record(engine->createRecord("open"));
  std::atomic<bool> nestedAnswer{false};
  host_.route("POST", "/", [&](const platform::FakeRequest&) {
    if (engine->passes.load() == 1) nestedAnswer = engine->_uploadRecords();
    return platform::FakeResponse::text("");
  });
  ASSERT_TRUE(runUntilPasses(*engine, 2));
  EXPECT_TRUE(nestedAnswer.load());
  EXPECT_EQ(host_.requestCount(), 1u);
  EXPECT_TRUE(engine->recorder()->allRecords().empty());
  EXPECT_FALSE(cached("open"));
}

// dispose() while the host is still answering: the pass ends, and no tick comes after it.
TEST_F(V5BaseTest, DisposingDuringAnUploadStopsTheTicksAfterIt) {
  auto engine = makeEngine();
  engine->record(engine->createRecord("open"));
  host_.route("POST", "/", [&](const platform::FakeRequest&) {
    engine->dispose();
    return platform::FakeResponse::text("");
  });
  ASSERT_TRUE(runUntilPasses(*engine, 1));

  engine->record(engine->createRecord("late"));
  platform::RunLoop::main().runFor(V5Base::kUploadInterval + V5Base::kTickInterval);
  EXPECT_EQ(engine->passes.load(), 1);
  EXPECT_FALSE(cached("late"));
}

TEST(V5RecordTest, NameStaysWholeAndNoDayIsAdded) {
  platform::testing::ScopedVirtualClock clock(1700000000.0);
  const QVStatV5Record prototype(Value::Dictionary{{"channel", "c1"}});
  const V5Record older(&prototype, "func_using#with_args");
  const QVStatV5Record live(&prototype, "func_using#with_args");

  EXPECT_EQ(older.recordName(), "func_using#with_args");
  EXPECT_EQ(older.toDictionary(), (Value::Dictionary{{"actionname", "func_using#with_args"},
                                                     {"actiontime", platform::Date{1700000000.0}},
                                                     {"channel", "c1"}}));
  EXPECT_EQ(live.recordName(), "func_using");
  EXPECT_TRUE(live.valueForKey("actiondate").has_value());
}

TEST(V5RecordTest, EngineRecordsCarryThePrototypeAndTheGivenValues) {
  platform::testing::ScopedVirtualClock clock(1700000000.0);
  auto prototype = std::make_shared<QVStatV5Record>(Value::Dictionary{{"ver", "1.0"}, {"n", 0}});
  const V5Base engine(prototype);  // never started: records are only made
  EXPECT_EQ(engine.createRecord("a", {{"n", 3}})->description(),
            "actionname=a&actiontime=1700000000000&n=3&ver=1.0");
  EXPECT_EQ(engine.createRecordWithKeyValue("a", "k", Value("v"))->description(),
            "actionname=a&actiontime=1700000000000&k=v&n=0&ver=1.0");
  EXPECT_EQ(engine.createRecordWithKeyValue("a", "n", std::nullopt)->description(),
            "actionname=a&actiontime=1700000000000&ver=1.0");
}

// Both generations keep one cache: what one writes, the other reads and merges into.
TEST(V5SharedCacheTest, EachGenerationReadsAndMergesIntoTheOthersFiles) {
  platform::testing::ScopedSandbox sandbox;
  platform::testing::ScopedVirtualClock clock(1700000000.0);
  const auto summed = [](auto rules) {
    rules->addAction(AccumulationV5RecordAddAction::actionWithAccumulationName("times"),
                     kQVStatV5AddActionType, "open");
    return rules;
  };

  V5Recorder older(summed(std::make_shared<V5RecordActionManager>()));
  for (const int times : {1, 2}) {
    auto record = std::make_shared<V5Record>(nullptr, "open");
    record->addValue("times", Value(times));
    older.addRecord(record);
  }
  older.saveAll();

  const auto read = QVStatV5RecordCollection::fromCache("open");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->all().size(), 1u);
  EXPECT_EQ(
      read->all()[0]->toDictionary(),
      (Value::Dictionary{
          {"actionname", "open"}, {"actiontime", platform::Date{1700000000.0}}, {"times", 3}}));

  clock->advance(60);
  QVStatV5Recorder live(summed(std::make_shared<QVStatV5RecordActionManager>()));
  auto record = std::make_shared<QVStatV5Record>(nullptr, "open");
  record->addValue("times", Value(4));
  live.addRecord(record);
  live.saveAll();

  V5RecordManager reader;
  const auto merged = reader.getRecordCollection("open");
  ASSERT_TRUE(merged);
  ASSERT_EQ(merged->all().size(), 1u);
  EXPECT_EQ(merged->all()[0]->valueForKey("times"), Value(7));
  EXPECT_EQ(merged->all()[0]->time(), platform::Date{1700000000.0});
  EXPECT_EQ(reader.getRecordCollection("never"), nullptr);
  EXPECT_NE(reader.getRecordCollection("never", true), nullptr);
}

// The older records keep a name with '#' whole, so their rule must be filed under it whole too.
TEST(V5SharedCacheTest, ARuleOfANameWithHashIsFoundForTheOlderRecords) {
  platform::testing::ScopedSandbox sandbox;
  platform::testing::ScopedVirtualClock clock(1700000000.0);
  auto rules = std::make_shared<V5RecordActionManager>();
  rules->addAction(AccumulationV5RecordAddAction::actionWithAccumulationName("times"),
                   kQVStatV5AddActionType, "func#args");
  EXPECT_TRUE(rules->hasActionOfRecordName("func#args"));
  EXPECT_FALSE(rules->hasActionOfRecordName("func"));

  V5Recorder older(rules);
  for (const int times : {1, 2}) {
    auto record = std::make_shared<V5Record>(nullptr, "func#args");
    record->addValue("times", Value(times));
    older.addRecord(record);
  }
  const auto records = older.allRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->recordName(), "func#args");
  EXPECT_EQ(records[0]->valueForKey("times"), Value(3));
}

}  // namespace
}  // namespace tidora
