#include "app/Preflight.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "src/common/ZNApp.h"

namespace tidora::app {
namespace {

namespace fs = std::filesystem;

// A folder made to take no new file, even for root: read-only, and immutable where the process
// may make it so. made() tells whether it takes none; what() is the reason a new file meets.
class ClosedFolder {
 public:
  explicit ClosedFolder(const fs::path& folder)
      : readOnly_(::chmod(folder.c_str(), 0555) == 0), immutable_(folder) {}
  bool made() const { return immutable_.made() || (readOnly_ && ::geteuid() != 0); }
  std::string what() const { return std::strerror(immutable_.made() ? EPERM : EACCES); }

 private:
  bool readOnly_;
  platform::testing::ScopedImmutable immutable_;
};

TEST(PreflightTest, AHomeThatCannotKeepFilesIsNamedBeforeAnythingRuns) {
  platform::testing::ScopedTempDir dir;
  dir.write("file", "not a folder");
  dir.write("home-with-file-library/Library", "not a folder");
  dir.makeFolder("read-only");
  chmod((dir / "read-only").c_str(), 0555);
  const ClosedFolder closed(dir.makeFolder("closed"));

  struct Case {
    const char* home;
    HomeUse use;
    const char* problem;  // nullptr: usable
    bool needsNonRoot = false;
    bool needsClosed = false;
  };
  const Case cases[] = {
      {"file", HomeUse::kWrite, "file is not a folder"},
      {"file", HomeUse::kRead, "is not a folder"},
      {"file/below", HomeUse::kWrite, "cannot be made"},
      {"home-with-file-library", HomeUse::kWrite, "Library is not a folder"},
      {"home-with-file-library", HomeUse::kRead, nullptr},
      {"read-only", HomeUse::kWrite, "read-only cannot be written", true},
      {"read-only", HomeUse::kRead, nullptr},
      {"closed", HomeUse::kWrite, "closed cannot be written", false, true},
      {"new/home", HomeUse::kWrite, nullptr},
      {"missing", HomeUse::kRead, nullptr},  // nothing kept yet
      {"file", HomeUse::kNone, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home);
    if (c.needsNonRoot && geteuid() == 0) continue;  // root writes into read-only folders
    if (c.needsClosed && !closed.made()) continue;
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
// and take a file, nothing but a file (or nothing) may stand at its name, and a file there must
// be one the writer may replace. The check makes no folder and leaves what is there as it was.
TEST(PreflightTest, AnOutputFileIsCheckedWhereItWillBeWritten) {
  platform::testing::ScopedTempDir dir;
  dir.write("a-file", "not a folder");
  dir.write("shots/old.png", "an old picture");
  dir.makeFolder("shots/a-folder.png");
  dir.makeFolder("read-only");
  chmod((dir / "read-only").c_str(), 0555);
  const ClosedFolder closed(dir.makeFolder("closed"));
  std::error_code ec;
  fs::create_symlink(dir / "shots/old.png", dir / "link.png", ec);
  ASSERT_FALSE(ec) << ec.message();
  // A file its folder would let go but that may not be replaced, even by root.
  dir.write("kept/kept.png", "a kept picture");
  fs::create_symlink(dir / "kept/kept.png", dir / "kept-link.png", ec);
  const platform::testing::ScopedImmutable kept(dir / "kept/kept.png");
  dir.write("kept/growing.png", "a picture that may only grow");
  const platform::testing::ScopedImmutable growing(dir / "kept/growing.png", FS_APPEND_FL);

  struct Case {
    const char* file;
    const char* problem;  // nullptr: writable
    bool needsNonRoot = false;
    bool needsImmutable = false;
    bool needsClosed = false;
  };
  const Case cases[] = {
      {"shots/new.png", nullptr},
      {"shots/old.png", nullptr},
      {"link.png", nullptr},
      {"missing/u.png", "missing/u.png cannot be written: there is no folder "},
      {"a-file/u.png", "a-file/u.png cannot be written: "},
      {"shots/a-folder.png", "a-folder.png cannot be written: a folder is there"},
      {"closed/p.png", "p.png cannot be written: its folder takes no file: ", false, false, true},
      {"read-only/p.png", "p.png cannot be written: its folder takes no file: ", true},
      {"kept/kept.png",
       "kept.png cannot be written: it cannot be replaced: Operation not permitted", false, true},
      {"kept-link.png", "kept-link.png cannot be written: it cannot be replaced: ", false, true},
      {"kept/growing.png",
       "growing.png cannot be written: it cannot be replaced: Operation not permitted", false,
       true},
      {"kept/new.png", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.needsNonRoot && geteuid() == 0) continue;  // root writes into read-only folders
    if (c.needsImmutable && !(kept.made() && growing.made())) continue;
    if (c.needsClosed && !closed.made()) continue;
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
  EXPECT_EQ(platform::listDirectory(dir / "kept"),
            (std::vector<std::string>{"growing.png", "kept.png"}));
  EXPECT_EQ(platform::readFileString(dir / "kept/kept.png").value_or(""), "a kept picture");
  chmod((dir / "read-only").c_str(), 0755);
}

// A probe that a killed run left in a folder, under its process id or another, keeps no later
// run from using the folder: every check probes under a name of its own and leaves the leftover
// where it is.
TEST(PreflightTest, AProbeLeftByAKilledRunKeepsNoCheckFromPassing) {
  const platform::testing::ScopedSandbox sandbox;
  platform::testing::ScopedTempDir dir;
  dir.write("shots/old.png", "an old picture");
  const fs::path home = platform::Sandbox::home();
  const fs::path pasteboards = platform::Sandbox::deviceFolder() / "Pasteboards";
  struct Case {
    const char* check;
    fs::path folder;
    std::function<std::optional<std::string>()> run;
  };
  const Case cases[] = {
      {"folder", dir / "shots", [&] { return checkWritableFolder(dir / "shots"); }},
      {"new file", dir / "shots", [&] { return checkWritableFile(dir / "shots/new.png"); }},
      {"earlier file", dir / "shots", [&] { return checkWritableFile(dir / "shots/old.png"); }},
      {"home", home, [&] { return checkHome(home, HomeUse::kWrite); }},
      {"device folder", pasteboards, [&] { return checkDeviceFolder(DeviceUse::kWrite); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check);
    const std::string byThisId = fmt::format(".tidora-probe-{}", getpid());
    ASSERT_TRUE(platform::createDirectories(c.folder / byThisId));
    ASSERT_TRUE(platform::writeFileAtomically(c.folder / ".tidora-probe-1", "left"));
    const std::optional<std::string> problem = c.run();
    EXPECT_FALSE(problem) << *problem;
    std::vector<std::string> probes = platform::listDirectory(c.folder);
    std::erase_if(probes, [](const std::string& name) { return !name.starts_with(".tidora"); });
    EXPECT_EQ(probes, (std::vector<std::string>{".tidora-probe-1", byThisId}));
  }
}

// The commands' checks of their output places say what is wrong in one line and pass an empty
// path, which asks for no output.
TEST(PreflightTest, AnOutputPlaceThatCannotBeWrittenIsOneLine) {
  platform::testing::ScopedTempDir dir;
  dir.write("a-file", "not a folder");
  const ClosedFolder closed(dir.makeFolder("closed"));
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
      {true, dir / "closed",
       "tidora: the gallery folder cannot be used: " + (dir / "closed").string() +
           " cannot be written: " + closed.what() + "\n"},
      {false, dir / "missing/u.png",
       "tidora: " + (dir / "missing/u.png").string() + " cannot be written: there is no folder " +
           (dir / "missing").string() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    if (c.path == dir / "closed" && !closed.made()) continue;
    ::testing::internal::CaptureStderr();
    const bool usable = c.folder ? outputFolderUsable(c.path.string(), "gallery folder")
                                 : outputFileUsable(c.path.string());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(usable, c.line.empty());
    EXPECT_EQ(err, c.line);
  }
}

// Every command given a place for its PNGs checks it before it shows, sends or keeps anything:
// one that cannot be written (a folder that takes no file, a file whose folder is missing or is
// a file, an earlier file that may not be replaced) ends the command at once, 1 with one line
// naming it and nothing printed on the output: no live message is marked shown, no badge
// cleared, no ping sent.
// Every host role points at a closed port here, so a command that went on would only fail there.
TEST(PreflightTest, EveryCommandChecksItsOutputPlaceBeforeItsWork) {
  const platform::testing::ScopedSandbox sandbox;
  // Figures a boost or a clean that went on could not act on: little memory in use, and less
  // free disk than a clean keeps for other programs.
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setSampleLaptop();
  fake->setMemory(platform::FakeSystemSource::memoryWith(8ull << 30, 6ull << 30));
  fake->setDisk(platform::DiskInfo{.totalBytes = 64ull << 30, .freeBytes = 10ull << 20});
  const platform::ScopedSystemSource source(fake);
  platform::testing::ScopedTempDir dir;
  const std::string file = dir.write("a-file", "not a folder").string();
  const std::string missingPng = (dir / "missing/out.png").string();
  const std::string pngUnderFile = (dir / "a-file/out.png").string();
  const std::string script = dir.write("day.txt", "wait 1\n").string();
  // A folder that takes no PNG, even for root.
  const std::string taken = dir.makeFolder("taken").string();
  const ClosedFolder closed(taken);
  platform::HostRoles& roles = platform::HostRoles::shared();
  for (const std::string& role : roles.roles()) roles.setOverride(role, "http://127.0.0.1:1");
  const std::string inFolder =
      "tidora: the screenshot folder cannot be used: " + taken + " cannot be written: ";
  const std::string fileMissing = "tidora: " + missingPng +
                                  " cannot be written: there is no folder " +
                                  (dir / "missing").string();
  const std::string fileUnderFile = "tidora: " + pngUnderFile + " cannot be written: " + file;
  // An earlier picture that may not be replaced, even by root.
  const std::string keptPng = dir.write("kept.png", "an earlier picture").string();
  const platform::testing::ScopedImmutable kept(keptPng);
  const std::string fileKept = "tidora: " + keptPng + " cannot be written: it cannot be replaced: ";

  struct Case {
    const char* command;
    std::function<int()> run;
    std::string line;  // the start of the one error line
    bool needsImmutable = false;
  };
  const Case cases[] = {
      {"update",
       [&] {
         ZNApp app;
         return runUpdate(missingPng, app);
       },
       fileMissing},
      {"update over a kept file",
       [&] {
         ZNApp app;
         return runUpdate(keptPng, app);
       },
       fileKept, true},
      {"push over a kept file",
       [&] {
         return runPush({.payload = R"({"aps":{"alert":"Hi","badge":2},"i":"42"})",
                         .state = "active",
                         .answer = "detail",
                         .screenshot = keptPng});
       },
       fileKept, true},
      {"ads --tap over a kept file", [&] { return runAds(keptPng, true, false); }, fileKept, true},
      {"push",
       [&] {
         return runPush({.payload = R"({"aps":{"alert":"Hi","badge":2},"i":"42"})",
                         .state = "active",
                         .answer = "detail",
                         .screenshot = pngUnderFile});
       },
       fileUnderFile},
      {"ads", [&] { return runAds(missingPng, true, false); }, fileMissing},
      {"ads page", [&] { return runAdsPage("http://127.0.0.1:1/ad", {}, {}, pngUnderFile); },
       fileUnderFile},
      {"screenshot", [&] { return runScreenshot(missingPng, 0); }, fileMissing},
      {"ads show", [&] { return runAdsShow("s", 0, taken); }, inFolder},
      {"boost --screen", [&] { return runBoostScreen(taken, ""); }, inFolder},
      {"clean --screen", [&] { return runCleanScreen(taken, ""); }, inFolder},
      {"launch --script",
       [&] {
         LaunchArguments launch;
         launch.scriptPath = script;
         launch.screenshotDir = taken;
         return runLaunch(launch);
       },
       inFolder},
      {"launch --url",
       [&] {
         LaunchArguments launch;
         launch.url = "vantrel-ktidora://boostnow";
         launch.screenshotDir = taken;
         return runLaunch(launch);
       },
       inFolder},
      {"lirra login", [&] { return runLirraLogin({.screenshotDir = taken}); }, inFolder},
      {"lirra compose", [&] { return runLirraCompose({.screenshotDir = taken, .text = "hi"}); },
       inFolder},
      {"tuno login", [&] { return runTunoLogin({.screenshotDir = taken}); }, inFolder},
      {"pennon login", [&] { return runPennonLogin({.screenshotDir = taken}); }, inFolder},
      {"share compose", [&] { return runShareCompose({.text = "hi", .screenshotDir = taken}); },
       inFolder},
      {"share", [&] { return runShare({.screenshotDir = taken}); }, inFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (c.needsImmutable && !kept.made()) continue;
    if (c.line == inFolder && !closed.made()) continue;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = c.run();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kExitFailed) << err;
    EXPECT_TRUE(err.starts_with(c.line)) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(out, "");
  }
  roles.clearOverrides();
  EXPECT_EQ(platform::readFileString(file).value_or(""), "not a folder");
  EXPECT_EQ(platform::readFileString(keptPng).value_or(""), "an earlier picture");
  EXPECT_FALSE(fs::exists(dir / "missing"));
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
