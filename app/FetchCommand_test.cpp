// `tidora fetch` on a fake machine's memory under a virtual clock: the reminder and the badge as
// the background fetch decides them, their reasons printed, and what the next fetch finds.
#include <gtest/gtest.h>

#include <string>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/ui/Application.h"
#include "src/clean/CleanTestSupport.h"
#include "src/clean/MemBooster.h"

namespace tidora::app {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

// Runs the command in-process on a fake memory source and a settable clock. The booster and the
// application are process-wide singletons, so they are reset for each test; otherwise a badge or a
// notification from one test would reach the next.
class FetchCommandTest : public tidora::testing::CleanTest {
 protected:
  void SetUp() override {
    CleanTest::SetUp();
    // The expected reminder text below is the English one, so the language is fixed here and given
    // back in TearDown.
    platform::Bundle::setLanguage("en");
    MemBooster::sharedInstance().resetForTesting();
    platform::ui::Application::shared().reset();
  }
  void TearDown() override {
    platform::ui::Application::shared().reset();
    platform::Bundle::setLanguage("");
    CleanTest::TearDown();
  }

  void setLocalTime(int day, int hour, int minute) {
    // The components are read in the local zone, so this relies on zone_ being in force already.
    clock_->set(platform::dateFromComponents({2026, 3, day, hour, minute, 0})->secondsSince1970);
  }
  // Tenths of a 10 GiB machine in use: 9 leaves 1 GiB free, a share of 0.9, printed as 90.0%.
  void setMemoryUse(int tenths) {
    fake_->setMemory(platform::FakeSystemSource::memoryWith(10 * kGiB, (10 - tenths) * kGiB));
  }

  struct Run {
    int status;
    std::string out, err;
  };
  static Run fetch() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runFetch();
    Run run{status, ::testing::internal::GetCapturedStdout(),
            ::testing::internal::GetCapturedStderr()};
    return run;
  }

  // In POSIX notation the minus sign means east of UTC, so noon here is 04:00 UTC. As a member it
  // is set before SetUp runs, and the printed hours do not depend on the machine running the test.
  const platform::testing::ScopedTimeZone zone_{"CST-8"};
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The steps share one home and build on each other, so their order matters. The reminder shown at
// 12:00 on the 10th blocks the one at 13:00 and is 19 hours old at 7:00 the next day.
TEST_F(FetchCommandTest, EachFetchPrintsItsReasonsAndRemembersWhatItDid) {
  struct Step {
    const char* name;
    int day, hour, minute;  // of March 2026
    int memoryTenths;
    bool badgeTakenOff;  // the user opened the app, which takes the badge off
    // Both sections print a memory line with the same label. The night step therefore matches
    // across the line break to "Reminder: not shown", which ties "not weighed" to the reminder and
    // not to the badge.
    const char* lines[4];  // parts of the printed report
  };
  const Step steps[] = {
      {"a fresh install at noon with memory at 0.9",
       10,
       12,
       0,
       9,
       false,
       {"switched on                        yes (by the start-up: never set)",
        "Reminder shown: \"Memory use is high. Boost now to keep things running smoothly.\" "
        "[Boost], sound sound1.caf",
        "no storage clean for 2 days        yes (last clean: none yet)", "Badge: 2 (set now)"}},
      {"an hour later: both done recently",
       10,
       13,
       0,
       9,
       false,
       {"last reminder over 12 h ago        no (2026-03-10 12:00, 1 h 0 min ago)",
        "Reminder: not shown", "no badge showing                   no (badge 2)",
        "Badge: 2 (unchanged)"}},
      {"at night, with the badge taken off",
       10,
       23,
       30,
       9,
       true,
       {"daytime, 7:00 to 22:59             no (23:30 on this machine's clock)",
        "memory use at least 80%            not weighed\n  Reminder: not shown",
        "last badge over 4 h ago            yes (2026-03-10 12:00, 11 h 30 min ago)",
        "memory use at least 80%            yes (90.0%)"}},
      {"the next morning, memory just under the limit",
       11,
       7,
       0,
       7,
       true,
       {"last reminder over 12 h ago        yes (2026-03-10 12:00, 19 h 0 min ago)",
        "memory use at least 80%            no (70.0%)", "Reminder: not shown",
        "Badge: 1 (set now)"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    setLocalTime(step.day, step.hour, step.minute);
    setMemoryUse(step.memoryTenths);
    // Only the number is cleared; the date of the last badge stays, so the 4-hour rule still
    // applies. At 23:30 the badge of 12:00 is 11 h 30 min old and a new one may be set.
    if (step.badgeTakenOff) platform::ui::Application::shared().setApplicationIconBadgeNumber(0);
    const Run run = fetch();
    EXPECT_EQ(run.status, kExitDone);
    // A process fetches once; starting the statistics again here only draws the SDK's notes.
    EXPECT_FALSE(has(run.err, "tidora:")) << run.err;
    for (const char* line : step.lines) EXPECT_TRUE(has(run.out, line)) << line << "\n" << run.out;
  }
}

TEST_F(FetchCommandTest, WithoutMemoryFiguresNothingIsDecided) {
  // With no figures the memory share is not finite, and runFetch returns before it starts the
  // services or prints a report. That is why the output must be empty and the badge still 0.
  fake_->setMemory(std::nullopt);
  const Run run = fetch();
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_EQ(run.err, "tidora: the memory figures cannot be read\n");
  EXPECT_EQ(platform::ui::Application::shared().applicationIconBadgeNumber(), 0);
}

}  // namespace
}  // namespace tidora::app
