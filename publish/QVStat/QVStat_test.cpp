// The facade: each tracking call's record, tracker hit and Wendle event; how it starts the
// analytics clients; its common infos; and the whole road from a call to the statistics host.
#include "publish/QVStat/QVStat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/net/ReachabilityWatcher.h"
#include "sdk/analytics/MAI.h"
#include "sdk/wendle/Wendle.h"
#include "sdk/wendle/WendleImpl.h"
#include "tools/peers/MarquoCollectorPeer.h"
#include "tools/peers/StatisticsPeer.h"
#include "tools/peers/WendleCollectorPeer.h"

namespace tidora {
namespace {

using platform::Value;
using Dict = platform::Value::Dictionary;

// A record's values without the keys every record carries.
Dict ownValues(const QVStatV5Record& record) {
  Dict values = record.toDictionary();
  for (const char* key : {kQVStatV5RecordNameKey, kQVStatV5RecordTimeKey, kQVStatV5RecordDateKey}) {
    values.erase(key);
  }
  return values;
}

Dict fullEnvironment() {
  return {{"udid", "U-1"},
          {"systemVersion", "7.1"},
          {"mac", "02:00:00:00:00:01"},
          {"appVersion", "2.3"},
          {"appName", "Tidora"},
          {"appId", "12345"},
          {"channel", "77"},
          {"deviceModel", "iPhone"},
          {"language", "en"},
          {"deviceId", "DEV-9"},
          {"isJB", "0"},
          {"idfa", "IDFA-1"}};
}

class QVStatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WendleClient::install(wendle_);
    MAIClient::install(mai_);
  }
  void TearDown() override {
    // The next test starts from a fresh facade; this one's timer must not outlive the sandbox.
    QVStat::releaseSharedInstance();
    WendleClient::install(nullptr);
    MAIClient::install(nullptr);
  }

