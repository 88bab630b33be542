#include "platform/foundation/ProgramSandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"

extern char** environ;

namespace platform::testing {
namespace {
namespace fs = std::filesystem;

// Set to the watched folder in the environment of this program run as its own child.
constexpr char kChildVariable[] = "TIDORA_SANDBOX_CHILD";
// What ProgramSandboxChild.WritesIntoACallersHome writes there.
constexpr char kWriteVariable[] = "TIDORA_SANDBOX_CHILD_WRITE";
// The line on which the child names the temporary folder it left.
constexpr char kLeftLine[] = "left temporary folder: ";

struct ChildRun {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out;
  std::string err;
};

// This program run again with `filter`, as a caller whose homes lie in `watched` runs it: the
// app's home in home/, the device folder in device/ and the user's home in user/. Unless
// `started` is true, it runs as a person starts it, not as a test of this program does.
ChildRun runChild(const fs::path& watched, const std::string& filter, std::string_view write,
                  const fs::path& outputs, bool started = false) {
  std::vector<std::string> env = {
      std::string(kChildVariable) + "=" + watched.string(),
      std::string(kWriteVariable) + "=" + std::string(write),
      "TIDORA_HOME=" + (watched / "home").string(),
      "TIDORA_DEVICE_DIR=" + (watched / "device").string(),
      "HOME=" + (watched / "user").string(),
      "XDG_DATA_HOME=" + (watched / "user" / ".local" / "share").string(),
      "XDG_CACHE_HOME=" + (watched / "user" / ".cache").string(),
      "XDG_CONFIG_HOME=" + (watched / "user" / ".config").string(),
      "TIDORA_HOSTS=" + (watched / "hosts.plist").string()};
  std::vector<std::string> dropped;
  if (!started) dropped.emplace_back(ProgramSandbox::kVariable);
  platform::testing::ChildEnvironment environment(std::move(env), dropped);
  const std::string self = "/proc/self/exe";
  std::string program = fs::read_symlink(self).string();
  std::string filterArgument = "--gtest_filter=" + filter;
  char* argv[] = {program.data(), filterArgument.data(), nullptr};
  const fs::path outPath = outputs / "out", errPath = outputs / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ChildRun run;
  pid_t child = 0;
  const int failed = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environment.envp());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    ADD_FAILURE() << "cannot start " << self;
    return run;
  }
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = readFileString(outPath).value_or("");
  run.err = readFileString(errPath).value_or("");
  return run;
}

