// The engine under a virtual clock, against the loopback statistics host: when it saves, when it
// uploads, what an upload removes, and what holds saves back.
#include "publish/QVStat/QVStatV5Base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "tools/peers/StatisticsPeer.h"

namespace tidora {
namespace {

using platform::StatisticsPeer;
using platform::StatisticsPeerFault;
using platform::Value;

// An engine that counts its upload passes and, once, adds a record in the middle of one (after
// the records were taken, before they are sent), the way a caller on another thread might.
class CountingEngine : public QVStatV5Base {
 public:
  // Atomic, like the other counters here, because the upload thread writes them while the test
  // thread reads them.
  std::atomic<int> passes{0};
  std::atomic<int> commonInfoRequests{0};
  std::atomic<bool> addDuringUpload{false};

 protected:
  // Counts a pass when it begins, not when it ends, so the count alone does not tell that the
  // records have been sent or removed; runUntilPasses waits for more than the count for that
  // reason.
  void onBeforeUpload() override { ++passes; }
  // Runs only when a pass has records to send. Returning a value makes the engine keep it, so over
  // an engine's life the count stays at one however many uploads follow.
  std::optional<Value::Dictionary> onGetCommonInfos() override {
    ++commonInfoRequests;
    // The exchange clears the flag as it reads it, so a single "late" record is added.
    if (addDuringUpload.exchange(false)) addRecordWithName("late", {{"n", 1}});
    return Value::Dictionary{{"did", "D-1"}};
  }
};

class CountingDelegate : public QVStatV5Delegate {
 public:
  // Raised on the upload thread in a timed pass, or on the test's own thread when it calls
  // _uploadRecords() directly.
  std::atomic<int> calls{0};
  void v5_onBeforeUpload(QVStatV5Base&) override { ++calls; }
};

class QVStatV5BaseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(peer_.isRunning()); }

  // Builds the engine by hand instead of through create(), so that the loopback address is in
  // place before start() arms the timer that leads to the first upload. It must be a shared_ptr,
  // since start() relies on that ownership.
  std::shared_ptr<CountingEngine> makeEngine() {
    auto engine = std::make_shared<CountingEngine>();
    engine->uploader().setBaseUrl(peer_.baseUrl());
    engine->uploader().setLogSink([](const std::string&) {});
    engine->start();
    return engine;
  }

  // Runs the loop until `passes` upload passes have ended.
  bool runUntilPasses(const CountingEngine& engine, int passes, double timeout) {
    // Both conditions are needed: the pass counter rises at the beginning of a pass, and the
    // loop's background work falls to zero once the pass's thread is done. Checking the counter
    // alone would let a test look at the host or the cache in the middle of an upload.
    return platform::RunLoop::main().runUntil(
        [&] {
          return engine.passes.load() >= passes &&
                 platform::RunLoop::main().backgroundWorkInFlight() == 0;
        },
        timeout);
  }

  static bool cached(const std::string& name) {
    return platform::fileExists(QVStatV5RecordCollection::cacheFilePath(name));
  }
  // The records in the cache file of `name`, as a fresh run would load them.
  static size_t cachedCount(const std::string& name) {
    // Reads the file rather than the engine's memory, so a record that is held but not yet saved
    // is not counted. A name without a loadable cache counts as 0.
    auto collection = QVStatV5RecordCollection::fromCache(name);
    return collection ? collection->all().size() : 0;
  }

  // Adds up the lines of every upload the host received, one line per record sent. Uploads the
  // host answered with an error are among them, so a resent record would count twice.
  size_t uploadedLines() const {
    size_t lines = 0;
    for (const auto& upload : peer_.uploads()) lines += upload.lines.size();
    return lines;
  }

  // Declared first and so destroyed last: the host and the virtual clock go before the sandbox
  // does.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  StatisticsPeer peer_;
};

TEST_F(QVStatV5BaseTest, CachedRecordsOfAnEarlierRunGoUpAboutThirtySecondsAfterStart) {
  {
    // The loop never runs in this scope, so this engine's timer does not tick and the clock stays
    // at 0. Only the explicit save() puts the two records on disk for the next engine to find.
    auto earlier = makeEngine();
    earlier->addRecordWithName("open", {{"times", 1}});
    earlier->addRecordWithName("page", {{"page", "home"}});
    earlier->save();
  }
  ASSERT_TRUE(cached("open"));

  auto engine = makeEngine();
  ASSERT_TRUE(runUntilPasses(*engine, 1, 120));
  // The gate starts 3595 seconds back, so at the first tick 3595 + 30 = 3625 seconds have passed,
  // more than the 3600 required, and the upload leaves with that very tick.
  EXPECT_DOUBLE_EQ(clock_.elapsed(), QVStatV5Base::kSaveDelay);
  ASSERT_EQ(peer_.uploads().size(), 1u);
  EXPECT_EQ(peer_.uploads()[0].lines.size(), 2u);
  EXPECT_EQ(peer_.uploads()[0].commonInfos, (Value::Dictionary{{"did", "D-1"}}));
  // Once the host has taken every record of a name, its cache file goes too, so a later run cannot
  // send them again.
  EXPECT_FALSE(cached("open"));
  EXPECT_FALSE(cached("page"));
  EXPECT_TRUE(engine->recorder().allRecords().empty());
}

