// Folder installs of zip packages: a good package replaces the folder whole, and every kind of
// bad package (or a failed step) leaves the previous folder exactly as it was, with no half
// unpacked sibling and nothing written outside.
#include "src/common/PackageInstall.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/foundation/TestSupport.h"
#include "tools/peers/ZipBuilder.h"

namespace tidora {
namespace {

namespace fs = std::filesystem;

class PackageInstallTest : public ::testing::Test {
 protected:
  fs::path folder() const { return dir_ / "Documents" / "remoteBlackList"; }

  fs::path zipOf(const std::vector<platform::ZipEntry>& entries, const fs::path& where) const {
    const auto bytes = platform::makeZip(entries);
    EXPECT_TRUE(bytes.has_value());
    return dir_.write(fs::relative(where, dir_.path()), bytes.value_or(""));
  }

  // The previous install: a bundle and the package it came from.
  void installPrevious() const {
    dir_.write("Documents/remoteBlackList/remoteblacklist.bundle/blacklistlocal.plist", "old");
    dir_.write("Documents/remoteBlackList/old.txt", "kept");
  }
  void expectPrevious() const {
    EXPECT_EQ(read(folder() / "remoteblacklist.bundle" / "blacklistlocal.plist"), "old");
    EXPECT_EQ(read(folder() / "old.txt"), "kept");
  }

  // Only the folder itself is left in its parent: no fresh or moved-aside sibling.
  void expectNoSiblings() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder().parent_path())) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::set<std::string>{"remoteBlackList"});
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  platform::testing::ScopedTempDir dir_;
};

TEST_F(PackageInstallTest, GoodPackageReplacesTheFolderWhole) {
  installPrevious();
  const fs::path zip = zipOf({{"remoteblacklist.bundle/", ""},
                              {"remoteblacklist.bundle/blacklistlocal.plist", "new"},
                              {"remoteblacklist.bundle/app.jpg", "jpg"}},
                             folder() / "RemoteBlackListBundle.zip");
  std::string error;
  ASSERT_TRUE(installZipPackage(zip, folder(), {}, &error)) << error;
  EXPECT_EQ(read(folder() / "remoteblacklist.bundle" / "blacklistlocal.plist"), "new");
  EXPECT_EQ(read(folder() / "remoteblacklist.bundle" / "app.jpg"), "jpg");
  // The old files and the package that lay in the old folder went with it.
  EXPECT_FALSE(fs::exists(folder() / "old.txt"));
  EXPECT_FALSE(fs::exists(zip));
  expectNoSiblings();
}

TEST_F(PackageInstallTest, MakesTheMissingFolderAndItsParents) {
  const fs::path zip = zipOf({{"a.plist", "x"}}, dir_ / "in.zip");
  const fs::path deep = dir_ / "Documents" / "a" / "b" / "pkg";
  ASSERT_TRUE(installZipPackage(zip, deep));
  EXPECT_EQ(read(deep / "a.plist"), "x");
}

TEST_F(PackageInstallTest, BadPackageLeavesThePreviousFolder) {
  const std::string plist = "<plist><array/></plist>";
  const std::string good =
      *platform::makeZip({{"remoteblacklist.bundle/blacklistlocal.plist", std::string(4000, 'p')}});
  std::string corrupted = good;
  corrupted[30 + 43 + 5] ^= 0x55;  // inside the deflated data, past the header and the name
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"not a zip", "<html>404</html>"},
      {"empty", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"corrupted data", corrupted},
      {"parent step", *platform::makeZip({{"ok.plist", plist}, {"../escaped.plist", plist}})},
      {"hidden parent step", *platform::makeZip({{"a/../../escaped.plist", plist}})},
      {"absolute path", *platform::makeZip({{"/tmp/escaped.plist", plist}})},
      {"backslash", *platform::makeZip({{"..\\escaped.plist", plist}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    installPrevious();
    const fs::path zip = dir_.write("Documents/remoteBlackList/RemoteBlackListBundle.zip", c.bytes);
    std::string error;
    EXPECT_FALSE(installZipPackage(zip, folder(), {}, &error));
    EXPECT_FALSE(error.empty());
    expectPrevious();
    EXPECT_TRUE(fs::exists(zip));
    expectNoSiblings();
    EXPECT_FALSE(fs::exists(dir_ / "Documents" / "escaped.plist"));
    EXPECT_FALSE(fs::exists(dir_ / "escaped.plist"));
  }
}

TEST_F(PackageInstallTest, PackageTheCheckRefusesLeavesThePreviousFolder) {
  installPrevious();
  const fs::path zip = zipOf({{"readme.txt", "no list"}}, dir_ / "in.zip");
  fs::path seen;
  const auto check = [&](const fs::path& unpacked) {
    seen = unpacked;
    return fs::exists(unpacked / "remoteblacklist.bundle" / "blacklistlocal.plist");
  };
  EXPECT_FALSE(installZipPackage(zip, folder(), check));
  // The check saw the unpacked files beside the folder, not in it.
  EXPECT_EQ(seen.parent_path(), folder().parent_path());
  EXPECT_NE(seen, folder());
  expectPrevious();
  expectNoSiblings();
}

TEST_F(PackageInstallTest, MissingZipOrBlockedParentChangesNothing) {
  installPrevious();
  EXPECT_FALSE(installZipPackage(dir_ / "missing.zip", folder()));
  expectPrevious();
  expectNoSiblings();

  const fs::path zip = zipOf({{"a.plist", "x"}}, dir_ / "in.zip");
  const fs::path blocker = dir_.write("blocker", "file");
  std::string error;
  EXPECT_FALSE(installZipPackage(zip, blocker / "pkg", {}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(read(blocker), "file");
}

// What stands at the zip's name is read only when it is a regular file of a package's size: a
// FIFO is not waited on, and a file past the bound is not read into memory.
TEST_F(PackageInstallTest, AZipThatIsNoFileOrTooLargeChangesNothing) {
  const fs::path fifo = dir_ / "fifo.zip";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path large = dir_ / "large.zip";
  std::ofstream(large).close();
  fs::resize_file(large, kLargestZipPackage + 1);  // sparse: no disk is filled
  for (const fs::path& zip : {fifo, large}) {
    SCOPED_TRACE(zip.filename().string());
    installPrevious();
    std::string error;
    EXPECT_FALSE(installZipPackage(zip, folder(), {}, &error));
    EXPECT_NE(error.find(zip.string()), std::string::npos) << error;
    expectPrevious();
    expectNoSiblings();
  }
}

}  // namespace
}  // namespace tidora
