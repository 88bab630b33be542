// The session's life on the SDK's queue under a virtual clock: what it records and refuses,
// pause and resume, replacement with its pending events, end, revival of a session a dead
// process left, the saved list and its limit, the files, and the bodies it hands to the sender,
// read back by the collector's own parser.
#include "sdk/wendle/WendleSession.h"

#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Application.h"
#include "sdk/wendle/WendleAutoIncrement.h"
#include "sdk/wendle/WendleImpl.h"
#include "sdk/wendle/WendleKeychainWrapper.h"
#include "sdk/wendle/WendleUtil.h"
#include "tools/peers/WendleCollectorPeer.h"

namespace tidora {
namespace {

// Midnight sharp, so the tests can write an expected time as k2014 plus the seconds advanced, and
// the age case can count years from 1 January.
constexpr double k2014 = 1388534400.0;  // 2014-01-01 00:00:00 UTC
constexpr const char* kKey = "QH7KD2MWP4RXN8TV3JLB";

using Dictionary = platform::Value::Dictionary;

// Runs each test against the process-wide queue, session statics and counters, so all three are
// reset before it and the first two again after it. The sandbox, zone and clock members are built
// before the constructor's body and destroyed after the destructor's, so the resets find them in
// place.
class WendleSessionTest : public ::testing::Test {
 protected:
  WendleSessionTest() : clock_(k2014) {
    WendleImpl::instance().resetForTesting();
    WendleSession::resetForTesting();
    WendleAutoIncrement::instance().resetAll();
    // Bodies end up in bodies_ instead of on the network. The lock is there because a body may
    // arrive on another thread than the one that reads the list in sentBodies.
    WendleSession::setSender({[this](platform::Data body) {
                                std::lock_guard lock(mutex_);
                                bodies_.push_back(std::move(body));
                              },
                              [] { return false; }});
  }
  ~WendleSessionTest() override {
    WendleImpl::instance().resetForTesting();
    WendleSession::resetForTesting();
  }

  WendleImpl& impl() { return WendleImpl::instance(); }
  // Moves the clock once the queue has caught up, so queued work runs at the time it was asked
  // for.
  void advance(double seconds) {
    impl().waitUntilIdle();
    clock_->advance(seconds);
  }

  // A session made the way the queue makes the first one, for tests that drive it directly.
  std::shared_ptr<WendleSession> newSession() {
    // The key comes first because the session's file paths are built from its hash.
    impl().setApiKey(kKey);
    return WendleSession::sessionWithApiKey(kKey, platform::Clock::now());
  }

  // Sets up the queue's session for the key and waits for it.
  void start() {
    WendleSession::setupCurrentSessionWithKey(std::string(kKey));
    impl().waitUntilIdle();
  }

  // Runs `read` on the queue against its current session.
  template <class T>
  T onQueue(std::function<T(WendleSession&)> read) {
    // The queued work writes into this local by reference, which holds only because waitUntilIdle
    // returns before the function does. T needs a default value for the same reason.
    T result{};
    impl().forward([&](WendleSession& s) { result = read(s); });
    impl().waitUntilIdle();
    return result;
  }

  std::vector<platform::WendleCollectedBody> sentBodies() {
    // The wait must come before the lock: the sender takes the same mutex, so waiting with it held
    // would leave the queue stuck on a body it cannot deliver.
    impl().waitUntilIdle();
    std::lock_guard lock(mutex_);
    // The collected bodies are parsed afresh and not cleared, so the indices in a test count from
    // its first body, not from the last call.
    std::vector<platform::WendleCollectedBody> parsed;
    for (const auto& body : bodies_) parsed.push_back(platform::parseWendleUploadBody(body));
    return parsed;
  }

  static std::vector<std::string> names(const platform::WendleCollectedSession& session) {
    std::vector<std::string> out;
    for (const auto& event : session.events) out.push_back(event.name);
    return out;
  }

  static std::vector<std::string> names(const std::vector<std::shared_ptr<WendleEvent>>& events) {
    std::vector<std::string> out;
    for (const auto& event : events) out.push_back(event->name());
    return out;
  }

