// The commands that only read, run as a user runs them (the tidora program beside this test
// program, in a process of its own): on a fresh home and device they create nothing at all, and
// `status` prints the machine's figures whatever the home is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/AppServices.h"
#include "app/ProgramRunTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "sdk/wendle/WendleImpl.h"
#include "sdk/wendle/WendleSession.h"

namespace tidora::app {
namespace {
namespace fs = std::filesystem;
using tidora::testing::ProgramRun;
using tidora::testing::runTidora;

TEST(ReadOnlyCommandsTest, OnAFreshHomeTheyCreateNothing) {
  const std::vector<std::vector<std::string>> commands = {
      {"status"}, {"history"}, {"stats"}, {"hits"}, {"wendle", "sessions"}, {"wendle", "status"}};
  for (const auto& command : commands) {
    // The home and the device folder not made yet, as on a machine that never ran the app, or
    // made and empty.
    for (const bool made : {false, true}) {
      SCOPED_TRACE(command.back() + (made ? " on empty folders" : " on none"));
      const platform::testing::ScopedTempDir dir;
      const fs::path root = dir.makeFolder("root");
      const fs::path user = dir.makeFolder("root/user");
      const fs::path outputs = dir.makeFolder("outputs");
      if (made) {
        dir.makeFolder("root/home");
        dir.makeFolder("root/device");
      }
      const auto before = platform::testing::folderTree(root);
      const ProgramRun run = runTidora(command, root / "home", user, root / "device", outputs);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(platform::testing::folderTree(root), before) << run.out;
    }
  }
}

// Every file below `root` with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] =
          platform::readFileString(entry.path()).value_or("(unreadable)");
    }
  }
  return files;
}

// A damaged file met by a command that only reads stays where it is, as it is; the command
// names it in one line and fails, since it could not show what the file held. (The commands that
// keep results set such a file aside.)
TEST(ReadOnlyCommandsTest, DamagedFilesAreLeftAsTheyAreNamedAndFailTheCommand) {
  std::string wendleCurrent, wendleSaved;
  {
    // The session analytics' file names follow the app's key.
    const platform::testing::ScopedSandbox sandbox;
    WendleImpl::instance().setApiKey(std::string(kWendleApiKey));
    wendleCurrent = WendleSession::currentSessionFilePath().filename().string();
    wendleSaved = WendleSession::sessionsFilePath().filename().string();
  }
  const std::string settings =
      "Library/Preferences/" + platform::Bundle::main().bundleIdentifier() + ".plist";
  const std::string wendle = "Library/Application Support/WendleFiles/";
  struct Case {
    std::vector<std::string> command;
    std::vector<std::string> damaged;  // below the home
  };
  const Case cases[] = {
      {{"history"}, {settings}},
      {{"stats"}, {"Documents/v5_cache/launch"}},
      {{"wendle", "sessions"}, {wendle + wendleCurrent, wendle + wendleSaved}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.front());
    const platform::testing::ScopedTempDir dir;
    const fs::path home = dir.makeFolder("home");
    const fs::path outputs = dir.makeFolder("outputs");
    for (const std::string& file : c.damaged) {
      ASSERT_TRUE(platform::createDirectories((home / file).parent_path()));
      ASSERT_TRUE(platform::writeFileAtomically(home / file, "not what the app wrote"));
    }
    const auto before = filesBelow(home);
    const ProgramRun run =
        runTidora(c.command, home, dir.makeFolder("user"), dir.path() / "device", outputs);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(filesBelow(home), before) << run.err;
    for (const std::string& file : c.damaged) {
      EXPECT_NE(run.err.find((home / file).string() + " cannot be read; it is left as it is\n"),
                std::string::npos)
          << run.err;
    }
    EXPECT_EQ(static_cast<size_t>(std::count(run.err.begin(), run.err.end(), '\n')),
              c.damaged.size())
        << run.err;
  }
}

TEST(ReadOnlyCommandsTest, StatusPrintsTheMachinesFiguresWhateverTheHome) {
  struct Case {
    const char* name;
    const char* home;       // below the temporary folder
    const char* diskTitle;  // how the disk block names where it read
    bool problem;           // a line says the home cannot be used
  };
  const Case cases[] = {
      {"a home that is a file", "file", "Disk (@, the nearest folder above the home)", true},
      {"a home below a file", "file/home", "Disk (@, the nearest folder above the home)", true},
      {"a home not made yet", "new/home", "Disk (@, where the home @/new/home will be made)",
       false},
      {"a home", "home", "Disk (@/home)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::testing::ScopedTempDir dir;
    dir.write("file", "not a folder");
    dir.makeFolder("home");
    const fs::path outputs = dir.makeFolder("outputs");
    const ProgramRun run = runTidora({"status"}, dir / c.home, dir.path(), dir / "device", outputs);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Memory\n  physical "), std::string::npos) << run.out;
    std::string title = c.diskTitle;
    for (size_t at = title.find('@'); at != std::string::npos; at = title.find('@')) {
      title.replace(at, 1, dir.path().string());
    }
    EXPECT_NE(run.out.find(title + "\n  total "), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("tidora: the home " + (dir / c.home).string() + " cannot be used") !=
                  std::string::npos,
              c.problem)
        << run.err;
    EXPECT_FALSE(fs::exists(dir / "new")) << "status makes no home";
  }
}

}  // namespace
}  // namespace tidora::app
