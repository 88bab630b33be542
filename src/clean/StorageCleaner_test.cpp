#include "src/clean/StorageCleaner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "src/clean/CleanTestSupport.h"
#include "src/clean/SandboxLock.h"
#include "src/clean/StorageHelper.h"
#include "platform/system/DeviceProfile.h"
#include "publish/QVStat/QVStat.h"

namespace tidora {
namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;

class FinishRecorder : public StorageCleanerDelegate {
 public:
  void cleaningFinished() override {
    onMainThread = platform::isMainThread();
    fillFileExisted = std::filesystem::exists(StorageHelper::getTempFilePath());
    finishedAt = platform::Clock::now().secondsSince1970;
    ++calls;
  }
  std::atomic<int> calls{0};
  bool onMainThread = false;
  bool fillFileExisted = true;
  double finishedAt = 0;
};

// What the fill did to its file, seen each time it asked for the free space.
struct FileSample {
  uint64_t size;
  uint64_t allocated;
  uint64_t reported;  // what the engine said it had filled at that moment
};

class StorageCleanerTest : public testing::CleanTest {
 protected:
  void SetUp() override {
    CleanTest::SetUp();
    recorder_ = std::make_shared<FinishRecorder>();
    cleaner_.setDelegate(recorder_);
  }

  // A volume of `freeBytes` free in which the fill file's allocated blocks are the only
  // change, with units scaled down to KiB so the real file stays small.
  void useScaledVolume(uint64_t freeBytes, uint64_t reserveMB = 0) {
    scaleVolumeOf(cleaner_, freeBytes, reserveMB);
  }

  // Every cleaner a test runs needs this: one left on the fake volume's fixed figures writes
  // 300 MiB units for real until its time is up, since its fill never lowers those figures.
  void scaleVolumeOf(StorageCleaner& cleaner, uint64_t freeBytes, uint64_t reserveMB = 0) {
    platform::UserDefaults::standard().setInteger("scReserveMB", static_cast<int64_t>(reserveMB));
    StorageCleaner::Environment environment;
    environment.units = {300 * kKiB, 100 * kKiB, 50 * kKiB, 20 * kKiB};
    environment.freeSpace = [this, &cleaner, freeBytes] {
      struct stat st {};
      FileSample sample{0, 0, cleaner.filledBytes()};
      if (stat(StorageHelper::getTempFilePath().c_str(), &st) == 0) {
        sample.size = static_cast<uint64_t>(st.st_size);
        sample.allocated = static_cast<uint64_t>(st.st_blocks) * 512;
      }
      std::lock_guard lock(mutex_);
      samples_.push_back(sample);
      return sample.allocated >= freeBytes ? 0 : freeBytes - sample.allocated;
    };
    cleaner.setEnvironment(environment);
  }

  bool runClean() {
    startedAt_ = platform::Clock::now().secondsSince1970;
    if (!cleaner_.kickOffCleaning()) return false;
    return platform::RunLoop::main().runUntil([&] { return recorder_->calls > 0; }, 120);
  }

  std::vector<FileSample> samples() {
    std::lock_guard lock(mutex_);
    return samples_;
  }

  StorageCleaner cleaner_;
  std::shared_ptr<FinishRecorder> recorder_;
  std::mutex mutex_;
  std::vector<FileSample> samples_;
  double startedAt_ = 0;
};

TEST_F(StorageCleanerTest, RunningTimeFromTheLastClean) {
  auto& defaults = platform::UserDefaults::standard();
  // The very first clean.
  cleaner_.prepareRunningMode();
  EXPECT_EQ(cleaner_.runningLimit(), 14.0);
  EXPECT_EQ(cleaner_.getRunningLimit(), 17.0);
  EXPECT_TRUE(defaults.boolForKey("scFirstInstalled"));
  EXPECT_EQ(defaults.dateForKey("scLastRunDate"), platform::Clock::now());

  struct Case {
    std::optional<double> sinceLastRun;
    double limit, shown;
  };
  const Case cases[] = {
      {2 * 86400.0, 7.0, 10.0}, {259200.0, 7.0, 10.0},
      {259201.0, 14.0, 17.0},   {std::nullopt, 14.0, 17.0},  // first clean done, but no date kept
      {-86400.0, 14.0, 17.0},  // a stamp a day ahead: from a clock set back since
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sinceLastRun.value_or(-1));
    const platform::Date now = platform::Clock::now();
    if (c.sinceLastRun) {
      defaults.setDate("scLastRunDate", now.addingTimeInterval(-*c.sinceLastRun));
    } else {
      defaults.remove("scLastRunDate");
    }
    cleaner_.prepareRunningMode();
    EXPECT_EQ(cleaner_.runningLimit(), c.limit);
    EXPECT_EQ(cleaner_.getRunningLimit(), c.shown);
    // The date is read before the streak update replaces it with now.
    EXPECT_EQ(defaults.dateForKey("scLastRunDate"), now);
  }
}