  // First of the members, so it is destroyed last, after the destructor's resets have run and the
  // clock is gone.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTimeZone zone_{"UTC"};
  platform::testing::ScopedVirtualClock clock_;
  std::mutex mutex_;
  std::vector<platform::Data> bodies_;
};

// Table of limits: each row drives one fresh session through `act` and looks at a snapshot of its
// fields in `check`. A refused or unlogged event shows up in eventLogComplete, which turns false
// and so tells a full log from one with gaps.
TEST_F(WendleSessionTest, RecordingKeepsItsLimits) {
  // Builds k0 to k9, the largest set that is accepted; the row after the first adds k10 to go one
  // over.
  auto tenParameters = [] {
    Dictionary d;
    for (int i = 0; i < 10; ++i) d.emplace("k" + std::to_string(i), platform::Value(i));
    return d;
  };
  struct Case {
    const char* what;
    std::function<void(WendleSession&)> act;
    std::function<void(const WendleSession::Fields&)> check;
  };
  const Case cases[] = {
      {"ten parameters are taken",
       [&](WendleSession& s) {
         const Dictionary ten = tenParameters();
         s.recordEvent("e", &ten);
       },
       [](const auto& f) {
         ASSERT_EQ(f.eventLog.size(), 1u);
         EXPECT_TRUE(f.eventLogComplete);
       }},
      {"eleven parameters are refused, neither counted nor logged",
       [&](WendleSession& s) {
         Dictionary eleven = tenParameters();
         eleven.emplace("k10", platform::Value(10));
         s.recordEvent("e", &eleven);
       },
       [](const auto& f) {
         EXPECT_TRUE(f.eventLog.empty());
         EXPECT_TRUE(f.eventCounts.empty());
         EXPECT_FALSE(f.eventLogComplete);
       }},
      {"an empty or missing name is refused",
       [](WendleSession& s) {
         // The empty string and nullopt are separate inputs and both have to be turned away, so
         // both are tried on the same session.
         s.recordEvent("", nullptr);
         s.recordEvent(std::nullopt, nullptr);
       },
       [](const auto& f) {
         EXPECT_TRUE(f.eventCounts.empty());
         EXPECT_FALSE(f.eventLogComplete);
       }},
      {"the 101st name is refused; a repeat of the first 100 still counts",
       [](WendleSession& s) {
         // i runs from 0 to 100: n0 to n99 fill the hundred places and n100 finds none left. The
         // later n0 needs no new place, so it still counts.
         for (int i = 0; i < 101; ++i) s.recordEvent("n" + std::to_string(i), nullptr);
         s.recordEvent("n0", nullptr);
       },
       [](const auto& f) {
         EXPECT_EQ(f.eventCounts.size(), 100u);
         EXPECT_EQ(f.eventCounts.count("n100"), 0u);
         EXPECT_EQ(f.eventCounts.at("n0"), 2);
         // The hundred first uses plus the repeat of n0. The limit is on different names, not on
         // log entries, which have their own limit of 1000 in the next row.
         EXPECT_EQ(f.eventLog.size(), 101u);
         EXPECT_FALSE(f.eventLogComplete);
       }},
      {"the 1001st event is counted, not logged",
       [](WendleSession& s) {
         for (int i = 0; i < 1001; ++i) s.recordEvent("e", nullptr);
       },
       [](const auto& f) {
         // The count goes on past the end of the log, so the total stays right at 1001 while the
         // log stops at 1000.
         EXPECT_EQ(f.eventCounts.at("e"), 1001);
         EXPECT_EQ(f.eventLog.size(), 1000u);
         EXPECT_FALSE(f.eventLogComplete);
       }},
      {"with logging off names are counted, nothing logged",
       [](WendleSession& s) {
         s.setEventLoggingEnabled(false);
         s.recordEvent("e", nullptr);
       },
       [](const auto& f) {
         EXPECT_EQ(f.eventCounts.at("e"), 1);
         EXPECT_TRUE(f.eventLog.empty());
         EXPECT_FALSE(f.eventLogComplete);
       }},
      {"eleven errors: ten kept, eleven counted",
       [](WendleSession& s) {
         for (int i = 0; i < 11; ++i) s.recordError("E", "m", std::string("c"), 1, nullptr);
       },
       [](const auto& f) {
         EXPECT_EQ(f.errors.size(), 10u);
         // The total keeps rising after the list is full, so the number of errors is known even
         // where their details were not kept.
         EXPECT_EQ(f.totalErrorCount, 11);
       }},
      {"a live report is kept only with crash reporting on",
       [](WendleSession& s) {
         const platform::Data report{1, 2};
         // The same error is recorded on both sides of the switch. The first keeps its entry and
         // loses only the report, so the setting acts at the time of recording and does not reach
         // back.
         s.recordError("E", "m", std::string("c"), 1, &report);
         s.setCrashReportingEnabled(true);
         s.recordError("E", "m", std::string("c"), 1, &report);
       },
       [](const auto& f) {
         ASSERT_EQ(f.errors.size(), 2u);
         EXPECT_TRUE(f.errors[0]->fields().reportData.empty());
         EXPECT_EQ(f.errors[1]->fields().reportData, (platform::Data{1, 2}));
       }},
      {"ages of 0, -3 and 151 change nothing; 30 in 2014 is 1 January 1984",
       [](WendleSession& s) {
         for (int age : {0, -3, 151}) s.setAgeInYears(age);
         // Checked here and not in `check`, since the valid age set on the next line would hide a
         // wrong one.
         EXPECT_FALSE(s.age());
         s.setAgeInYears(30);
       },
       [](const auto& f) {
         ASSERT_TRUE(f.age);
         // 2014 - 30 = 1984, and 1 January 1984 is 5113 days after 1970 began: 5113 * 86400 =
         // 441763200.
         EXPECT_EQ(f.age->secondsSince1970, 441763200.0);
       }},
      {"a location keeps three decimals, cut toward zero",
       [](WendleSession& s) { s.setLatitude(39.98765, -116.30049, -20.0f, 30.0f); },
       [](const auto& f) {
         // Rounding would give 39.988 here. For the negative longitude, cutting toward minus
         // infinity would give -116.301 instead of -116.3, so the pair tells the three ways apart.
         EXPECT_DOUBLE_EQ(f.latitude, 39.987);
         EXPECT_DOUBLE_EQ(f.longitude, -116.3);
         // Half of 20 + 30: the minus sign of the first accuracy does not pull the result down to
         // 5.
         EXPECT_FLOAT_EQ(f.accuracy, 25.0f);
       }},
      {"only m and f are genders", [](WendleSession& s) { s.setGenderAsString("M"); },
       [](const auto& f) { EXPECT_EQ(f.gender, -1); }},
  };
  // A new session for each row keeps counts and flags from leaking into the next one. An ASSERT
  // that fails inside a lambda leaves only that lambda, so the later rows still run, and the trace
  // names the row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto session = newSession();
    c.act(*session);
    c.check(session->fields());
  }
}

// The gap is measured from the last view that counted, not from the last call. Against the refused
// call at 0.2 s the third would be only 0.15 s away and would be refused too, leaving a count of
// 1.
TEST_F(WendleSessionTest, PageViewsCountOnlyMoreThanAThirdOfASecondApart) {
  auto session = newSession();
  session->maybeIncrementPageView();  // 0 s: counted
  advance(0.2);
  session->maybeIncrementPageView();  // 0.2 s: too close to the view at 0
  advance(0.15);
  session->maybeIncrementPageView();  // 0.35 s: more than 0.3 s after the counted one
  EXPECT_EQ(session->pageViewCount(), 2);
}

TEST_F(WendleSessionTest, TimedEventsEndTogetherAndMoveTheirEndToTheLastPause) {
  auto session = newSession();
  // Two open events share a name so that one endTimedEvent has to close both; "open" is left for
  // the pauses to end.
  session->recordEvent("t", nullptr, true);
  session->recordEvent("t", nullptr, true);
  session->recordEvent("open", nullptr, true);
  advance(2);
  const Dictionary extra{{"p", platform::Value("v")}};
  session->endTimedEvent("t", &extra);
  // The log holds shared pointers to the events, so the checks further down see what the later
  // pauses do to them.
  const auto& log = session->fields().eventLog;
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]->ended(), log[1]->ended());
  EXPECT_EQ(log[0]->duration(), 2000);
  EXPECT_EQ(log[1]->parameters().at("p"), platform::Value("v"));
  EXPECT_FALSE(log[0]->automaticallyEnded());

  // The first pause falls at 5 s and the second at 9 s. Each ends what the app has not ended
  // itself, and the second moves the automatic end on from 5000 to 9000 ms.
  advance(3);
  session->pauseSession();
  session->resumeSession();
  advance(4);
  session->pauseSession();
  EXPECT_TRUE(log[2]->automaticallyEnded());
  EXPECT_EQ(log[2]->duration(), 9000);  // the second pause's time
  EXPECT_EQ(log[0]->duration(), 2000);  // ended by the app, left alone
}

