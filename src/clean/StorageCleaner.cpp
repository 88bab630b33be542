#include "src/clean/StorageCleaner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fmt/core.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "publish/ZNShare/ForceSharePresenter.h"
#include "src/clean/SandboxLock.h"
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

std::optional<uint64_t> parseReserveMB(const platform::Value& setting) {
  if (setting.isInteger()) {
    const int64_t value = *setting.asInteger();
    if (value < 0) return std::nullopt;
    return static_cast<uint64_t>(value);
  }
  const std::string* text = setting.stringPtr();
  if (!text || text->empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // A reserve beyond any volume keeps the whole volume free, which is what such a number asks.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      return std::numeric_limits<uint64_t>::max();
    }
    value = value * 10 + digit;
  }
  return value;
}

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
  if (auto megabytes = parseReserveMB(platform::UserDefaults::standard().object(kReserveMB))) {
    constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
    return *megabytes > kMost / kMiB ? kMost : *megabytes * kMiB;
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
  } else if (auto since = platform::secondsSinceStamp(defaults.dateForKey(kLastRunDate))) {
    // A stamp ahead of the clock tells nothing of the last clean: the run takes its full time.
    limit = *since > kThreeDays ? 14.0 : 7.0;
  }
  setRunningLimit(limit);
  // Reads "scLastRunDate" before replacing it, so it must come after the choice above.
  ForceSharePresenter::sharedInstance().updateStorageCleanContinuousCount();
}

bool StorageCleaner::kickOffCleaning() {
  auto lock = std::make_shared<SandboxLock>(SandboxLock::tryAcquire(StorageHelper::kCleanLockName));
  if (lock->isBusy()) return false;
  {
    std::lock_guard guard(mutex_);
    lock_ = std::move(lock);
  }
  // Read under the lock and before the fill, so that neither another clean nor this one's own
  // fill is in the figure.
  const uint64_t freeBytes = freeSpace();
  freeBefore_ = freeBytes;
  freeAfter_ = 0;
  filled_ = 0;
  const uint64_t reserve = reserveBytes();
  std::vector<uint64_t> units;
  {
    std::lock_guard guard(mutex_);
    units = environment_.units;
  }
  roomToFill_ = std::any_of(units.begin(), units.end(),
                            [&](uint64_t unit) { return fitsAbove(freeBytes, reserve, unit); });
  prepareRunningMode();
  platform::runInBackground([this] { fillStorageFreeSpace(); });
  return true;
}

uint64_t StorageCleaner::freeSpaceForFill() const {
  // A volume whose figure does not drop as the file grows (a reading that is fixed, stale or
  // from another volume) would otherwise have the fill go on until writes fail on a full disk.
  const uint64_t before = freeBefore_.load();
  const uint64_t filled = filled_.load();
  return std::min(freeSpace(), before > filled ? before - filled : 0);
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
  if (pwrite(fd, kZeros, kBlock, end + static_cast<off_t>(unit)) != static_cast<ssize_t>(kBlock)) {
    return false;
  }
  filled_ = static_cast<uint64_t>(end) + unit + kBlock;
  return true;
}

bool StorageCleaner::fillStorage(int fd, platform::Date start, uint64_t unit) {
  const uint64_t reserve = reserveBytes();
  bool ok = false;
  bool goOn = false;
  uint64_t freeBytes = 0;
  do {
    ok = fillUnitEachTime(fd, unit);
    goOn = shouldContinueWriting(start);
    freeBytes = freeSpaceForFill();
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
      const uint64_t freeBytes = freeSpaceForFill();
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
    filled_ = 0;
    file->unlock();
    file->close();
    StorageHelper::removeTempFile();
  }
  notifyDelegateCleaningFinished();
}

void StorageCleaner::notifyDelegateCleaningFinished() {
  platform::sleepFor(1.0);
  std::weak_ptr<StorageCleanerDelegate> delegate;
  std::shared_ptr<SandboxLock> lock;
  {
    std::lock_guard guard(mutex_);
    delegate = delegate_;
    lock = std::move(lock_);
  }
  // The delegate may end the engine's life in its call, so the block keeps the lock itself and
  // drops it only once the delegate is done.
  platform::runOnMain([this, delegate, lock] {
    freeAfter_ = freeSpace();
    if (auto strong = delegate.lock()) strong->cleaningFinished();
    if (lock) lock->release();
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
