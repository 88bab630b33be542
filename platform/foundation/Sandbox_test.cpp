#include "platform/foundation/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

class SandboxTest : public ::testing::Test {
 protected:
  void TearDown() override { Sandbox::setHome({}); }

  testing::ScopedTempDir root_;
};

TEST_F(SandboxTest, FoldersAreCreatedUnderTheHomeOnFirstUseAndNotWhenOnlyLookedAt) {
  const fs::path home = root_ / "not" / "yet" / "there";
  Sandbox::setHome(home);
  using Folder = Sandbox::Folder;
  struct Case {
    fs::path (*folder)();
    Folder folderName;
    fs::path expected;
  } cases[] = {
      {&Sandbox::documents, Folder::kDocuments, home / "Documents"},
      {&Sandbox::library, Folder::kLibrary, home / "Library"},
      {&Sandbox::preferences, Folder::kPreferences, home / "Library" / "Preferences"},
      {&Sandbox::caches, Folder::kCaches, home / "Library" / "Caches"},
      {&Sandbox::applicationSupport, Folder::kApplicationSupport,
       home / "Library" / "Application Support"},
      {&Sandbox::tmp, Folder::kTmp, home / "tmp"},
  };
  // Looking creates nothing, not even the home.
  EXPECT_EQ(Sandbox::home(), home);
  for (const Case& c : cases) EXPECT_EQ(Sandbox::pathOf(c.folderName), c.expected);
  EXPECT_FALSE(fs::exists(root_ / "not"));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.string());
    EXPECT_EQ(c.folder(), c.expected);
    EXPECT_TRUE(isDirectory(c.expected));
  }
}

TEST_F(SandboxTest, TmpDirectoryIsAPrefixForFileNames) {
  Sandbox::setHome(root_.path());
  const std::string tmp = Sandbox::tmpDirectory();
  ASSERT_FALSE(tmp.empty());
  EXPECT_EQ(tmp.back(), '/');
  EXPECT_EQ(fs::path(tmp + "fill.dat").parent_path(), root_ / "tmp");
  EXPECT_TRUE(isDirectory(tmp));
}

TEST_F(SandboxTest, EmptyHomeGoesBackToTheEnvironment) {
  const char* saved = std::getenv("TIDORA_HOME");
  const std::string previous = saved ? saved : "";
  ::setenv("TIDORA_HOME", (root_ / "from-env").c_str(), 1);

  Sandbox::setHome(root_ / "override");
  EXPECT_EQ(Sandbox::preferences(), root_ / "override" / "Library" / "Preferences");
  Sandbox::setHome({});
  EXPECT_EQ(Sandbox::preferences(), root_ / "from-env" / "Library" / "Preferences");

  if (saved) {
    ::setenv("TIDORA_HOME", previous.c_str(), 1);
  } else {
    ::unsetenv("TIDORA_HOME");
  }
}

TEST_F(SandboxTest, TheDeviceFolderComesFromTheEnvironmentOrAnOverride) {
  const char* saved = std::getenv("TIDORA_DEVICE_DIR");
  const std::string previous = saved ? saved : "";
  ::setenv("TIDORA_DEVICE_DIR", (root_ / "device-from-env").c_str(), 1);

  Sandbox::setDeviceFolder(root_ / "device-override");
  EXPECT_EQ(Sandbox::deviceFolder(), root_ / "device-override");
  Sandbox::setDeviceFolder({});
  EXPECT_EQ(Sandbox::deviceFolder(), root_ / "device-from-env");
  EXPECT_FALSE(fileExists(root_ / "device-from-env")) << "asking creates nothing";

  if (saved) {
    ::setenv("TIDORA_DEVICE_DIR", previous.c_str(), 1);
  } else {
    ::unsetenv("TIDORA_DEVICE_DIR");
  }
}

TEST(ScopedSandboxTest, TheDeviceFolderIsATemporaryOneOutsideTheHome) {
  std::filesystem::path device;
  {
    testing::ScopedSandbox sandbox;
    device = Sandbox::deviceFolder();
    EXPECT_NE(device.parent_path(), sandbox.path());
    EXPECT_FALSE(device.string().starts_with(sandbox.path().string()));
    EXPECT_TRUE(device.filename().string().starts_with("tidora-test-"));
  }
  EXPECT_FALSE(std::filesystem::exists(device));
}

// A test that makes a sandbox of its own inside its fixture's must find the fixture's home
// again afterwards, not the user's real one.
TEST(ScopedSandboxTest, ASandboxInsideAnotherGivesTheOuterOneBack) {
  testing::ScopedSandbox outer;
  const fs::path outerDevice = Sandbox::deviceFolder();
  {
    testing::ScopedSandbox inner;
    EXPECT_EQ(Sandbox::home(), inner.path());
  }
  EXPECT_EQ(Sandbox::home(), outer.path());
  EXPECT_EQ(Sandbox::deviceFolder(), outerDevice);
}

}  // namespace
}  // namespace platform
