#include <fmt/core.h>

#include <memory>

#include "app/AppServices.h"
#include "app/Commands.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/clean/StorageCleaner.h"
#include "src/clean/StorageHelper.h"

namespace tidora::app {
namespace {

class FinishFlag : public StorageCleanerDelegate {
 public:
  void cleaningFinished() override { finished = true; }
  bool finished = false;
};

}  // namespace

int runClean() {
  // This clean's fill file goes even if we are interrupted.
  StorageHelper::installFillFileCleanup();

  const uint64_t total = StorageHelper::getTotalSpace();
  const uint64_t before = StorageHelper::getFreeSpace();
  if (total == 0) {
    fmt::print(stderr, "tidora: the disk figures cannot be read\n");
    return 1;
  }
  fmt::print("Free space before: {:.1f} MB of {:.1f} GB\n", StorageHelper::convertBytesToMB(before),
             StorageHelper::getSpaceInGB(total));

  startAppServices();
  StorageCleaner cleaner;
  auto flag = std::make_shared<FinishFlag>();
  cleaner.setDelegate(flag);
  const platform::Date start = platform::Clock::now();
  cleaner.kickOffCleaning();
  fmt::print("Cleaning for {:.0f} s, keeping {:.1f} MB free for other programs...\n",
             cleaner.runningLimit(), StorageHelper::convertBytesToMB(cleaner.reserveBytes()));
  std::fflush(stdout);

  // One progress line a second while the engine fills and then frees the space.
  const double limit = cleaner.runningLimit() + 1.0;
  while (!platform::RunLoop::main().runUntil([&] { return flag->finished; }, 1.0)) {
    const double elapsed = platform::Clock::now().timeIntervalSince(start);
    if (elapsed > limit + 60) {
      fmt::print(stderr, "tidora: the clean did not finish in time\n");
      return 1;
    }
    fmt::print("  {:3.0f}%  {:.1f} MB free\n", std::min(elapsed / limit, 1.0) * 100,
               StorageHelper::convertBytesToMB(StorageHelper::getFreeSpace()));
    std::fflush(stdout);
  }

  const uint64_t after = StorageHelper::getFreeSpace();
  const uint64_t cleaned = after > before ? after - before : 0;
  fmt::print("Free space after:  {:.1f} MB\n", StorageHelper::convertBytesToMB(after));
  fmt::print("Space cleaned:     {} MB\n", StorageHelper::getSpaceCleanedInMB(cleaned));
  // Kept in the totals and the history, and reported, as the storage screen does (a gain of
  // 1 MB or less is no result there).
  const int32_t cleanedMB = AsyncReportResultHelper::megabytesOf(cleaned);
  AsyncReportResultHelper::reportStorageCleanResult(
      cleanedMB, cleanedMB, platform::Clock::now().timeIntervalSince(start));
  finishAppServices();
  return 0;
}

}  // namespace tidora::app
