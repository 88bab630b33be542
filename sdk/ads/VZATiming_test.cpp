/*
 * Checks how a timing measures elapsed time, keeps user data, and survives copying and reloading
 * from its dictionary form. Time comes from a virtual clock that tests move by hand, so the
 * expected figures are exact. Two tables hold the many variants: one runs a history of calls on a
 * new timing and then reads it, the other feeds dictionary forms to the factory and checks whether
 * a timing results.
 */
#include "sdk/ads/VZATiming.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

using platform::Value;

class VZATimingTest : public ::testing::Test {
 public:
  // Public, for the histories of the table below.
  void advance(double seconds) { clock_->advance(seconds); }

 protected:
  // Installed anew for each test, as each gets its own fixture. It starts at 1700000000, so the
  // 1600000000 set in the first test is a step back in wall time.
  platform::testing::ScopedVirtualClock clock_{1700000000};
};

TEST_F(VZATimingTest, TheCounterIsTheMonotonicClock) {
  const double before = VZATiming::counter();
  advance(3.5);
  EXPECT_DOUBLE_EQ(VZATiming::counter(), before + 3.5);
  clock_->set(1600000000);  // the wall time goes back; the counter does not
  EXPECT_DOUBLE_EQ(VZATiming::counter(), before + 3.5);
}

