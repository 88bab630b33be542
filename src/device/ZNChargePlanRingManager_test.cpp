/*
 * Runs whole rings on the main run loop and checks when they end, what they call back and what
 * they leave behind. A test writes a sound file of known length as the ring sound, starts a ring
 * through the fixture, lets the loop run, then compares the recorded callback calls and the sound
 * sink's event log with exact times. Times count from the start of the test and go on across the
 * cases of a table, so such tests note a start time for each case.
 */
#include "src/device/ZNChargePlanRingManager.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/SoundFile.h"
#include "platform/ui/SoundSink.h"
#include "platform/ui/SoundTestSupport.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::AlertView;
using platform::ui::SoundEvent;
using platform::ui::SoundSink;
using platform::ui::testing::Bytes;
using platform::ui::testing::cafFile;
using platform::ui::testing::wavFile;
using Kind = SoundEvent::Kind;

// One call of a ring's callback, with when it came (seconds after the test's start).
struct Call {
  int tag;
  bool closeByUser;
  double at;
  // Compares `at` exactly too, so an expected call has to name the very second it comes.
  friend bool operator==(const Call&, const Call&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Call.
void PrintTo(const Call& call, std::ostream* out) {
  *out << "(" << call.tag << ", " << (call.closeByUser ? "user" : "program") << " at " << call.at
       << " s)";
}

// A manager ringing sounds from the test's own folder, which stands in for the app bundle.
class RingTest : public platform::ui::testing::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    platform::Bundle::setMainPath(dir_.path());
  }
  void TearDown() override {
    // The manager goes first because its destructor ends a running ring, whose callback still uses
    // elapsed() and the call lists.
    manager_.reset();
    for (const auto& alert : AlertView::visibleAlerts())
      alert->dismissWithClickedButtonIndex(0, false);
    platform::Bundle::setMainPath({});
    SoundTest::TearDown();
  }

  // Starts a ring whose callback calls land in `calls`.
  void ring(std::vector<Call>& calls, bool shake = false,
            std::optional<std::string> audioName = std::nullopt) {
    manager_->ringWithMessage("Time for a memory boost", "Boost", audioName, shake,
                              [this, &calls](int tag, bool closeByUser) {
                                calls.push_back({tag, closeByUser, elapsed()});
                              });
  }

  // Runs the loop until `calls` holds a call, or ten minutes have passed.
  bool runUntilCalled(const std::vector<Call>& calls) {
    return RunLoop::main().runUntil([&] { return !calls.empty(); }, 600);
  }

  // A list for a ring's calls that outlives the test body, since a ring a failed assertion left
  // running calls back when the manager goes in TearDown.
  std::vector<Call>& newCalls() { return callLists_.emplace_back(); }

  // When each logged event of `kind` happened, in seconds after the test's start.
  std::vector<double> timesOf(Kind kind) const {
    std::vector<double> times;
    // Resetting the sink between cases drops the older events but does not move the zero of these
    // times.
    for (const SoundEvent& event : SoundSink::shared().log()) {
      if (event.kind == kind) times.push_back(event.at.timeIntervalSince({kStart}));
    }
    return times;
  }

  std::shared_ptr<AlertView> onlyVisibleAlert() const {
    const auto alerts = AlertView::visibleAlerts();
    // A fatal assertion cannot be used in a function that returns a value, so callers check for
    // null themselves.
    EXPECT_EQ(alerts.size(), 1u);
    return alerts.empty() ? nullptr : alerts.back();
  }

  // A deque keeps references to its elements valid when emplace_back() adds more; a vector could
  // move the lists that running callbacks refer to. Being declared before manager_, it is also
  // destroyed after it.
  std::deque<std::vector<Call>> callLists_;
  std::shared_ptr<ZNChargePlanRingManager> manager_ = ZNChargePlanRingManager::createDefault();
};