TEST_F(QVStatV5BaseTest, UploadsComeAtMostHourlyAndOnlyWhileRecordsArrive) {
  auto engine = makeEngine();
  engine->addRecordWithName("open", {{"times", 1}});
  ASSERT_TRUE(runUntilPasses(*engine, 1, 120));
  ASSERT_EQ(peer_.uploads().size(), 1u);
  // The first tick, at 30 seconds, both uploads and sets the gate that the later steps are
  // measured against.
  const double firstGate = clock_.elapsed();

  // A record half an hour later is saved at its tick but waits for the gate.
  platform::RunLoop::main().runFor(1800);
  // Added at 1830 seconds and saved at 1860, which is 1830 seconds after the gate and short of the
  // 3600 needed.
  engine->addRecordWithName("open", {{"times", 2}});
  platform::RunLoop::main().runFor(QVStatV5Base::kSaveDelay + 1);
  EXPECT_EQ(peer_.uploads().size(), 1u);
  EXPECT_EQ(cachedCount("open"), 1u);

  // No tick, no upload: the hour passes quietly.
  platform::RunLoop::main().runFor(3600);
  EXPECT_EQ(peer_.uploads().size(), 1u);

  // The next record's tick finds the gate open.
  engine->addRecordWithName("open", {{"times", 3}});
  // The clock stands at 5461 when this record arrives, so its tick comes at 5491, well past the
  // hour. That pass sends the record saved earlier along with the new one, hence two lines.
  ASSERT_TRUE(runUntilPasses(*engine, 2, 120));
  ASSERT_EQ(peer_.uploads().size(), 2u);
  EXPECT_GE(clock_.elapsed() - firstGate, QVStatV5Base::kUploadInterval);
  EXPECT_EQ(peer_.uploads()[1].lines.size(), 2u);
  EXPECT_EQ(engine->commonInfoRequests.load(), 1);  // fetched once, kept
  EXPECT_FALSE(cached("open"));
}

TEST_F(QVStatV5BaseTest, AnEmptyPassTellsTheDelegatesButContactsNoHost) {
  auto engine = makeEngine();
  auto delegate = std::make_shared<CountingDelegate>();
  engine->addDelegate(delegate);
  engine->addDelegate(delegate);  // held once
  auto gone = std::make_shared<CountingDelegate>();
  engine->addDelegate(gone);
  // The engine holds delegates weakly, so this one is now expired and the pass has to skip it
  // without failing.
  gone.reset();

  ASSERT_TRUE(runUntilPasses(*engine, 1, 120));
  // A delegate held twice would have been called twice by this one pass.
  EXPECT_EQ(delegate->calls.load(), 1);
  EXPECT_EQ(peer_.requestCount(), 0u);
  EXPECT_EQ(engine->commonInfoRequests.load(), 0);
  // A direct call ignores the hourly gate and runs on this thread. It tells the delegate a second
  // time, and returns true because nothing waits.
  EXPECT_TRUE(engine->_uploadRecords());

  engine->removeDelegate(delegate);
  engine->_uploadRecords();
  // One call came from the timed pass and one from the direct pass before the removal; the pass
  // after it adds none.
  EXPECT_EQ(delegate->calls.load(), 2);
}

