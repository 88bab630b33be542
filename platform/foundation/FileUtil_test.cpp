#include "platform/foundation/FileUtil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UntrustedFiles.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

class FileUtilTest : public ::testing::Test {
 protected:
  fs::path write(const fs::path& relative, std::string_view content) {
    fs::path path = root_ / relative;
    createDirectories(path.parent_path());
    EXPECT_TRUE(writeFileAtomically(path, content));
    return path;
  }

  testing::ScopedTempDir root_;
};

TEST_F(FileUtilTest, ReadFileAnswersBytesOrNothing) {
  std::string binary("a\0b\xff", 4);
  write("bin", binary);
  write("empty", "");
  EXPECT_EQ(readFileString(root_ / "bin"), binary);
  auto empty = readFile(root_ / "empty");
  ASSERT_TRUE(empty);  // an empty file is content, not a failure
  EXPECT_TRUE(empty->empty());

  std::string error;
  EXPECT_FALSE(readFile(root_ / "missing", &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  error.clear();
  EXPECT_FALSE(readFile(root_.path(), &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(FileUtilTest, ReadFileReadsFilesThatReportNoSize) {
  auto status = readFileString("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("Name:"), std::string::npos);
}

TEST_F(FileUtilTest, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporary) {
  fs::path path = write("prefs.plist", std::string(10000, 'x'));
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);

  // A reader that opened the old file keeps seeing all of it: the new file is a new inode that
  // replaced the name, not the old one rewritten in place.
  int oldFd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(oldFd, 0);
  ASSERT_TRUE(writeFileAtomically(path, std::string_view("short")));
  struct stat oldStat {};
  ASSERT_EQ(::fstat(oldFd, &oldStat), 0);
  EXPECT_EQ(oldStat.st_size, 10000);
  ::close(oldFd);

  EXPECT_EQ(readFileString(path), "short");
  EXPECT_EQ(listDirectory(root_.path()), std::vector<std::string>{"prefs.plist"});
  struct stat newStat {};
  ASSERT_EQ(::stat(path.c_str(), &newStat), 0);
  EXPECT_EQ(newStat.st_mode & 07777, 0600u);  // the replaced file's permissions carry over
}

TEST_F(FileUtilTest, FailedAtomicWriteLeavesTheFolderAsItWas) {
  std::string error;
  EXPECT_FALSE(writeFileAtomically(root_ / "no-such-folder" / "f", std::string_view("x"), &error));
  EXPECT_FALSE(error.empty());

  // The rename cannot replace a folder: the temporary file written next to it must go away.
  createDirectories(root_ / "taken" / "child");
  EXPECT_FALSE(writeFileAtomically(root_ / "taken", std::string_view("x")));
  EXPECT_EQ(listDirectory(root_.path()), std::vector<std::string>{"taken"});
  EXPECT_TRUE(isDirectory(root_ / "taken" / "child"));
}

// A rename puts a plain file wherever it lands, so only a regular file may be replaced. Real
// devices are never touched here: the decision is asked of their file type.
TEST(AtomicWriteTargetTest, OnlyRegularFilesMayBeReplaced) {
  struct Case {
    mode_t mode;
    bool allowed;
    const char* kind;
  } cases[] = {
      {S_IFREG | 0644, true, ""},
      {S_IFCHR | 0666, false, "a character device"},
      {S_IFBLK | 0660, false, "a block device"},
      {S_IFIFO | 0644, false, "a FIFO"},
      {S_IFSOCK | 0755, false, "a socket"},
      {S_IFDIR | 0755, false, "a folder"},
      {S_IFLNK | 0777, false, "a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string kind;
    EXPECT_EQ(mayReplaceItemOfMode(c.mode, &kind), c.allowed);
    EXPECT_EQ(kind, c.kind);
  }
}

class SpecialFileTest : public FileUtilTest {
 protected:
  // Binds a Unix socket at `path` and closes it again: the socket's name stays behind.
  static bool makeSocket(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (name.size() >= sizeof address.sun_path) return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
  }

  static mode_t typeAt(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
  }
};

TEST_F(SpecialFileTest, AtomicWritesRefuseWhatIsNoRegularFile) {
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0644), 0);
  ASSERT_TRUE(makeSocket(root_ / "sock"));
  createDirectories(root_ / "empty-folder");
  fs::create_symlink("fifo", root_ / "link-to-fifo");

  struct Case {
    const char* name;
    mode_t type;  // what must still be there afterwards
    const char* said;
  } cases[] = {
      {"fifo", S_IFIFO, "a FIFO"},
      {"sock", S_IFSOCK, "a socket"},
      {"empty-folder", S_IFDIR, "a folder"},
      {"link-to-fifo", S_IFLNK, "the target of"},
  };
  const fs::path finished = write("finished", "new bytes");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(writeFileAtomically(root_ / c.name, std::string_view("png"), &error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(replaceFileWith(root_ / c.name, finished, &error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_EQ(typeAt(root_ / c.name), c.type);
  }
  EXPECT_EQ(typeAt(root_ / "fifo"), static_cast<mode_t>(S_IFIFO));
  EXPECT_EQ(readFileString(finished), "new bytes");  // left to the caller
  // Nothing half-written stays behind next to them.
  EXPECT_EQ(listDirectory(root_.path()),
            (std::vector<std::string>{"empty-folder", "fifo", "finished", "link-to-fifo", "sock"}));
}

TEST_F(SpecialFileTest, AtomicWritesFollowSymlinksAndKeepThem) {
  const fs::path file = write("data/real.png", "old");
  createDirectories(root_ / "links");
  fs::create_symlink("../data/real.png", root_ / "links" / "one");
  fs::create_symlink(root_ / "links" / "one", root_ / "two");  // a chain, absolute then relative
  fs::create_symlink("data/new.png", root_ / "dangling");
  fs::create_symlink("loop-b", root_ / "loop-a");
  fs::create_symlink("loop-a", root_ / "loop-b");

  ASSERT_TRUE(writeFileAtomically(root_ / "two", std::string_view("through two links")));
  EXPECT_EQ(readFileString(file), "through two links");
  EXPECT_EQ(typeAt(root_ / "two"), static_cast<mode_t>(S_IFLNK));
  EXPECT_EQ(typeAt(root_ / "links" / "one"), static_cast<mode_t>(S_IFLNK));

  const fs::path finished = write("finished", "moved in");
  ASSERT_TRUE(replaceFileWith(root_ / "links" / "one", finished));
  EXPECT_EQ(readFileString(file), "moved in");
  EXPECT_FALSE(fileExists(finished));
  EXPECT_EQ(typeAt(root_ / "links" / "one"), static_cast<mode_t>(S_IFLNK));

  // A link to nothing yet makes its target, as writing through it would.
  ASSERT_TRUE(writeFileAtomically(root_ / "dangling", std::string_view("created")));
  EXPECT_EQ(readFileString(root_ / "data" / "new.png"), "created");
  EXPECT_EQ(typeAt(root_ / "dangling"), static_cast<mode_t>(S_IFLNK));

  std::string error;
  EXPECT_FALSE(writeFileAtomically(root_ / "loop-a", std::string_view("x"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(listDirectory(root_ / "data"), (std::vector<std::string>{"new.png", "real.png"}));
}

// A file that others may have put in place is read only when it is a regular file within the
// bound: nothing else is followed, waited on or read, and a missing file is told apart.
TEST_F(SpecialFileTest, ReadRegularFileReadsNothingButARegularFileWithinItsBound) {
  const fs::path outside = write("outside/kept", "outside bytes");
  write("folder/regular", "regular bytes");
  ASSERT_EQ(::mkfifo((root_ / "folder" / "fifo").c_str(), 0644), 0);
  ASSERT_TRUE(makeSocket(root_ / "folder" / "sock"));
  createDirectories(root_ / "folder" / "sub");
  fs::create_symlink(outside, root_ / "folder" / "link");
  // Far beyond the bound without a byte on the disk.
  const fs::path sparse = write("folder/sparse", "");
  ASSERT_EQ(::truncate(sparse.c_str(), 1 << 30), 0);

  struct Case {
    const char* name;
    LinkAtPath links;
    std::optional<std::string> bytes;
    const char* said;  // a part of the error
    bool missing;
  } cases[] = {
      {"regular", LinkAtPath::kRefuse, "regular bytes", "", false},
      {"link", LinkAtPath::kFollow, "outside bytes", "", false},
      {"link", LinkAtPath::kRefuse, std::nullopt, "is a symbolic link", false},
      {"fifo", LinkAtPath::kRefuse, std::nullopt, "is a FIFO", false},
      {"sock", LinkAtPath::kRefuse, std::nullopt, "", false},
      {"sub", LinkAtPath::kRefuse, std::nullopt, "is a folder", false},
      {"sparse", LinkAtPath::kRefuse, std::nullopt, "holds more than 64 bytes", false},
      {"missing", LinkAtPath::kRefuse, std::nullopt, "No such file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    bool missing = !c.missing;
    const std::optional<Data> bytes =
        readRegularFile(root_ / "folder" / c.name, 64, &error, &missing, c.links);
    EXPECT_EQ(bytes ? std::optional(std::string(bytes->begin(), bytes->end())) : std::nullopt,
              c.bytes);
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_EQ(missing, c.missing);
  }
  EXPECT_EQ(readFileString(outside), "outside bytes");
  EXPECT_EQ(typeAt(root_ / "folder" / "fifo"), static_cast<mode_t>(S_IFIFO));
}

// The writer for a folder that others write in too replaces a link at the name by its file and
// never writes where the link leads.
TEST_F(SpecialFileTest, AtomicWritesWithoutFollowingReplaceTheLinkItself) {
  const fs::path outside = write("outside/kept", "outside bytes");
  createDirectories(root_ / "folder");
  fs::create_symlink(outside, root_ / "folder" / "to-file");
  fs::create_symlink(root_ / "outside" / "new", root_ / "folder" / "dangling");
  ASSERT_EQ(::mkfifo((root_ / "folder" / "fifo").c_str(), 0644), 0);
  for (const char* name : {"to-file", "dangling"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(writeFileAtomicallyNoFollow(root_ / "folder" / name,
                                            std::span<const uint8_t>(Data{'n', 'e', 'w'})));
    EXPECT_EQ(typeAt(root_ / "folder" / name), static_cast<mode_t>(S_IFREG));
    EXPECT_EQ(readFileString(root_ / "folder" / name), "new");
  }
  EXPECT_EQ(readFileString(outside), "outside bytes");
  EXPECT_FALSE(fileExists(root_ / "outside" / "new"));
  std::string error;
  EXPECT_FALSE(writeFileAtomicallyNoFollow(root_ / "folder" / "fifo",
                                           std::span<const uint8_t>(Data{'x'}), &error));
  EXPECT_NE(error.find("a FIFO"), std::string::npos) << error;
  EXPECT_EQ(listDirectory(root_ / "folder"),
            (std::vector<std::string>{"dangling", "fifo", "to-file"}));
}

// A folder that others write in too is opened as what it is: a link at its name is refused even
// when it leads to a folder, what is no folder is named, and a missing one is made only when asked.
// The files in it are then reached from the folder opened, wherever its name leads afterwards.
TEST_F(SpecialFileTest, AFolderIsOpenedOnlyWhenItIsAFolderAndWorkedInFromThere) {
  createDirectories(root_ / "outside");
  createDirectories(root_ / "folder");
  write("file", "a file");
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0644), 0);
  fs::create_directory_symlink(root_ / "outside", root_ / "link");
  const struct {
    const char* name;
    bool create;
    const char* said;  // nullptr: opened
    bool missing;
  } cases[] = {
      {"folder", false, nullptr, false},          {"link", true, "is a symbolic link", false},
      {"file", true, "is a file", false},         {"fifo", true, "is a FIFO", false},
      {"missing", false, "does not exist", true}, {"made/below", true, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    bool missing = !c.missing;
    const std::optional<OpenFolder> folder =
        OpenFolder::open(root_ / c.name, c.create, &error, &missing);
    EXPECT_EQ(folder.has_value(), c.said == nullptr) << error;
    EXPECT_EQ(error, c.said ? c.said : "");
    EXPECT_EQ(missing, c.missing);
  }
  EXPECT_TRUE(listDirectory(root_ / "outside").empty());
  EXPECT_EQ(typeAt(root_ / "made" / "below"), static_cast<mode_t>(S_IFDIR));

  std::optional<OpenFolder> folder = OpenFolder::open(root_ / "folder", false);
  ASSERT_TRUE(folder);
  std::string error;
  EXPECT_FALSE(folder->openFolder("missing", false, &error));
  EXPECT_EQ(error, "does not exist");
  fs::rename(root_ / "folder", root_ / "moved");
  fs::create_directory_symlink(root_ / "outside", root_ / "folder");
  ASSERT_TRUE(writeFileAtomicallyNoFollow(*folder, "file", std::span<const uint8_t>(Data{'x'})));
  EXPECT_EQ(readRegularFile(*folder, "file", 16), Data{'x'});
  EXPECT_EQ(readFileString(root_ / "moved" / "file"), "x");
  EXPECT_TRUE(removeFile(*folder, "file"));
  EXPECT_TRUE(listDirectory(root_ / "moved").empty()) << "no temporary file is left";
  EXPECT_TRUE(listDirectory(root_ / "outside").empty());
}

TEST_F(FileUtilTest, AtomicWriteCanForceOwnerOnlyAccess) {
  const fs::path path = write("secret", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const std::string bytes = "new";
  ASSERT_TRUE(writeFileAtomically(
      path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0600));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(readFileString(path), "new");
}

TEST_F(FileUtilTest, CreateDirectoriesRefusesAFileInTheWay) {
  EXPECT_TRUE(createDirectories(root_ / "a" / "b" / "c"));
  EXPECT_TRUE(createDirectories(root_ / "a" / "b"));  // already there is fine
  write("file", "x");
  std::string error;
  EXPECT_FALSE(createDirectories(root_ / "file", &error));
  EXPECT_FALSE(createDirectories(root_ / "file" / "below"));
  EXPECT_FALSE(error.empty());
}

TEST_F(FileUtilTest, RemoveItemRemovesWhateverIsThere) {
  write("file", "x");
  write("tree/a/b/c", "x");
  write("tree/d", "x");
  write("kept/inside", "x");
  fs::create_directory_symlink(root_ / "kept", root_ / "link");

  struct Case {
    const char* name;
  } cases[] = {{"file"}, {"tree"}, {"link"}, {"missing"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(removeItem(root_ / c.name));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / c.name)));
  }
  EXPECT_TRUE(fileExists(root_ / "kept" / "inside"));  // a symlink goes, not what it points to
}

TEST_F(FileUtilTest, RemoveItemSaysWhenSomethingIsLeft) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  write("locked/inner/f", "x");
  ASSERT_EQ(::chmod((root_ / "locked" / "inner").c_str(), 0500), 0);
  std::string error;
  EXPECT_FALSE(removeItem(root_ / "locked", &error));
  EXPECT_FALSE(error.empty());
  ::chmod((root_ / "locked" / "inner").c_str(), 0700);
}

TEST_F(FileUtilTest, ListDirectorySortsNamesAndReportsAMissingFolder) {
  for (const char* name : {"b", "a", "C", ".hidden", "a2"}) write(name, "");
  createDirectories(root_ / "dir");
  EXPECT_EQ(listDirectory(root_.path()),
            (std::vector<std::string>{".hidden", "C", "a", "a2", "b", "dir"}));

  std::string error;
  EXPECT_TRUE(listDirectory(root_ / "dir", &error).empty());
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(listDirectory(root_ / "missing", &error).empty());
  EXPECT_FALSE(error.empty());
}

TEST_F(FileUtilTest, SizesCountRegularFilesOnly) {
  write("top", std::string(100, 'x'));
  write("sub/a", std::string(20, 'x'));
  write("sub/deeper/b", std::string(3, 'x'));
  fs::create_symlink(root_ / "top", root_ / "sub" / "link-to-top");
  fs::create_directory_symlink(root_.path(), root_ / "sub" / "loop");

  EXPECT_EQ(fileSize(root_ / "top"), 100u);
  EXPECT_EQ(fileSize(root_ / "sub" / "link-to-top"), 100u);
  EXPECT_EQ(fileSize(root_ / "sub"), std::nullopt);
  EXPECT_EQ(fileSize(root_ / "missing"), std::nullopt);

  EXPECT_EQ(folderSize(root_ / "sub"), 23u);  // symlinks are neither counted nor followed
  EXPECT_EQ(folderSize(root_.path()), 123u);
  EXPECT_EQ(folderSize(root_ / "top"), 100u);
  EXPECT_EQ(folderSize(root_ / "missing"), 0u);
}

TEST_F(FileUtilTest, CopyItemCopiesTreesAndNeverOverwrites) {
  write("src/a", "alpha");
  write("src/sub/b", "beta");
  ASSERT_TRUE(copyItem(root_ / "src", root_ / "copy"));
  EXPECT_EQ(readFileString(root_ / "copy" / "a"), "alpha");
  EXPECT_EQ(readFileString(root_ / "copy" / "sub" / "b"), "beta");
  EXPECT_EQ(readFileString(root_ / "src" / "a"), "alpha");

  ASSERT_TRUE(copyItem(root_ / "src" / "a", root_ / "single"));
  EXPECT_EQ(readFileString(root_ / "single"), "alpha");

  write("other", "keep me");
  std::string error;
  EXPECT_FALSE(copyItem(root_ / "src" / "a", root_ / "other", &error));
  EXPECT_EQ(readFileString(root_ / "other"), "keep me");
  EXPECT_FALSE(copyItem(root_ / "missing", root_ / "new"));
  EXPECT_FALSE(fileExists(root_ / "new"));
}

TEST_F(FileUtilTest, MoveItemRenamesAndNeverOverwrites) {
  write("src/a", "alpha");
  ASSERT_TRUE(moveItem(root_ / "src", root_ / "dst"));
  EXPECT_FALSE(fileExists(root_ / "src"));
  EXPECT_EQ(readFileString(root_ / "dst" / "a"), "alpha");

  write("other", "keep me");
  std::string error;
  EXPECT_FALSE(moveItem(root_ / "dst" / "a", root_ / "other", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(readFileString(root_ / "other"), "keep me");
  EXPECT_EQ(readFileString(root_ / "dst" / "a"), "alpha");
  EXPECT_FALSE(moveItem(root_ / "missing", root_ / "new"));
}

TEST_F(FileUtilTest, DamagedFilesSetAsideAreAllKeptAndEachIsAnnouncedOnce) {
  const fs::path file = root_ / "Preferences" / "app.plist";
  ASSERT_TRUE(createDirectories(root_ / "Preferences" / "app.plist.corrupt.2"));  // in the way
  const struct {
    const char* content;
    const char* copy;
  } rounds[] = {
      {"first", "app.plist.corrupt"},
      {"second", "app.plist.corrupt.1"},
      {"third", "app.plist.corrupt.3"},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.content);
    write("Preferences/app.plist", round.content);
    ::testing::internal::CaptureStderr();
    const auto aside = setDamagedFileAside(file, "settings");
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(aside, file.parent_path() / round.copy);
    EXPECT_FALSE(fileExists(file));
    EXPECT_EQ(readFileString(*aside), round.content);
    EXPECT_NE(said.find("settings file " + file.string()), std::string::npos) << said;
    EXPECT_NE(said.find("kept as " + aside->string()), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  }
  EXPECT_EQ(readFileString(file.parent_path() / "app.plist.corrupt"), "first");
  EXPECT_EQ(readFileString(file.parent_path() / "app.plist.corrupt.1"), "second");
  EXPECT_TRUE(isDirectory(file.parent_path() / "app.plist.corrupt.2"));

  // Nothing there (another reader set it aside first): nothing to keep or say.
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(setDamagedFileAside(file, "settings"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The trial replaces nothing: the file keeps its name, bytes and inode, and the folder is left
// with what it held. It refuses what the writer's rename would be refused, even for root.
TEST_F(FileUtilTest, TryingToReplaceAFileLeavesItAsItWasAndSaysWhatTheWriteWouldMeet) {
  const fs::path plain = write("shots/plain.png", "a picture");
  const fs::path fixed = write("shots/fixed.png", "a kept picture");
  const fs::path growing = write("shots/growing.png", "a growing picture");
  const fs::path closedIn = write("closed/in.png", "a picture in a closed folder");
  const fs::path appendIn = write("append/in.png", "a picture in an append-only folder");
  const testing::ScopedImmutable fixedFile(fixed);
  const testing::ScopedImmutable growingFile(growing, FS_APPEND_FL);
  const testing::ScopedImmutable closedFolder(root_ / "closed");
  const testing::ScopedImmutable appendFolder(root_ / "append", FS_APPEND_FL);
  struct Case {
    fs::path file;
    int error;
    const testing::ScopedImmutable* needs = nullptr;
  };
  const Case cases[] = {
      {plain, 0},
      {root_ / "shots/missing.png", 0},
      {fixed, EPERM, &fixedFile},
      {growing, EPERM, &growingFile},
      {closedIn, EPERM, &closedFolder},
      {appendIn, EPERM, &appendFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    if (c.needs != nullptr && !c.needs->made()) continue;
    struct stat before {};
    const bool existed = ::stat(c.file.c_str(), &before) == 0;
    EXPECT_EQ(tryReplacingFile(c.file), c.error);
    struct stat after {};
    ASSERT_EQ(::stat(c.file.c_str(), &after) == 0, existed);
    if (existed) {
      // Not even moved and moved back: a rename would mark the file changed.
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
      EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    }
  }
  EXPECT_EQ(readFileString(plain), "a picture");
  EXPECT_EQ(readFileString(fixed), "a kept picture");
  EXPECT_EQ(listDirectory(root_ / "shots"),
            (std::vector<std::string>{"fixed.png", "growing.png", "plain.png"}));
  EXPECT_EQ(listDirectory(root_ / "closed"), std::vector<std::string>{"in.png"});
  EXPECT_EQ(listDirectory(root_ / "append"), std::vector<std::string>{"in.png"});
}

// In a sticky folder only the file's owner, the folder's owner, or a process that may act for
// any owner replaces a file: the trial refuses just where the write itself is refused. The trial
// and the write run in a child that keeps root's uid but not the power to act for any owner.
TEST_F(FileUtilTest, TryingToReplaceAFileInAStickyFolderFollowsTheStickyRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of other users take root to make";
  constexpr uid_t kFolderOwner = 65533;
  constexpr uid_t kOther = 65534;
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t fileOwner;
    bool mayActForAnyOwner;
    int error;
  };
  const Case cases[] = {
      {"another user's file", 01777, kFolderOwner, kOther, false, EPERM},
      {"another user's file, acting for any owner", 01777, kFolderOwner, kOther, true, 0},
      {"the process's own file", 01777, kFolderOwner, 0, false, 0},
      {"another user's file in the process's folder", 01777, 0, kOther, false, 0},
      {"another user's file in a folder that is not sticky", 0777, kFolderOwner, kOther, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root_ / c.name;
    const fs::path file = write(fs::path(c.name) / "shot.png", "an earlier picture");
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    if (::chown(folder.c_str(), c.folderOwner, c.folderOwner) != 0 ||
        ::chown(file.c_str(), c.fileOwner, c.fileOwner) != 0) {
      GTEST_SKIP() << "files cannot be given to other users here";
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!c.mayActForAnyOwner) {
        __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        ::syscall(SYS_capget, &header, data);
        data[CAP_TO_INDEX(CAP_FOWNER)].effective &= ~CAP_TO_MASK(CAP_FOWNER);
        if (::syscall(SYS_capset, &header, data) != 0) ::_exit(100);
      }
      const int trial = tryReplacingFile(file);
      const bool written = writeFileAtomically(file, "a new picture");
      ::_exit((trial & 0x3f) | (written ? 0x40 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 100) << "the child kept the power to act for any owner";
    EXPECT_EQ(WEXITSTATUS(status) & 0x3f, c.error);
    EXPECT_EQ((WEXITSTATUS(status) & 0x40) != 0, c.error == 0) << "the write did otherwise";
    EXPECT_EQ(readFileString(file), c.error == 0 ? "a new picture" : "an earlier picture");
    EXPECT_EQ(listDirectory(folder), std::vector<std::string>{"shot.png"});
  }
}

// The probe of a folder makes a name of its own each time: whatever stands there (a probe a
// killed run left, under any name) is neither in its way nor touched. A folder that may take no
// name, or give none up, is found from its attributes before anything is made in it.
TEST_F(FileUtilTest, AFolderIsProbedUnderANameNoEarlierRunHolds) {
  const fs::path open = root_ / "open";
  write("open/.tidora-probe-" + std::to_string(::getpid()), "left by a killed run");
  createDirectories(open / ".tidora-probe-1");
  write("fixed/kept", "kept");
  write("append/kept", "kept");
  const testing::ScopedImmutable fixed(root_ / "fixed");
  const testing::ScopedImmutable append(root_ / "append", FS_APPEND_FL);
  write("a-file", "not a folder");
  struct Case {
    fs::path folder;
    int error;
    const testing::ScopedImmutable* needs = nullptr;
  };
  const Case cases[] = {
      {open, 0},
      {root_ / "fixed", EPERM, &fixed},
      {root_ / "append", EPERM, &append},
      {root_ / "missing", ENOENT},
      {root_ / "a-file", ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    if (c.needs != nullptr && !c.needs->made()) continue;
    const std::vector<std::string> before = listDirectory(c.folder);
    for (int round = 0; round < 3; ++round) EXPECT_EQ(tryMakingFileIn(c.folder), c.error);
    const std::optional<OpenFolder> opened = OpenFolder::open(c.folder, false);
    if (opened) {
      EXPECT_EQ(tryMakingFileIn(opened->fd()), c.error);
    }
    EXPECT_EQ(listDirectory(c.folder), before);
  }
  EXPECT_EQ(readFileString(open / (".tidora-probe-" + std::to_string(::getpid()))),
            "left by a killed run");
}

// A store whose file has companions (a database's log and shared memory) keeps them with each
// copy under its own mark, and a name whose companion an earlier copy left is taken as well.
TEST_F(FileUtilTest, ADamagedFileGoesWithItsCompanionsAndNeverOverAnEarlierCopy) {
  static constexpr std::string_view kCompanions[] = {"-wal", "-shm"};
  const DamagedFileKeeping keeping{.mark = ".damaged", .companions = kCompanions};
  const fs::path file = root_ / "Library" / "hits.sql";
  write("Library/hits.sql.damaged.2-shm", "an earlier copy's");  // its file was removed
  const struct {
    const char* content;
    bool withLog;
    const char* copy;
  } rounds[] = {
      {"first", true, "hits.sql.damaged"},
      {"second", false, "hits.sql.damaged.1"},
      {"third", true, "hits.sql.damaged.3"},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.content);
    write("Library/hits.sql", round.content);
    if (round.withLog) {
      write("Library/hits.sql-wal", std::string(round.content) + " log");
      write("Library/hits.sql-shm", std::string(round.content) + " memory");
    }
    ::testing::internal::CaptureStderr();
    const auto aside = setDamagedFileAside(file, "analytics hits", keeping);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(aside, file.parent_path() / round.copy);
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_NE(said.find("kept as " + aside->string()), std::string::npos) << said;
    for (const char* companion : {"", "-wal", "-shm"})
      EXPECT_FALSE(fileExists(file.string() + companion));
    EXPECT_EQ(readFileString(*aside), round.content);
    EXPECT_EQ(fileExists(aside->string() + "-wal"), round.withLog);
    if (round.withLog) {
      EXPECT_EQ(readFileString(aside->string() + "-wal"), std::string(round.content) + " log");
    }
  }
  EXPECT_EQ(readFileString(file.string() + ".damaged"), "first");
  EXPECT_EQ(readFileString(file.string() + ".damaged-shm"), "first memory");
  EXPECT_EQ(readFileString(file.string() + ".damaged.1"), "second");
  EXPECT_EQ(readFileString(file.string() + ".damaged.2-shm"), "an earlier copy's");
  EXPECT_FALSE(fileExists(file.string() + ".damaged.2"));
  EXPECT_EQ(readFileString(file.string() + ".damaged.3-shm"), "third memory");
}

// A process that only looks changes nothing: a damaged file stays where it is, named once.
TEST_F(FileUtilTest, AProcessThatOnlyReadsLeavesDamagedFilesWhereTheyAre) {
  const fs::path file = write("Preferences/app.plist", "damaged");
  const fs::path other = write("Documents/history.dat", "damaged too");
  setOnlyReading(true);
  struct Round {
    fs::path path;
    size_t lines;  // said on the error output
  };
  const Round rounds[] = {{file, 1}, {file, 0}, {other, 1}, {root_ / "missing", 0}};
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.path.string());
    ::testing::internal::CaptureStderr();
    std::string error;
    EXPECT_FALSE(setDamagedFileAside(round.path, "settings", &error));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), static_cast<long>(round.lines)) << said;
    if (round.lines == 1) {
      EXPECT_NE(said.find(round.path.string() + " cannot be read; it is left as it is"),
                std::string::npos)
          << said;
    }
  }
  EXPECT_EQ(readFileString(file), "damaged");
  EXPECT_EQ(readFileString(other), "damaged too");
  EXPECT_FALSE(fileExists(file.string() + ".corrupt"));
  EXPECT_EQ(damagedFilesLeft(), (std::vector<fs::path>{file, other}));

  // Reading and writing again, the file is set aside as before; looking again starts a new count.
  setOnlyReading(false);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(setDamagedFileAside(file, "settings"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(readFileString(file.string() + ".corrupt"), "damaged");
  setOnlyReading(true);
  EXPECT_TRUE(damagedFilesLeft().empty());
  setOnlyReading(false);
}

TEST_F(FileUtilTest, LockedFileRefusesASecondHolderUntilReleased) {
  fs::path path = root_ / "lock";
  auto first = LockedFile::open(path, O_WRONLY | O_CREAT);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isLocked());
  EXPECT_GE(first->fd(), 0);

  std::string error;
  EXPECT_FALSE(LockedFile::open(path, O_WRONLY, LockedFile::Wait::kNo, 0644, &error));
  EXPECT_FALSE(error.empty());

  ASSERT_TRUE(first->unlock());
  EXPECT_TRUE(first->isOpen());
  auto second = LockedFile::open(path, O_RDONLY);
  ASSERT_TRUE(second);

  // Moving hands the lock over; the moved-from object no longer releases it.
  LockedFile moved = std::move(*second);
  second.reset();
  EXPECT_TRUE(moved.isLocked());
  EXPECT_FALSE(LockedFile::open(path, O_RDONLY));
  moved.close();
  EXPECT_FALSE(moved.isOpen());
  moved.close();

  {
    auto scoped = LockedFile::open(path, O_RDONLY);
    ASSERT_TRUE(scoped);
  }
  EXPECT_TRUE(LockedFile::open(path, O_RDONLY));  // the destructor released it
}

TEST_F(FileUtilTest, LockedFileOpenFailsWithoutLeavingAFile) {
  EXPECT_FALSE(LockedFile::open(root_ / "missing", O_WRONLY));
  EXPECT_FALSE(fileExists(root_ / "missing"));
}

// Only a regular file is locked: a FIFO opened in its place is refused, not waited on.
TEST_F(SpecialFileTest, LocksAreTakenOnRegularFilesOnly) {
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0644), 0);
  createDirectories(root_ / "folder");
  std::string error;
  EXPECT_FALSE(
      LockedFile::open(root_ / "fifo", O_RDWR | O_NONBLOCK, LockedFile::Wait::kNo, 0644, &error));
  EXPECT_NE(error.find("a FIFO"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(LockedFile::open(root_ / "folder", O_RDONLY, LockedFile::Wait::kNo, 0644, &error));
  EXPECT_NE(error.find("a folder"), std::string::npos) << error;
}

// A limited wait for a lock ends when its holder keeps it past the limit or when the caller gives
// up, and takes the lock once the holder lets go.
TEST_F(FileUtilTest, ALimitedLockWaitEndsAtItsLimitOrWhenGivenUp) {
  const fs::path path = root_ / "lock";
  auto holder = LockedFile::open(path, O_WRONLY | O_CREAT);
  ASSERT_TRUE(holder);
  std::string error;
  EXPECT_FALSE(openLockedFileWaiting(path, O_WRONLY, 0.05, nullptr, 0644, &error));
  EXPECT_NE(error.find("stayed with another holder"), std::string::npos) << error;
  int asked = 0;
  error.clear();
  EXPECT_FALSE(openLockedFileWaiting(
      path, O_WRONLY, 3600, [&] { return ++asked == 3; }, 0644, &error));
  EXPECT_EQ(asked, 3);
  EXPECT_NE(error.find("gave up"), std::string::npos) << error;
  holder->close();
  EXPECT_TRUE(openLockedFileWaiting(path, O_WRONLY, 3600, [] { return false; }));
}

TEST_F(FileUtilTest, BlockingLockWaitsForTheHolder) {
  fs::path path = root_ / "lock";
  auto holder = LockedFile::open(path, O_WRONLY | O_CREAT);
  ASSERT_TRUE(holder);

  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    auto file = LockedFile::open(path, O_WRONLY, LockedFile::Wait::kYes);
    acquired = file.has_value();
  });
  EXPECT_FALSE(acquired.load());  // cannot have it while the holder does
  holder->close();
  waiter.join();
  EXPECT_TRUE(acquired.load());
}

}  // namespace
}  // namespace platform
