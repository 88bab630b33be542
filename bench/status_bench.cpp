// `tidora status` as a person runs it: a fresh process that starts, prints the machine's figures
// and ends, in a temporary home. Most of its time is the start itself, loading the program's
// shared libraries, so the counters say how many it loaded and how many of them were the web
// engine's, which a command that shows no page must not load.
//
// For comparison, TIDORA_STATUS_BASELINE may name another tidora program (a build without the
// web view, say), which is measured the same way beside this build's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/TemporaryFolder.h"

extern char** environ;

namespace {

// The environment of this process with `extra` added.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Runs `program status` with its output thrown away; true when it exited 0.
bool runStatus(const std::string& program, std::vector<std::string> env) {
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program;
  std::string command = "status";
  char* argv[] = {path.data(), command.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The shared objects one run of `program status` loaded, as the dynamic linker reports each
// (LD_DEBUG=files): all of them, and the web engine's.
struct Loaded {
  int all = 0;
  int engine = 0;
};

Loaded loadedBy(const std::string& program, const std::filesystem::path& home) {
  const std::filesystem::path log = home / "loaded";
  Loaded loaded;
  if (!runStatus(program, environmentWith({"TIDORA_HOME=" + home.string(), "LD_DEBUG=files",
                                           "LD_DEBUG_OUTPUT=" + log.string()}))) {
    return loaded;
  }
  for (const auto& entry : std::filesystem::directory_iterator(home)) {
    if (!entry.path().filename().string().starts_with("loaded.")) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.find("generating link map") == std::string::npos) continue;
      ++loaded.all;
      for (const char* engine :
           {"libwebkit2gtk", "libjavascriptcoregtk", "libgtk-3", "libgdk-3", "tidora-webengine"}) {
        if (line.find(engine) != std::string::npos) ++loaded.engine;
      }
    }
  }
  return loaded;
}

void measureStatus(benchmark::State& state, const std::string& program) {
  const bench::TemporaryFolder home;
  if (home.path().empty()) return state.SkipWithError("no temporary folder");
  const std::vector<std::string> env = environmentWith({"TIDORA_HOME=" + home.path().string()});
  for (auto _ : state) {
    if (!runStatus(program, env)) return state.SkipWithError(("no status from " + program).c_str());
  }
  const Loaded loaded = loadedBy(program, home.path());
  state.counters["shared_objects"] = loaded.all;
  state.counters["engine_objects"] = loaded.engine;
}

void BM_Status(benchmark::State& state) {
  measureStatus(state, TIDORA_PROGRAM);
}
BENCHMARK(BM_Status)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatusOfTheBaseline(benchmark::State& state) {
  const char* baseline = std::getenv("TIDORA_STATUS_BASELINE");
  if (!baseline || !*baseline) return state.SkipWithError("TIDORA_STATUS_BASELINE is not set");
  measureStatus(state, baseline);
}
BENCHMARK(BM_StatusOfTheBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