TEST_F(StorageCleanerTest, ShownLimitBeforeAnyCleanIsSeventeen) {
  EXPECT_EQ(cleaner_.getRunningLimit(), 17.0);
}

TEST_F(StorageCleanerTest, FirstUnitIsTheLargestThatFitsStrictly) {
  struct Case {
    uint64_t freeBytes, firstAllocation;
  };
  const Case cases[] = {
      {250 * kKiB, 100 * kKiB},
      {300 * kKiB, 100 * kKiB},  // not strictly more than 300: the next unit down
      {301 * kKiB, 300 * kKiB},
      {21 * kKiB, 20 * kKiB},
      {20 * kKiB, 0},  // nothing fits: the fill only waits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeBytes / kKiB);
    recorder_->calls = 0;
    {
      std::lock_guard lock(mutex_);
      samples_.clear();
    }
    useScaledVolume(c.freeBytes);
    ASSERT_TRUE(runClean());
    uint64_t first = 0;
    for (const FileSample& s : samples()) {
      if (s.size > 0) {
        first = s.size;
        break;
      }
    }
    // Each unit grows the file by the unit and one block.
    EXPECT_EQ(first, c.firstAllocation ? c.firstAllocation + 4096 : 0);
  }
}

TEST_F(StorageCleanerTest, EveryUnitIsReallyAllocatedAndTheFileIsGoneFirst) {
  useScaledVolume(2 * kMiB);
  ASSERT_TRUE(runClean());

  const std::vector<FileSample> seen = samples();
  uint64_t largest = 0;
  for (const FileSample& s : seen) {
    // A sparse file would have a size far above its allocated blocks.
    EXPECT_GE(s.allocated, s.size);
    // The progress shown is what the file holds.
    EXPECT_EQ(s.reported, s.size);
    largest = std::max(largest, s.size);
  }
  // The units filled the volume down to less than the smallest unit.
  EXPECT_GT(largest, 2 * kMiB - 20 * kKiB - 4096);
  EXPECT_LE(largest, 2 * kMiB + 4096);

  EXPECT_FALSE(recorder_->fillFileExisted);
  EXPECT_FALSE(std::filesystem::exists(StorageHelper::getTempFilePath()));
  EXPECT_TRUE(recorder_->onMainThread);
  EXPECT_EQ(cleaner_.filledBytes(), 0u);
  // Before the fill and after the file was gone: the volume as it was.
  EXPECT_TRUE(cleaner_.hadRoomToFill());
  EXPECT_EQ(cleaner_.freeSpaceBeforeCleaning(), 2 * kMiB);
  EXPECT_EQ(cleaner_.freeSpaceAfterCleaning(), 2 * kMiB);
  // The fill ran its 14 seconds, then the engine waited a second before telling.
  EXPECT_GE(recorder_->finishedAt - startedAt_, 15.0);
}

TEST_F(StorageCleanerTest, AFreeFigureThatNeverDropsStillStopsTheFill) {
  // The volume says 2 MiB free however much the file holds, as a fixed or stale reading would.
  platform::UserDefaults::standard().setInteger("scReserveMB", 0);
  std::atomic<uint64_t> largest{0};
  StorageCleaner::Environment environment;
  environment.units = {300 * kKiB, 100 * kKiB, 50 * kKiB, 20 * kKiB};
  environment.freeSpace = [&largest] {
    struct stat st {};
    uint64_t allocated = 0;
    if (stat(StorageHelper::getTempFilePath().c_str(), &st) == 0) {
      allocated = static_cast<uint64_t>(st.st_blocks) * 512;
    }
    largest = std::max(largest.load(), allocated);
    // Past 8 MiB the fill has overrun; 0 stops it before it takes the test machine's disk.
    return allocated > 8 * kMiB ? uint64_t{0} : 2 * kMiB;
  };
  cleaner_.setEnvironment(environment);
  ASSERT_TRUE(runClean());
  EXPECT_GT(largest.load(), 2 * kMiB - 20 * kKiB - 4096);
  EXPECT_LE(largest.load(), 2 * kMiB + 4096);
}