// Timeline: "before" at 0 s, pause at 1 s, "during" at 3 s, return at 6 s. The pause lasts 6 - 1 =
// 5 s, and "during" waits in the pending log until the resume puts it ahead of "after".
TEST_F(WendleSessionTest, APauseWithinTheContinueTimeResumesWithItsEventsInOrder) {
  start();
  impl().recordEvent("before", std::nullopt);
  advance(1);
  impl().pauseSession();
  advance(2);
  impl().recordEvent("during", std::nullopt);
  advance(3);
  // The return is marked before the resume, in the order the app coming to the front would call
  // them.
  impl().markSessionAsResuming();
  impl().resumeSession();
  impl().recordEvent("after", std::nullopt);
  // The fields are copied out on the queue, after the work queued so far, so the checks below read
  // a settled snapshot.
  const auto fields = onQueue<WendleSession::Fields>([](WendleSession& s) { return s.fields(); });
  EXPECT_EQ(fields.totalPauseIntervalMillis, 5000);
  EXPECT_EQ(names(fields.eventLog), (std::vector<std::string>{"before", "during", "after"}));
  EXPECT_TRUE(fields.pendingEventLog.empty());
  EXPECT_FALSE(impl().pauseTime());
  // The end stays at the pause.
  EXPECT_EQ(fields.endTime, platform::Date{k2014 + 1});
  // Resuming wrote the session out for a process that might die now.
  EXPECT_TRUE(std::filesystem::exists(WendleSession::currentSessionFilePath()));
}

