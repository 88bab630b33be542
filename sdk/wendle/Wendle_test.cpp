// The SDK's public class under the virtual clock, its bodies read back by the collector on
// 127.0.0.1: the start and what it sends, the pause and return around the continue time, the end
// with reports on close, the type tests and the launch options.
#include "sdk/wendle/Wendle.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "sdk/wendle/WendleAutoIncrement.h"
#include "sdk/wendle/WendleDataSender.h"
#include "sdk/wendle/WendleFileCache.h"
#include "sdk/wendle/WendleGlobalVariableStorage.h"
#include "sdk/wendle/WendleHeartBeater.h"
#include "sdk/wendle/WendleImpl.h"
#include "sdk/wendle/WendleNetworkUtil.h"
#include "sdk/wendle/WendleSession.h"
#include "sdk/wendle/WendleUtil.h"
#include "tools/peers/WendleCollectorPeer.h"

namespace tidora {
namespace {

using platform::Value;

// One test's run: post() plays the application's notifications, settle() waits until their effects
// have reached the collector, and bodies(), logged() and eventNames() turn the result into values
// to compare. The members are built before the constructor's body, so the reset in it already runs
// in the sandbox and under the virtual clock.
class WendleTest : public ::testing::Test {
 protected:
  // The SDK starts once per process: each test starts it anew, with new sessions, counters and
  // sender, whatever the tests before it left.
  WendleTest() {
    Wendle::resetForTesting();
    platform::ui::Application::shared().reset();
    WendleNetworkUtil::applyReachabilityStatus(1);
    collector.pointRoles(platform::HostRoles::shared());
    // The sink captures this fixture, so the one it replaces is kept for the destructor to put
    // back.
    previousSink = platform::SystemLog::setSink([this](std::string_view line) {
      std::lock_guard lock(logMutex);
      logLines.emplace_back(line);
    });
    WendleUtil::setLogLevel(2);
  }
  ~WendleTest() override {
    Wendle::resetForTesting();
    WendleUtil::setLogLevel(1);
    // Has to happen before the members go: the test's sink writes to logMutex and logLines, which
    // are destroyed right after this body.
    platform::SystemLog::setSink(previousSink);
    // The host roles are shared by the process while the collector lives only as long as the test.
    platform::HostRoles::shared().clearOverride("wendle");
  }

  // Lets the queued session work and the uploads it started finish.
  void settle(size_t uploads) {
    // `uploads` is the total since the test began, not the number since the last call: 1 after the
    // start, 2 after the first pause. A higher total also passes, so tests that need the exact
    // number check the size of bodies().
    WendleImpl::instance().waitUntilIdle();
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&] {
          // Waited for on each check, since what the main loop runs may queue more session work.
          // The in-flight count must also reach zero: the collector can have a body before the
          // sender has dealt with the answer.
          WendleImpl::instance().waitUntilIdle();
          return collector.uploadCount() >= uploads && WendleDataSender::uploadsInFlight() == 0;
        },
        30))
        << collector.uploadCount() << " uploads";
  }
  void post(const char* name) {
    platform::NotificationCenter::defaultCenter().post(name, &platform::ui::Application::shared());
  }
  // Every body since the test began. One that can't be read fails the test but still takes its
  // place, so the indexes stay those of the uploads.
  std::vector<platform::WendleCollectedBody> bodies() {
    std::vector<platform::WendleCollectedBody> out;
    for (const auto& upload : collector.uploads()) {
      EXPECT_TRUE(upload.body.ok()) << upload.body.error;
      out.push_back(upload.body);
    }
    return out;
  }
  // Matches a whole line, the "Wendle: " prefix included, not a part of one.
  bool logged(std::string_view line) {
    std::lock_guard lock(logMutex);
    return std::ranges::find(logLines, line) != logLines.end();
  }
  // Joins name and id, as in "boost#1", so that one comparison covers names, ids and order.
  static std::vector<std::string> eventNames(const platform::WendleCollectedSession& session) {
    std::vector<std::string> names;
    for (const auto& event : session.events) {
      names.push_back(event.name + "#" + std::to_string(event.id));
    }
    return names;
  }

  const platform::testing::ScopedSandbox sandbox;
  // In seconds. The sessions' times are in milliseconds, hence the 1388534400000 the tests expect
  // as the start.
  const platform::testing::ScopedVirtualClock clock{1388534400};
  platform::WendleCollectorPeer collector;
  platform::SystemLog::Sink previousSink;
  std::mutex logMutex;
  std::vector<std::string> logLines;
};

