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

TEST_F(SandboxTest, FoldersAreCreatedUnderTheHomeOnFirstUse) {
  const fs::path home = root_ / "not" / "yet" / "there";
  Sandbox::setHome(home);
  struct Case {
    fs::path (*folder)();
    fs::path expected;
  } cases[] = {
      {&Sandbox::home, home},
      {&Sandbox::documents, home / "Documents"},
      {&Sandbox::library, home / "Library"},
      {&Sandbox::preferences, home / "Library" / "Preferences"},
      {&Sandbox::caches, home / "Library" / "Caches"},
      {&Sandbox::applicationSupport, home / "Library" / "Application Support"},
      {&Sandbox::tmp, home / "tmp"},
  };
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

}  // namespace
}  // namespace platform