// Timeline: pause at 0 s, "away" at 5 s, return at 11 s with "back", new session at 11.5 s. The
// return divides the pending events: "away" goes to the paused session and "back" to its
// successor.
TEST_F(WendleSessionTest, AReplacementSplitsThePendingEventsAtTheReturn) {
  start();
  impl().setSessionReportsOnPauseEnabled(true);
  impl().recordEvent("old", std::nullopt);
  impl().pauseSession();
  advance(5);
  impl().recordEvent("away", std::nullopt);  // before the return: the old session's
  advance(6);
  impl().markSessionAsResuming();
  impl().recordEvent("back", std::nullopt);  // after it: the next session's
  advance(0.5);
  // advance has already drained the queue, so "back" was recorded before this reset. That is why
  // "next", the second entry of the new log, can have id 1.
  WendleAutoIncrement::instance().resetAll();
  WendleSession::setupCurrentSessionWithKey(std::string(kKey));
  impl().recordEvent("next", std::nullopt);
  impl().sendSessionsToServerForCreateSession();

  const auto fields = onQueue<WendleSession::Fields>([](WendleSession& s) { return s.fields(); });
  EXPECT_EQ(names(fields.eventLog), (std::vector<std::string>{"back", "next"}));
  // The carried event started before the set-up: the new session starts with it.
  EXPECT_EQ(fields.startTime, platform::Date{k2014 + 11});
  EXPECT_EQ(fields.eventLog[1]->eventLogId(), 1);  // ids start again after the reset

  const auto bodies = sentBodies();
  ASSERT_EQ(bodies.size(), 2u);  // the pause, then the new session's start
  for (const auto& body : bodies) EXPECT_TRUE(body.ok()) << body.error;
  ASSERT_EQ(bodies[0].sessions.size(), 1u);
  EXPECT_EQ(names(bodies[0].sessions[0]), (std::vector<std::string>{"old"}));
  // Sent at its pause and archived with events: it travels again, with the event it gained.
  ASSERT_EQ(bodies[1].sessions.size(), 1u);
  EXPECT_EQ(names(bodies[1].sessions[0]), (std::vector<std::string>{"old", "away"}));
}

