// The commands that show no web page start without the web engine: none of them opens its
// module or maps its libraries, which cost every command a tenth of a second and a hundred
// shared objects when the engine was linked into the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/WebEngine.h"
#include "publish/QVStat/QVStat.h"
#include "src/clean/MemBooster.h"
#include "tools/peers/LocalPeers.h"

namespace tidora::app {
namespace {

constexpr uint64_t kMiB = 1024ull * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;

// Claims nothing, whatever the boost asks for.
class NoClaimer : public MemoryClaimer {
 public:
  ClaimResult claimAndHold(uint64_t, double, const KeepClaiming&) override {
    return {ClaimEnd::Refused, 0};
  }
};

// The beginnings of the names of the engine's files: its module and the libraries it brings.
constexpr const char* kEngineFiles[] = {platform::ui::webengine::kModuleFileName, "libwebkit2gtk-",
                                        "libjavascriptcoregtk-", "libgtk-3.", "libgdk-3."};

// The engine's files this process has mapped, by their names.
std::set<std::string> mappedEngineFiles() {
  std::set<std::string> found;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    for (const char* file : kEngineFiles) {
      if (name.starts_with(file)) found.insert(name);
    }
  }
  return found;
}

TEST(WebEngineUseTest, CommandsThatShowNoPageMapNoneOfTheEngine) {
  const std::set<std::string> before = mappedEngineFiles();
  if (before.contains(platform::ui::webengine::kModuleFileName)) {
    GTEST_SKIP() << "an earlier test of this process made a web view";
  }
  ASSERT_TRUE(before.empty()) << "the program links the engine: "
                              << ::testing::PrintToString(before);

  const platform::testing::ScopedSandbox home;
  const platform::testing::ScopedVirtualClock clock{1700000000.0};
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setSampleLaptop();
  // Three quarters of the memory in use, so that the boost claims (nothing, here).
  fake->setMemory(platform::FakeSystemSource::memoryWith(16 * kGiB, 4 * kGiB));
  // Less free than the clean keeps for other programs: it writes nothing.
  fake->setDisk(platform::DiskInfo{.totalBytes = 64 * kGiB, .freeBytes = 10 * kMiB});
  const platform::ScopedSystemSource source(fake);
  MemBooster::sharedInstance().setClaimer(std::make_shared<NoClaimer>());
  platform::LocalPeers peers;
  ASSERT_TRUE(peers.isRunning());
  peers.maker().pointRoles(platform::HostRoles::shared());
  peers.statistics().pointRoles(platform::HostRoles::shared());

  const struct {
    const char* name;
    std::function<int()> run;
  } commands[] = {
      {"status", runStatus},
      {"boost", runBoost},
      {"clean", runClean},
      {"history", runHistory},
      // The Microblog client's own login page is the only one of its parts that shows a page.
      {"lirra logout", runLirraLogout},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.name);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = command.run();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kExitDone) << out << err;
    EXPECT_EQ(mappedEngineFiles(), std::set<std::string>{});
  }
  QVStat::releaseSharedInstance();
  platform::RunLoop::main().runUntil([] { return false; }, 1);
  platform::HostRoles::shared().clearOverrides();

  // The check sees the engine once its module is open.
  std::string why;
  ASSERT_NE(platform::ui::webengine::openModule(platform::ui::webengine::modulePath(), &why),
            nullptr)
      << why;
  const std::set<std::string> after = mappedEngineFiles();
  for (const char* file : kEngineFiles) {
    EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                            [&](const std::string& name) { return name.starts_with(file); }))
        << file << " not in " << ::testing::PrintToString(after);
  }
}

}  // namespace
}  // namespace tidora::app
