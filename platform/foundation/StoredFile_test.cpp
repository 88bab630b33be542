#include "platform/foundation/StoredFile.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCompanions[] = {"-wal", "-journal"};

class StoredFileTest : public ::testing::Test {
 protected:
  ~StoredFileTest() override {
    setStoredFileFaultForTesting({});
    forgetStoredFilesNotRead();
  }

  // What a store of the test keeps, bounded at 64 bytes.
  static StoredFileRules rules(LinkAtPath links = LinkAtPath::kRefuse) {
    return {"test store", 64, links, {".corrupt", kCompanions}};
  }

  // openStoredFile on `path`, with what it said on the error output in `said`.
  static StoredFile open(const fs::path& path, std::string& said,
                         LinkAtPath links = LinkAtPath::kRefuse) {
    ::testing::internal::CaptureStderr();
    StoredFile file = openStoredFile(path, rules(links));
    said = ::testing::internal::GetCapturedStderr();
    return file;
  }

  testing::ScopedTempDir dir_;
};

// Each kind of thing at a store's path: only nothing at all lets the store start empty; all that
// is there but cannot be used is said, counted and left as it was.
TEST_F(StoredFileTest, TellsAnAbsentFileFromOneThatCannotBeUsed) {
  const std::string stored = "stored bytes";
  struct Case {
    const char* name;
    std::function<fs::path()> make;  // makes what the case puts at the path, answers the path
    LinkAtPath links;
    int fault;  // what the open answers instead of reading, 0: none
    StoredFile::State state;
    const char* cause;  // in the reason and the line
  };
  const Case cases[] = {
      {"nothing there", [&] { return dir_ / "absent"; }, LinkAtPath::kRefuse, 0,
       StoredFile::State::kAbsent, ""},
      {"no folder on the way", [&] { return dir_ / "no-folder" / "file"; }, LinkAtPath::kRefuse, 0,
       StoredFile::State::kAbsent, ""},
      {"a regular file", [&] { return dir_.write("regular", stored); }, LinkAtPath::kRefuse, 0,
       StoredFile::State::kRead, ""},
      {"no permission", [&] { return dir_.write("denied", stored); }, LinkAtPath::kRefuse, EACCES,
       StoredFile::State::kRefused, "Permission denied"},
      {"an I/O error", [&] { return dir_.write("eio", stored); }, LinkAtPath::kRefuse, EIO,
       StoredFile::State::kRefused, "Input/output error"},
      {"a FIFO",
       [&] {
         const fs::path fifo = dir_ / "fifo";
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
         return fifo;
       },
       LinkAtPath::kRefuse, 0, StoredFile::State::kRefused, "is a FIFO"},
      {"a folder", [&] { return dir_.makeFolder("folder"); }, LinkAtPath::kRefuse, 0,
       StoredFile::State::kRefused, "is a folder"},
      {"a device", [] { return fs::path("/dev/null"); }, LinkAtPath::kFollow, 0,
       StoredFile::State::kRefused, "is a character device"},
      {"a link where none is taken",
       [&] {
         const fs::path link = dir_ / "link";
         fs::create_symlink(dir_.write("target", stored), link);
         return link;
       },
       LinkAtPath::kRefuse, 0, StoredFile::State::kRefused, "is a symbolic link"},
      {"a link where links are taken",
       [&] {
         const fs::path link = dir_ / "followed";
         fs::create_symlink(dir_.write("followed-target", stored), link);
         return link;
       },
       LinkAtPath::kFollow, 0, StoredFile::State::kRead, ""},
      {"too large", [&] { return dir_.write("large", std::string(65, 'x')); },
       LinkAtPath::kRefuse, 0, StoredFile::State::kRefused, "holds more than 64 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = c.make();
    setStoredFileFaultForTesting(
        [&](const fs::path& opened) { return opened == path ? c.fault : 0; });
    std::string said;
    const StoredFile file = open(path, said, c.links);
    EXPECT_EQ(file.state, c.state) << file.reason;
    const bool counted = !storedFilesNotRead().empty() && storedFilesNotRead().back() == path;
    if (c.state == StoredFile::State::kRead) {
      EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), stored);
    }
    if (c.state != StoredFile::State::kRefused) {
      EXPECT_EQ(said, "");
      EXPECT_FALSE(counted);
      continue;
    }
    EXPECT_TRUE(counted);
    EXPECT_NE(file.reason.find(path.string()), std::string::npos) << file.reason;
    EXPECT_NE(file.reason.find(c.cause), std::string::npos) << file.reason;
    EXPECT_NE(said.find("the test store file cannot be used: " + file.reason +
                        "; it is left as it is\n"),
              std::string::npos)
        << said;
    // Met again, it is counted and said once.
    open(path, said, c.links);
    EXPECT_EQ(said, "");
  }
}

