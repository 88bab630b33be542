// The exit codes the program itself gives, run as a user runs it: a command line whose text is
// wrong, a folder that cannot be made, and a login or a share that did not come about.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/ProgramRunTestSupport.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostTableTestSupport.h"
#include "platform/ui/WebView.h"

namespace tidora::app {
namespace {
namespace fs = std::filesystem;
using tidora::testing::ProgramRun;
using tidora::testing::runTidora;

// A command line whose text is wrong exits 2 with one line saying what is wrong; a --screenshot
// folder that cannot be made is no usage error but the command's failure, 1 with its reason,
// whichever command it is given to. Each is refused before anything is shown or sent.
TEST(CommandExitCodesTest, UsageErrorsExitTwoAndFoldersThatCannotBeMadeExitOne) {
  const platform::testing::ScopedTempDir dir;
  const fs::path file = dir.write("a-file", "not a folder");
  const std::string underFile = (file / "shots").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;  // a part of the one error line
  };
  const std::vector<Case> cases{
      {{"--version", "extra"}, 2, "--version takes nothing else"},
      {{"status", "--version"}, 2, "--version"},
      {{"share", "compose", "--channel", "tuno", "--text", "hi", "--fault", "nope"},
       2,
       "the tuno service plays no fault named nope"},
      {{"share", "compose", "--channel", "lirra", "--text", "hi", "--fault", "token"},
       2,
       "the lirra service plays no fault named token"},
      {{"tuno", "post", "hi", "--fault", "nope"}, 2, "nope not in"},
      {{"natter", "--system-version", "abc"}, 2, "abc is not a system version"},
      {{"natter", "--system-version", "7..1"}, 2, "7..1 is not a system version"},
      {{"natter", "--system-version", "7."}, 2, "7. is not a system version"},
      {{"natter", "--scene", "abc"}, 2, "abc is not a whole number from 0 to 1"},
      {{"natter", "--scene", "2"}, 2, "2 is not a whole number from 0 to 1"},
      {{"ads", "show", "--slot", "s", "--reloads", "abc"}, 2, "abc is not a whole number"},
      {{"ads", "show", "--slot", "s", "--reloads", "101"},
       2,
       "101 is not a whole number from 0 to 100"},
      {{"share", "--milestone", "3x"}, 2, "3x is not a whole number from 1 to 22"},
      {{"ads", "show", "--slot", "s", "--screenshot", file.string()}, 1, "is not a folder"},
      {{"ads", "show", "--slot", "s", "--screenshot", underFile}, 1, "cannot be made"},
      {{"share", "compose", "--channel", "tuno", "--text", "hi", "--screenshot", file.string()},
       1,
       "is not a folder"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    const fs::path root = dir.makeFolder("run" + std::to_string(&c - cases.data()));
    const fs::path outputs = dir.makeFolder(root.filename().string() + "-outputs");
    const ProgramRun run =
        runTidora(c.args, root / "home", dir.makeFolder(root.filename().string() + "-user"),
                  root / "device", outputs);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_TRUE(run.err.starts_with("tidora: ")) << run.err;
    EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
  // The file given as a folder is left as it was.
  EXPECT_EQ(platform::readFileString(file).value_or(""), "not a folder");
}

// What the user named that cannot be used is said in one line naming it and why: a host table
// (TIDORA_HOSTS) that is no table is the user's setting, 2, and nothing is sent or played, while
// a command that uses no table goes on; a device folder that is a file, or an input file that
// cannot be read, is the run's failure, 1, as for any command.
TEST(UnusableSettingsTest, WhatTheUserNamedThatCannotBeUsedIsSaidInOneLine) {
  const platform::testing::ScopedTempDir dir;
  dir.write("a-file", "not a folder");
  dir.write("notes.txt", "statistics=http://127.0.0.1:9");
  // A device whose pasteboards' folder is a link to a folder outside it.
  dir.makeFolder("elsewhere");
  std::filesystem::create_directories(dir.path() / "linked-device");
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere",
                                            dir.path() / "linked-device" / "Pasteboards");
  // A picture named that is a FIFO: nothing will ever write to it.
  ASSERT_EQ(::mkfifo((dir.path() / "picture.png").c_str(), 0644), 0);
  const std::string at = dir.path().string();
  struct Case {
    std::vector<std::string> args;
    std::string hosts;   // TIDORA_HOSTS below the folder ("" for none)
    std::string device;  // the device folder below the folder
    int status;
    std::string said;  // the start of the one error line after "tidora: " ("" for none)
  };
  const std::vector<Case> cases{
      {{"natter", "--link", "https://e.test/"},
       "missing.plist",
       "device",
       2,
       "the host table @/missing.plist (TIDORA_HOSTS) cannot be used: it does not exist"},
      {{"lirra", "login"},
       ".",
       "device",
       2,
       "the host table @/. (TIDORA_HOSTS) cannot be used: it is a folder"},
      {{"update"},
       "notes.txt",
       "device",
       2,
       "the host table @/notes.txt (TIDORA_HOSTS) cannot be used: it is not a property list ("},
      {{"hits"}, "missing.plist", "device", 2, "the host table @/missing.plist (TIDORA_HOSTS)"},
      // status reaches no host and shows none of the table's.
      {{"status"}, "missing.plist", "device", 0, ""},
      {{"natter", "--link", "https://e.test/"},
       "",
       "a-file",
       1,
       "the device folder @/a-file (TIDORA_DEVICE_DIR) cannot be used: it is a file"},
      {{"share"},
       "",
       "a-file",
       1,
       "the device folder @/a-file (TIDORA_DEVICE_DIR) cannot be used: it is a file"},
      {{"natter", "--link", "https://e.test/"},
       "",
       "linked-device",
       1,
       "the device folder @/linked-device (TIDORA_DEVICE_DIR) cannot be used: Pasteboards in it is "
       "a symbolic link"},
      {{"natter", "--image", at + "/missing.png"}, "", "device", 1, "the picture cannot be read: "},
      {{"natter", "--image", at + "/picture.png"},
       "",
       "device",
       1,
       "the picture cannot be read: @/picture.png is a FIFO, not a regular file"},
      {{"lirra", "post", "hi", "--image", at + "/missing.png"},
       "",
       "device",
       1,
       "the picture cannot be read: "},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line + " " + c.hosts + " " + c.device);
    const std::string name = "run" + std::to_string(&c - cases.data());
    tidora::testing::RunPlace place;
    if (c.hosts.empty()) {
      place.unset.push_back("TIDORA_HOSTS");
    } else {
      place.set.push_back("TIDORA_HOSTS=" + at + "/" + c.hosts);
    }
    const ProgramRun run =
        runTidora(c.args, dir.path() / (name + "-home"), dir.makeFolder(name + "-user"),
                  dir.path() / c.device, dir.makeFolder(name + "-outputs"), place);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.said.empty()) {
      EXPECT_EQ(run.err, "");
      continue;
    }
    std::string said = c.said;
    for (size_t pos = said.find('@'); pos != std::string::npos; pos = said.find('@')) {
      said.replace(pos, 1, at);
    }
    EXPECT_TRUE(run.err.starts_with("tidora: " + said)) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    if (c.status == 2) {
      EXPECT_EQ(run.out, "") << "nothing is sent or played";
    }
  }
  EXPECT_EQ(platform::readFileString(dir / "a-file").value_or(""), "not a folder");
  EXPECT_TRUE(platform::listDirectory(dir.path() / "elsewhere").empty());
}

