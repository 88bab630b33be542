// One run of the app-list loader over a busy machine: 2,000 processes, a 5,000-entry URL-scheme
// library, 1,000 installed apps, every record already in the app-info cache and the installed
// list fresh, so the run never sleeps or waits for the network. The loader polls the installed
// check once a second; a run should take no more than a twentieth of that step (50 ms).
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/Application.h"
#include "src/common/AppInfoCache.h"
#include "src/common/AppInfoDataLoader.h"
#include "src/common/AppInfoManager.h"
#include "src/common/AppInfoManagerEnvironment.h"

namespace {

using platform::Value;

constexpr int kLibraryEntries = 5000;
constexpr int kProcesses = 2000;
constexpr int kSystemServices = 60;
// Library apps among the processes; the rest are processes the library does not know.
constexpr int kRunningLibraryApps = 1200;
// Installed library apps; the first half of them also run.
constexpr int kInstalledApps = 1000;

std::string proname(int i) {
  return fmt::format("App{:04d}", i);
}
std::string scheme(int i) {
  return fmt::format("app{:04d}", i);
}

bool writePlist(const std::filesystem::path& path, const Value& value) {
  const auto bytes = platform::serializePropertyList(value, platform::PlistFormat::Binary);
  return bytes && platform::writeFileAtomically(path, std::span<const uint8_t>(*bytes));
}

Value record(int i, double now) {
  Value::Dictionary fields;
  for (const char* key : {"en", "Cn", "tw", "ti", "p", "u", "gn"}) fields[key] = proname(i);
  fields["id"] = std::to_string(i);
  fields["lo"] = fmt::format("http://127.0.0.1:9/icons/{}.png", scheme(i));
  fields["ou"] = scheme(i);
  fields["l"] = std::to_string(i % 7);
  fields["ph"] = "0";
  fields["time"] = now;
  return fields;
}

// The machine and the home the loader reads, made once for the whole program.
class Machine {
 public:
  Machine() {
    Value::Array list;
    for (int i = 0; i < kLibraryEntries; ++i) {
      list.push_back(
          Value::Dictionary{{"proname", proname(i)}, {"url", scheme(i) + "," + scheme(i) + "x"}});
    }
    ok_ = writePlist(bundle_.path() / "url__proname.plist",
                     Value::Dictionary{{"version", "1"},
                                       {"list", std::move(list)},
                                       {"unique_appnames", Value::Array{"Unique"}}});
    Value::Dictionary filter;
    for (int i = 0; i < kSystemServices; ++i) {
      filter[fmt::format("service{:02d}", i)] = Value::Dictionary{{"en", "A system service"}};
    }
    ok_ = ok_ && writePlist(bundle_.path() / "sysproc_filter_to_show.plist", Value(filter));
    platform::Bundle::setMainPath(bundle_.path());

    std::vector<platform::ProcessInfo> processes;
    for (int i = 0; i < kProcesses; ++i) {
      platform::ProcessInfo info;
      info.pid = 100 + i;
      if (i < kSystemServices) {
        info.name = fmt::format("service{:02d}", i);
      } else if (i < kSystemServices + kRunningLibraryApps) {
        info.name = proname(i - kSystemServices);
      } else {
        info.name = fmt::format("worker{:04d}", i);
      }
      info.startTime = platform::Date{1000.0 + i};
      processes.push_back(std::move(info));
    }
    system_->setProcesses(std::move(processes));

    // The installed apps open by their first scheme; every running library app by its second.
    std::set<std::string> schemes;
    Value::Array installed;
    const double now = platform::Clock::now().secondsSince1970;
    Value::Dictionary records;
    for (int i = 0; i < kRunningLibraryApps; ++i) {
      schemes.insert(scheme(i) + "x");
      const Value entry = Value::Dictionary{{"proname", proname(i)}};
      records[tidora::AppInfoCache::getAppInfoLoadUrl(entry, scheme(i) + "x")] = record(i, now);
    }
    const int firstInstalled = kRunningLibraryApps / 2;
    for (int i = firstInstalled; i < firstInstalled + kInstalledApps; ++i) {
      schemes.insert(scheme(i));
      installed.push_back(
          Value::Dictionary{{"proname", proname(i)}, {"url", scheme(i) + "," + scheme(i) + "x"}});
      const Value entry = Value::Dictionary{{"proname", proname(i)}};
      records[tidora::AppInfoCache::getAppInfoLoadUrl(entry, scheme(i))] = record(i, now);
    }
    platform::ui::Application::shared().setInstalledURLSchemes(schemes);
    ok_ = ok_ && writePlist(tidora::AppInfoManager::filePath(),
                            Value::Dictionary{{"list", std::move(installed)},
                                              {"time", platform::Clock::now()}});
    ok_ = ok_ && tidora::AppInfoCache::WriteSrvDataToCache(records);
  }

  bool ok() const { return ok_; }

 private:
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTempDir bundle_;
  std::shared_ptr<platform::FakeSystemSource> system_ =
      std::make_shared<platform::FakeSystemSource>();
  platform::ScopedSystemSource source_{system_};
  bool ok_ = false;
};

void BM_LoaderRunWarm(benchmark::State& state) {
  Machine machine;
  if (!machine.ok()) {
    state.SkipWithError("the machine could not be laid out");
    return;
  }
  // Holding the library, the installed-app manager and the cache keeps them alive past each
  // loader's disposal of the environment, so the next loader finds them with their files read,
  // as a loader does while the app's other users hold them.
  auto& environment = tidora::AppInfoManagerEnvironment::sharedSingleton();
  const auto libs = environment.findAppInfoUrlSchemeLibs();
  const auto manager = environment.findAppInfoManager();
  const auto cache = environment.findAppInfoCache();
  { tidora::AppInfoDataLoader().start(); }
  size_t listed[3] = {};
  for (auto _ : state) {
    tidora::AppInfoDataLoader loader;
    loader.start();
    for (int type = 0; type < 3; ++type) listed[type] = loader.getApps(type, false)->size();
  }
  const size_t expected[3] = {kRunningLibraryApps, kSystemServices,
                              kInstalledApps - kRunningLibraryApps / 2};
  for (int type = 0; type < 3; ++type) {
    if (listed[type] != expected[type]) {
      state.SkipWithError(
          fmt::format("list {}: {} apps, {} expected", type, listed[type], expected[type]).c_str());
    }
  }
  state.counters["listed"] = static_cast<double>(listed[0] + listed[1] + listed[2]);
}
BENCHMARK(BM_LoaderRunWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
