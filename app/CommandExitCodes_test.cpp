// The exit codes the program itself gives, run as a user runs it: a command line whose text is
// wrong, a folder that cannot be made, and a login or a share that did not come about.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/OutputPlaceTestSupport.h"
#include "app/ProgramRunTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NamedFile.h"
#include "platform/foundation/NamedFileTestSupport.h"
#include "platform/foundation/PropertyList.h"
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
       "the picture cannot be read: @/picture.png is a FIFO or pipe that nothing writes to"},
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

// A file the user names is read only as far as a file of its kind goes (a script some MiB, a
// picture tens of MiB): a device that gives bytes for ever, a sparse file that says it holds
// 8 GB, a pipe whose writer never ends, or a file just past the bound end the run at once with
// one line naming it, never a process that grows until it is killed. Every option that reads a
// file goes through the one reader.
TEST(UnusableSettingsTest, AFileTheUserNamesIsReadWithinItsBound) {
  const platform::testing::ScopedTempDir dir;
  const fs::path sparse = dir / "sparse";
  {
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{8} << 30), 0);
    ::close(fd);
  }
  // The script's bound and a byte: no run may take it for a script it parses and plays.
  const fs::path overScript =
      dir.write("over-script.txt", std::string(platform::kLargestNamedScript + 1, '\n'));
  const platform::testing::EndlessFifo endless(dir / "endless", "wait 1\n");
  struct Option {
    std::vector<std::string> args;  // the file's name follows
    int status;
    std::string said;  // the start of the one error line after "tidora: "
  };
  const std::vector<Option> options{
      {{"launch", "--script"}, 2, "the script cannot be read: "},
      {{"ads", "show", "--splash"}, 1, "the splash image "},
      {{"natter", "--image"}, 1, "the picture cannot be read: "},
      {{"lirra", "post", "hi", "--image"}, 1, "the picture cannot be read: "},
      {{"lirra", "compose", "--screenshot", (dir / "shots").string(), "--image"},
       1,
       "the picture cannot be read: "},
      {{"pennon", "post", "hi", "--image"}, 1, "the picture cannot be read: "},
      {{"share", "compose", "--text", "hi", "--image"}, 1, "the picture cannot be read: "},
  };
  struct Source {
    fs::path path;
    std::string reason;
  };
  const std::vector<Source> sources{
      {"/dev/zero", "is a character device, not a regular file or a pipe"},
      {sparse, "holds more than"},
      {dir / "endless", "holds more than"},
  };
  int run = 0;
  for (const Option& option : options) {
    std::vector<Source> tried = sources;
    if (option.args.front() == "launch") tried.push_back({overScript, "holds more than"});
    for (const Source& source : tried) {
      std::vector<std::string> args = option.args;
      args.push_back(source.path.string());
      SCOPED_TRACE(option.args.front() + " " + source.path.string());
      const std::string name = "run" + std::to_string(run++);
      const ProgramRun ran = runTidora(args, dir / (name + "-home"), dir.makeFolder(name + "-user"),
                                       dir / (name + "-device"), dir.makeFolder(name + "-outputs"));
      EXPECT_EQ(ran.status, option.status) << ran.out << ran.err;
      EXPECT_TRUE(ran.err.starts_with("tidora: " + option.said)) << ran.err;
      EXPECT_NE(ran.err.find(source.path.string() + " " + source.reason), std::string::npos)
          << ran.err;
      EXPECT_EQ(ran.err.find('\n'), ran.err.size() - 1) << ran.err;
    }
  }
}

// A launch whose script draws into a folder where a drawing cannot be written (an immutable
// file, a folder in its place) ends before the app starts, with one line naming it: no live
// message is shown and marked shown, nothing is sent or kept, so the same walk runs whole once the
// place is mended.
TEST(UnusableSettingsTest, ADrawingTheScriptCannotWriteEndsTheLaunchBeforeTheAppStarts) {
  const platform::testing::ScopedTempDir dir;
  // Every host of the bundle's table on a port where nothing listens: nothing leaves the machine.
  const std::optional<fs::path> bundleHosts =
      platform::Bundle::main().pathForResource("hosts", "plist");
  ASSERT_TRUE(bundleHosts);
  std::optional<platform::Value> hosts = platform::readPropertyListFile(*bundleHosts);
  ASSERT_TRUE(hosts && hosts->dictionaryPtr());
  for (auto& entry : *hosts->dictionaryPtr()) entry.second = platform::Value("http://127.0.0.1:9");
  const std::optional<platform::Data> table =
      platform::serializePropertyList(*hosts, platform::PlistFormat::Xml);
  ASSERT_TRUE(table);
  ASSERT_TRUE(platform::writeFileAtomically(dir / "hosts.plist", *table));
  const fs::path script =
      dir.write("walk.txt", "wait 1\nscreenshot 01-launch-message\nterminate\n");
  for (const bool immutable : {false, true}) {
    const std::string kind = immutable ? "immutable" : "folder";
    SCOPED_TRACE(kind);
    const fs::path shots = dir.makeFolder("shots-" + kind);
    const fs::path png = shots / "01-launch-message.png";
    std::optional<platform::testing::ScopedImmutable> kept;
    if (!tidora::testing::makeUnreplaceable(png, immutable, kept)) continue;
    const std::string why =
        immutable ? "cannot be written: it cannot be replaced: Operation not permitted"
                  : "cannot be written: a folder is there";
    tidora::testing::RunPlace run;
    run.set.push_back("TIDORA_HOSTS=" + (dir / "hosts.plist").string());
    const fs::path home = dir / ("home-" + kind);
    const ProgramRun ran =
        runTidora({"launch", "--script", script.string(), "--screenshot", shots.string()}, home,
                  dir.makeFolder("user-" + kind), dir / ("device-" + kind),
                  dir.makeFolder("outputs-" + kind), run);
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    EXPECT_EQ(ran.err,
              "tidora: the screenshot folder cannot be used: " + png.string() + " " + why + "\n");
    EXPECT_EQ(ran.out, "");
    EXPECT_FALSE(fs::exists(home / "Library/Preferences/com.vantrel.tidora.plist"))
        << "the app kept its settings";
  }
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