TEST_F(StorageCleanerTest, ReserveStaysFree) {
  useScaledVolume(3 * kMiB, /*reserveMB=*/2);
  ASSERT_TRUE(runClean());
  for (const FileSample& s : samples()) EXPECT_LE(s.allocated, 1 * kMiB);

  // Without a configured reserve, 5% of the volume and at least 1 GiB stay free.
  platform::UserDefaults::standard().remove("scReserveMB");
  StorageCleaner::Environment environment;
  environment.totalSpace = [] { return 100ull * 1024 * kMiB; };
  cleaner_.setEnvironment(environment);
  EXPECT_EQ(cleaner_.reserveBytes(), 5ull * 1024 * kMiB);
  environment.totalSpace = [] { return 8ull * 1024 * kMiB; };
  cleaner_.setEnvironment(environment);
  EXPECT_EQ(cleaner_.reserveBytes(), 1024 * kMiB);
}

TEST_F(StorageCleanerTest, OnlyAWholeNumberSetsTheReserve) {
  StorageCleaner::Environment environment;
  environment.totalSpace = [] { return 100ull * 1024 * kMiB; };
  cleaner_.setEnvironment(environment);
  constexpr uint64_t kDefault = 5ull * 1024 * kMiB;
  constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* name;
    platform::Value setting;
    uint64_t reserve;
  };
  const Case cases[] = {
      {"zero", int64_t{0}, 0},
      {"integer", int64_t{512}, 512 * kMiB},
      {"digits", "256", 256 * kMiB},
      {"negative", int64_t{-5}, kDefault},
      {"negative text", "-5", kDefault},
      {"text", "abc", kDefault},
      {"digits then text", "12 MB", kDefault},
      {"empty text", "", kDefault},
      {"real", 5.0, kDefault},
      {"bool", true, kDefault},
      {"not set", platform::Value(), kDefault},
      // Beyond any volume: everything stays free, never a wrapped small reserve.
      {"huge integer", std::numeric_limits<int64_t>::max(), kAll},
      {"huge digits", "123456789012345678901234567890", kAll},
  };
  auto& defaults = platform::UserDefaults::standard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setting.isNull()) {
      defaults.remove("scReserveMB");
    } else {
      defaults.setObject("scReserveMB", c.setting);
    }
    EXPECT_EQ(cleaner_.reserveBytes(), c.reserve);
  }
}

TEST_F(StorageCleanerTest, FreeSpaceAtOrBelowTheReserveFillsNothing) {
  useScaledVolume(20 * kKiB);  // the smallest unit does not fit strictly
  ASSERT_TRUE(runClean());
  EXPECT_FALSE(cleaner_.hadRoomToFill());
  for (const FileSample& s : samples()) EXPECT_EQ(s.size, 0u);
}

TEST_F(StorageCleanerTest, ASecondCleanOfTheSandboxIsRefusedUntilTheFirstHasTold) {
  auto& defaults = platform::UserDefaults::standard();
  useScaledVolume(2 * kMiB);
  ASSERT_TRUE(cleaner_.kickOffCleaning());
  const platform::Date lastRun = platform::Clock::now().addingTimeInterval(-86400);
  defaults.setDate("scLastRunDate", lastRun);

  StorageCleaner second;
  scaleVolumeOf(second, 2 * kMiB);
  auto secondRecorder = std::make_shared<FinishRecorder>();
  second.setDelegate(secondRecorder);
  EXPECT_FALSE(second.kickOffCleaning());
  // Refused before anything: no running time chosen, no day counted, no figure read.
  EXPECT_EQ(second.runningLimit(), 0.0);
  EXPECT_EQ(defaults.dateForKey("scLastRunDate"), lastRun);
  EXPECT_EQ(second.freeSpaceBeforeCleaning(), 0u);

  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return recorder_->calls > 0; }, 120));
  EXPECT_EQ(secondRecorder->calls, 0);
  // Once the first clean's delegate has heard the end, the next clean may start.
  ASSERT_TRUE(second.kickOffCleaning());
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return secondRecorder->calls > 0; }, 120));
  for (const FileSample& s : samples()) EXPECT_LE(s.allocated, 2 * kMiB + 4096);
}

