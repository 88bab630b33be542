#include "app/CommandStop.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/AppServices.h"
#include "app/ExitCodes.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Display.h"
#include "platform/ui/Pasteboard.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/clean/MemBooster.h"
#include "src/clean/SandboxLock.h"
#include "src/clean/StorageHelper.h"

namespace tidora::app {
namespace {

StopEnding* g_ending = nullptr;

std::string megabytes(int64_t mb) {
  return fmt::format("{} MB", mb);
}

}  // namespace

// ---- What was kept ----

KeptTotals KeptTotals::now() {
  const platform::UserDefaults& defaults = platform::UserDefaults::standard();
  return {defaults.integerForKey(AsyncReportResultHelper::kTotalMemoryMBKey),
          defaults.integerForKey(AsyncReportResultHelper::kTotalStorageMBKey)};
}

std::string keptSince(const KeptTotals& before) {
  const KeptTotals now = KeptTotals::now();
  std::vector<std::string> results;
  if (now.memoryMB > before.memoryMB) {
    results.push_back("the boost's result (" + megabytes(now.memoryMB - before.memoryMB) + ")");
  }
  if (now.storageMB > before.storageMB) {
    results.push_back("the clean's gain (" + megabytes(now.storageMB - before.storageMB) + ")");
  }
  if (results.empty()) return "";
  // The history rows are written off the main thread; they are in before the line says so.
  AsyncReportResultHelper::waitForHistoryWrites();
  if (results.size() == 1) return results[0] + " was kept in the totals and the history";
  return results[0] + " and " + results[1] + " were kept in the totals and the history";
}

void sayStopped(std::string_view command, int signal, std::string_view what,
                std::string_view where) {
  StopSignals::closeAside();
  // A terminal that hung up since the signal takes no more lines; they are not a failure.
  muteGoneOutputs();
  std::fflush(stdout);
  const std::string line =
      fmt::format("tidora {}: stopped by {}{}{}; {}\n", command, stopSignalName(signal),
                  where.empty() ? "" : " ", where, what);
  platform::printText(stderr, line);
}

// ---- StopEnding ----

StopEnding::StopEnding(std::function<std::string()> end, std::string keptOtherwise)
    : end_(std::move(end)),
      keptOtherwise_(std::move(keptOtherwise)),
      before_(KeptTotals::now()),
      outer_(g_ending) {
  g_ending = this;
}

StopEnding::~StopEnding() {
  g_ending = outer_;
}

std::string StopEnding::endWork() {
  const std::string did = end_ ? end_() : "";
  std::string kept = keptSince(before_);
  if (kept.empty()) kept = keptOtherwise_;
  return did.empty() ? kept : did + " and " + kept;
}

std::string endForStop(platform::ui::AppDriver* driver) {
  std::vector<std::string> did;
  if (driver && platform::ui::Application::shared().isRunning()) {
    driver->terminate();
    did.emplace_back("the app was ended as the system ends it");
  }
  // Only this process's clean: another process's fill is that clean's own.
  if (SandboxLock::isHeldInThisProcess(StorageHelper::kCleanLockName) &&
      platform::fileExists(StorageHelper::getTempFilePath())) {
    StorageHelper::removeTempFile();
    did.emplace_back("the fill file was removed");
  }
  if (MemBooster::sharedInstance().isBoosting()) {
    did.emplace_back("the memory the boost claimed was given back");
  } else {
    finishAppServices(kStopGraceSeconds);
  }
  std::string text;
  for (const std::string& part : did) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// ---- CommandStop ----

// Wakes the main loop through a pipe the handler writes to, and ends the command in the loop's
// turn that sees the signal.
class CommandStop::Watch : public platform::PollSource {
 public:
  Watch(std::string command, std::string kept)
      : command_(std::move(command)), kept_(std::move(kept)), depth_(StopSignals::depth()) {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    StopSignals::setWakeDescriptor(fds_[1]);
    platform::RunLoop::main().addPollSource(this);
  }
  ~Watch() override {
    platform::RunLoop::main().removePollSource(this);
    StopSignals::setWakeDescriptor(-1);
    for (const int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  double prepare(std::vector<pollfd>& fds) override {
    if (due()) return 0;
    if (fds_[0] >= 0) fds.push_back(pollfd{fds_[0], POLLIN, 0});
    return -1;
  }

  void dispatch(const std::vector<pollfd>&) override {
    char drained[16];
    while (fds_[0] >= 0 && read(fds_[0], drained, sizeof drained) > 0) {
    }
    if (!due()) return;
    ending_ = true;
    const int signal = StopSignals::caught();
    const std::string what = g_ending ? g_ending->endWork() : kept_;
    // _Exit skips the exit handlers, and no signal for the group reached the helpers: they end
    // here, the engine's first, so that none is left to complain that the display went away.
    platform::ui::endHelperProcesses();
    // The end is here: a signal from now on would only add a second line to the one said.
    StopSignals::ignoreFromNow();
    sayStopped(command_, signal, what);
    std::fflush(nullptr);
    std::_Exit(kExitStopped);
  }

  const std::string& command() const { return command_; }

 private:
  // A signal nobody took, while no inner StopSignals (whose owner acts on it) is in force.
  bool due() const {
    return !ending_ && StopSignals::caught() != 0 && !StopSignals::taken() &&
           StopSignals::depth() == depth_;
  }

  const std::string command_;
  const std::string kept_;
  const int depth_;
  int fds_[2] = {-1, -1};
  bool ending_ = false;
};

CommandStop::CommandStop(std::string command, std::string kept)
    : watch_(std::make_unique<Watch>(std::move(command), std::move(kept))) {
  StopSignals::setCommandName(watch_->command());
  // A wait for a pasteboard's lock holds the thread without turning the main loop: a stop ends
  // it, and the loop's next turn (or finish) ends the run.
  platform::Pasteboard::setLockWaitGiveUp([] { return StopSignals::caught() != 0; });
}

CommandStop::~CommandStop() {
  StopSignals::setCommandName("");
  platform::Pasteboard::setLockWaitGiveUp(nullptr);
}

int CommandStop::finish(int code) {
  const int signal = StopSignals::caught();
  const bool untold = signal != 0 && !StopSignals::taken();
  if (untold) StopSignals::take();
  // The result is decided: a stop that comes while the process ends (its helpers ended, its
  // files closed) changes nothing, and would only cut that ending short without a word.
  StopSignals::ignoreFromNow();
  if (!untold) return code;
  sayStopped(watch_->command(), signal, "it had ended its work");
  return kExitStopped;
}

}  // namespace tidora::app
