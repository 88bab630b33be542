#include "app/Preflight.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/foundation/FileUtil.h"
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

// An output file is checked where it will be written, before the work: its folder must be there
// and take a file, and nothing but a file (or nothing) may stand at its name. The check makes
// no folder and leaves what is there as it was.
TEST(PreflightTest, AnOutputFileIsCheckedWhereItWillBeWritten) {
  platform::testing::ScopedTempDir dir;
  dir.write("a-file", "not a folder");
  dir.write("shots/old.png", "an old picture");
  dir.makeFolder("shots/a-folder.png");
  dir.makeFolder("read-only");
  chmod((dir / "read-only").c_str(), 0555);
  dir.makeFolder(fmt::format("probe-taken/.tidora-probe-{}", getpid()));
  std::error_code ec;
  fs::create_symlink(dir / "shots/old.png", dir / "link.png", ec);
  ASSERT_FALSE(ec) << ec.message();

  struct Case {
    const char* file;
    const char* problem;  // nullptr: writable
    bool needsNonRoot = false;
  };
  const Case cases[] = {
      {"shots/new.png", nullptr},
      {"shots/old.png", nullptr},
      {"link.png", nullptr},
      {"missing/u.png", "missing/u.png cannot be written: there is no folder "},
      {"a-file/u.png", "a-file/u.png cannot be written: "},
      {"shots/a-folder.png", "a-folder.png cannot be written: a folder is there"},
      {"probe-taken/p.png", "p.png cannot be written: its folder takes no file: "},
      {"read-only/p.png", "p.png cannot be written: its folder takes no file: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.needsNonRoot && geteuid() == 0) continue;  // root writes into read-only folders
    const auto problem = checkWritableFile(dir / c.file);
    if (c.problem == nullptr) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem);
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
      EXPECT_EQ(problem->find('\n'), std::string::npos);
    }
  }
  // A file in the folder's place is named as such.
  EXPECT_NE(checkWritableFile(dir / "a-file/u.png")->find("a-file is not a folder"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_FALSE(fs::exists(dir / "shots/new.png"));
  EXPECT_EQ(platform::readFileString(dir / "shots/old.png").value_or(""), "an old picture");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shots"), fs::directory_iterator()), 2);
  chmod((dir / "read-only").c_str(), 0755);
}

// The commands' checks of their output places say what is wrong in one line and pass an empty
// path, which asks for no output.
TEST(PreflightTest, AnOutputPlaceThatCannotBeWrittenIsOneLine) {
  platform::testing::ScopedTempDir dir;
  dir.write("a-file", "not a folder");
  dir.makeFolder(fmt::format("probe-taken/.tidora-probe-{}", getpid()));
  struct Case {
    bool folder;
    fs::path path;
    std::string line;  // "": usable
  };
  const Case cases[] = {
      {true, "", ""},
      {false, "", ""},
      {true, dir / "new/shots", ""},
      {false, dir / "new/shots/u.png", ""},
      {true, dir / "a-file",
       "tidora: the gallery folder cannot be used: " + (dir / "a-file").string() +
           " is not a folder\n"},
      {true, dir / "probe-taken",
       "tidora: the gallery folder cannot be used: " + (dir / "probe-taken").string() +
           " cannot be written: Is a directory\n"},
      {false, dir / "missing/u.png",
       "tidora: " + (dir / "missing/u.png").string() + " cannot be written: there is no folder " +
           (dir / "missing").string() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    ::testing::internal::CaptureStderr();
    const bool usable = c.folder ? outputFolderUsable(c.path.string(), "gallery folder")
                                 : outputFileUsable(c.path.string());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(usable, c.line.empty());
    EXPECT_EQ(err, c.line);
  }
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