TEST_F(StorageCleanerTest, ACleanInAnotherProcessKeepsThisOneOut) {
  useScaledVolume(2 * kMiB);
  // A second open of the lock file conflicts exactly as another process's would.
  SandboxLock other = SandboxLock::tryAcquire(StorageHelper::kCleanLockName);
  ASSERT_EQ(other.state(), SandboxLock::State::kHeld);
  EXPECT_FALSE(cleaner_.kickOffCleaning());
  platform::RunLoop::main().runUntil([] { return false; }, 30);
  EXPECT_EQ(recorder_->calls, 0);
  EXPECT_TRUE(samples().empty());  // not even the free space was read
  EXPECT_FALSE(platform::UserDefaults::standard().boolForKey("scFirstInstalled"));
}

TEST_F(StorageCleanerTest, UnusableTemporaryFolderStillFinishes) {
  // The fill file's place is taken by a folder: it can be neither created nor opened.
  std::filesystem::create_directories(StorageHelper::getTempFilePath());
  useScaledVolume(2 * kMiB);
  ASSERT_TRUE(runClean());
  EXPECT_EQ(recorder_->calls, 1);
  // Only the figures read before and after: the fill itself never got going.
  EXPECT_EQ(samples().size(), 2u);

  // No temporary folder can be made at all: the home is below a plain file.
  const auto blocker = home_ / "blocker";
  std::ofstream(blocker) << "x";
  platform::Sandbox::setHome(blocker / "home");
  recorder_->calls = 0;
  ASSERT_TRUE(runClean());
  EXPECT_EQ(recorder_->calls, 1);
}

