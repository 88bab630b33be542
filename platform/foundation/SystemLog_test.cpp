#include "platform/foundation/SystemLog.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/TestSupport.h"

extern char** environ;

namespace platform {
namespace {

constexpr char kChildVariable[] = "TIDORA_SYSTEM_LOG_CHILD";

TEST(SystemLogTest, LinesReachStderrEachWithItsEndOfLine) {
  const testing::ScopedDebugLogging debug(true);
  ::testing::internal::CaptureStderr();
  SystemLog::write("Wendle: first");
  SystemLog::write("");
  SystemLog::write("with\nan inner break");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Wendle: first\n\nwith\nan inner break\n");
}

TEST(SystemLogTest, ACaptureTakesTheLinesAndGivesTheLogBackWhenItEnds) {
  const testing::ScopedDebugLogging debug(true);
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

// Whoever writes a line, a credential in it reaches neither a sink nor the error output whole.
TEST(SystemLogTest, ALinesCredentialsAreCut) {
  const testing::ScopedDebugLogging debug(true);
  const std::string line = "GET http://user:s3cretpass@127.0.0.1:9/me?access_token=ABCDEFGHIJKL";
  const std::string cut = "GET http://user:s3cre...@127.0.0.1:9/me?access_token=ABCDEF...";
  {
    testing::CapturedSystemLog log;
    SystemLog::write(line);
    EXPECT_EQ(log.lines(), std::vector<std::string>{cut});
  }
  ::testing::internal::CaptureStderr();
  SystemLog::write(line);
  debugLog(line);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), cut + "\n" + cut + "\n");
}

// Unless debugging is asked for, neither the log nor the debug notes reach the error output; a
// sink still gets every line, so tests read what the SDKs said either way.
TEST(SystemLogTest, TheErrorOutputStaysQuietUnlessDebugging) {
  for (const bool debugging : {false, true}) {
    SCOPED_TRACE(debugging);
    const testing::ScopedDebugLogging debug(debugging);
    EXPECT_EQ(SystemLog::isEnabled(), debugging);
    ::testing::internal::CaptureStderr();
    SystemLog::write("Wendle: started");
    debugLog("gzip: compressed");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              debugging ? "Wendle: started\ngzip: compressed\n" : "");
    testing::CapturedSystemLog log;
    EXPECT_TRUE(SystemLog::isEnabled());
    SystemLog::write("Wendle: sending");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Wendle: sending"});
  }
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

// A program reads TIDORA_DEBUG at its start: this test program again, with the variable set or
// not, tells what it found in its exit status.
TEST(SystemLogTest, TidoraDebugAsksForTheLines) {
  struct Case {
    const char* value;  // nullptr: unset
    bool debugging;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"1", true},
                        Case{"yes", true}}) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    std::vector<std::string> env = {std::string(kChildVariable) + "=1"};
    if (c.value) env.push_back(std::string("TIDORA_DEBUG=") + c.value);
    platform::testing::ChildEnvironment environment(std::move(env), {"TIDORA_DEBUG"});
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=SystemLogChild.TellsWhatItFound";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environment.envp()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.debugging ? 41 : 40);
  }
}

// Runs only as the child of the test above.
TEST(SystemLogChild, TellsWhatItFound) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "the child of another test";
  std::_Exit(isDebugLogging() ? 41 : 40);
}

}  // namespace
}  // namespace platform