TEST_F(QVStatV5BaseTest, RecordsArrivingWhileATimerWaitsJoinItsOneSave) {
  auto engine = makeEngine();
  // Without this the records below would join the timer armed by start() and be saved sooner than
  // 30 seconds after the first of them. It also uses up the open gate, so the later ticks save
  // without uploading and the cache files stay to be counted.
  ASSERT_TRUE(runUntilPasses(*engine, 1, 120));  // the start's own tick
  ASSERT_FALSE(engine->readyToSave());

  const double start = clock_.elapsed();
  // The records arrive at 0, 2, ... 18 seconds and the loop ends at 20, still 10 seconds before
  // the first record's timer is due. A timer restarted by each record would fire only at 48.
  for (int i = 0; i < 10; ++i) {
    engine->addRecordWithName("scan", {{"i", i}});
    platform::RunLoop::main().runFor(2);
  }
  EXPECT_TRUE(engine->readyToSave());
  EXPECT_FALSE(cached("scan"));
  platform::RunLoop::main().runUntil([&] { return cached("scan"); }, 60);
  // The first record's timer wrote all ten.
  EXPECT_DOUBLE_EQ(clock_.elapsed() - start, QVStatV5Base::kSaveDelay);
  EXPECT_EQ(cachedCount("scan"), 10u);
  EXPECT_FALSE(engine->readyToSave());

  // A record after the tick arms a new timer of its own.
  engine->addRecordWithName("scan", {{"i", 10}});
  EXPECT_TRUE(engine->readyToSave());
  platform::RunLoop::main().runFor(QVStatV5Base::kSaveDelay);
  EXPECT_EQ(cachedCount("scan"), 11u);
}

TEST_F(QVStatV5BaseTest, RecordsFromManyThreadsAtOnceArmOneTimer) {
  auto engine = makeEngine();
  ASSERT_TRUE(runUntilPasses(*engine, 1, 120));
  // Taken after the start's tick, so whatever else waits in the loop is not mistaken for a save
  // timer.
  const size_t pendingBefore = platform::RunLoop::main().pendingCount();

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&engine, t] {
      // Nobody runs the loop while the threads add, so no tick can clear the flag in between. The
      // 8 * 50 = 400 records therefore compete for one timer, and a check of the flag apart from
      // its setting could arm several.
      for (int i = 0; i < 50; ++i) engine->addRecordWithName("scan", {{"t", t}, {"i", i}});
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(platform::RunLoop::main().pendingCount(), pendingBefore + 1);
  platform::RunLoop::main().runFor(QVStatV5Base::kSaveDelay);
  EXPECT_EQ(cachedCount("scan"), 400u);
}

TEST_F(QVStatV5BaseTest, HeldBackSavesWaitForTheFlagToClearAndANewRecord) {
  auto engine = makeEngine();
  ASSERT_TRUE(runUntilPasses(*engine, 1, 120));

  // No timer is pending at this point, so nothing will clear the flag. Set while one was pending,
  // it would be cleared by that tick.
  engine->setReadyToSave(true);
  engine->addRecordWithName("clean", {{"n", 1}});
  engine->addRecordWithName("clean", {{"n", 2}});
  platform::RunLoop::main().runFor(7200);
  EXPECT_FALSE(cached("clean"));
  // The gate has been open for the last hour of the wait, but only a tick looks at it, and no tick
  // comes while the flag is set.
  EXPECT_EQ(peer_.requestCount(), 0u);

  engine->setReadyToSave(false);
  platform::RunLoop::main().runFor(60);
  EXPECT_FALSE(cached("clean"));  // clearing the flag arms nothing by itself

  engine->addRecordWithName("clean", {{"n", 3}});
  // The held records were in memory all along, so the third one's tick saves and sends all three.
  ASSERT_TRUE(runUntilPasses(*engine, 2, 120));
  EXPECT_EQ(uploadedLines(), 3u);
}

TEST_F(QVStatV5BaseTest, TheApplicationLeavingSavesAtOnce) {
  for (const char* name :
       {QVStatV5Base::kDidEnterBackgroundNotification, QVStatV5Base::kWillTerminateNotification}) {
    auto engine = makeEngine();
    engine->addRecordWithName("boost", {{"mb", 12}});
    ASSERT_FALSE(cached("boost")) << name;
    // The clock has not moved since the record was added, so the file can only come from the
    // notification, and it must be written before post() returns.
    platform::NotificationCenter::defaultCenter().post(name);
    EXPECT_EQ(cachedCount("boost"), 1u) << name;
    // Empties memory and disk, so the next round begins without a file and its check before the
    // notification means something.
    engine->clear();
  }
  // An engine that is gone no longer listens.
  {
    // Ending the engine neither saves its record nor leaves an observer behind; either one would
    // make the file appear.
    auto engine = makeEngine();
    engine->addRecordWithName("boost", {{"mb", 12}});
  }
  platform::NotificationCenter::defaultCenter().post(QVStatV5Base::kWillTerminateNotification);
  EXPECT_FALSE(cached("boost"));
}