  std::shared_ptr<QVStat> start(const std::string& wendleKey = "WENDLEKEY0123456789A",
                                const std::string& trackingId = "MA-12345678-01",
                                Dict environment = fullEnvironment()) {
    return QVStat::initSharedInstanceWithArgs(
        QVStatInitArgs::argsWithWendleSessionId(wendleKey, trackingId, std::move(environment)));
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  std::shared_ptr<RecordingWendleClient> wendle_ = std::make_shared<RecordingWendleClient>();
  std::shared_ptr<RecordingMAIClient> mai_ = std::make_shared<RecordingMAIClient>();
};

TEST_F(QVStatTest, EachCallRecordsAndMirrorsToTheTrackerAndWendle) {
  struct Case {
    const char* what;
    std::function<void(QVStat&)> call;
    std::optional<std::string> storedName;  // nullopt: the call does nothing at all
    Dict values;
    std::optional<RecordedMAIHit> hit;
    std::optional<RecordedWendleEvent> event;
  };
  const std::string appId = "12345";
  auto event = [&](std::optional<std::string> category, std::optional<std::string> action,
                   std::optional<std::string> label) {
    return RecordedMAIHit{
        RecordedMAIHit::Kind::Event, appId, std::nullopt, category, action, label, 1};
  };
  const Case cases[] = {
      {"page view",
       [](QVStat& s) { s.trackPageview("home"); },
       "iphone_tidora_page_enter",
       {{"page", "home"}, {"times", 1}},
       RecordedMAIHit{
           RecordedMAIHit::Kind::View, appId, "home", std::nullopt, std::nullopt, std::nullopt, {}},
       RecordedWendleEvent{"page.home", std::nullopt}},
      {"page view without a name",
       [](QVStat& s) { s.trackPageview(""); },
       std::nullopt,
       {},
       std::nullopt,
       std::nullopt},
      {"function with parameters and action",
       [](QVStat& s) {
         s.trackFuncUsing("scan", {{"times", 5}, {"zone", "+8"}}, "tap");
       },
       "iphone_tidora_func_using",
       {{"func", "scan"}, {"times", 5}, {"zone", "+8"}},
       event("operation", "tap", "scan"),
       RecordedWendleEvent{"scan-tap", std::nullopt}},
      {"function without action",
       [](QVStat& s) { s.trackFuncUsing("scan", std::nullopt); },
       "iphone_tidora_func_using",
       {{"func", "scan"}, {"times", 1}},
       event("operation", "using", "scan"),
       RecordedWendleEvent{"scan-using", std::nullopt}},
      {"function with parameters only",
       [](QVStat& s) {
         s.trackFuncUsing("clean", {{"n", 2}});
       },
       "iphone_tidora_func_using",
       {{"func", "clean"}, {"times", 1}, {"n", 2}},
       event("operation", "using", "clean"),
       RecordedWendleEvent{"clean-using", std::nullopt}},
      {"function by name alone",
       [](QVStat& s) { s.trackFuncUsing("boost"); },
       "iphone_tidora_func_using",
       {{"func", "boost"}, {"times", 1}},
       event("operation", "using", "boost"),
       RecordedWendleEvent{"boost-using", std::nullopt}},
      {"function without a name",
       [](QVStat& s) { s.trackFuncUsing("", "tap"); },
       std::nullopt,
       {},
       std::nullopt,
       std::nullopt},
      {"ad click",
       [](QVStat& s) { s.trackAdViewClickWithID("ad7", "banner", "click"); },
       "iphone_tidora_func_using",
       {{"func", "banner"}, {"times", 1}, {"adid", "ad7"}},
       event("banner", "click", "ad7"),
       RecordedWendleEvent{"banner-click", Dict{{"adid", "ad7"}}}},
      {"ad click without an id",
       [](QVStat& s) { s.trackAdViewClickWithID(std::nullopt, "banner", "click"); },
       "iphone_tidora_func_using",
       {{"func", "banner"}, {"times", 1}},
       event("banner", "click", std::nullopt),
       RecordedWendleEvent{"banner-click", Dict{}}},
      {"ad click without a function",
       [](QVStat& s) { s.trackAdViewClickWithID("ad7", "", "click"); },
       std::nullopt,
       {},
       std::nullopt,
       std::nullopt},
      {"reminder",
       [](QVStat& s) { s.trackAlarmFuncUsing("08:30", "SaveAlarm[Memory]", "1,2"); },
       "SaveAlarm[Memory]",
       {{"Time", "08:30"}, {"internal", "1,2"}},
       event("operation", "SaveAlarm[Memory]", "Time08:30,Interval1,2"),
       RecordedWendleEvent{"SaveAlarm[Memory]", Dict{{"Time", "08:30"}, {"internal", "1,2"}}}},
      {"user activity",
       [](QVStat& s) { s.trackUserActivity(); },
       "iphone_tidora_user_activity",
       {{"times", 1}},
       event("userActivity", "userActivity", "userActivity"),
       RecordedWendleEvent{"userActivity", std::nullopt}},
      {"open times",
       [](QVStat& s) { s.trackOpenTimes(); },
       "iphone_tidora_open",
       {{"times", 1}},
       event("operation", "openTimes", "openTimes"),
       RecordedWendleEvent{"operation.openTimes", std::nullopt}},
      {"plain record",
       [](QVStat& s) { s.addRecordWithName("MemoryBoostResult", "mb", 12); },
       "MemoryBoostResult",
       {{"mb", 12}},
       std::nullopt,
       std::nullopt},
  };

  auto stat = start();
  auto tracker = mai_->defaultTracker();
  ASSERT_NE(tracker, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stat->clear();
    const size_t hitsBefore = tracker->hits().size();
    const size_t eventsBefore = wendle_->events().size();
    c.call(*stat);

    const QVStatV5RecordList records = stat->recorder().allRecords();
    const std::vector<RecordedMAIHit> hits = tracker->hits();
    const std::vector<RecordedWendleEvent> events = wendle_->events();
    if (!c.storedName) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0]->recordName(), *c.storedName);
      EXPECT_EQ(ownValues(*records[0]), c.values);
      EXPECT_EQ(records[0]->time(), platform::Clock::now());
    }
    ASSERT_EQ(hits.size() - hitsBefore, c.hit ? 1u : 0u);
    if (c.hit) {
      EXPECT_EQ(hits.back(), *c.hit);
    }
    ASSERT_EQ(events.size() - eventsBefore, c.event ? 1u : 0u);
    if (c.event) {
      EXPECT_EQ(events.back(), *c.event);
    }
  }
}

TEST_F(QVStatTest, PageViewsAndActivityAddUpPerDayAndFunctionUsesAppend) {
  auto stat = start();
  stat->trackPageview("home");
  stat->trackPageview("home");
  stat->trackPageview("settings");
  stat->trackUserActivity();
  stat->trackUserActivity();
  stat->trackFuncUsing("scan", {{"n", 1}});
  stat->trackFuncUsing("scan", std::nullopt);

  std::map<std::string, std::vector<Dict>> byName;
  for (const auto& record : stat->recorder().allRecords()) {
    byName[record->recordName()].push_back(ownValues(*record));
  }
  EXPECT_EQ(
      byName["iphone_tidora_page_enter"],
      (std::vector<Dict>{{{"page", "home"}, {"times", 2}}, {{"page", "settings"}, {"times", 1}}}));
  EXPECT_EQ(byName["iphone_tidora_user_activity"], (std::vector<Dict>{{{"times", 2}}}));
  EXPECT_EQ(byName["iphone_tidora_func_using"].size(), 2u);

  // The facade remembers the calls as they were made.
  const std::vector<QVStatRecord> given = stat->records();
  ASSERT_EQ(given.size(), 7u);
  EXPECT_EQ(given[5].name, "iphone_tidora_func_using#with_args");
  EXPECT_EQ(given[6].name, "iphone_tidora_func_using");
}

