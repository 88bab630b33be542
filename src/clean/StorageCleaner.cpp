#include "src/clean/StorageCleaner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/core.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "publish/ZNShare/ForceSharePresenter.h"
#include "src/clean/StorageHelper.h"

namespace tidora {
namespace {

constexpr char kFirstInstalled[] = "scFirstInstalled";
constexpr char kLastRunDate[] = "scLastRunDate";
constexpr char kReserveMB[] = "scReserveMB";
constexpr double kThreeDays = 259200;
constexpr size_t kBlock = 4096;
constexpr double kPendingWait = 0.1;  // after a failed step, before the next try
constexpr double kFullWait = 0.3;     // while no unit fits

bool fitsAbove(uint64_t freeBytes, uint64_t reserve, uint64_t unit) {
  return freeBytes > reserve && freeBytes - reserve > unit;
}

}  // namespace

StorageCleaner::StorageCleaner() { setEnvironment({}); }

void StorageCleaner::setDelegate(std::weak_ptr<StorageCleanerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void StorageCleaner::setEnvironment(Environment environment) {
  if (!environment.freeSpace) environment.freeSpace = &StorageHelper::getFreeSpace;
  if (!environment.totalSpace) environment.totalSpace = &StorageHelper::getTotalSpace;
  std::sort(environment.units.begin(), environment.units.end(), std::greater<>());
  std::lock_guard lock(mutex_);
  environment_ = std::move(environment);
}

double StorageCleaner::runningLimit() const {
  std::lock_guard lock(mutex_);
  return runningLimit_;
}

void StorageCleaner::setRunningLimit(double seconds) {
  std::lock_guard lock(mutex_);
  runningLimit_ = seconds;
}

double StorageCleaner::getRunningLimit() const { return runningLimit() == 7.0 ? 10.0 : 17.0; }

uint64_t StorageCleaner::freeSpace() const {
  std::function<uint64_t()> read;
  {
    std::lock_guard lock(mutex_);
    read = environment_.freeSpace;
  }
  return read();
}

uint64_t StorageCleaner::reserveBytes() const {
  auto& defaults = platform::UserDefaults::standard();
  if (!defaults.object(kReserveMB).isNull()) {
    return static_cast<uint64_t>(std::max<int64_t>(0, defaults.integerForKey(kReserveMB))) * kMiB;
  }
  std::function<uint64_t()> total;
  {
    std::lock_guard lock(mutex_);
    total = environment_.totalSpace;
  }
  return std::max<uint64_t>(total() / 20, 1024 * kMiB);
}

void StorageCleaner::prepareRunningMode() {
  auto& defaults = platform::UserDefaults::standard();
  double limit = 14.0;
  if (defaults.object(kFirstInstalled).isNull()) {
    defaults.setBool(kFirstInstalled, true);
  } else if (auto lastRun = defaults.dateForKey(kLastRunDate)) {
    limit = platform::Clock::now().timeIntervalSince(*lastRun) > kThreeDays ? 14.0 : 7.0;
  }
  setRunningLimit(limit);
  // Reads "scLastRunDate" before replacing it, so it must come after the choice above.
  ForceSharePresenter::sharedInstance().updateStorageCleanContinuousCount();
}

void StorageCleaner::kickOffCleaning() {
  prepareRunningMode();
  platform::runInBackground([this] { fillStorageFreeSpace(); });
}

bool StorageCleaner::shouldContinueWriting(platform::Date start) const {
  return platform::Clock::now().timeIntervalSince(start) < runningLimit();
}

bool StorageCleaner::fillUnitEachTime(int fd, uint64_t unit) {
  const off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0) return false;
  const auto length = static_cast<off_t>(unit + kBlock);
  // Seeking past the end and writing one block would leave a sparse file that claims nothing;
  // the unit must really be allocated for the free space to drop.
  if (fallocate(fd, 0, end, length) != 0) {
    if (errno != EOPNOTSUPP) return false;
    if (posix_fallocate(fd, end, length) != 0) return false;
  }
  static const char kZeros[kBlock] = {};
  return pwrite(fd, kZeros, kBlock, end + static_cast<off_t>(unit)) ==
         static_cast<ssize_t>(kBlock);
}

bool StorageCleaner::fillStorage(int fd, platform::Date start, uint64_t unit) {
  const uint64_t reserve = reserveBytes();
  bool ok = false;
  bool goOn = false;
  uint64_t freeBytes = 0;
  do {
    ok = fillUnitEachTime(fd, unit);
    goOn = shouldContinueWriting(start);
    freeBytes = freeSpace();
  } while (fitsAbove(freeBytes, reserve, unit) && ok && goOn);
  // A full or failing volume must not turn the outer loop into a spin.
  if (!ok) platform::sleepFor(kPendingWait);
  return ok && goOn;
}

void StorageCleaner::fillStorageFreeSpace() {
  const std::string path = StorageHelper::getTempFilePath();
  std::vector<uint64_t> units;
  {
    std::lock_guard lock(mutex_);
    units = environment_.units;
  }
  // Another clean holding the file keeps us out rather than making us wait behind it.
  auto file = platform::LockedFile::open(path, O_WRONLY | O_CREAT, platform::LockedFile::Wait::kNo,
                                         0600);
  if (file) {
    const uint64_t reserve = reserveBytes();
    const platform::Date start = platform::Clock::now();
    do {
      const uint64_t freeBytes = freeSpace();
      auto unit = std::find_if(units.begin(), units.end(),
                               [&](uint64_t u) { return fitsAbove(freeBytes, reserve, u); });
      if (unit != units.end()) {
        fillStorage(file->fd(), start, *unit);
      } else {
        platform::sleepFor(kFullWait);
      }
    } while (shouldContinueWriting(start));
    if (ftruncate(file->fd(), 0) != 0) {
      // Removing the file below gives the space back all the same.
    }
    file->unlock();
    file->close();
    StorageHelper::removeTempFile();
  }
  notifyDelegateCleaningFinished();
}

void StorageCleaner::notifyDelegateCleaningFinished() {
  platform::sleepFor(1.0);
  std::weak_ptr<StorageCleanerDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_;
  }
  platform::runOnMain([delegate] {
    if (auto strong = delegate.lock()) strong->cleaningFinished();
  });
}

StorageCleanerTester::StorageCleanerTester() : cleaner_(std::make_unique<StorageCleaner>()) {}

void StorageCleanerTester::kickOffTests() {
  cleaner_->setDelegate(weak_from_this());
  fmt::print(stderr, "*** kickOffTests ***\n");
  fmt::print(stderr, "!! total space in MB: {:.2f}\n",
             StorageHelper::convertBytesToMB(StorageHelper::getTotalSpace()));
  fmt::print(stderr, "!! free space in MB: {:.2f}\n",
             StorageHelper::convertBytesToMB(StorageHelper::getFreeSpace()));
  timeBeforeCleaning_ = platform::Clock::now().secondsSince1970;
  fmt::print(stderr, "!! timeBeforeCleaning: {:f}\n", timeBeforeCleaning_);
  cleaner_->kickOffCleaning();
}

void StorageCleanerTester::cleaningFinished() {
  fmt::print(stderr, "*** cleaning finished ***\n");
  fmt::print(stderr, "!! free space in MB: {:.2f}\n",
             StorageHelper::convertBytesToMB(StorageHelper::getFreeSpace()));
  fmt::print(stderr, "!! duration: {:f}\n",
             platform::Clock::now().secondsSince1970 - timeBeforeCleaning_);
}

}  // namespace tidora
