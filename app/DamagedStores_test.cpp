// Every store of the home keeps each damaged file it finds: damaged twice, it keeps two copies
// under its own mark, the first one as it was, each named in one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/crypto/Keychain.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "publish/QVStat/QVStatV5RecordStore.h"
#include "sdk/analytics/MAIDataStore.h"
#include "src/clean/CleanBD.h"
#include "src/common/ZNApp.h"

namespace tidora::app {
namespace {

namespace fs = std::filesystem;

TEST(DamagedStoresTest, EachStoreKeepsEveryDamagedFileItFinds) {
  // Made first and kept to the end of the test, so every path asked for below lies inside this
  // throwaway home.
  const platform::testing::ScopedSandbox home;
  struct Case {
    const char* store;
    std::function<fs::path()> file;
    std::function<void()> open;  // reads the file as the app does at its first use
    // Added to the whole file name, extension included: znapp.context is kept as
    // znapp.context.corrupt, and the second time as znapp.context.corrupt.1.
    std::string mark;
  };
  const Case cases[] = {
      {"settings", [] { return platform::Sandbox::preferences() / "tidora-test.plist"; },
       [] {
         // Any key will do: asking for a value is what makes the settings file be read.
         platform::UserDefaults(platform::Sandbox::preferences() / "tidora-test.plist").object("k");
       },
       ".corrupt"},
      {"keychain", [] { return platform::Keychain::defaultPath(); },
       [] { platform::Keychain(platform::Keychain::defaultPath()).get("service", "account"); },
       ".corrupt"},
      {"launch context", [] { return platform::Sandbox::documents() / "znapp.context"; },
       [] { ZNApp().loadContext(); }, ".corrupt"},
      {"history", [] { return CleanBD::databasePath(); }, [] { CleanBD().loadBD(); }, ".corrupt"},
      {"statistics records", [] { return QVStatV5RecordCollection::cacheFilePath("page"); },
       [] { QVStatV5RecordCollection::fromCache("page"); }, ".corrupt"},
      {"analytics hits", [] { return MAIDataStore::defaultPath(); },
       [] { MAIDataStore::dataStoreWithPath(MAIDataStore::defaultPath()); },
       std::string(MAIDataStore::kDamagedFileMark)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    const fs::path file = c.file();
    ASSERT_TRUE(platform::createDirectories(file.parent_path()));
    const std::string damaged[] = {"the first damaged file", "the second damaged file"};
    const fs::path copies[] = {file.string() + c.mark, file.string() + c.mark + ".1"};
    for (int round = 0; round < 2; ++round) {
      // The second round clears whatever the store left at the path after the first. In the first
      // round there may be no file yet, and the removal must still report success.
      ASSERT_TRUE(platform::removeItem(file));
      ASSERT_TRUE(platform::writeFileAtomically(file, damaged[round]));
      ::testing::internal::CaptureStderr();
      c.open();
      const std::string said = ::testing::internal::GetCapturedStderr();
      // The space after the copy's path is part of the match. Without it, a first round that
      // wrongly used the name ending in .corrupt.1 would still match .corrupt.
      EXPECT_NE(said.find(file.string() + " cannot be read; it is kept as " +
                          copies[round].string() + " "),
                std::string::npos)
          << said;
    }
    // Read only after both rounds, so a second copy written over the first shows up here as the
    // wrong text.
    EXPECT_EQ(platform::readFileString(copies[0]), damaged[0]);
    EXPECT_EQ(platform::readFileString(copies[1]), damaged[1]);
  }
}

}  // namespace
}  // namespace tidora::app