TEST_F(WendleTest, TheStartSendsAnEmptyBodyAndAPauseSendsTheSession) {
  // Leaves no trace: the session below begins with boost#1, so this event is neither sent nor
  // given an id.
  Wendle::logEvent("before the start");
  Wendle::setAppVersion("2.1_web");
  Wendle::startSession("key one");
  // Refused with a log line; the bodies go on carrying the first key.
  Wendle::startSession("key two");
  Wendle::setAppVersion("9.9_late");
  Wendle::logEvent("boost");
  Wendle::logEvent("clean", Value(Value::Dictionary{{"size", 42}}));
  // An event name that isn't a string is dropped with a log line, and the session ends up with two
  // events.
  Wendle::logEvent(Value(7));
  settle(1);
  EXPECT_TRUE(
      logged("Wendle: startSession has been called already. It should only be called "
             "once. Returning."));
  EXPECT_TRUE(logged("Wendle: Please call setAppVersion before startSession."));
  EXPECT_TRUE(logged("Wendle: Event not logged -- eventName must be of NSString type."));
  EXPECT_NE(WendleHeartBeater::instance(), nullptr);
  EXPECT_NE(WendleFileCache::instance(), nullptr);

  // The only time that passes in the session, so its length comes out as 5 s = 5000 ms.
  clock->advance(5);
  post(platform::ui::kApplicationWillResignActiveNotification);
  settle(2);
  const auto sent = bodies();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].apiKey, "keyone");  // the store takes the spaces out
  EXPECT_EQ(sent[0].appVersion, "2.1_web");
  EXPECT_TRUE(sent[0].sessions.empty());
  // No report came before this one. The second body says true because settle(1) let the first
  // upload finish before the pause.
  EXPECT_FALSE(sent[0].previousReportSuccessful);
  ASSERT_EQ(sent[1].sessions.size(), 1u);
  const auto& session = sent[1].sessions[0];
  EXPECT_EQ(eventNames(session), (std::vector<std::string>{"boost#1", "clean#2"}));
  // Parameter values travel as text: the number 42 arrives as "42".
  EXPECT_EQ(session.events[1].parameters, (platform::WendleTextPairs{{"size", "42"}}));
  EXPECT_EQ(session.appVersion, "2.1_web");
  EXPECT_EQ(session.lengthMillis, 5000);
  EXPECT_EQ(session.startMillis, 1388534400000);
  EXPECT_TRUE(sent[1].previousReportSuccessful);
}

// Pins the limit from both sides: 10.000 s away still resumes the session, 10.001 s starts a new
// one. The steps share one run of the SDK, so the second builds on the session the first leaves
// running.
TEST_F(WendleTest, BackWithinTheContinueTimeResumesAndLaterStartsAnewWithIdsFromOne) {
  Wendle::startSession("key");
  Wendle::logEvent("first");
  settle(1);
  struct Step {
    double away;
    bool newSession;
    const char* event;
    const char* expected;  // the event with its id, as the next pause sends it
  };
  // Counts the start's body. Step one adds two pauses, making 3; step two adds a pause, the new
  // session's own upload and another pause, making 6.
  size_t uploads = 1;
  for (const Step& step : std::vector<Step>{{10.000, false, "second", "second#2"},
                                            {10.001, true, "third", "third#1"}}) {
    SCOPED_TRACE(step.away);
    post(platform::ui::kApplicationWillResignActiveNotification);
    settle(++uploads);
    clock->advance(step.away);
    post(platform::ui::kApplicationWillEnterForegroundNotification);
    post(platform::ui::kApplicationDidBecomeActiveNotification);
    Wendle::logEvent(step.event);
    // A new session sends the saved sessions at its start.
    if (step.newSession) settle(++uploads);
    post(platform::ui::kApplicationWillResignActiveNotification);
    settle(++uploads);
    // The session in use is looked for at the end of the newest body, since saved sessions may be
    // sent along with it.
    const auto last = bodies().back();
    ASSERT_FALSE(last.sessions.empty());
    const auto names = eventNames(last.sessions.back());
    EXPECT_EQ(names.back(), step.expected);
    // A resumed session keeps the start time of the test's beginning. The clock has moved by the
    // time away, so a new one can't have it.
    EXPECT_EQ(last.sessions.back().startMillis == 1388534400000, !step.newSession);
    // Back with no time away, so the next step begins in a running session.
    post(platform::ui::kApplicationDidBecomeActiveNotification);
  }
}