// Every entry below `root` with its size and modification time.
std::map<std::string, std::pair<std::intmax_t, int64_t>> stampedTree(const fs::path& root) {
  std::map<std::string, std::pair<std::intmax_t, int64_t>> tree;
  for (const auto& [relative, size] : folderTree(root)) {
    struct stat info {};
    ::lstat((root / relative).c_str(), &info);
    tree[relative] = {size, info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
  }
  return tree;
}

// A caller's homes with something in each: a preference file in the app's home, a pasteboard
// in the device folder, a cache folder in the default home under the user's home folder (whose
// default device folder is missing).
void fillCallersHomes(const ScopedTempDir& watched) {
  watched.write("hosts.plist", "callers own host table");
  watched.write("home/Library/Preferences/com.vantrel.tidora.plist", "callers own settings");
  watched.makeFolder("home/Library/Caches");
  watched.write("device/Pasteboards/general", "callers own pasteboard");
  watched.makeFolder("user/.local/share/tidora/Library/Caches");
  watched.makeFolder("user/.cache");
}

TEST(ProgramSandboxTest, ATestProgramWritesThroughEveryHomeIntoItsOwn) {
  ScopedTempDir watched;
  fillCallersHomes(watched);
  const auto before = stampedTree(watched.path());
  ScopedTempDir outputs;
  const ChildRun run =
      runChild(watched.path(), "ProgramSandboxChild.WritesThroughEveryHome", "", outputs.path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("wrote into"), std::string::npos) << run.err;
  EXPECT_EQ(stampedTree(watched.path()), before) << "the caller's homes were written to";
  // The temporary folder the child made and left went with its sandbox.
  const std::string::size_type at = run.out.find(kLeftLine);
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string rest = run.out.substr(at + std::strlen(kLeftLine));
  const fs::path left = rest.substr(0, rest.find('\n'));
  EXPECT_FALSE(left.empty());
  EXPECT_FALSE(fs::exists(left)) << left;
}

// The child writes into the caller's homes by the paths the program found at its start: the
// program fails, after its tests passed, with a line naming the home and what changed in it. A
// change that another program makes there meanwhile (a shell's, the user's own tidora's) is told
// as that, and fails nothing.
TEST(ProgramSandboxTest, AChangedCallersHomeFailsTheProgramOnlyWhenTheTestsChangedIt) {
  constexpr char kByTheTests[] = ", a home of the caller's: ";
  constexpr char kByAnother[] =
      ", a home of the caller's, changed during the run, not by the tests (another program wrote "
      "there): ";
  struct Case {
    const char* write;
    const char* home;  // relative to the watched folder
    const char* named;
    int status;
  } cases[] = {
      {"new-file", "home", "Library/Caches/stray appeared", 1},
      {"new-folder", "home", "Library/Caches/127.0.0.1/stray appeared", 1},
      // Replaced as the app replaces a file: a new one renamed over it, in its folder.
      {"rewritten", "home",
       "Library/Preferences changed, Library/Preferences/com.vantrel.tidora.plist changed", 1},
      {"removed", "device", "Pasteboards/general went", 1},
      {"missing-home", "user/.local/share/tidora-device", "Pasteboards appeared", 1},
      {"another-program", "home", "Library/Caches/outside appeared", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    ScopedTempDir watched;
    fillCallersHomes(watched);
    ScopedTempDir outputs;
    const ChildRun run = runChild(watched.path(), "ProgramSandboxChild.WritesIntoACallersHome",
                                  c.write, outputs.path());
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    const std::string line = c.status == 1
                                 ? "platform_foundation_tests: the tests wrote into " +
                                       (watched / c.home).string() + kByTheTests + c.named + "\n"
                                 : "platform_foundation_tests: " + (watched / c.home).string() +
                                       kByAnother + c.named + "\n";
    EXPECT_EQ(run.err, line);
  }
}

// A test program that a test starts, as its own child or a death test's, runs in the homes the
// test gave it: they belong to the test's program, whose sandbox holds them.
TEST(ProgramSandboxTest, AProgramATestStartsKeepsTheHomesItWasGiven) {
  ScopedTempDir watched;
  fillCallersHomes(watched);
  ScopedTempDir outputs;
  const ChildRun run = runChild(watched.path(), "ProgramSandboxChild.KeepsTheHomesItWasGiven", "",
                                outputs.path(), true);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

// Runs only as the child of the tests above, with the caller's homes in the watched folder.
TEST(ProgramSandboxChild, WritesThroughEveryHome) {
  const char* watchedName = std::getenv(kChildVariable);
  if (!watchedName) GTEST_SKIP() << "the child of another test";
  const fs::path watched(watchedName);
  EXPECT_EQ(ProgramSandbox::callerHomes(),
            (std::vector<fs::path>{watched / "home", watched / "device",
                                   watched / "user/.local/share/tidora",
                                   watched / "user/.local/share/tidora-device"}));
  EXPECT_EQ(std::getenv("TIDORA_HOSTS"), nullptr) << "the caller's host table is dropped";
  std::string error;
  UserDefaults::standard().setObject("marquo_stats_probe", Value("written"));
  EXPECT_TRUE(UserDefaults::standard().synchronize(&error)) << error;
  const auto write = [](const fs::path& file) {
    fs::create_directories(file.parent_path());
    EXPECT_TRUE(writeFileAtomically(file, "written")) << file;
  };
  write(Sandbox::caches() / "127.0.0.1" / "probe");
  write(Sandbox::deviceFolder() / "Pasteboards" / "general");
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    const char* value = std::getenv(variable);
    ASSERT_NE(value, nullptr) << variable;
    write(fs::path(value) / "tidora" / "probe");
  }
  // What falls back to the user's home falls into the program's own.
  const char* user = std::getenv("HOME");
  write(fs::path(user) / ".local/share/tidora/Library/Caches/probe");
  write(fs::path(user) / ".local/share/tidora-device/Pasteboards/general");
  // A program the tests start writes where the program's environment says.
  EXPECT_EQ(std::system("echo written > \"$TIDORA_HOME/Library/Preferences/by-a-child\""), 0);
  // A temporary folder left behind, as by a test that a signal ended.
  const auto left = createTemporaryDirectory(fs::temp_directory_path(), "tidora-test-", &error);
  ASSERT_TRUE(left) << error;
  std::printf("%s%s\n", kLeftLine, left->c_str());
  for (const fs::path& written :
       {Sandbox::preferences() / "com.vantrel.tidora.plist", Sandbox::caches() / "127.0.0.1",
        Sandbox::preferences() / "by-a-child", *left}) {
    EXPECT_TRUE(fs::exists(written)) << written;
    EXPECT_FALSE(written.string().starts_with(watched.string())) << written;
  }
}

TEST(ProgramSandboxChild, KeepsTheHomesItWasGiven) {
  const char* watchedName = std::getenv(kChildVariable);
  if (!watchedName) GTEST_SKIP() << "the child of another test";
  const fs::path watched(watchedName);
  EXPECT_EQ(Sandbox::home(), watched / "home");
  EXPECT_EQ(Sandbox::deviceFolder(), watched / "device");
  const char* user = std::getenv("HOME");
  EXPECT_EQ(user ? fs::path(user) : fs::path(), watched / "user");
  EXPECT_EQ(ProgramSandbox::callerHomes(), std::vector<fs::path>{}) << "nothing is watched";
}

TEST(ProgramSandboxChild, WritesIntoACallersHome) {
  const char* watchedName = std::getenv(kChildVariable);
  if (!watchedName) GTEST_SKIP() << "the child of another test";
  const std::string_view write = std::getenv(kWriteVariable);
  const std::vector<fs::path> homes = ProgramSandbox::callerHomes();
  ASSERT_EQ(homes.size(), 4u);
  const fs::path& app = homes[0];
  if (write == "new-file") {
    EXPECT_TRUE(writeFileAtomically(app / "Library/Caches/stray", "stray"));
  } else if (write == "new-folder") {
    ASSERT_TRUE(createDirectories(app / "Library/Caches/127.0.0.1"));
    EXPECT_TRUE(writeFileAtomically(app / "Library/Caches/127.0.0.1/stray", "stray"));
  } else if (write == "rewritten") {
    EXPECT_TRUE(writeFileAtomically(app / "Library/Preferences/com.vantrel.tidora.plist", "new"));
  } else if (write == "removed") {
    EXPECT_TRUE(removeItem(homes[1] / "Pasteboards/general"));
  } else if (write == "missing-home") {
    EXPECT_TRUE(createDirectories(homes[3] / "Pasteboards"));
  } else if (write == "another-program") {
    // A shell writes it, as another program would: nothing of the platform's writers.
    const std::string command =
        "echo outside > '" + (app / "Library/Caches/outside").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  } else {
    FAIL() << "no such write: " << write;
  }
}

}  // namespace
}  // namespace platform::testing
