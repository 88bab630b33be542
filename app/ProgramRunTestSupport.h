// For tests that run the tidora program beside the test program, as a user runs it, in a process
// of its own with its home, user and device folders given. Test programs only.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"

extern char** environ;

namespace tidora::testing {
struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out;
  std::string err;
};

// Where and how a program runs: the program file (empty: the tidora beside the test program),
// the folder it starts in (empty: the test's own), the environment variables it goes without and
// those it gets in place of the test's ("NAME=value"), and whether it starts a session of its own
// as setsid(1) starts it, so that it leads a process group that a test signals as a terminal
// does, with SIGINT, SIGTERM and SIGHUP handled by default whatever the test's handling.
struct RunPlace {
  std::filesystem::path program;
  std::filesystem::path folder;
  std::vector<std::string> unset;
  std::vector<std::string> set;
  bool ownSession = false;
};

// Starts tidora `args` with its home at `home`, the user's home folder at `user` and the device
// folder at `device`, without waiting for it: its output goes to the file "out" in `outputs`, its
// error output to the file "err" there or, when `err` is not -1, to that pipe end. Answers its
// pid, or -1 with a test failure when it cannot be started.
inline pid_t startTidora(const std::vector<std::string>& args, const std::filesystem::path& home,
                         const std::filesystem::path& user, const std::filesystem::path& device,
                         const std::filesystem::path& outputs, const RunPlace& place = {},
                         int err = -1) {
  const std::filesystem::path program =
      place.program.empty()
          ? std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tidora"
          : place.program;
  std::vector<std::string> env = {"TIDORA_HOME=" + home.string(), "HOME=" + user.string(),
                                  "TIDORA_DEVICE_DIR=" + device.string()};
  env.insert(env.end(), place.set.begin(), place.set.end());
  platform::testing::ChildEnvironment environment(std::move(env), place.unset);
  std::vector<std::string> argStrings = {program.string()};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const std::filesystem::path outPath = outputs / "out", errPath = outputs / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (err < 0) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  } else {
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  }
  if (!place.folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, place.folder.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (place.ownSession) {
    sigset_t byDefault;
    sigemptyset(&byDefault);
    sigaddset(&byDefault, SIGINT);
    sigaddset(&byDefault, SIGTERM);
    sigaddset(&byDefault, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &byDefault);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
  }
  pid_t child = 0;
  const int failed =
      posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environment.envp());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return -1;
  }
  return child;
}

// tidora `args` as startTidora starts it, its error output in a file too, waited for.
inline ProgramRun runTidora(const std::vector<std::string>& args, const std::filesystem::path& home,
                            const std::filesystem::path& user, const std::filesystem::path& device,
                            const std::filesystem::path& outputs, const RunPlace& place = {}) {
  ProgramRun run;
  const pid_t child = startTidora(args, home, user, device, outputs, place);
  if (child < 0) return run;
  int wstatus = 0;
  if (waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  run.out = platform::readFileString(outputs / "out").value_or("");
  run.err = platform::readFileString(outputs / "err").value_or("");
  return run;
}

}  // namespace tidora::testing