TEST_F(WendleTest, TerminationSendsTheSessionAndKeepsItForTheNextStart) {
  Wendle::startSession("key");
  Wendle::logEvent("used");
  settle(1);
  clock->advance(3);
  // No pause comes first: termination alone has to end the session and send it.
  post(platform::ui::kApplicationWillTerminateNotification);
  settle(2);
  const auto sent = bodies();
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent[1].sessions.size(), 1u);
  EXPECT_EQ(eventNames(sent[1].sessions[0]), std::vector<std::string>{"used#1"});
  EXPECT_EQ(sent[1].sessions[0].lengthMillis, 3000);
  // The ended session waits in the saved list for the next start's body.
  EXPECT_EQ(WendleSession::savedSessions().size(), 1u);
}

TEST_F(WendleTest, SettingsBeforeTheStartReachTheFirstSession) {
  Wendle::setUserID("visitor");
  Wendle::setGender(Value("f"));
  // Not a string, so it is refused with a log line and the "f" set before it stands, sent as 0.
  Wendle::setGender(Value(1));
  Wendle::setAge(30);
  // The event is still counted by name, but it is left out of the event list, and the session
  // reports its log as incomplete.
  Wendle::setEventLoggingEnabled(false);
  Wendle::setBackgroundSessionEnabled(true);
  Wendle::startSession("key");
  Wendle::logEvent("counted only");
  settle(1);
  post(platform::ui::kApplicationWillResignActiveNotification);  // no pause: background sessions
  // The explicit pause still works with background sessions on. Two bodies in all, the start's and
  // this one's, show that the notification above sent none of its own.
  Wendle::pauseSession();
  settle(2);
  EXPECT_TRUE(logged("Wendle: setGender failed -- gender must be of NSString type."));
  const auto sent = bodies();
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent[1].sessions.size(), 1u);
  const auto& session = sent[1].sessions[0];
  EXPECT_EQ(session.userId, "visitor");
  EXPECT_EQ(session.gender, 0);
  // The age is sent as a birth date; only its presence is checked, not its value.
  EXPECT_TRUE(session.birthDateMillis.has_value());
  EXPECT_TRUE(session.events.empty());
  EXPECT_FALSE(session.eventLogComplete);
  EXPECT_EQ(session.eventCounts,
            (std::vector<std::pair<std::string, int32_t>>{{"counted only", 1}}));
}

// Needs no fixture: setLaunchOptions writes straight to the shared storage, without the SDK being
// started.
TEST(WendleLaunchOptionsTest, NamedKeysAreKeptAndOtherOptionsFlattened) {
  struct Case {
    const char* name;
    Value options;
    std::map<std::string, std::vector<std::string>> expected;
  };
  // With no named key, each option becomes text under its own key: 3 gives "3", a date of 1.5 s
  // gives "1500" in milliseconds, and a list gives one value per item. Dictionaries inside the
  // list or the map are dropped. An annotation's entries are stored under their own keys, not
  // under the annotation's.
  const std::vector<Case> cases = {
      {"only a URL",
       Value::Dictionary{{"UIApplicationLaunchOptionsURLKey", "vantrel-ktidora://boostnow"}},
       {{"UIApplicationLaunchOptionsURLKey", {"vantrel-ktidora://boostnow"}}}},
      {"none of the named keys",
       Value::Dictionary{{"text", "a"},
                         {"number", 3},
                         {"when", platform::Date{1.5}},
                         {"list", Value::Array{"x", 2, Value::Dictionary{}}},
                         {"map", Value::Dictionary{{"inner", "skipped"}}}},
       {{"text", {"a"}}, {"number", {"3"}}, {"when", {"1500"}}, {"list", {"x", "2"}}}},
      {"an annotation",
       Value::Dictionary{
           {"UIApplicationLaunchOptionsSourceApplicationKey", "com.example.app"},
           {"UIApplicationLaunchOptionsAnnotationKey", Value::Dictionary{{"campaign", "spring"}}}},
       {{"UIApplicationLaunchOptionsSourceApplicationKey", {"com.example.app"}},
        {"campaign", {"spring"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& store = WendleGlobalVariableStorage::sharedInstance();
    // The storage outlives each case and values pile up under a key, so a copy from before the
    // call is needed to tell what the call added.
    const auto before = store.launchOptions();
    Wendle::setLaunchOptions(c.options);
    std::map<std::string, std::vector<std::string>> added;
    for (const auto& [key, values] : store.launchOptions()) {
      // Values up to the old count were there before: with 1 before and 2 now, only the one at
      // index 1 is new.
      const size_t old = before.contains(key) ? before.at(key).size() : 0;
      for (size_t i = old; i < values.size(); ++i) {
        // A value that isn't a string shows up as "?" and fails the comparison.
        added[key].push_back(values[i].asString().value_or("?"));
      }
    }
    EXPECT_EQ(added, c.expected);
  }
}

}  // namespace
}  // namespace tidora
