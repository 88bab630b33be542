/*
 * Checks the debug log's line layout, appending, failure answers and thread safety by reading back
 * the file it wrote. The fixture pins the sandbox, the clock and the time zone, so whole lines can
 * be compared as literal text. The zone is process-wide state that SetUp changes and TearDown
 * restores; the sandbox and clock are members and last for one test.
 */
#include "publish/ZNCommon/ZNDbgLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

constexpr double kJune1st10Utc = 1717236000.0;  // 2024-06-01 10:00:00 UTC

// A private sandbox, a fixed clock and a fixed local zone (UTC+8), each put back afterwards.
class ZNDbgLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    // POSIX zone strings count hours west of UTC, so "CST-8" means UTC+8. The C library takes up
    // the change at tzset().
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  void TearDown() override {
    if (savedTz_) {
      setenv("TZ", savedTz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  std::string logText() const {
    return platform::readFileString(platform::Sandbox::documents() / "zndbg.log").value_or("");
  }

  // Empty when TZ was not set at all, so TearDown removes the variable instead of setting it to
  // "".
  std::optional<std::string> savedTz_;
  platform::testing::ScopedSandbox sandbox_;
  // Starts at 10:00:59 UTC, so the expected "18:00" also shows that seconds are cut off, not
  // rounded up.
  platform::testing::ScopedVirtualClock clock_{kJune1st10Utc + 59};
};

TEST_F(ZNDbgLogTest, WritesLocalMinuteOffsetTabAndMessagePerLine) {
  ZNDbgLog log;
  EXPECT_EQ(log.logFile(), sandbox_ / "Documents" / "zndbg.log");
  EXPECT_TRUE(log.WriteLogNS("first"));
  clock_->advance(3600);
  EXPECT_TRUE(log.WriteLogNS("count %d of %s, %.1f MB", 2, "two", 1.26));
  EXPECT_TRUE(log.WriteLogNS(""));
  EXPECT_EQ(logText(),
            "2024-06-01 18:00 +0800\tfirst\n"
            "2024-06-01 19:00 +0800\tcount 2 of two, 1.3 MB\n"
            "2024-06-01 19:00 +0800\t\n");
}

TEST_F(ZNDbgLogTest, AppendsToWhatIsThereAndKeepsPercentSignsOfPlainMessages) {
  ASSERT_TRUE(platform::writeFileAtomically(platform::Sandbox::documents() / "zndbg.log",
                                            std::string_view("old line\n")));
  ZNDbgLog log;
  // A single argument picks the plain overload, which never runs the text through sprintf.
  EXPECT_TRUE(log.WriteLogNS("100% done"));
  EXPECT_EQ(logText(), "old line\n2024-06-01 18:00 +0800\t100% done\n");
}

TEST_F(ZNDbgLogTest, AFormatThatDoesNotFitItsArgumentsWritesNothing) {
  ZNDbgLog log;
  // The second %d has no argument; the format_error is caught and becomes false.
  EXPECT_FALSE(log.WriteLogNS("%d and %d", 1));
  EXPECT_EQ(logText(), "");
}

TEST_F(ZNDbgLogTest, AnUnwritableFileFailsQuietly) {
  ZNDbgLog log(sandbox_ / "missing-folder" / "zndbg.log");
  EXPECT_FALSE(log.WriteLogNS("lost"));
  EXPECT_FALSE(platform::fileExists(sandbox_ / "missing-folder"));
}

TEST_F(ZNDbgLogTest, LinesFromManyThreadsStayWhole) {
  ZNDbgLog log;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < 50; ++i) log.WriteLogNS("writer %d line %d", t, i);
    });
  }
  for (auto& writer : writers) writer.join();
  const std::string text = logText();
  size_t lines = 0;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    // The prefix is 23 characters: 16 for date and time, a space, 5 for the offset and a tab.
    EXPECT_EQ(text.compare(start, 23, "2024-06-01 18:00 +0800\t"), 0);
    start = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 200u);
}

}  // namespace
}  // namespace tidora