// The counterpart of the test above: with no events the pause has already told the whole story, so
// the replacement saves nothing and the second body carries no session.
TEST_F(WendleSessionTest, ASessionSentAtItsPauseWithoutEventsIsDroppedAtReplacement) {
  start();
  impl().setSessionReportsOnPauseEnabled(true);
  impl().pauseSession();
  advance(20);
  WendleSession::setupCurrentSessionWithKey(std::string(kKey));
  impl().sendSessionsToServerForCreateSession();
  const auto bodies = sentBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0].sessions.size(), 1u);
  EXPECT_TRUE(bodies[1].sessions.empty());
}

// The session travels twice, once at its end and once from the saved list at the next start; only
// after that second send is the list empty.
TEST_F(WendleSessionTest, AnEndedSessionIsSentAndKeptForTheNextStart) {
  start();
  impl().recordEvent("used", std::nullopt);
  advance(4);
  impl().endSession();
  impl().waitUntilIdle();
  EXPECT_FALSE(std::filesystem::exists(WendleSession::currentSessionFilePath()));
  EXPECT_EQ(WendleSession::savedSessions().size(), 1u);

  // The next process.
  impl().resetForTesting();
  advance(60);
  start();
  impl().sendSessionsToServerForCreateSession();
  const auto bodies = sentBodies();
  ASSERT_EQ(bodies.size(), 2u);
  for (const auto& body : bodies) {
    EXPECT_TRUE(body.ok()) << body.error;
    ASSERT_EQ(body.sessions.size(), 1u);
    EXPECT_EQ(names(body.sessions[0]), (std::vector<std::string>{"used"}));
    // The end at 4 s fixes the length; the 60 s that pass before the next start add nothing to it.
    EXPECT_EQ(body.sessions[0].lengthMillis, 4000);
  }
  EXPECT_TRUE(WendleSession::savedSessions().empty());
}

// Without a pause or an end, the current-session file is all that is left of the first run. The
// next start has to read it back and send it beside a body that describes the new session.
TEST_F(WendleSessionTest, ASessionLeftByAKilledProcessIsSentAtTheNextStart) {
  start();
  // The first body goes out before anything is recorded, so it holds no earlier session and serves
  // as the contrast to the second.
  impl().sendSessionsToServerForCreateSession();
  impl().recordEvent("before the kill", std::nullopt);
  impl().recordError("E", "m", std::string("c"), 1, std::nullopt);  // saves the session
  impl().waitUntilIdle();
  // The process dies: nothing archives the session.
  impl().resetForTesting();

  advance(30);
  start();
  impl().sendSessionsToServerForCreateSession();
  const auto bodies = sentBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_TRUE(bodies[0].sessions.empty());
  ASSERT_TRUE(bodies[1].ok()) << bodies[1].error;
  ASSERT_EQ(bodies[1].sessions.size(), 1u);
  const auto& revived = bodies[1].sessions[0];
  EXPECT_EQ(names(revived), (std::vector<std::string>{"before the kill"}));
  // No end was ever recorded for this session, so its length is -1, where the ended session in the
  // test above had 4000.
  EXPECT_EQ(revived.lengthMillis, -1);
  EXPECT_EQ(revived.errors.size(), 1u);
  EXPECT_EQ(revived.startMillis, static_cast<int64_t>(k2014) * 1000);
  // The body's own session is the new one.
  EXPECT_EQ(bodies[1].sessionMillis, static_cast<int64_t>(k2014 + 30) * 1000);
  // The first session's start is the app's first launch, kept in the keychain.
  EXPECT_EQ(bodies[0].initialMillis, static_cast<int64_t>(k2014) * 1000);
  EXPECT_EQ(bodies[1].initialMillis, static_cast<int64_t>(k2014) * 1000);
}