TEST_F(QVStatTest, StartingGivesWendleItsVersionBeforeTheSessionAndTheTrackerItsAppId) {
  auto stat = start();
  EXPECT_EQ(wendle_->sessionApiKey(), "WENDLEKEY0123456789A");
  EXPECT_EQ(wendle_->appVersion(), "2.3_77");
  ASSERT_NE(stat->tracker(), nullptr);
  EXPECT_EQ(mai_->trackerFor("MA-12345678-01")->appId(), "12345");
  EXPECT_EQ(QVStat::sharedInstance(), stat);

  // A second start makes a new facade; Wendle keeps its first session and version.
  auto second = start("OTHERKEY", "MA-12345678-01", {{"appVersion", "9"}, {"channel", "1"}});
  EXPECT_NE(second, stat);
  EXPECT_EQ(QVStat::sharedInstance(), second);
  EXPECT_EQ(wendle_->sessionApiKey(), "WENDLEKEY0123456789A");
  EXPECT_EQ(wendle_->appVersion(), "2.3_77");
  EXPECT_EQ(wendle_->logLines().size(), 2u);

  QVStat::releaseSharedInstance();
  EXPECT_EQ(QVStat::sharedInstance(), nullptr);
}

// Installed by default, the session-analytics SDK starts with the facade and its session
// carries the facade's calls as events, which reach the collector when the session pauses.
TEST_F(QVStatTest, WithTheSdkTheFacadesCallsArriveAsEventsOfItsSession) {
  platform::WendleCollectorPeer collector;
  collector.pointRoles(platform::HostRoles::shared());
  WendleClient::install(nullptr);
  auto stat = start();
  stat->trackPageview("home");
  stat->trackAdViewClickWithID("ad7", "banner", "click");
  Wendle::pauseSession();
  WendleImpl::instance().waitUntilIdle();
  EXPECT_TRUE(platform::RunLoop::main().runUntil(
      [&] { return !collector.acceptedSessions().empty(); }, 30));
  platform::HostRoles::shared().clearOverride("wendle");

  const auto uploads = collector.uploads();
  ASSERT_FALSE(uploads.empty());
  EXPECT_EQ(uploads.back().body.apiKey, "WENDLEKEY0123456789A");
  EXPECT_EQ(uploads.back().body.appVersion, "2.3_77");
  const auto sessions = collector.acceptedSessions();
  ASSERT_EQ(sessions.size(), 1u);
  std::vector<std::string> names;
  for (const auto& event : sessions[0].events) names.push_back(event.name);
  EXPECT_EQ(names, (std::vector<std::string>{"page.home", "banner-click"}));
  ASSERT_EQ(sessions[0].events.size(), 2u);
  EXPECT_EQ(sessions[0].events[1].parameters, (platform::WendleTextPairs{{"adid", "ad7"}}));
}