TEST_F(QVStatV5BaseTest, OnlyTheRecordsSentAreRemoved) {
  auto engine = makeEngine();
  engine->addAccumulationActionForName("open", "times");
  engine->addRecordWithName("open", {{"times", 1}});
  engine->addRecordWithName("scan", {{"n", 1}});
  // Set before the loop runs, so the flag is in place when the upload thread asks for the common
  // infos.
  engine->addDuringUpload = true;

  ASSERT_TRUE(runUntilPasses(*engine, 1, 120));
  // One line each for "open" and "scan"; "late" came after the records were taken and is not among
  // them.
  EXPECT_EQ(uploadedLines(), 2u);
  const QVStatV5RecordList left = engine->recorder().allRecords();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->recordName(), "late");
  // Called directly because the gate has only just been used; a timed pass would have to wait out
  // the hour.
  EXPECT_TRUE(engine->_uploadRecords());
  EXPECT_EQ(uploadedLines(), 3u);
}

TEST_F(QVStatV5BaseTest, AFailedUploadKeepsEveryRecordUntilTheNextGate) {
  peer_.setFault(StatisticsPeerFault::DataServerError);
  auto engine = makeEngine();
  engine->addRecordWithName("open", {{"times", 1}});
  ASSERT_TRUE(runUntilPasses(*engine, 1, 120));
  // The host lists the upload although it answered with an error, so this shows that a try was
  // made, not that it succeeded.
  EXPECT_EQ(peer_.uploads().size(), 1u);
  // The tick wrote the record to disk, and the refused upload left it there.
  EXPECT_EQ(cachedCount("open"), 1u);

  // The gate moved anyway: a record a minute later does not bring the next try forward.
  peer_.setFault(StatisticsPeerFault::None);
  engine->addRecordWithName("open", {{"times", 2}});
  platform::RunLoop::main().runFor(QVStatV5Base::kSaveDelay + 1);
  EXPECT_EQ(peer_.uploads().size(), 1u);

  platform::RunLoop::main().runFor(3600);
  engine->addRecordWithName("open", {{"times", 3}});
  ASSERT_TRUE(runUntilPasses(*engine, 2, 120));
  ASSERT_EQ(peer_.uploads().size(), 2u);
  // The refused record, the one held back by the gate and the new one travel together, each once.
  EXPECT_EQ(peer_.uploads()[1].lines.size(), 3u);
  EXPECT_TRUE(engine->recorder().allRecords().empty());
}

TEST_F(QVStatV5BaseTest, RulesAreFiledUnderTheNameBeforeTheHash) {
  auto engine = makeEngine();
  engine->addDefaultActionForName("func#with_args");
  // The lookup takes the name as given while filing cuts it at the hash, so the full name is not
  // found.
  EXPECT_FALSE(engine->hasActionOfName("func#with_args"));
  EXPECT_TRUE(engine->hasActionOfName("func"));

  // The track calls file their rule once: the first rule for a name stays.
  engine->trackWithName("page", {{"page", "a"}, {"times", 1}}, "times", "page");
  // A rule for "page" is already filed, so this adds through the summing rule: 1 + 1 = 2 in one
  // record. Had keep-latest replaced it, the one record left would hold 1.
  engine->trackOnlyOneWithName("page", {{"page", "a"}, {"times", 1}});
  engine->trackOnlyOneWithName("last", {{"v", 1}});
  engine->trackOnlyOneWithName("last", {{"v", 2}});
  engine->save();
  auto page = QVStatV5RecordCollection::fromCache("page");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->all().size(), 1u);
  EXPECT_EQ(page->all()[0]->valueForKey("times"), Value(2));
  auto last = QVStatV5RecordCollection::fromCache("last");
  ASSERT_TRUE(last);
  ASSERT_EQ(last->all().size(), 1u);
  EXPECT_EQ(last->all()[0]->valueForKey("v"), Value(2));
}

