// A regular launch of a returning user, to the first drawn window: the switches are stored, so
// the launch asks for none and does not wait, and everything up to the window runs on the main
// thread as at every start (the prologue, the day's activity, the switch check, both main
// screens, the chat app, the activation ping, the reminder hand-over, push registration, the
// background job started), then the key window is drawn. A first start may wait up to 2.0 s for
// its switches, so a start that does not wait should cost at most a tenth of that: 200 ms.
//
// Measured twice: the first launch of a fresh process (a child process per run, which pays for
// everything the process does once: fonts, images, stores opened), and a later launch in the
// same process.
//
// The app's own services come from the app shell, against the maker's peer on 127.0.0.1, in a
// temporary home, with the machine's figures faked so that no screen claims memory or disk. The
// framework object and the statistics are started once, as once per process; the app lists,
// whose loader waits on the installed-app check for up to 30 s, are left out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppServices.h"
#include "app/AppShell.h"
#include "bench/TemporaryFolder.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Value.h"
#include "platform/net/HostRoles.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "src/clean/MainScreenHooks.h"
#include "src/common/RemoteSwitchConfig.h"
#include "tools/peers/MakerServicePeer.h"

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;

// Set in a child process: the descriptor its one launch's milliseconds are written to.
constexpr char kReportVariable[] = "TIDORA_LAUNCH_BENCH_REPORT_FD";

double millisecondsSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// A returning user's process up to its launch: a temporary home with stored switches, the
// machine's figures faked, the maker's peer, the statistics started.
class ReturningUser {
 public:
  ReturningUser() : outerHome_(platform::Sandbox::setHome(home_.path())) {
    fake_->setSampleLaptop();
    peer_.pointRoles(platform::HostRoles::shared());
    tidora::RemoteSwitchConfigManager& switches =
        tidora::RemoteSwitchConfigManager::sharedSingleton();
    switches.saveToCurrentConfig(platform::Value::Dictionary{{"i.s.a", true}, {"i.s.c", true}});
    switches.loadCurrentConfig();
    tidora::app::prepareQVStat();
  }
  ~ReturningUser() {
    platform::ui::Application::shared().reset();
    tidora::MainScreenHooks::reset();
    tidora::QVStat::releaseSharedInstance();
    platform::RunLoop::main().runUntil([] { return false; }, 0.2);
    platform::HostRoles::shared().clearOverrides();
    platform::Sandbox::setHome(outerHome_);
  }
  ReturningUser(const ReturningUser&) = delete;
  ReturningUser& operator=(const ReturningUser&) = delete;

  bool ready() const { return !home_.path().empty(); }

  // Launches the app and draws its key window; answers the milliseconds from the launch to the
  // drawn window. The app is ended again before this returns.
  double launchToFirstDrawnWindow() {
    platform::ui::Application& application = platform::ui::Application::shared();
    application.reset();
    tidora::AppDelegate::Screens screens = tidora::app::appScreens();
    screens.prepareQVStat = [] {};
    screens.loadAppLists = [] {};
    auto delegate = tidora::app::makeAppDelegate(std::move(screens));
    platform::ui::AppDriver driver(application);

    const auto start = Steady::now();
    driver.launch();
    auto drawn = platform::ui::Renderer::snapshot(*delegate->window());
    const double milliseconds = millisecondsSince(start);
    benchmark::DoNotOptimize(drawn);

    driver.terminate();
    platform::RunLoop::main().runUntil(
        [&] { return !delegate->isFinishingLaunchingInBackground(); }, 5.0);
    return milliseconds;
  }

 private:
  const bench::TemporaryFolder home_;
  const std::filesystem::path outerHome_;
  std::shared_ptr<platform::FakeSystemSource> fake_ =
      std::make_shared<platform::FakeSystemSource>();
  const platform::ScopedSystemSource source_{fake_};
  platform::MakerServicePeer peer_;
};

void BM_RegularLaunchToFirstDrawnWindow(benchmark::State& state) {
  ReturningUser user;
  if (!user.ready()) return state.SkipWithError("no temporary folder");
  // The process's first launch is measured below; this one is a later one.
  user.launchToFirstDrawnWindow();
  for (auto _ : state) state.SetIterationTime(user.launchToFirstDrawnWindow() / 1000);
  state.counters["budget_ms"] = 200;
}
BENCHMARK(BM_RegularLaunchToFirstDrawnWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

// Runs this program again, as a child that makes one first launch and reports it; answers the
// child's launch-to-window milliseconds (negative when it failed) and, in `processMs`, the time
// from the spawn to the report.
double launchInAChild(double* processMs) {
  int report[2];
  if (pipe(report) != 0) return -1;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kReportVariable) + "=" + std::to_string(report[1]));
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::string filter = "--benchmark_filter=^BM_OneFirstLaunch/";
  char* argv[] = {program.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, report[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  const auto start = Steady::now();
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(report[1]);
  std::string text;
  char buffer[64];
  while (spawned == 0 && text.find('\n') == std::string::npos) {
    const ssize_t n = read(report[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  *processMs = millisecondsSince(start);
  close(report[0]);
  int status = 0;
  if (spawned == 0) waitpid(child, &status, 0);
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return -1;
  return std::stod(text);
}

void BM_FirstLaunchOfAFreshProcessToFirstDrawnWindow(benchmark::State& state) {
  double processMs = 0;
  for (auto _ : state) {
    const double launchMs = launchInAChild(&processMs);
    if (launchMs < 0) return state.SkipWithError("the child's launch failed");
    state.SetIterationTime(launchMs / 1000);
  }
  state.counters["spawn_to_window_ms"] = processMs;
  state.counters["budget_ms"] = 200;
}
BENCHMARK(BM_FirstLaunchOfAFreshProcessToFirstDrawnWindow)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The child's side: only registered in a child, which runs nothing else.
void BM_OneFirstLaunch(benchmark::State& state) {
  const int fd = std::atoi(std::getenv(kReportVariable));
  ReturningUser user;
  for (auto _ : state) {
    if (!user.ready()) return state.SkipWithError("no temporary folder");
    const std::string line = std::to_string(user.launchToFirstDrawnWindow()) + "\n";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      state.SkipWithError("the report cannot be written");
    }
  }
}
[[maybe_unused]] const bool childRegistered = [] {
  if (std::getenv(kReportVariable)) {
    benchmark::RegisterBenchmark("BM_OneFirstLaunch", BM_OneFirstLaunch)->Iterations(1);
  }
  return true;
}();

}  // namespace