// Installed by default, the hit-analytics SDK gives the facade its tracker: views and events
// reach the collector as hits with exactly the facade's fields, the app id among them.
TEST_F(QVStatTest, WithTheSdkTheFacadesViewsAndEventsArriveAsHits) {
  platform::MarquoCollectorPeer collector;
  collector.pointRoles(platform::HostRoles::shared());
  platform::ReachabilityWatcher::setOverrideForTesting(0x2);
  MAI::sharedInstance().reset();
  MAIClient::install(nullptr);
  auto stat = start();
  ASSERT_NE(stat->tracker(), nullptr);
  auto sdk = std::dynamic_pointer_cast<MAISdkTracker>(stat->tracker());
  ASSERT_TRUE(sdk);
  sdk->sdkTracker()->setUseHttps(false);
  stat->trackPageview("home");
  clock_->advance(1);
  stat->trackAdViewClickWithID("ad7", "banner", "click");
  platform::RunLoop::main().runFor(1);
  MAI::sharedInstance().dispatch();
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return collector.hitCount() == 2; }, 30));
  MAI::sharedInstance().reset();
  platform::HostRoles::shared().clearOverride(platform::HostRoles::kMarquo);
  platform::ReachabilityWatcher::setOverrideForTesting(std::nullopt);

  const auto hits = collector.hits();
  ASSERT_EQ(hits.size(), 2u);
  // What the facade chose; the tracker's own fields (ids, device, session) are its tests' matter.
  const char* own[] = {"t", "cd", "aid", "tid", "ec", "ea", "el", "ev"};
  auto fields = [&](const platform::MarquoCollectedHit& hit) {
    platform::MarquoParameters picked;
    for (const auto& [name, value] : hit.parameters) {
      if (std::find(std::begin(own), std::end(own), name) != std::end(own)) {
        picked.emplace_back(name, value);
      }
    }
    std::sort(picked.begin(), picked.end());
    return picked;
  };
  for (const auto& hit : hits) EXPECT_TRUE(hit.problems.empty()) << platform::describeMarquoHit(hit);
  EXPECT_EQ(fields(hits[0]), (platform::MarquoParameters{{"aid", "12345"},
                                                         {"cd", "home"},
                                                         {"t", "appview"},
                                                         {"tid", "MA-12345678-01"}}));
  EXPECT_EQ(fields(hits[1]), (platform::MarquoParameters{{"aid", "12345"},
                                                         {"cd", "home"},
                                                         {"ea", "click"},
                                                         {"ec", "banner"},
                                                         {"el", "ad7"},
                                                         {"ev", "1"},
                                                         {"t", "event"},
                                                         {"tid", "MA-12345678-01"}}));
}

// A second start replaces the facade, and the first one's save timer goes with it: the records
// that timer would have written are written as the facade is replaced, not lost.
TEST_F(QVStatTest, ASecondStartKeepsTheRecordsTheFirstFacadeHadNotSavedYet) {
  start()->trackPageview("home");
  start();
  const auto saved = QVStatV5RecordCollection::fromCache("iphone_tidora_page_enter");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->all().size(), 1u);
  EXPECT_EQ(saved->all()[0]->valueForKey("page"), Value("home"));
}

TEST_F(QVStatTest, WithoutKeysNeitherClientStartsButRecordsStillCount) {
  auto stat = start("", "  ", {});
  EXPECT_EQ(wendle_->sessionApiKey(), std::nullopt);
  EXPECT_EQ(wendle_->appVersion(), "");
  EXPECT_EQ(stat->tracker(), nullptr);

  stat->trackPageview("home");
  stat->trackUserActivity();
  EXPECT_EQ(stat->recorder().allRecords().size(), 2u);
  // Wendle is still told; without a session it decides what to do with the events.
  EXPECT_EQ(wendle_->events().size(), 2u);
}

TEST_F(QVStatTest, CommonInfosAreTwelveTextsAlsoFromAnEmptyEnvironment) {
  const Dict empty = *start("", "", {})->onGetCommonInfos();
  ASSERT_EQ(empty.size(), 12u);
  for (const auto& [key, value] : empty) EXPECT_EQ(value, Value("")) << key;

  Dict environment = fullEnvironment();
  environment["appId"] = 12345;  // a number is sent as its text
  environment["extra"] = "not sent";
  const Dict full = *start("", "", environment)->onGetCommonInfos();
  EXPECT_EQ(full, (Dict{{"did", "U-1"},
                        {"systemVersion", "7.1"},
                        {"mac", "02:00:00:00:00:01"},
                        {"appVersion", "2.3"},
                        {"appName", "Tidora"},
                        {"appId", "12345"},
                        {"channel", "77"},
                        {"deviceModel", "iPhone"},
                        {"language", "en"},
                        {"deviceId", "DEV-9"},
                        {"isJB", "0"},
                        {"idfa", "IDFA-1"}}));
}

TEST_F(QVStatTest, FileOperationsHoldTheTimedSaveBack) {
  auto stat = start();
  platform::RunLoop::main().runFor(QVStat::kSaveDelay + 1);  // the start's own tick
  stat->stopFileOperation();
  stat->trackPageview("clean");
  platform::RunLoop::main().runFor(600);
  EXPECT_FALSE(QVStatV5RecordCollection::fromCache("iphone_tidora_page_enter"));

  stat->startFileOperation();
  stat->trackPageview("clean");
  platform::RunLoop::main().runFor(QVStat::kSaveDelay);
  auto saved = QVStatV5RecordCollection::fromCache("iphone_tidora_page_enter");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->all().size(), 1u);
  EXPECT_EQ(saved->all()[0]->valueForKey("times"), Value(2));
}

