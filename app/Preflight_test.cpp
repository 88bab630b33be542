#include "app/Preflight.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <fmt/core.h>

#include "platform/foundation/TestSupport.h"

namespace tidora::app {
namespace {

namespace fs = std::filesystem;

TEST(PreflightTest, AHomeThatCannotKeepFilesIsNamedBeforeAnythingRuns) {
  platform::testing::ScopedTempDir dir;
  dir.write("file", "not a folder");
  dir.write("home-with-file-library/Library", "not a folder");
  dir.makeFolder("read-only");
  chmod((dir / "read-only").c_str(), 0555);
  // A probe that cannot be written stands in for a folder that takes no files, even as root.
  dir.makeFolder(fmt::format("probe-taken/.tidora-probe-{}", getpid()));

  struct Case {
    const char* home;
    HomeUse use;
    const char* problem;  // nullptr: usable
    bool needsNonRoot = false;
  };
  const Case cases[] = {
      {"file", HomeUse::kWrite, "file is not a folder"},
      {"file", HomeUse::kRead, "is not a folder"},
      {"file/below", HomeUse::kWrite, "cannot be made"},
      {"home-with-file-library", HomeUse::kWrite, "Library is not a folder"},
      {"home-with-file-library", HomeUse::kRead, nullptr},
      {"read-only", HomeUse::kWrite, "read-only cannot be written", true},
      {"read-only", HomeUse::kRead, nullptr},
      {"probe-taken", HomeUse::kWrite, "probe-taken cannot be written"},
      {"new/home", HomeUse::kWrite, nullptr},
      {"missing", HomeUse::kRead, nullptr},  // nothing kept yet
      {"file", HomeUse::kNone, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home);
    if (c.needsNonRoot && geteuid() == 0) continue;  // root writes into read-only folders
    const auto problem = checkHome(dir / c.home, c.use);
    if (c.problem == nullptr) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem);
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
      EXPECT_EQ(problem->find('\n'), std::string::npos);
    }
  }
  // A usable home has its folders afterwards and no probe left in them.
  EXPECT_TRUE(fs::is_directory(dir / "new/home/Library/Preferences"));
  EXPECT_TRUE(fs::is_directory(dir / "new/home/tmp"));
  EXPECT_TRUE(fs::is_empty(dir / "new/home/tmp"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
  chmod((dir / "read-only").c_str(), 0755);
}

TEST(PreflightTest, ABundleNeedsAnInfoPlistThatNamesIt) {
  platform::testing::ScopedTempDir dir;
  dir.makeFolder("empty");
  dir.write("nameless/Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleName</key><string>Tidora</string></dict></plist>\n");
  dir.write("damaged/Info.plist", "<plist><dict><key>");
  struct Case {
    fs::path bundle;
    const char* problem;
  };
  const Case cases[] = {
      {dir / "missing", "is not a folder"},
      {dir / "empty", "has no Info.plist"},
      {dir / "nameless", "names no bundle"},
      {dir / "damaged", "names no bundle"},
      {platform::testing::sourcePath("resources"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundle.string());
    const auto problem = checkBundle(c.bundle);
    if (c.problem == nullptr) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem);
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    }
  }
}

}  // namespace
}  // namespace tidora::app