// Each registration shortcut files its own rule with its fields in their places: records of one
// moment under each name end up as the rule folds them.
TEST_F(QVStatV5BaseTest, EachRegistrationShortcutFilesItsRule) {
  using Dict = Value::Dictionary;
  // The name serves both as the record name and as the trace label, so each case has a rule of its
  // own. The order of the kept records matters, since the lists are compared element by element.
  struct Case {
    const char* name;
    std::function<void(QVStatV5Base&, const std::string&)> registerRule;
    std::vector<Dict> added;
    std::vector<Dict> kept;
  };
  const Case cases[] = {
      {"keep latest",
       [](QVStatV5Base& e, const std::string& n) { e.addOnlyOneActionForName(n); },
       {{{"v", 1}}, {{"v", 2}}},
       {{{"v", 2}}}},
      {"sum one field",
       [](QVStatV5Base& e, const std::string& n) { e.addAccumulationActionForName(n, "times"); },
       {{{"times", 1}, {"x", 1}}, {{"times", 2}, {"x", 5}}},
       {{{"times", 3}, {"x", 1}}}},
      {"sum the _times fields whatever suffix is named",
       [](QVStatV5Base& e, const std::string& n) {
         // The fields ending in "_times" add up to 1 + 2 = 3, while b_count keeps the first
         // record's 1 even though its suffix is the one passed.
         e.addAccumulationActionForNameWithSuffix(n, "_count");
       },
       {{{"a_times", 1}, {"b_count", 1}}, {{"a_times", 2}, {"b_count", 5}}},
       {{{"a_times", 3}, {"b_count", 1}}}},
      {"sum per key field",
       [](QVStatV5Base& e, const std::string& n) {
         e.addAccumulationActionForName(n, "times", "page");
       },
       {{{"page", "a"}, {"times", 1}},
        {{"page", "b"}, {"times", 1}},
        {{"page", "a"}, {"times", 2}}},
       {{{"page", "a"}, {"times", 3}}, {{"page", "b"}, {"times", 1}}}},
      {"sum per two key fields",
       [](QVStatV5Base& e, const std::string& n) {
         // Both fields form the key: page a with zone 1 sums to 1 + 4 = 5, and zone 2 stays a
         // record of its own.
         e.addAccumulationActionForName(n, "times", "page", "zone");
       },
       {{{"page", "a"}, {"zone", 1}, {"times", 1}},
        {{"page", "a"}, {"zone", 2}, {"times", 1}},
        {{"page", "a"}, {"zone", 1}, {"times", 4}}},
       {{{"page", "a"}, {"zone", 1}, {"times", 5}}, {{"page", "a"}, {"zone", 2}, {"times", 1}}}},
      {"append",
       [](QVStatV5Base& e, const std::string& n) { e.addDefaultActionForName(n); },
       {{{"times", 1}}, {{"times", 1}}},
       {{{"times", 1}}, {{"times", 1}}}},
      {"largest per key field",
       [](QVStatV5Base& e, const std::string& n) { e.addMaxOneActionForName(n, "score", "level"); },
       {{{"level", 1}, {"score", 5}}, {{"level", 1}, {"score", 3}}, {{"level", 2}, {"score", 1}}},
       {{{"level", 1}, {"score", 5}}, {{"level", 2}, {"score", 1}}}},
      {"largest per day",
       [](QVStatV5Base& e, const std::string& n) { e.addMaxOneActionForName(n, "score"); },
       {{{"score", 3}}, {{"score", 7}}, {{"score", 2}}},
       {{{"score", 7}}}},
  };
  auto engine = makeEngine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves only this case's records for allRecords() to return.
    engine->clear();
    c.registerRule(*engine, c.name);
    for (const Dict& values : c.added) engine->addRecordWithName(c.name, values);
    std::vector<Dict> kept;
    for (const auto& record : engine->recorder().allRecords()) {
      // The engine stamps a name, a time and a date on each record; they are taken off so that
      // only the caller's fields are compared.
      Dict values = record->toDictionary();
      for (const char* key :
           {kQVStatV5RecordNameKey, kQVStatV5RecordTimeKey, kQVStatV5RecordDateKey}) {
        values.erase(key);
      }
      kept.push_back(std::move(values));
    }
    EXPECT_EQ(kept, c.kept);
  }
}

TEST_F(QVStatV5BaseTest, RecordsCarryThePrototypeAndTheirOwnValues) {
  auto prototype = std::make_shared<QVStatV5Record>();
  prototype->addValue("build", Value("7"));
  prototype->addValue("v", Value(0));
  // A plain local object will do here because start() is never called, and making records needs
  // neither timers nor upload threads.
  QVStatV5Base engine(prototype);
  auto record = engine.createRecordWithName("scan#x", {{"v", 3}});
  EXPECT_EQ(record->recordName(), "scan");
  EXPECT_EQ(record->valueForKey("build"), Value("7"));
  // The record's own value is applied after the prototype's, so 3 replaces 0 while "build" comes
  // through untouched.
  EXPECT_EQ(record->valueForKey("v"), Value(3));
  // Exact equality holds because the virtual clock stands still between the two readings.
  EXPECT_EQ(record->time(), platform::Clock::now());
  EXPECT_FALSE(engine.createRecordWithName("scan", "k", std::nullopt)->valueForKey("k"));
}

}  // namespace
}  // namespace tidora