TEST(StorageHelperTest, CleanedAmountAsShown) {
  struct Case {
    uint64_t bytes;
    int32_t shown;
  };
  const Case cases[] = {
      {static_cast<uint64_t>(9.9 * kMiB), 19}, {10 * kMiB, 10},  {static_cast<uint64_t>(0.99 * kMiB), 0},
      {1 * kMiB, 11},                          {500 * kMiB, 500}, {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StorageHelper::getSpaceCleanedInMB(c.bytes), c.shown) << c.bytes;
}

class StorageHelperSandboxTest : public testing::CleanTest {};

TEST_F(StorageHelperSandboxTest, FillFilePathAndFigures) {
  EXPECT_EQ(StorageHelper::getTempFilePath(), (home_ / "tmp" / "sc.dump").string());
  std::ofstream(StorageHelper::getTempFilePath()) << "left behind";
  StorageHelper::removeTempFile();
  StorageHelper::removeTempFile();  // a missing file is no error
  EXPECT_FALSE(std::filesystem::exists(StorageHelper::getTempFilePath()));

  fake_->setDisk(platform::DiskInfo{.totalBytes = 64 * kMiB, .freeBytes = 16 * kMiB});
  EXPECT_EQ(StorageHelper::getTotalSpace(), 64 * kMiB);
  EXPECT_EQ(StorageHelper::getFreeSpace(), 16 * kMiB);
  EXPECT_FLOAT_EQ(StorageHelper::getFreeSpacePercentage(), 0.25f);
  fake_->setDisk(std::nullopt);
  EXPECT_EQ(StorageHelper::getTotalSpace(), 0u);
  EXPECT_EQ(StorageHelper::getFreeSpace(), 0u);
}

TEST_F(StorageHelperSandboxTest, ASignalThatEndsTheProcessTakesTheFillFileAlong) {
  const std::string path = StorageHelper::getTempFilePath();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    std::ofstream(path) << "filled";
    auto installAndRaise = [signal] {
      const rlimit noCoreFile{0, 0};  // SIGQUIT would leave one in the working folder
      setrlimit(RLIMIT_CORE, &noCoreFile);
      StorageHelper::installFillFileCleanup();
      raise(signal);
    };
    EXPECT_EXIT(installAndRaise(), ::testing::KilledBySignal(signal), "");
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

// The web engine's runtime owns SIGUSR1 and its own fault handlers: the cleanup neither takes
// that signal (the engine would complain on the error output) nor replaces a handler already set.
TEST_F(StorageHelperSandboxTest, TheFillFileCleanupLeavesOtherPartsSignalsAlone) {
  auto installAndCheck = [] {
    struct sigaction engine {};
    engine.sa_handler = [](int) {};
    sigemptyset(&engine.sa_mask);
    sigaction(SIGSEGV, &engine, nullptr);
    signal(SIGUSR1, SIG_DFL);
    StorageHelper::installFillFileCleanup();
    struct sigaction usr1 {};
    struct sigaction segv {};
    struct sigaction hup {};
    sigaction(SIGUSR1, nullptr, &usr1);
    sigaction(SIGSEGV, nullptr, &segv);
    sigaction(SIGHUP, nullptr, &hup);
    const bool ok = usr1.sa_handler == SIG_DFL && segv.sa_handler == engine.sa_handler &&
                    hup.sa_handler != SIG_DFL;
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(installAndCheck(), ::testing::ExitedWithCode(0), "");
}

TEST_F(StorageHelperSandboxTest, OnlyAnAbandonedFillFileIsRemovedAtLaunch) {
  const std::string path = StorageHelper::getTempFilePath();
  std::ofstream(path) << "a running clean's";
  {
    SandboxLock running = SandboxLock::tryAcquire(StorageHelper::kCleanLockName);
    ASSERT_EQ(running.state(), SandboxLock::State::kHeld);
    StorageHelper::removeLeftoverFillFile();
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  StorageHelper::removeLeftoverFillFile();
  EXPECT_FALSE(std::filesystem::exists(path));
}

// As the process ends, the fill of its own clean ends with it, so its file goes; a clean that
// another process runs (a lock this process does not hold) keeps its file.
TEST_F(StorageHelperSandboxTest, AsTheProcessEndsOnlyAnotherProcesssCleanKeepsItsFillFile) {
  const std::string path = StorageHelper::getTempFilePath();
  const std::string lockFile = platform::Sandbox::tmpDirectory() + StorageHelper::kCleanLockName;
  enum class Holder { None, ThisProcess, AnotherProcess };
  struct Case {
    Holder holder;
    bool stays;
  };
  const Case cases[] = {
      {Holder::None, false}, {Holder::ThisProcess, false}, {Holder::AnotherProcess, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.holder));
    std::ofstream(path) << "filled";
    SandboxLock ours;
    int theirs = -1;  // a lock of its own, as another process's flock is to this one
    if (c.holder == Holder::ThisProcess) {
      ours = SandboxLock::tryAcquire(StorageHelper::kCleanLockName);
      ASSERT_EQ(ours.state(), SandboxLock::State::kHeld);
    } else if (c.holder == Holder::AnotherProcess) {
      theirs = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(theirs, 0);
      ASSERT_EQ(::flock(theirs, LOCK_EX | LOCK_NB), 0);
    }
    EXPECT_EQ(SandboxLock::isHeldInThisProcess(StorageHelper::kCleanLockName),
              c.holder == Holder::ThisProcess);
    StorageHelper::removeFillFileAsTheProcessEnds();
    EXPECT_EQ(std::filesystem::exists(path), c.stays);
    if (theirs >= 0) ::close(theirs);
    ours.release();
    EXPECT_FALSE(SandboxLock::isHeldInThisProcess(StorageHelper::kCleanLockName));
    std::filesystem::remove(path);
  }
}

TEST_F(StorageHelperSandboxTest, SystemVersionSevenOrLater) {
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  struct Case {
    const char* version;
    bool os7;
  };
  const Case cases[] = {{"7.0", true}, {"7.1.2", true}, {"8", true}, {"6.1.3", false},
                        {"", false},   {"beta", false}};
  for (const Case& c : cases) {
    platform::DeviceProfile profile;
    profile.systemVersion = c.version;
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(StorageHelper::isOS7(), c.os7) << c.version;
  }
  platform::DeviceProfile::setCurrent(saved);
}

TEST_F(StorageHelperSandboxTest, FunctionUseIsRecordedWithZoneAndTime) {
  auto stat = QVStat::initSharedInstanceWithArgs({});
  StorageHelper::tracUsageDate("CleanNow");
  const std::vector<QVStatRecord> records = stat->records();
  ASSERT_EQ(records.size(), 1u);
  const platform::Value values = records[0].values;
  EXPECT_EQ(records[0].name, "iphone_tidora_func_using#with_args");
  EXPECT_EQ(values["func"].asString(), "CleanNow");
  EXPECT_EQ(values["times"].asInteger(), 1);
  EXPECT_TRUE(values["tz"].isString());
  EXPECT_EQ(values["tm"].asDate(), platform::Clock::now());
  // The facade's save timer must not outlive this test's sandbox.
  QVStat::releaseSharedInstance();
}

}  // namespace
}  // namespace tidora
