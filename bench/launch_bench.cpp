// A regular launch of a returning user, to the first drawn window: the switches are stored, so
// the launch asks for none and does not wait, and everything up to the window runs on the main
// thread as at every start (the prologue, the day's activity, the switch check, both main
// screens, the chat app, the activation ping, the reminder hand-over, push registration, the
// background job started), then the key window is drawn. A first start may wait up to 2.0 s for
// its switches, so a start that does not wait should cost at most a tenth of that: 200 ms.
//
// The app's own services come from the app shell, against the maker's peer on 127.0.0.1, in a
// temporary home, with the machine's figures faked so that no screen claims memory or disk. The
// framework object and the statistics are started once, as once per process; the app lists,
// whose loader waits on the installed-app check for up to 30 s, are left out.
#include <benchmark/benchmark.h>

#include <chrono>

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

namespace {

using Steady = std::chrono::steady_clock;

void BM_RegularLaunchToFirstDrawnWindow(benchmark::State& state) {
  const bench::TemporaryFolder home;
  if (home.path().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const auto outerHome = platform::Sandbox::setHome(home.path());
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setSampleLaptop();
  const platform::ScopedSystemSource source(fake);
  platform::MakerServicePeer peer;
  peer.pointRoles(platform::HostRoles::shared());

  tidora::RemoteSwitchConfigManager& switches = tidora::RemoteSwitchConfigManager::sharedSingleton();
  switches.saveToCurrentConfig(platform::Value::Dictionary{{"i.s.a", true}, {"i.s.c", true}});
  switches.loadCurrentConfig();
  tidora::app::prepareQVStat();

  platform::ui::Application& application = platform::ui::Application::shared();
  for (auto _ : state) {
    application.reset();
    tidora::AppDelegate::Screens screens = tidora::app::appScreens();
    screens.prepareQVStat = [] {};
    screens.loadAppLists = [] {};
    auto delegate = tidora::app::makeAppDelegate(std::move(screens));
    platform::ui::AppDriver driver(application);

    const auto start = Steady::now();
    driver.launch();
    auto drawn = platform::ui::Renderer::snapshot(*delegate->window());
    const auto end = Steady::now();
    benchmark::DoNotOptimize(drawn);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());

    driver.terminate();
    platform::RunLoop::main().runUntil([&] { return !delegate->isFinishingLaunchingInBackground(); },
                                       5.0);
  }
  state.counters["budget_ms"] = 200;

  application.reset();
  tidora::MainScreenHooks::reset();
  tidora::QVStat::releaseSharedInstance();
  platform::RunLoop::main().runUntil([] { return false; }, 0.2);
  platform::HostRoles::shared().clearOverrides();
  platform::Sandbox::setHome(outerHome);
}
BENCHMARK(BM_RegularLaunchToFirstDrawnWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