// A file that could not be read holds what it held: no writer of the process replaces it, sets it
// aside or puts another file in its place, until it is forgotten.
TEST_F(StoredFileTest, AFileThatCouldNotBeReadIsNeverReplaced) {
  const fs::path path = dir_.write("settings.plist", "what the user kept");
  const fs::path spare = dir_.write("spare", "new");
  setStoredFileFaultForTesting([&](const fs::path& opened) { return opened == path ? EACCES : 0; });
  std::string said;
  ASSERT_TRUE(open(path, said).refused());

  std::string error;
  EXPECT_FALSE(writeFileAtomically(path, "new", &error));
  EXPECT_NE(error.find(path.string() + " could not be read, and is left as it is"),
            std::string::npos)
      << error;
  // The same file under another spelling is the same file.
  EXPECT_FALSE(writeFileAtomically(dir_ / "." / "settings.plist", "new"));
  EXPECT_FALSE(writeFileAtomicallyNoFollow(path, std::span<const uint8_t>()));
  EXPECT_FALSE(replaceFileWith(path, spare));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(keepDamagedStoredFile(path, rules()));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(readFileString(path), "what the user kept");
  EXPECT_TRUE(fileExists(spare));
  EXPECT_TRUE(writeFileAtomically(dir_ / "other", "new")) << "only that file is held";

  forgetStoredFilesNotRead();
  EXPECT_TRUE(storedFilesNotRead().empty());
  EXPECT_TRUE(writeFileAtomically(path, "new"));
}

// Once what could not be read is gone (moved away by its user), a new file loses nothing.
TEST_F(StoredFileTest, ANewFileIsMadeOnceTheOneNotReadIsGone) {
  const fs::path path = dir_.makeFolder("records");
  std::string said;
  ASSERT_TRUE(open(path, said).refused());
  std::string error;
  EXPECT_FALSE(writeFileAtomically(path, "new", &error));
  ASSERT_TRUE(removeItem(path));
  EXPECT_TRUE(writeFileAtomically(path, "new", &error)) << error;
  EXPECT_EQ(readFileString(path), "new");
  EXPECT_EQ(storedFilesNotRead(), std::vector<fs::path>{path}) << "the run still met it";
}

// A damaged file goes with every companion that is there, under the same number, each time.
TEST_F(StoredFileTest, KeepsADamagedFileWithItsCompanionsUnderOneNumber) {
  const fs::path path = dir_ / "store";
  for (const std::string round : {"1", "2"}) {
    dir_.write("store", "damaged " + round);
    dir_.write("store-wal", "log " + round);
    if (round == "2") dir_.write("store-journal", "journal " + round);
    ::testing::internal::CaptureStderr();
    const auto kept = keepDamagedStoredFile(path, rules());
    const std::string said = ::testing::internal::GetCapturedStderr();
    const fs::path copy = path.string() + (round == "1" ? ".corrupt" : ".corrupt.1");
    ASSERT_EQ(kept, copy) << said;
    EXPECT_NE(said.find("the test store file " + path.string() + " cannot be read; it is kept as " +
                        copy.string()),
              std::string::npos)
        << said;
    EXPECT_EQ(readFileString(copy), "damaged " + round);
    EXPECT_EQ(readFileString(copy.string() + "-wal"), "log " + round);
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(fileExists(path.string() + "-wal"));
  }
  EXPECT_EQ(readFileString(path.string() + ".corrupt.1-journal"), "journal 2");
}

}  // namespace
}  // namespace platform
