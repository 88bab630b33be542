#include "platform/foundation/SystemLog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

TEST(SystemLogTest, LinesReachStderrEachWithItsEndOfLine) {
  ::testing::internal::CaptureStderr();
  SystemLog::write("Wendle: first");
  SystemLog::write("");
  SystemLog::write("with\nan inner break");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Wendle: first\n\nwith\nan inner break\n");
}

TEST(SystemLogTest, ACaptureTakesTheLinesAndGivesTheLogBackWhenItEnds) {
  {
    testing::CapturedSystemLog outer;
    SystemLog::write("outer 1");
    {
      testing::CapturedSystemLog inner;
      SystemLog::write("inner");
      EXPECT_EQ(inner.lines(), std::vector<std::string>{"inner"});
    }
    SystemLog::write("outer 2");
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"outer 1", "outer 2"}));
  }
  ::testing::internal::CaptureStderr();
  SystemLog::write("after");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "after\n");
}

TEST(SystemLogTest, LinesOfSeveralThreadsArriveWhole) {
  testing::CapturedSystemLog log;
  const std::string line(200, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) SystemLog::write(line);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 200u);
  for (const std::string& got : lines) EXPECT_EQ(got, line);
}

}  // namespace
}  // namespace platform