TEST_F(RingTest, TheSoundPlaysAgainUntilAPlayEndsThirtySecondsAfterTheStart) {
  struct Case {
    const char* name;
    Bytes file;
    double endsAt;
    size_t plays;
  };
  // The ring ends with the first play that ends at 30 s or later. Plays of 12 s end at 12, 24 and
  // 36, so the third is the last; 29.5 s falls just short and needs a second play, ending at 59.
  // Twelve plays of 2.5 s end at exactly 30, which counts as enough, so there is no thirteenth.
  const Case cases[] = {
      {"12 s rings three times", wavFile(12), 36, 3},
      {"40 s rings once", cafFile(40), 40, 1},
      {"30 s ends with its first play", cafFile(30), 30, 1},
      {"29.5 s needs a second play", wavFile(29.5, 2), 59, 2},
      {"2.5 s ends exactly at 30 s", cafFile(2.5), 30, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundSink::shared().reset();
    write("audio0.caf", c.file);
    const double start = elapsed();
    std::vector<Call>& calls = newCalls();
    ring(calls);
    EXPECT_TRUE(manager_->isPlaying());

    ASSERT_TRUE(runUntilCalled(calls));
    EXPECT_DOUBLE_EQ(calls[0].at - start, c.endsAt);
    // Comparing the whole list also proves that the callback came only once, and not as a user's
    // answer.
    EXPECT_EQ(calls, (std::vector<Call>{{0, false, start + c.endsAt}}));
    EXPECT_EQ(timesOf(Kind::PlayerStarted).size(), c.plays);
    EXPECT_FALSE(manager_->isPlaying());
    EXPECT_FALSE(manager_->isRinging());
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
  }
}

TEST_F(RingTest, VibratesEveryTwoSecondsOnlyWhenAskedAndOnlyWhileRinging) {
  write("audio0.caf", cafFile(7));  // five plays: the ring ends at 35 s
  for (const bool shake : {false, true}) {
    SCOPED_TRACE(shake ? "shake" : "no shake");
    SoundSink::shared().reset();
    const double start = elapsed();
    std::vector<Call>& calls = newCalls();
    ring(calls, shake);
    ASSERT_TRUE(runUntilCalled(calls));
    EXPECT_DOUBLE_EQ(calls[0].at - start, 35);
    // Running on past the end gives a vibration timer that outlived its ring the time to show up
    // in the log.
    RunLoop::main().runFor(20);

    std::vector<double> expected;
    if (shake) {
      // The ring ends at 35 s, so the last vibration comes at 34 s and the one due at 36 s must
      // not happen.
      for (int second = 2; second < 35; second += 2) expected.push_back(start + second);
    }
    EXPECT_EQ(timesOf(Kind::Vibration), expected);
  }
}

TEST_F(RingTest, TheButtonEndsSoundAndVibrationAtOnceAndCallsBackTwice) {
  write("audio0.caf", wavFile(12));
  std::vector<Call>& calls = newCalls();
  ring(calls, /*shake=*/true);
  const auto alert = onlyVisibleAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "");
  EXPECT_EQ(alert->message(), "Time for a memory boost");
  EXPECT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "Boost");

  RunLoop::main().runFor(5);
  // The tap goes through the alert's delegate to alertAnswered(), which stops the ring first and
  // then reports the button.
  ASSERT_TRUE(alert->answer(0));

  // The only button has index 0, so both calls carry tag 0 and only closeByUser tells them apart.
  EXPECT_EQ(calls, (std::vector<Call>{{0, false, 5}, {0, true, 5}}));
  EXPECT_FALSE(manager_->isPlaying());
  EXPECT_FALSE(alert->isVisible());
  EXPECT_EQ(timesOf(Kind::PlayerStopped), std::vector<double>{5});
  RunLoop::main().runFor(60);
  EXPECT_EQ(timesOf(Kind::Vibration), (std::vector<double>{2, 4}));
  // The play was cut off at 5 s of its 12, so it never finished by itself and could not start
  // another one.
  EXPECT_TRUE(timesOf(Kind::PlayerFinished).empty());
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(RingTest, ANewRingEndsTheOneInProgressAndReplacesItsAlert) {
  write("audio0.caf", wavFile(12));
  std::vector<Call>& first = newCalls();
  std::vector<Call>& second = newCalls();
  ring(first, /*shake=*/true);
  RunLoop::main().runFor(3);
  ring(second, /*shake=*/true);

  // The first ring's callback runs inside the second ringWithMessage() call, before that returns.
  EXPECT_EQ(first, (std::vector<Call>{{0, false, 3}}));
  EXPECT_TRUE(second.empty());
  EXPECT_TRUE(manager_->isPlaying());
  const auto alert = onlyVisibleAlert();
  ASSERT_NE(alert, nullptr);

  // The second ring keeps its own 30 s and its own vibration rhythm from its start.
  ASSERT_TRUE(runUntilCalled(second));
  // The second ring starts at 3 s and its third 12-second play ends 36 s later, at 39.
  EXPECT_EQ(second, (std::vector<Call>{{0, false, 39}}));
  EXPECT_EQ(first.size(), 1u);
  // The first ring vibrates at 2 s and is gone before its next turn at 4 s. The second, started at
  // 3 s, first vibrates at 5 s.
  EXPECT_EQ(timesOf(Kind::Vibration).front(), 2);
  EXPECT_EQ(timesOf(Kind::Vibration)[1], 5);
}

