#include "src/clean/StorageHelper.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Sandbox.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/System.h"
#include "publish/QVStat/QVStat.h"
#include "src/clean/SandboxLock.h"

namespace tidora {
namespace {

constexpr char kFillFileName[] = "sc.dump";

// The fill file's path as the signal handlers see it: written before they are installed, read
// only by async-signal-safe code.
char g_fillFilePath[4096];

void removeFillFileAndReraise(int signal) {
  unlink(g_fillFilePath);
  // SA_RESETHAND restored the default action: the signal now ends the process as it would have.
  raise(signal);
}

std::terminate_handler g_previousTerminate = nullptr;

void removeFillFileAndTerminate() {
  unlink(g_fillFilePath);
  if (g_previousTerminate) g_previousTerminate();
  std::abort();
}

}  // namespace

std::optional<platform::Value> StorageHelper::getFileAttributes() {
  auto disk = platform::System::source()->disk();
  if (!disk) return std::nullopt;
  return platform::Value(platform::Value::Dictionary{
      {"NSFileSystemSize", disk->totalBytes}, {"NSFileSystemFreeSize", disk->freeBytes}});
}

uint64_t StorageHelper::getTotalSpace() {
  auto attributes = getFileAttributes();
  return attributes ? static_cast<uint64_t>((*attributes)["NSFileSystemSize"].asInteger().value_or(0))
                    : 0;
}

uint64_t StorageHelper::getFreeSpace() {
  auto attributes = getFileAttributes();
  return attributes
             ? static_cast<uint64_t>((*attributes)["NSFileSystemFreeSize"].asInteger().value_or(0))
             : 0;
}

float StorageHelper::getFreeSpacePercentage() {
  auto attributes = getFileAttributes();
  if (!attributes) return 0;
  auto total = static_cast<float>((*attributes)["NSFileSystemSize"].asInteger().value_or(0));
  auto free = static_cast<float>((*attributes)["NSFileSystemFreeSize"].asInteger().value_or(0));
  return free / total;
}

float StorageHelper::convertBytesToMB(uint64_t bytes) {
  return static_cast<float>(bytes) * (1.0f / (1 << 20));
}

float StorageHelper::getSpaceInGB(uint64_t bytes) {
  return static_cast<float>(bytes) * (1.0f / (1 << 30));
}

int32_t StorageHelper::getSpaceCleanedInMB(uint64_t bytes) {
  const auto mib = static_cast<int32_t>(bytes >> 20);
  if (bytes >= 10 * (uint64_t{1} << 20)) return mib;
  if (bytes >= (uint64_t{1} << 20)) return mib + 10;
  return 0;
}

std::string StorageHelper::getTempFilePath() {
  return platform::Sandbox::tmpDirectory() + kFillFileName;
}

void StorageHelper::removeTempFile() { unlink(getTempFilePath().c_str()); }

void StorageHelper::removeLeftoverFillFile() {
  // Without a fill file there is nothing to take the lock for: looking makes no folder and no
  // lock file, so a command that only reads leaves the home as it found it.
  std::error_code ec;
  const auto fill = platform::Sandbox::pathOf(platform::Sandbox::Folder::kTmp) / kFillFileName;
  if (!std::filesystem::exists(std::filesystem::symlink_status(fill, ec))) return;
  // Taking the lock for a moment tells an abandoned file from a running clean's: removing the
  // latter would let its space be counted twice and a second clean lock a new file of the name.
  // The lock stays held while the file goes, so no clean starts its fill meanwhile.
  const SandboxLock lock = SandboxLock::tryAcquire(kCleanLockName);
  if (lock.isBusy()) return;
  removeTempFile();
}

void StorageHelper::removeFillFileAsTheProcessEnds() {
  if (SandboxLock::isHeldInThisProcess(kCleanLockName)) {
    removeTempFile();
    return;
  }
  removeLeftoverFillFile();
}

void StorageHelper::installFillFileCleanup() {
  const std::string path = getTempFilePath();
  if (path.size() >= sizeof(g_fillFilePath)) return;
  std::memcpy(g_fillFilePath, path.c_str(), path.size() + 1);

  struct sigaction action {};
  action.sa_handler = removeFillFileAndReraise;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  // Every signal whose default action ends the process; SIGPIPE ends a clean whose output goes
  // to a reader that stopped reading (`tidora clean | head`). SIGUSR1 is not among them: the web
  // engine's script runtime suspends its threads with it, and finding a handler there makes it
  // complain on the error output before it takes the signal over.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR2, SIGXCPU,
                     SIGXFSZ, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    // A signal that another part already catches stays its own: a stop signal the command
    // catches ends the clean itself, the fill file first, and says so; the web engine's fault
    // handlers must keep seeing their faults.
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    const bool caughtElsewhere = current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN &&
                                 current.sa_handler != removeFillFileAndReraise;
    if (caughtElsewhere) continue;
    sigaction(signal, &action, nullptr);
  }
  std::terminate_handler previous = std::set_terminate(removeFillFileAndTerminate);
  if (previous != removeFillFileAndTerminate) g_previousTerminate = previous;
}

bool StorageHelper::isOS7() {
  // The version text read as a number stops at its second dot: "6.1.3" is 6.1.
  return std::strtof(platform::DeviceProfile::current().systemVersion.c_str(), nullptr) >= 7.0f;
}

void StorageHelper::tracUsageDate(const std::string& funcName) {
  auto stat = QVStat::sharedInstance();
  if (!stat) return;
  stat->trackFuncUsing(funcName, {{"tz", platform::localTimeZoneName()},
                                  {"tm", platform::Clock::now()}});
}

}  // namespace tidora