// Reads the current-session file as the property list it is, lets `edit` change the session's
// record and its object table, and writes it back.
void editStoredSession(const std::function<void(platform::Value::Dictionary& record,
                                                platform::Value::Array& objects)>& edit) {
  // A fatal assertion returns only from this function and needs it to return void. The calling
  // test goes on after a failure here, though it is marked as failed.
  const auto path = WendleSession::currentSessionFilePath();
  const auto bytes = platform::readFile(path);
  ASSERT_TRUE(bytes);
  auto plist = platform::parsePropertyList(*bytes);
  ASSERT_TRUE(plist);
  // A keyed archive is flat: its objects sit in the "$objects" array and refer to each other by
  // index. The session's record is recognised by its "serializationVersion" key.
  auto* objects = (*plist->dictionaryPtr())["$objects"].arrayPtr();
  ASSERT_NE(objects, nullptr);
  for (auto& object : *objects) {
    auto* record = object.dictionaryPtr();
    if (record && record->count("serializationVersion")) {
      edit(*record, *objects);
      const auto written = platform::serializePropertyList(*plist, platform::PlistFormat::Binary);
      ASSERT_TRUE(written);
      ASSERT_TRUE(platform::writeFileAtomically(path, *written));
      // One record is edited and the file written once; falling out of the loop means that the
      // table held no session.
      return;
    }
  }
  FAIL() << "no session record in the file";
}

