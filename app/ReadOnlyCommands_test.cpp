// The commands that only read, run as a user runs them (the tidora program beside this test
// program, in a process of its own): on a fresh home they create nothing at all, and `status`
// prints the machine's figures whatever the home is. The exit codes the program itself gives for
// a wrong command line and for a folder it cannot make are checked here too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/AppServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "sdk/wendle/WendleImpl.h"
#include "sdk/wendle/WendleSession.h"

extern char** environ;

namespace tidora::app {
namespace {
namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out;
  std::string err;
};

// tidora `args` with its home at `home`, the user's home folder at `user` and the device folder
// at `device`; its output goes to files in `outputs`.
ProgramRun runTidora(const std::vector<std::string>& args, const fs::path& home,
                     const fs::path& user, const fs::path& device, const fs::path& outputs) {
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "tidora";
  std::vector<std::string> env = {"TIDORA_HOME=" + home.string(), "HOME=" + user.string(),
                                  "TIDORA_DEVICE_DIR=" + device.string()};
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view name(*entry);
    if (!name.starts_with("TIDORA_HOME=") && !name.starts_with("HOME=") &&
        !name.starts_with("TIDORA_DEVICE_DIR=")) {
      env.emplace_back(*entry);
    }
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = {program.string()};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const fs::path outPath = outputs / "out", errPath = outputs / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int failed =
      posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ProgramRun run;
  if (failed != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return run;
  }
  int wstatus = 0;
  if (waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  run.out = platform::readFileString(outPath).value_or("");
  run.err = platform::readFileString(errPath).value_or("");
  return run;
}

TEST(ReadOnlyCommandsTest, OnAFreshHomeTheyCreateNothing) {
  const std::vector<std::vector<std::string>> commands = {
      {"status"}, {"history"}, {"stats"}, {"hits"}, {"wendle", "sessions"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front());
    const platform::testing::ScopedTempDir dir;
    // The home is not made yet; the user's home folder and the device folder are as on a machine
    // that never ran the app.
    const fs::path root = dir.makeFolder("root");
    const fs::path user = dir.makeFolder("root/user");
    const fs::path outputs = dir.makeFolder("outputs");
    const auto before = platform::testing::folderTree(root);
    const ProgramRun run = runTidora(command, root / "home", user, root / "device", outputs);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(platform::testing::folderTree(root), before) << run.out;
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

// A command line whose text is wrong exits 2 with one line saying what is wrong; a --screenshot
// folder that cannot be made is no usage error but the command's failure, 1 with its reason,
// whichever command it is given to. Each is refused before anything is shown or sent.
TEST(ReadOnlyCommandsTest, UsageErrorsExitTwoAndFoldersThatCannotBeMadeExitOne) {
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
      {{"natter", "--scene", "2"}, 2, "2 is not from 0 to 1"},
      {{"ads", "show", "--slot", "s", "--reloads", "abc"}, 2, "abc is not a whole number"},
      {{"ads", "show", "--slot", "s", "--reloads", "101"}, 2, "101 is not from 0 to 100"},
      {{"share", "--milestone", "3x"}, 2, "3x is not a whole number from 1 to 22"},
      {{"ads", "show", "--slot", "s", "--screenshot", file.string()}, 1, "cannot be made"},
      {{"ads", "show", "--slot", "s", "--screenshot", underFile}, 1, "cannot be made"},
      {{"share", "compose", "--channel", "tuno", "--text", "hi", "--screenshot", file.string()},
       1,
       "cannot be made"},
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

}  // namespace
}  // namespace tidora::app