TEST_F(QVStatTest, CallsTravelThroughTheEngineAndUploaderToTheHost) {
  platform::StatisticsPeer peer;
  ASSERT_TRUE(peer.isRunning());
  platform::HostRoles& roles = platform::HostRoles::shared();
  peer.pointRoles(roles);

  auto stat = start();
  stat->uploader().setLogSink([](const std::string&) {});
  stat->trackPageview("home");
  stat->trackPageview("home");
  stat->trackFuncUsing("scan", {{"zone", "+8"}}, "tap");
  const bool uploaded = platform::RunLoop::main().runUntil(
      [&] {
        return !peer.uploads().empty() && platform::RunLoop::main().backgroundWorkInFlight() == 0;
      },
      120);
  roles.clearOverride(platform::HostRoles::kStatistics);
  ASSERT_TRUE(uploaded);

  const std::vector<platform::StatisticsUpload> uploads = peer.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].error, "");
  EXPECT_EQ(Value(uploads[0].commonInfos)["did"], Value("U-1"));
  EXPECT_EQ(uploads[0].commonInfos.size(), 12u);
  std::map<std::string, Dict> lines;
  for (const Dict& line : uploads[0].lines)
    lines[Value(line)["actionname"].asString().value_or("")] = line;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines["iphone_tidora_page_enter"]["page"], Value("home"));
  EXPECT_EQ(lines["iphone_tidora_page_enter"]["times"], Value("2"));
  EXPECT_EQ(lines["iphone_tidora_func_using"]["zone"], Value("+8"));
  EXPECT_TRUE(stat->recorder().allRecords().empty());
}

// Letting the facade go while its upload waits on a host that holds its answer ends the upload
// there and then: no pass goes on in the background, to write the record cache after the
// sandbox is gone or to run into the process's end. What it carried stays stored.
TEST_F(QVStatTest, LettingTheFacadeGoEndsItsUploadAndKeepsItsRecords) {
  platform::FakeServer host;
  ASSERT_TRUE(host.isRunning());
  host.route("GET", std::string(platform::StatisticsPeer::kStartPath),
             [](const platform::FakeRequest&) {
               platform::FakeResponse held = platform::FakeResponse::text("", 500);
               held.delaySeconds = 600;
               return held;
             });
  platform::HostRoles& roles = platform::HostRoles::shared();
  roles.setOverride(std::string(platform::HostRoles::kStatistics), host.baseUrl());

  auto stat = start();
  stat->trackPageview("home");
  // The first save, and the upload after it that waits at the host.
  const bool asked = platform::RunLoop::main().runUntil([&] { return host.requestCount() > 0; },
                                                        QVStat::kSaveDelay + 5);
  QVStat::releaseSharedInstance();
  // The engine's own count of its passes: the pass's thread may still be winding down once it
  // has told its end, so the loop's count of background work can lag behind.
  const bool passLeft = stat->uploadInFlight();
  roles.clearOverride(platform::HostRoles::kStatistics);
  ASSERT_TRUE(asked);

  EXPECT_FALSE(passLeft);
  EXPECT_EQ(host.requestCount(), 1u);
  auto saved = QVStatV5RecordCollection::fromCache("iphone_tidora_page_enter");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->all().size(), 1u);
  EXPECT_EQ(ownValues(*saved->all()[0]), (Dict{{"page", "home"}, {"times", 1}}));
  EXPECT_EQ(stat->recorder().allRecords().size(), 1u);
}

// The process ends (exit, as after main) while an upload waits for a slow host. The end lets
// the upload finish before it tears down what the upload uses (the sandbox's paths above all):
// the host gets the records, and the process ends cleanly.
TEST_F(QVStatTest, AnUploadUnderWayWhenTheProcessEndsFinishesFirst) {
  // The child process starts afresh rather than forked from this one, whose threads could leave
  // it a lock that is never released; it runs its own host and tells what it took on stderr.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::StatisticsPeer peer;
        peer.setAnswerObserver([&peer](const platform::FakeRequest& request,
                                       const platform::FakeResponse&) {
          if (request.path == platform::StatisticsPeer::kStartPath) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
          } else if (request.path == platform::StatisticsPeer::kDataPath) {
            std::fprintf(stderr, "host took %s\n",
                         platform::StatisticsPeer::describeUpload(peer.decodeUpload(request))
                             .c_str());
          }
        });
        peer.pointRoles(platform::HostRoles::shared());
        auto stat = start();
        stat->uploader().setLogSink([](const std::string&) {});
        stat->trackPageview("home");
        platform::RunLoop::main().runUntil(
            [] { return platform::RunLoop::main().backgroundWorkInFlight() > 0; },
            QVStat::kSaveDelay + 5);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "host took 1 record: iphone_tidora_page_enter");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace tidora
