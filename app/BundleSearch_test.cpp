// Where the program finds its resources when TIDORA_BUNDLE does not say: run from any folder, the
// built program finds the resources beside it, else those of the tree it was built from, and
// warns only when neither holds the bundle. TIDORA_BUNDLE, when set, wins over both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/ProgramRunTestSupport.h"
#include "platform/foundation/TestSupport.h"

namespace tidora::app {
namespace {
namespace fs = std::filesystem;
using tidora::testing::ProgramRun;
using tidora::testing::RunPlace;
using tidora::testing::runTidora;

constexpr std::string_view kWarning = "the app bundle was not found";

// The tidora beside this test program, placed in `folder`: a second name for the same file where
// the file system allows it, else a copy.
fs::path placeProgram(const fs::path& folder) {
  const fs::path built = fs::read_symlink("/proc/self/exe").parent_path() / "tidora";
  const fs::path placed = folder / "tidora";
  std::error_code ec;
  fs::create_hard_link(built, placed, ec);
  if (ec) fs::copy_file(built, placed);
  return placed;
}

TEST(BundleSearchTest, TheProgramFindsItsResourcesFromAnyFolder) {
  struct Case {
    const char* name;
    bool elsewhere;       // the program is moved out of the build folder
    bool emptyBeside;     // an empty resources folder beside the moved program
    bool emptyBundleEnv;  // TIDORA_BUNDLE names an empty folder
    bool warns;
  };
  const Case cases[] = {
      {"in its build folder", false, false, false, false},
      {"moved out of the build folder", true, false, false, false},
      {"moved, with resources beside it", true, true, false, true},
      {"with TIDORA_BUNDLE set", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::testing::ScopedTempDir dir;
    const fs::path user = dir.makeFolder("user");
    const fs::path outputs = dir.makeFolder("outputs");
    RunPlace place;
    // Started from a folder that holds no resources of its own.
    place.folder = dir.makeFolder("elsewhere");
    if (c.elsewhere) place.program = placeProgram(dir.makeFolder("bin"));
    if (c.emptyBeside) dir.makeFolder("bin/resources");
    if (c.emptyBundleEnv) {
      place.set.push_back("TIDORA_BUNDLE=" + dir.makeFolder("empty").string());
    } else {
      place.unset.push_back("TIDORA_BUNDLE");
    }
    const ProgramRun run =
        runTidora({"history"}, dir / "home", user, dir / "device", outputs, place);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find(kWarning) != std::string::npos, c.warns) << run.err;
  }
}

}  // namespace
}  // namespace tidora::app
