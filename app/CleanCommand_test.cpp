#include <gtest/gtest.h>

#include <string>

#include "app/CleanProgress.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/UserDefaults.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/clean/CleanBD.h"
#include "src/clean/CleanTestSupport.h"
#include "src/clean/SandboxLock.h"
#include "src/clean/StorageHelper.h"

namespace tidora::app {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(CleanProgressTest, FilledShareDoneAndTimeLeft) {
  struct Case {
    uint64_t filled, mostFilled;
    double elapsed, run;
    const char* line;
  };
  const Case cases[] = {
      {0, 0, 0, 15, "  0.0 MB filled     0%   15 s left"},
      {812 * kMiB + kMiB / 2, 812 * kMiB + kMiB / 2, 6.5, 15,
       "  812.5 MB filled    43%   9 s left"},
      {40 * kGiB, 40 * kGiB, 7.9, 8, "  40.00 GB filled    98%   1 s left"},
      // The fill file is gone: the most it held, and that it was freed.
      {0, 812 * kMiB, 14.2, 15, "  812.0 MB filled and freed    94%   1 s left"},
      // Past the run's time while the engine finishes: never above 100%, never negative.
      {0, 812 * kMiB, 16, 15, "  812.0 MB filled and freed   100%   finishing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cleanProgressLine(c.filled, c.mostFilled, c.elapsed, c.run), c.line);
  }
}

class CleanCommandTest : public tidora::testing::CleanTest {};

TEST_F(CleanCommandTest, WhileAnotherCleanRunsNothingIsCleanedOrKept) {
  // Too little free for any unit, so that even a clean that ran would write nothing here.
  fake_->setDisk(platform::DiskInfo{.totalBytes = 64 * kGiB, .freeBytes = 10 * kMiB});
  SandboxLock running = SandboxLock::tryAcquire(StorageHelper::kCleanLockName);
  ASSERT_EQ(running.state(), SandboxLock::State::kHeld);

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = runClean();
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, kExitFailed);
  EXPECT_TRUE(out.empty()) << out;
  EXPECT_NE(err.find("another clean is running"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  const auto& defaults = platform::UserDefaults::standard();
  EXPECT_EQ(defaults.integerForKey(AsyncReportResultHelper::kTotalStorageMBKey), 0);
  EXPECT_FALSE(defaults.dateForKey("scLastRunDate"));
  EXPECT_FALSE(std::filesystem::exists(CleanBD::databasePath()));
}

}  // namespace
}  // namespace tidora::app