// Each row spoils the stored file at a different depth: the bytes as a whole, the version inside a
// good archive, and one element inside a good record. In all three the start has to go on with an
// empty past.
TEST_F(WendleSessionTest, ADamagedOrNewerStoredSessionIsNotRevivedAndTheStartGoesOn) {
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"bytes that are no archive",
       [] {
         ASSERT_TRUE(platform::writeFileAtomically(WendleSession::currentSessionFilePath(),
                                                   platform::Data{'j', 'u', 'n', 'k'}));
       }},
      {"a newer serialization version",
       [] {
         editStoredSession(
             [](auto& record, auto&) { record["serializationVersion"] = platform::Value(2); });
       }},
      {"an event log holding something that is no event",
       [] {
         editStoredSession([](auto& record, auto& objects) {
           // Point the log's first element at the API key's string.
           const platform::Value keyRef = record["apiKey"];
           // A reference is a dictionary whose "CF$UID" is an index into the object table, so the
           // log itself has to be looked up there before its elements can be changed.
           const int64_t logIndex = *record["eventLog"]["CF$UID"].asInteger();
           auto* log = objects[static_cast<size_t>(logIndex)].dictionaryPtr();
           ASSERT_NE(log, nullptr);
           (*(*log)["NS.objects"].arrayPtr())[0] = keyRef;
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard lock(mutex_);
      // The rows share one fixture, so the bodies of the row before are dropped; otherwise the
      // count of 1 below would fail from the second row on.
      bodies_.clear();
    }
    start();
    impl().recordEvent("lost", std::nullopt);
    // Recording an error writes the session to disk, which gives the row a file to damage.
    impl().recordError("E", "m", std::string("c"), 1, std::nullopt);
    impl().waitUntilIdle();
    impl().resetForTesting();
    // The reset comes before the damage so that the old session is gone from memory. The key is
    // set again at once because the path of the file depends on it.
    impl().setApiKey(kKey);
    c.damage();

    start();
    impl().recordEvent("fresh", std::nullopt);
    impl().sendSessionsToServerForCreateSession();
    const auto bodies = sentBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_TRUE(bodies[0].ok()) << bodies[0].error;
    EXPECT_TRUE(bodies[0].sessions.empty());
    const auto fields = onQueue<WendleSession::Fields>([](WendleSession& s) { return s.fields(); });
    EXPECT_EQ(names(fields.eventLog), (std::vector<std::string>{"fresh"}));
    impl().resetForTesting();
    // Removes what this row stored, so the next one does not start with its files.
    platform::removeItem(WendleUtil::filePathDirectory());
  }
}

// The list is filled to the limit with one-byte records 0 to 49. Ending a session adds the 51st,
// record 0 falls out at the front, and the new one sits at the back, told apart by its size.
TEST_F(WendleSessionTest, TheSavedListKeepsTheNewest50) {
  impl().setApiKey(kKey);
  std::vector<platform::Data> records;
  for (uint8_t i = 0; i < 50; ++i) records.push_back(platform::Data{i});
  WendleSession::setSavedSessions(records);
  auto session = newSession();
  session->setSessionReportsOnCloseEnabled(false);  // a send would empty the list
  session->endSession();                            // the 51st
  const auto saved = WendleSession::savedSessions();
  ASSERT_EQ(saved.size(), 50u);
  EXPECT_EQ(saved.front(), platform::Data{1});  // the oldest went
  EXPECT_GT(saved.back().size(), 1u);           // the ended session came last

  WendleSession::setMaxSessions(3);
  // The trimming works on the list it is given, so it needs a copy. The first call cuts 50 to 3
  // and answers true; the second finds nothing to cut and answers false.
  std::vector<platform::Data> list = saved;
  EXPECT_TRUE(WendleSession::removeOldSessionsIfNecessary(list));
  EXPECT_EQ(list.size(), 3u);
  EXPECT_FALSE(WendleSession::removeOldSessionsIfNecessary(list));
}

// Reading takes the bad file out of its place as well as answering with an empty list, so the same
// bytes are not met again at the next read.
TEST_F(WendleSessionTest, AnUnreadableSavedListCountsAsEmptyAndGoes) {
  impl().setApiKey(kKey);
  ASSERT_TRUE(
      platform::writeFileAtomically(WendleSession::sessionsFilePath(), platform::Data{'x', 'y'}));
  EXPECT_TRUE(WendleSession::savedSessions().empty());
  EXPECT_FALSE(std::filesystem::exists(WendleSession::sessionsFilePath()));
}

TEST_F(WendleSessionTest, TheFilesAreNamedAfterTheKeysHash) {
  impl().setApiKey(kKey);
  // The hash is written as a signed number, so a value with the top bit set puts a minus sign into
  // the file name.
  const auto hash = static_cast<int32_t>(WendleUtil::stringHash(kKey));
  const auto folder = WendleUtil::filePathDirectory();
  EXPECT_EQ(WendleSession::currentSessionFilePath(),
            folder / (".wendleCurrent" + std::to_string(hash) + "_120.archive"));
  EXPECT_EQ(WendleSession::sessionsFilePath(),
            folder / (".wendleStored" + std::to_string(hash) + "_120.archive"));
  // Unlike the two session files, this name has no "_120" in it.
  EXPECT_EQ(WendleSession::initialTimestampFilePath(),
            folder / (".initialTimestamp" + std::to_string(hash) + ".archive"));
  EXPECT_EQ(WendleSession::getAgentVersionWithBuild(), "Wendle_iOS_120_1.8.3");
}

TEST_F(WendleSessionTest, TheInitialTimestampComesFromTheKeychainThenTheOldFileThenTheSession) {
  impl().setApiKey(kKey);
  auto keychain =
      WendleKeychainWrapper::keychainWrapperWithIdentifier(WendleUtil::kKeychainIdentifier);
  // One day before the clock's start, so it cannot be mistaken for the session's own time.
  const platform::Date legacy{k2014 - 86400};
  ASSERT_TRUE(platform::KeyedArchiver::archiveRootObject(
      platform::Value(legacy), WendleSession::oldInitialTimestampFilePathUptilAgentVersion109()));

  auto session = newSession();
  // The old folder's file moves to the files folder and from there into the keychain.
  EXPECT_EQ(session->initialTimestamp(), legacy);
  EXPECT_FALSE(
      std::filesystem::exists(WendleSession::oldInitialTimestampFilePathUptilAgentVersion109()));
  const platform::Value kept = *keychain->objectForKey("WendleSessionTimestampKey").valuePtr();
  EXPECT_EQ(kept, platform::Value(legacy));

  // Once in the keychain it survives the files (an app removed and installed again).
  platform::removeItem(WendleUtil::filePathDirectory());
  advance(100);
  EXPECT_EQ(newSession()->initialTimestamp(), legacy);

  keychain->removeObjectForKey("WendleSessionTimestampKey");
  // With the keychain entry and the files both gone, the session's own start, 100 s into the test,
  // is all that remains.
  EXPECT_EQ(newSession()->initialTimestamp(), platform::Date{k2014 + 100});
}

TEST_F(WendleSessionTest, TheQueueRunsInCallOrderAndItsGettersNeverWaitOnThemselves) {
  EXPECT_EQ(WendleSession::currentSession(), nullptr);
  impl().recordEvent("dropped", std::nullopt);  // no session yet: nothing happens
  start();
  // The current session is the queue's front, not the session behind it, so a replacement does not
  // change the pointer a caller gets.
  EXPECT_EQ(WendleSession::currentSession(), &impl());
  impl().maybeIncrementPageView();
  // A getter called from queued work answers at once instead of waiting for itself.
  const int32_t fromQueue = onQueue<int32_t>([this](WendleSession&) {
    EXPECT_TRUE(impl().isOnQueue());
    return impl().pageViewCount();
  });
  EXPECT_EQ(fromQueue, 1);
  EXPECT_EQ(impl().pageViewCount(), 1);
  // An event logged right after a replacement lands in the new session.
  WendleSession::setupCurrentSessionWithKey(std::string(kKey));
  impl().recordEvent("new", std::nullopt);
  const auto fields = onQueue<WendleSession::Fields>([](WendleSession& s) { return s.fields(); });
  EXPECT_EQ(names(fields.eventLog), (std::vector<std::string>{"new"}));
}

TEST_F(WendleSessionTest, APauseRunsInsideABackgroundTaskThatEndsAfterIt) {
  start();
  auto& app = platform::ui::Application::shared();
  const size_t before = app.runningBackgroundTaskCount();
  impl().pauseSession();
  // Checked without waiting for the queue: the task has to be open as soon as the call returns,
  // before the queued pause may have run.
  EXPECT_EQ(app.runningBackgroundTaskCount(), before + 1);
  impl().waitUntilIdle();
  EXPECT_TRUE(impl().pauseTime());
  // The main loop has to turn for the count to be seen falling; the 5 bounds the wait, so a task
  // that stays open fails the test instead of hanging it.
  ASSERT_TRUE(platform::RunLoop::main().runUntil(
      [&] { return app.runningBackgroundTaskCount() == before; }, 5));
}

TEST(WendleAutoIncrementTest, EachKeyCountsFromOneUntilReset) {
  WendleAutoIncrement counters;
  EXPECT_EQ(counters.nextCountFor(2), 1);
  EXPECT_EQ(counters.nextCountFor(2), 2);
  // Key 1 starts at 1 although key 2 has already reached 2: the counts do not touch each other,
  // and the reset clears both.
  EXPECT_EQ(counters.nextCountFor(1), 1);
  counters.resetAll();
  EXPECT_EQ(counters.nextCountFor(2), 1);
  EXPECT_EQ(counters.nextCountFor(1), 1);
}

TEST(WendleAutoIncrementTest, ThreadsThatReachTheCountersFirstTogetherShareThem) {
  // Each thread's first call may be the one that makes the counters: with one set they hand
  // out every id once.
  constexpr int kThreads = 8;
  // Holds the threads until all eight have arrived, so that their first calls fall as close
  // together as possible.
  std::barrier ready(kThreads);
  std::mutex mutex;
  // A multiset keeps duplicates: a second set of counters would hand out some id twice, and that
  // shows in the comparison.
  std::multiset<int32_t> ids;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      ready.arrive_and_wait();
      // The id is fetched outside the lock so that the calls can overlap; the mutex guards only
      // the multiset.
      const int32_t id = WendleAutoIncrement::instance().nextCountFor(7);
      std::lock_guard lock(mutex);
      ids.insert(id);
    });
  }
  // After the joins no thread can touch `ids`, so it is read without the lock. The expected 1 to 8
  // also need key 7 to be uncounted since the last reset.
  for (auto& thread : threads) thread.join();
  std::multiset<int32_t> expected;
  for (int i = 1; i <= kThreads; ++i) expected.insert(i);
  EXPECT_EQ(ids, expected);
}

}  // namespace
}  // namespace tidora