// A host table whose roles are not all usable base URLs (another of the app's property lists
// named by mistake, a role that is no URL, an empty one, a port past 65535) would send requests
// nowhere: it is refused as the user's setting, 2, before anything is sent, in one line naming the
// role and what is wrong with it, and the file is left as it was.
TEST(UnusableSettingsTest, AHostTableWithARoleThatIsNoUsableUrlIsRefused) {
  for (const platform::testing::UnusableHostTable& table :
       platform::testing::unusableHostTables()) {
    SCOPED_TRACE(table.name);
    const platform::testing::ScopedTempDir dir;
    const std::filesystem::path file = dir.write("hosts.plist", table.content);
    tidora::testing::RunPlace place;
    place.set.push_back("TIDORA_HOSTS=" + file.string());
    const ProgramRun run =
        runTidora({"lirra", "post", "hi"}, dir.path() / "home", dir.makeFolder("user"),
                  dir.path() / "device", dir.makeFolder("outputs"), place);
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(run.err, "tidora: the host table " + file.string() +
                           " (TIDORA_HOSTS) cannot be used: " + table.fault + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(platform::readFileString(file), table.content);
  }
}

// Every login command exits 1 when no login came of it, the user's refusal or cancel included,
// with one line saying so. Each login starts the web engine in a program of its own, which a busy
// machine makes slow: each is a test of its own, so that they run side by side.
struct UnfinishedLogin {
  const char* network;
  std::vector<std::string> args;
  std::string errorLine;  // a part of the one error line
};

class UnfinishedLoginTest : public ::testing::TestWithParam<UnfinishedLogin> {};

TEST_P(UnfinishedLoginTest, ExitsOneWithOneLine) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  const platform::testing::ScopedTempDir dir;
  const ProgramRun run = runTidora(GetParam().args, dir.path() / "home", dir.makeFolder("user"),
                                   dir.path() / "device", dir.makeFolder("outputs"));
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(run.err.starts_with("tidora: ")) << run.err;
  EXPECT_NE(run.err.find(GetParam().errorLine), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    RefusedOrCancelled, UnfinishedLoginTest,
    ::testing::Values(
        UnfinishedLogin{"lirra", {"lirra", "login", "--refuse"}, "the login was refused"},
        UnfinishedLogin{"pennon", {"pennon", "login", "--refuse"}, "tidora: "},
        UnfinishedLogin{"tuno", {"tuno", "login", "--cancel"}, "no login came of it"}),
    [](const ::testing::TestParamInfo<UnfinishedLogin>& info) { return info.param.network; });

// A share exits by what the client made of the platform's answer, so the bare "true" the client
// takes as a share exits 0 and "false" exits 1, with one line saying so.
TEST(CommandExitCodesTest, AShareExitsByWhatTheClientMadeOfTheAnswer) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
  const platform::testing::ScopedTempDir dir;
  const fs::path home = dir.path() / "home", device = dir.path() / "device";
  const fs::path user = dir.makeFolder("user"), outputs = dir.makeFolder("outputs");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errorLine;  // a part of the one error line; empty when there is none
  };
  const std::vector<Case> cases{
      // A Tuno login, kept in the home, for the shares below.
      {{"tuno", "login", "--account", "mira"}, 0, ""},
      {{"tuno", "post", "hi", "--fault", "true"}, 0, ""},
      {{"tuno", "post", "hi", "--fault", "false"}, 1, "the share failed"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    const ProgramRun run = runTidora(c.args, home, user, device, outputs);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.errorLine.empty()) continue;
    EXPECT_TRUE(run.err.starts_with("tidora: ")) << run.err;
    EXPECT_NE(run.err.find(c.errorLine), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

// A TIDORA_LANG the texts do not come in is said once on the error output, and the command goes
// on in English; a known one, or none, says nothing.
TEST(CommandExitCodesTest, AnUnknownLanguageIsSaidAndEnglishIsUsed) {
  const platform::testing::ScopedTempDir dir;
  const char* const before = std::getenv("TIDORA_LANG");
  const std::optional<std::string> kept =
      before ? std::optional<std::string>(before) : std::nullopt;
  const struct {
    const char* language;
    bool said;
  } cases[] = {{"xx", true}, {"fr_FR", true}, {"ja", false}, {"en_US.UTF-8", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ::setenv("TIDORA_LANG", c.language, 1);
    const fs::path root = dir.makeFolder(std::string("lang-") + c.language);
    const ProgramRun run =
        runTidora({"history"}, root / "home", dir.makeFolder(root.filename().string() + "-user"),
                  root / "device", dir.makeFolder(root.filename().string() + "-outputs"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, c.said ? "tidora: TIDORA_LANG names no language tidora knows (en, zh-Hans, "
                                "zh-Hant or ja); English is used\n"
                              : "");
    EXPECT_NE(run.out.find("History ("), std::string::npos) << run.out;
  }
  if (kept) {
    ::setenv("TIDORA_LANG", kept->c_str(), 1);
  } else {
    ::unsetenv("TIDORA_LANG");
  }
}

}  // namespace
}  // namespace tidora::app
