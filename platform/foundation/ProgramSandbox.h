// The homes a test program runs in. Every test program (the tests' common main, the fuzz
// replays) takes one first thing: a private temporary folder that becomes the app's home, the
// device folder and the user's home with its data, cache and config folders, whatever the
// caller's environment names, and the caller's host table is dropped. It holds the temporary
// folder (TMPDIR) too. So code that falls back to a default home, in the program or in a program
// it starts, writes into the temporary folder and never into the homes of whoever runs the tests,
// and what a program or its children leave in the temporary folder goes with it. Meanwhile the
// caller's own homes are watched: whatever appeared, changed or went there during the run is
// told at the end. It fails the program when the program's own processes changed the home (the
// platform's writers leave a sign of each such change in the private folder: WriteSigns.h); a
// change that no process of the program made (the user's own tidora, a shell) is only told.
// Test programs only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform::testing {

class ProgramSandbox {
 public:
  // Names the private folder in the environment of the program and of what it starts. A test
  // program started with it naming a folder (by a test, or as a death test's child) runs in the
  // homes it was given: its starter's sandbox holds it.
  static constexpr char kVariable[] = "TIDORA_TEST_HOMES";

  // Notes the caller's homes from the environment (TIDORA_HOME, TIDORA_DEVICE_DIR and the
  // defaults under HOME) and lists them, makes the private folder and points the environment at
  // it. Call it in main before any thread starts; throws std::runtime_error, naming the folder,
  // when the private folder cannot be made.
  ProgramSandbox();
  // Removes the private folder with everything in it. The environment keeps naming it.
  ~ProgramSandbox();
  ProgramSandbox(const ProgramSandbox&) = delete;
  ProgramSandbox& operator=(const ProgramSandbox&) = delete;

  // Runs `tests` (the program's own main) in a sandbox made for it, unless kVariable names one.
  // Answers what `tests` answered, or 1 after a line "<program>: why" on the error output for
  // each home of the caller's that the program's processes changed meanwhile, or when the
  // sandbox could not be made (then `tests` does not run). A home that changed otherwise gets a
  // line too, and leaves the answer as it is. `program` is the program's argv[0].
  static int run(const char* program, const std::function<int()>& tests);

  // A home of the caller's where something appeared, changed or went since the start: the line
  // that names the first few such entries, and whether the program's own processes left a sign
  // of a change there.
  struct HomeChange {
    std::string line;
    bool byTheTests = false;
  };
  // One for each home that changed; empty when the homes are as they were. Reads no file's
  // contents but the signs, and at most a few thousand entries of each home.
  std::vector<HomeChange> changes() const;

  // The caller's homes that the program's sandbox watches, as found at its start; empty before
  // a sandbox was made. For a test that shows that the watch holds.
  static std::vector<std::filesystem::path> callerHomes();

 private:
  struct Stamp {
    int64_t modified = 0;  // nanoseconds
    int64_t size = 0;
    bool folder = false;
    uint64_t inode = 0;  // a file replaced by another has a new one
    bool operator==(const Stamp&) const = default;
  };
  // A home as found: its entries by path relative to it ("" for the home itself).
  struct Listing {
    std::filesystem::path root;
    bool exists = false;
    bool complete = true;  // false when the walk stopped at its bound
    std::map<std::string, Stamp> entries;
  };

  static Listing list(const std::filesystem::path& root);
  // What changed in the home `before` lists, in words ("Library/x appeared, ..."); "" for nothing.
  static std::string changesOf(const Listing& before);

  std::filesystem::path root_;
  std::vector<Listing> homes_;
};

}  // namespace platform::testing