// What a timing measures after each history; the clock has moved 10 s when it is read.
TEST_F(VZATimingTest, ElapsedMillisecondsFollowTheTimingsHistory) {
  const uint32_t kMax = std::numeric_limits<uint32_t>::max();
  // Each case gives the unsigned figure and its text. The two differ above INT32_MAX, because the
  // text shows the same 32 bits read as a signed number.
  const struct {
    const char* what;
    std::function<void(VZATimingTest&, VZATiming&)> history;
    uint32_t milliseconds;
    const char* text;
  } cases[] = {
      {"never started", [](VZATimingTest&, VZATiming&) {}, 0, "0"},
      {"running",
       [](VZATimingTest& t, VZATiming& timing) {
         // Still running when read: 1.5 s here plus the loop's 10 s makes 11500 ms.
         timing.start();
         t.advance(1.5);
       },
       11500, "11500"},
      {"running with explicit end",
       [](VZATimingTest& t, VZATiming& timing) {
         // With this flag a timing that has not been ended measures 0, however long it has run.
         timing.setExplicitEnd(true);
         timing.start();
         t.advance(1.5);
       },
       0, "0"},
      {"ended",
       [](VZATimingTest& t, VZATiming& timing) {
         timing.start();
         // Only these 2.25 s count, since the loop's 10 s pass after the end.
         t.advance(2.25);
         timing.end();
       },
       2250, "2250"},
      {"ended with explicit end",
       [](VZATimingTest& t, VZATiming& timing) {
         timing.setExplicitEnd(true);
         timing.start();
         // 0.0015 s is 1.5 ms and 1 is expected, so a part of a millisecond is dropped, not
         // rounded.
         t.advance(0.0015);
         timing.end();
       },
       1, "1"},
      {"ended before it started",
       [](VZATimingTest& t, VZATiming& timing) {
         // This end falls 1 s before the start and so does not count as one. With the explicit-end
         // flag set, a timing without a valid end measures 0 instead of running on.
         timing.end();
         t.advance(1);
         timing.start();
         timing.setExplicitEnd(true);
       },
       0, "0"},
      {"ended without being started", [](VZATimingTest&, VZATiming& timing) { timing.end(); }, 0,
       "0"},
      {"restarted after its end",
       [](VZATimingTest& t, VZATiming& timing) {
         // The end and the second start share one clock reading, yet the timing counts as running
         // again. The first 5 s are gone and only the 10 s after the restart are measured.
         timing.start();
         t.advance(5);
         timing.end();
         timing.start();
       },
       10000, "10000"},
      {"reset",
       [](VZATimingTest& t, VZATiming& timing) {
         timing.start();
         t.advance(5);
         timing.end();
         timing.reset();
       },
       0, "0"},
      {"end set before the start",
       [](VZATimingTest& t, VZATiming& timing) {
         timing.start();
         t.advance(1);
         // An end earlier than the start is treated as no end: the timing runs on for 1 s + 10 s =
         // 11000 ms.
         timing.setEndSeconds(timing.startSeconds() - 1);
       },
       11000, "11000"},
      {"longer than the range",
       [](VZATimingTest&, VZATiming& timing) {
         timing.start();
         // 5e6 s is 5000000000 ms, above the uint32_t maximum of 4294967295, so the result is held
         // at that maximum. All 32 bits are then set, which reads as -1 when signed.
         timing.setEndSeconds(timing.startSeconds() + 5e6);
       },
       kMax, "-1"},
      {"past INT32_MAX",
       [](VZATimingTest&, VZATiming& timing) {
         timing.start();
         // 3e6 s is 3000000000 ms, which fits uint32_t but exceeds 2147483647. The signed text is
         // 3000000000 - 4294967296 = -1294967296.
         timing.setEndSeconds(timing.startSeconds() + 3e6);
       },
       3000000000u, "-1294967296"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto timing = VZATiming::create("t");
    c.history(*this, *timing);
    // Moved after the history, so that a running timing gains 10 s and an ended one shows it has
    // stopped.
    advance(10);
    EXPECT_EQ(timing->elapsedMilliseconds(), c.milliseconds);
    EXPECT_EQ(timing->elapsedMillisecondsString(), c.text);
  }
}

// A timing saved by an earlier process whose start lies ahead of this boot's clock measures 0,
// not a wrapped or negative figure.
TEST_F(VZATimingTest, AReloadedTimingFromBeforeARestartMeasuresNothing) {
  // The start is one day (86400 s) ahead of the counter. The end of 0 lies before it, so the
  // timing still counts as active.
  auto timing = VZATiming::createWithDictionaryRepresentation(Value::Dictionary{
      {"category", "pcl"}, {"start", VZATiming::counter() + 86400}, {"end", 0.0}});
  ASSERT_TRUE(timing);
  EXPECT_TRUE(timing->isActive());
  EXPECT_EQ(timing->elapsedMilliseconds(), 0u);
}

TEST_F(VZATimingTest, ActiveMeansStartedAndNotEnded) {
  auto timing = VZATiming::create("ppcl");
  EXPECT_FALSE(timing->isActive());
  timing->start();
  EXPECT_TRUE(timing->isActive());
  // Puts the end strictly after the start, so the last check does not depend on how equal readings
  // are treated.
  advance(1);
  timing->end();
  EXPECT_FALSE(timing->isActive());
}

TEST_F(VZATimingTest, UserDataIsKeptAndCopiedOut) {
  auto timing = VZATiming::create("pcl");
  EXPECT_EQ(timing->keysAndValues(), Value::Dictionary{});
  // The "userData" key is left out of the form while no value has been set.
  EXPECT_FALSE(timing->dictionaryRepresentation().contains("userData"));
  timing->setValue("ticket", "pit");
  // Setting a null value stores nothing, which the final comparison confirms by finding "pit"
  // alone.
  timing->setValue(Value(), "ignored");
  timing->setValue(42, "n");
  auto copied = timing->keysAndValues();
  // Changes the returned dictionary only; the timing must still answer "ticket" afterwards.
  copied["pit"] = "changed";
  EXPECT_EQ(timing->valueForKey("pit"), Value("ticket"));
  EXPECT_TRUE(timing->valueForKey("ignored").isNull());
  timing->removeValueForKey("n");
  EXPECT_EQ(timing->keysAndValues(), (Value::Dictionary{{"pit", "ticket"}}));
}

// The dictionary form carries what is saved and copied; the explicit-end flag is not part of it.
TEST_F(VZATimingTest, CopiesAndReloadsKeepAllButTheExplicitEnd) {
  auto timing = VZATiming::create("plpl");
  // Set here so that the explicitEnd() check below would fail if a copy or reload carried the flag
  // over.
  timing->setExplicitEnd(true);
  timing->start();
  advance(2);
  timing->end();
  timing->setValue("t1", "pit");

  const Value form = timing->dictionaryRepresentation();
  EXPECT_EQ(form, Value(Value::Dictionary{{"category", "plpl"},
                                          {"start", timing->startSeconds()},
                                          {"end", timing->endSeconds()},
                                          {"userData", Value::Dictionary{{"pit", "t1"}}}}));
  // Both ways of duplicating must pass the same checks. The inequality compares pointers, so each
  // has to give a separate object.
  for (const auto& again : {timing->copy(), VZATiming::createWithDictionaryRepresentation(form)}) {
    ASSERT_TRUE(again);
    EXPECT_NE(again, timing);
    EXPECT_EQ(again->category(), "plpl");
    EXPECT_EQ(again->startSeconds(), timing->startSeconds());
    EXPECT_EQ(again->endSeconds(), timing->endSeconds());
    EXPECT_EQ(again->keysAndValues(), timing->keysAndValues());
    EXPECT_FALSE(again->explicitEnd());
    EXPECT_EQ(again->elapsedMilliseconds(), 2000u);
  }
}

// Forms another program or version may have saved.
TEST_F(VZATimingTest, DictionaryFormsOfTheWrongKindGiveNoTiming) {
  // Absent clock values are accepted, but a value present with the wrong type rejects the whole
  // form.
  const struct {
    const char* what;
    Value form;
    bool made;
  } cases[] = {
      {"clock values missing", Value::Dictionary{{"category", "a"}}, true},
      {"integer clock values", Value::Dictionary{{"category", "a"}, {"start", 5}, {"end", 7}},
       true},
      {"not a dictionary", Value::Array{"a"}, false},
      {"a string", "a", false},
      {"no category", Value::Dictionary{{"start", 1.0}}, false},
      {"a number as category", Value::Dictionary{{"category", 3}}, false},
      {"a text start", Value::Dictionary{{"category", "a"}, {"start", "1.5"}}, false},
      {"a date end", Value::Dictionary{{"category", "a"}, {"end", platform::Date{1}}}, false},
      {"user data not a dictionary", Value::Dictionary{{"category", "a"}, {"userData", "x"}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto timing = VZATiming::createWithDictionaryRepresentation(c.form);
    EXPECT_EQ(timing != nullptr, c.made);
  }
  // Integers count as seconds just as doubles do: 7 - 5 = 2 s, or 2000 ms.
  auto integers = VZATiming::createWithDictionaryRepresentation(
      Value::Dictionary{{"category", "a"}, {"start", 5}, {"end", 7}});
  EXPECT_EQ(integers->elapsedMilliseconds(), 2000u);
}

TEST_F(VZATimingTest, DescriptionShowsTheClassTheAddressAndTheForm) {
  auto timing = VZATiming::create("prl");
  const std::string text = timing->description();
  // rfind from position 0 can match only at the very start, which makes this a prefix test. The
  // address differs from run to run, so only its "0x" is checked.
  EXPECT_EQ(text.rfind("VZATiming (0x", 0), 0u) << text;
  EXPECT_NE(text.find("): {\n    category = prl;\n    end = 0;\n    start = 0;\n}"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace tidora