TEST_F(RingTest, AnOlderReminderAlertCannotStopTheNewerRing) {
  write("audio0.caf", wavFile(12));
  std::vector<Call>& first = newCalls();
  std::vector<Call>& second = newCalls();
  ring(first);
  const auto olderAlert = onlyVisibleAlert();
  ASSERT_NE(olderAlert, nullptr);
  RunLoop::main().runFor(3);
  ring(second);

  // The older alert left with its ring; a tap on it must not reach the newer ring.
  EXPECT_FALSE(olderAlert->isVisible());
  // The tap is tried anyway: the older alert's delegate carries the first ring's id, which
  // alertAnswered() would not match with the ring in progress.
  olderAlert->answer(0);
  EXPECT_TRUE(manager_->isPlaying());
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(first, (std::vector<Call>{{0, false, 3}}));
  ASSERT_TRUE(runUntilCalled(second));
  EXPECT_EQ(second, (std::vector<Call>{{0, false, 39}}));
}

TEST_F(RingTest, ARingWithoutAPlayableSoundStillEndsAfterThirtySeconds) {
  struct Case {
    const char* name;
    std::optional<Bytes> file;
  };
  // In these cases the manager keeps no player, so the one-shot timer of kRingSeconds has to end
  // the ring. The sound of no length is dropped by the check on its duration.
  const Case cases[] = {
      {"missing file", std::nullopt},
      {"not a sound", Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'}},
      {"a sound of no length", cafFile(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundSink::shared().reset();
    // Keeps a case from ringing the file an earlier case wrote; removing a file that does not
    // exist is no error.
    std::filesystem::remove(dir_ / "audio0.caf");
    if (c.file) write("audio0.caf", *c.file);
    const double start = elapsed();
    std::vector<Call>& calls = newCalls();
    ring(calls, /*shake=*/true);
    EXPECT_FALSE(manager_->isPlaying());
    EXPECT_TRUE(manager_->isRinging());

    ASSERT_TRUE(runUntilCalled(calls));
    EXPECT_EQ(calls, (std::vector<Call>{{0, false, start + 30}}));
    EXPECT_FALSE(manager_->isRinging());
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    RunLoop::main().runFor(60);
    const std::vector<double> vibrations = timesOf(Kind::Vibration);
    ASSERT_FALSE(vibrations.empty());
    // A vibration is due at 30 s, the same moment the ring ends, so either order of the two timers
    // passes. One at 32 s would fail.
    EXPECT_LE(vibrations.back(), start + 30);
    EXPECT_TRUE(timesOf(Kind::PlayerStarted).empty());
  }
}

TEST_F(RingTest, ARingStartedByTheCallbackOfTheRingItReplacesEndsToo) {
  write("audio0.caf", wavFile(12));
  std::vector<Call>& echoed = newCalls();
  std::vector<Call>& first = newCalls();
  // At 1 s, ring(latest) stops the first ring, whose callback starts the echoed ring before
  // ring(latest) has installed its own. The second stopRing() in ringWithMessage() then ends the
  // echoed ring, so the latest request wins.
  manager_->ringWithMessage("first", "OK", std::nullopt, true, [&](int tag, bool closeByUser) {
    first.push_back({tag, closeByUser, elapsed()});
    ring(echoed, /*shake=*/true);
  });
  RunLoop::main().runFor(1);
  std::vector<Call>& latest = newCalls();
  ring(latest);

  EXPECT_EQ(first, (std::vector<Call>{{0, false, 1}}));
  // The echoed ring starts and ends within the same second, yet its callback still runs exactly
  // once.
  EXPECT_EQ(echoed, (std::vector<Call>{{0, false, 1}}));
  const auto alert = onlyVisibleAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), "Time for a memory boost");
  ASSERT_TRUE(runUntilCalled(latest));
  // Started at 1 s, the latest ring ends with its third play, 36 s later.
  EXPECT_EQ(latest, (std::vector<Call>{{0, false, 37}}));
  // The echoed ring shook no longer than it rang.
  EXPECT_TRUE(timesOf(Kind::Vibration).empty());
  // One start for the first ring, one for the echoed ring and three for the latest, at 1, 13 and
  // 25 s.
  EXPECT_EQ(timesOf(Kind::PlayerStarted).size(), 5u);
}

TEST_F(RingTest, StoppingEndsTheRingOnceAndIsHarmlessWhenIdle) {
  write("audio0.caf", wavFile(12));
  manager_->stopRing();

  std::vector<Call>& stopped = newCalls();
  ring(stopped, /*shake=*/true);
  RunLoop::main().runFor(3);
  manager_->stopRing();
  // The second stop finds no ring, so the callback must not run again.
  manager_->stopRing();
  EXPECT_EQ(stopped, (std::vector<Call>{{0, false, 3}}));
  EXPECT_TRUE(AlertView::visibleAlerts().empty());

  // A manager that goes away mid-ring ends it like stopRing.
  std::vector<Call>& released = newCalls();
  ring(released, /*shake=*/true);
  RunLoop::main().runFor(1);
  // This drops the last owner, so the destructor runs here and ends the ring at 3 + 1 = 4 s.
  manager_.reset();
  EXPECT_EQ(released, (std::vector<Call>{{0, false, 4}}));
  RunLoop::main().runFor(60);
  EXPECT_EQ(timesOf(Kind::PlayerStopped), (std::vector<double>{3, 4}));
  // Only the first ring lasted long enough to vibrate. The second started at 3 s and would have
  // vibrated at 5 s, but ended at 4 s.
  EXPECT_EQ(timesOf(Kind::Vibration), std::vector<double>{2});
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(RingTest, TheRingPlaysItsDefaultRingNameWhateverTheReminderNames) {
  write("audio0.caf", wavFile(12));
  write("bell.caf", cafFile(40));
  struct Case {
    const char* name;
    std::string defaultRingName;
    std::optional<std::string> audioName;
    std::string plays;
  };
  // Only the name the manager was made with decides the sound. The last two cases give a differing
  // audioName both ways round, so a manager that followed the reminder would fail either one.
  const Case cases[] = {
      {"no name given", "", std::nullopt, "audio0.caf"},
      {"the reminder names another sound", "", "bell.caf", "audio0.caf"},
      {"a manager made with another sound", "bell.caf", "audio0.caf", "bell.caf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundSink::shared().reset();
    manager_ = ZNChargePlanRingManager::create(c.defaultRingName);
    EXPECT_EQ(manager_->defaultRingName(), c.plays);
    std::vector<Call>& calls = newCalls();
    ring(calls, false, c.audioName);
    // The loop has not run since the ring began, so the start of the sound must already be in the
    // log when ringWithMessage() returns.
    const auto log = SoundSink::shared().log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().kind, Kind::PlayerStarted);
    EXPECT_EQ(log.front().file, c.plays);
    manager_->stopRing();
  }
}

// The app's own bundle, as the tests run with it (the source tree's resources/).
using BundledRingTest = platform::ui::testing::SoundTest;

TEST_F(BundledRingTest, TheRingSoundIsAShortSoundThatLoopsForHalfAMinute) {
  const auto manager = ZNChargePlanRingManager::createDefault();
  const std::optional<double> seconds = platform::ui::soundFileDuration(manager->ringFilePath());
  ASSERT_TRUE(seconds.has_value()) << manager->ringFilePath();
  EXPECT_GE(*seconds, 1.0);
  EXPECT_LE(*seconds, 5.0);

  std::optional<double> endedAt;
  manager->ringWithMessage("", "OK", std::nullopt, false, [&](int, bool) { endedAt = elapsed(); });
  EXPECT_TRUE(manager->isPlaying());
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return endedAt.has_value(); }, 600));
  EXPECT_GE(*endedAt, 30.0);
  // A play is repeated only when the one before it ended short of 30 s, so the ring runs over by
  // less than one length of the sound. With a 4 s sound, for example, the play that starts at 28 s
  // ends the ring at 32 s.
  EXPECT_LT(*endedAt, 30.0 + *seconds);
}

}  // namespace
}  // namespace tidora
