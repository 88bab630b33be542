#include "platform/ui/Pasteboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"

extern char** environ;

namespace platform {
namespace {

constexpr char kShared[] = "com.tidora.shared";
constexpr char kUidType[] = "com.tidora.UID";

Data bytes(std::string_view text) {
  return Data(text.begin(), text.end());
}

class PasteboardTest : public ::testing::Test {
 protected:
  void SetUp() override { Pasteboard::resetForTesting(); }
  void TearDown() override { Pasteboard::resetForTesting(); }

  testing::ScopedSandbox sandbox_;
};

TEST_F(PasteboardTest, NamedPasteboardsAreFoundOrMadeOncePerName) {
  EXPECT_EQ(Pasteboard::withName(kShared, false), nullptr);
  EXPECT_EQ(Pasteboard::withName("", true), nullptr);
  const auto made = Pasteboard::withName(kShared, true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->name(), kShared);
  EXPECT_FALSE(made->isPersistent()) << "a named pasteboard starts in this process only";
  EXPECT_EQ(Pasteboard::withName(kShared, false), made);

  const auto general = Pasteboard::general();
  EXPECT_TRUE(general->isPersistent());
  EXPECT_EQ(Pasteboard::withName(Pasteboard::kGeneralName, false), general);
  EXPECT_FALSE(general->setPersistent(false)) << "the general pasteboard stays persistent";
  EXPECT_TRUE(general->isPersistent());
}

TEST_F(PasteboardTest, ItemsAreKeptByTypeAndEveryChangeIsCounted) {
  for (const bool persistent : {false, true}) {
    SCOPED_TRACE(persistent ? "persistent" : "in this process");
    Pasteboard::removeWithName(kShared);
    const auto board = Pasteboard::withName(kShared, true);
    ASSERT_TRUE(board->setPersistent(persistent));
    EXPECT_EQ(board->changeCount(), 0);
    EXPECT_EQ(board->numberOfItems(), 0u);
    EXPECT_FALSE(board->dataForPasteboardType(kUidType));

    ASSERT_TRUE(board->setData(bytes("ID0123"), kUidType));
    EXPECT_EQ(board->dataForPasteboardType(kUidType), bytes("ID0123"));
    EXPECT_EQ(board->pasteboardTypes(), std::vector<std::string>{kUidType});
    EXPECT_FALSE(board->string());
    EXPECT_EQ(board->changeCount(), 1);

    ASSERT_TRUE(board->setString("hello"));
    EXPECT_EQ(board->string(), "hello");
    EXPECT_EQ(board->dataForPasteboardType(Pasteboard::kPlainTextType), bytes("hello"))
        << "text reads as its UTF-8 bytes";
    EXPECT_FALSE(board->dataForPasteboardType(kUidType)) << "a set replaces every item";

    ASSERT_TRUE(board->setItems({
        Pasteboard::Item{{"public.url", "https://example.invalid/"}, {kUidType, 7}},
        Pasteboard::Item{{std::string(Pasteboard::kPlainTextType), "second"}},
    }));
    EXPECT_EQ(board->numberOfItems(), 2u);
    EXPECT_TRUE(board->containsPasteboardTypes({"public.png", "public.url"}));
    EXPECT_FALSE(board->containsPasteboardTypes({std::string(Pasteboard::kPlainTextType)}))
        << "types are the first item's";
    EXPECT_EQ(board->valueForPasteboardType(kUidType), Value(7));
    EXPECT_FALSE(board->dataForPasteboardType(kUidType)) << "a number has no bytes";
    EXPECT_EQ(board->changeCount(), 3);

    EXPECT_FALSE(board->setItems({Pasteboard::Item{{kUidType, Value()}}}));
    EXPECT_EQ(board->changeCount(), 3) << "a refused change is not counted";
    EXPECT_EQ(board->numberOfItems(), 2u);
  }
}

TEST_F(PasteboardTest, PersistentPasteboardsOutliveTheProcessOthersDoNot) {
  const auto kept = Pasteboard::withName(kShared, true);
  ASSERT_TRUE(kept->setPersistent(true));
  ASSERT_TRUE(kept->setData(bytes("kept"), kUidType));
  ASSERT_TRUE(Pasteboard::withName("com.tidora.passing", true)->setString("passing"));
  ASSERT_TRUE(Pasteboard::general()->setString("general"));
  EXPECT_TRUE(fileExists(Pasteboard::filePath(kShared)));
  EXPECT_TRUE(Pasteboard::filePath(kShared).string().starts_with(Sandbox::deviceFolder().string()))
      << "the device's, outside the app's home";

  Pasteboard::resetForTesting();  // the process starts again
  const auto again = Pasteboard::withName(kShared, false);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isPersistent());
  EXPECT_EQ(again->dataForPasteboardType(kUidType), bytes("kept"));
  EXPECT_EQ(again->changeCount(), 1);
  EXPECT_EQ(Pasteboard::withName("com.tidora.passing", false), nullptr);
  EXPECT_EQ(Pasteboard::general()->string(), "general");

  // No longer persistent: the file goes, the items stay for this process.
  ASSERT_TRUE(again->setPersistent(false));
  EXPECT_FALSE(fileExists(Pasteboard::filePath(kShared)));
  EXPECT_EQ(again->dataForPasteboardType(kUidType), bytes("kept"));
  ASSERT_TRUE(again->setPersistent(true));
  Pasteboard::removeWithName(kShared);
  EXPECT_FALSE(fileExists(Pasteboard::filePath(kShared)));
  EXPECT_EQ(Pasteboard::withName(kShared, false), nullptr);
}

TEST_F(PasteboardTest, NamesCannotReachOutsideTheFolder) {
  const std::filesystem::path folder = Pasteboard::filePath("x").parent_path();
  for (const char* name : {"../escape", "a/b", ".hidden", "..", "com.tidora.pasteboard"}) {
    EXPECT_EQ(Pasteboard::filePath(name).parent_path(), folder) << name;
  }
  EXPECT_NE(Pasteboard::filePath("a/b"), Pasteboard::filePath("a%2Fb"));
  const auto odd = Pasteboard::withName("../escape", true);
  ASSERT_TRUE(odd->setPersistent(true));
  ASSERT_TRUE(odd->setString("inside"));
  Pasteboard::resetForTesting();
  EXPECT_EQ(Pasteboard::withName("../escape", false)->string(), "inside");
}

TEST_F(PasteboardTest, ATornFileIsSetAsideAndThePasteboardStartsEmpty) {
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"cut short",
       std::string(reinterpret_cast<const char*>(
                       serializePropertyList(
                           Value::Dictionary{{"changeCount", 4}, {"items", Value::Array{}}},
                           PlistFormat::Binary)
                           ->data()),
                   10)},
      {"not a property list", "garbage"},
      {"items that are no list",
       "<plist><dict><key>changeCount</key><integer>2</integer>"
       "<key>items</key><string>x</string></dict></plist>"},
      {"an item that is no dictionary",
       "<plist><dict><key>changeCount</key><integer>2</integer>"
       "<key>items</key><array><string>x</string></array>"
       "</dict></plist>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pasteboard::resetForTesting();
    const std::filesystem::path path = Pasteboard::filePath(kShared);
    removeItem(path);
    removeItem(path.string() + ".corrupt");
    ASSERT_TRUE(createDirectories(path.parent_path()));
    ASSERT_TRUE(writeFileAtomically(path, c.content));

    const auto board = Pasteboard::withName(kShared, false);
    ASSERT_NE(board, nullptr) << "the file names a persistent pasteboard";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(board->numberOfItems(), 0u);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(board->changeCount(), 0);
    EXPECT_EQ(readFileString(path.string() + ".corrupt"), c.content) << "kept for a look";
    ASSERT_TRUE(board->setData(bytes("fresh"), kUidType));
    EXPECT_EQ(board->changeCount(), 1);
    Pasteboard::resetForTesting();
    EXPECT_EQ(Pasteboard::withName(kShared, false)->dataForPasteboardType(kUidType),
              bytes("fresh"));
  }
}

// The device folder is every app's: whatever was put where a pasteboard keeps its file is set
// aside as damaged without being followed, waited on or read, nothing outside the folder is read
// or written, and the pasteboard starts empty and takes the next change.
TEST_F(PasteboardTest, WhatIsNoPasteboardFileIsSetAsideUnreadAndNothingOutsideIsTouched) {
  const testing::ScopedTempDir outside;
  const Value::Dictionary item{
      {std::string(Pasteboard::kPlainTextType), Value(std::string(300, 'k'))}};
  const Data keptBytes = *serializePropertyList(
      Value::Dictionary{{"changeCount", 3}, {"items", Value::Array{item}}}, PlistFormat::Xml);
  const std::string kept(keptBytes.begin(), keptBytes.end());
  const std::filesystem::path outsideFile = outside.write("pasteboard.plist", "");
  ASSERT_TRUE(writeFileAtomically(outsideFile, kept));
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& path)> plant;
    mode_t setAside;  // the type of what is kept as .corrupt
  };
  const Case cases[] = {
      {"a FIFO", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, S_IFIFO},
      {"a link to a pasteboard's file outside",
       [&](const auto& path) { std::filesystem::create_symlink(outsideFile, path); }, S_IFLNK},
      // A good pasteboard's file, but larger than the bound a pasteboard's reader takes.
      {"a file too large", [&](const auto& path) { ASSERT_TRUE(writeFileAtomically(path, kept)); },
       S_IFREG},
      {"a folder", [](const auto& path) { ASSERT_TRUE(createDirectories(path)); }, S_IFDIR},
  };
  Pasteboard::setLimitsForTesting({.lockWaitSeconds = 10, .fileBytes = 256});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pasteboard::resetForTesting();
    const std::filesystem::path path = Pasteboard::filePath(Pasteboard::kGeneralName);
    removeItem(path);
    removeItem(path.string() + ".corrupt");
    ASSERT_TRUE(createDirectories(path.parent_path()));
    c.plant(path);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Pasteboard::general()->string(), std::nullopt);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot be read; it is kept as"), std::string::npos) << said;
    struct stat st {};
    ASSERT_EQ(::lstat((path.string() + ".corrupt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.setAside);
    ASSERT_TRUE(Pasteboard::general()->setString("fresh"));
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(Pasteboard::general()->string(), "fresh");
    EXPECT_EQ(readFileString(outsideFile), kept);
    EXPECT_EQ(listDirectory(outside.path()), std::vector<std::string>{"pasteboard.plist"});
  }
  Pasteboard::setLimitsForTesting({});
}

// A lock file that is no regular file (a link, a FIFO) is set aside and a new one made: taking
// the lock neither creates nor opens anything outside the folder, nor waits on a FIFO.
TEST_F(PasteboardTest, APlantedLockIsSetAsideAndNothingOutsideIsMade) {
  const testing::ScopedTempDir outside;
  const std::filesystem::path lock = Pasteboard::lockFilePath(kShared);
  ASSERT_TRUE(createDirectories(lock.parent_path()));
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a link");
    Pasteboard::resetForTesting();
    removeItem(lock);
    removeItem(lock.string() + ".corrupt");
    if (fifo) {
      ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
    } else {
      std::filesystem::create_symlink(outside / "made-through-the-link", lock);
    }
    const auto board = Pasteboard::withName(kShared, true);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(board->setPersistent(true));
    ASSERT_TRUE(board->setData(bytes("kept"), kUidType));
    ::testing::internal::GetCapturedStderr();
    struct stat st {};
    ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(::lstat((lock.string() + ".corrupt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, fifo ? S_IFIFO : S_IFLNK);
    EXPECT_TRUE(listDirectory(outside.path()).empty());
    Pasteboard::resetForTesting();
    EXPECT_EQ(Pasteboard::withName(kShared, false)->dataForPasteboardType(kUidType), bytes("kept"));
    Pasteboard::removeWithName(kShared);
  }
}

// A change that would make a file larger than the readers take fails and keeps what was there:
// written, it would be set aside as damaged at the next read, lost after a reported success.
TEST_F(PasteboardTest, AChangeLargerThanTheReadersTakeFailsAndKeepsTheOldOne) {
  const auto general = Pasteboard::general();
  ASSERT_TRUE(general->setString("before"));
  Pasteboard::setLimitsForTesting({.fileBytes = 256});
  EXPECT_FALSE(general->setString(std::string(1000, 'x')));
  EXPECT_NE(Pasteboard::lastFailure().find("more than the 256 it takes"), std::string::npos)
      << Pasteboard::lastFailure();
  EXPECT_EQ(general->string(), "before");
  Pasteboard::setLimitsForTesting({});
}

// A device folder or a pasteboards' folder that is a link is no place of the device's: what is
// where it points is not read, a change fails, with the reason for the caller to say, and nothing
// is made where the link points.
TEST_F(PasteboardTest, AFolderThatIsALinkIsNeitherReadNorWritten) {
  const testing::ScopedTempDir outside;
  const std::filesystem::path device = Sandbox::deviceFolder();
  const std::filesystem::path pasteboards = Pasteboard::filePath(kShared).parent_path();
  const struct {
    const char* what;
    std::filesystem::path link;
    std::string said;
  } cases[] = {
      {"the device folder", device,
       "the device folder " + device.string() +
           " cannot be used: it "
           "is a symbolic link"},
      {"the pasteboards' folder", pasteboards,
       "the device folder " + device.string() +
           " cannot be used: Pasteboards in it is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pasteboard::resetForTesting();
    removeItem(device);
    removeItem(outside / "Pasteboards");
    ASSERT_TRUE(createDirectories(c.link.parent_path()));
    std::filesystem::create_directory_symlink(outside.path(), c.link);
    // What stands where the link points looks like the device's: the general pasteboard with a
    // text, and a named one.
    const std::filesystem::path target =
        c.link == device ? outside / "Pasteboards" : outside.path();
    ASSERT_TRUE(createDirectories(target));
    const Data file = *serializePropertyList(
        Value::Dictionary{
            {"changeCount", 1},
            {"items", Value::Array{Value::Dictionary{
                          {std::string(Pasteboard::kPlainTextType), Value("from outside")}}}}},
        PlistFormat::Binary);
    ASSERT_TRUE(writeFileAtomically(target / Pasteboard::filePath("general").filename(), file));
    ASSERT_TRUE(writeFileAtomically(target / Pasteboard::filePath(kShared).filename(), file));
    const std::vector<std::string> before = listDirectory(target);

    EXPECT_EQ(Pasteboard::general()->string(), std::nullopt);
    EXPECT_EQ(Pasteboard::withName(kShared, false), nullptr);
    EXPECT_FALSE(Pasteboard::general()->setString("out"));
    EXPECT_EQ(Pasteboard::lastFailure(), c.said);
    EXPECT_EQ(listDirectory(target), before);
    EXPECT_EQ(readFile(target / Pasteboard::filePath("general").filename()), file);
  }
}

// The folders are looked at once, as a change begins, and worked in from there: a link put in
// place of the pasteboards' folder while the change goes on is not followed, and the change
// lands in the folder that was looked at.
TEST_F(PasteboardTest, ALinkPutInPlaceOfTheFolderDuringAChangeIsNotFollowed) {
  const testing::ScopedTempDir outside;
  const std::filesystem::path pasteboards = Pasteboard::filePath(kShared).parent_path();
  const std::filesystem::path moved = pasteboards.parent_path() / "Moved";
  ASSERT_TRUE(Pasteboard::general()->setString("before"));
  bool swapped = false;
  Pasteboard::setAccessHookForTesting([&](std::string_view, Pasteboard::Access access) {
    // Between the change's read and its write, under its lock.
    if (access != Pasteboard::Access::kRead || swapped) return;
    swapped = true;
    std::filesystem::rename(pasteboards, moved);
    std::filesystem::create_directory_symlink(outside.path(), pasteboards);
  });
  EXPECT_TRUE(Pasteboard::general()->changeItems([](const std::vector<Pasteboard::Item>&) {
    return std::optional(
        std::vector<Pasteboard::Item>{{{std::string(Pasteboard::kPlainTextType), Value("after")}}});
  }));
  Pasteboard::setAccessHookForTesting(nullptr);
  ASSERT_TRUE(swapped);
  EXPECT_TRUE(listDirectory(outside.path()).empty()) << "written through the link";
  std::filesystem::remove(pasteboards);
  std::filesystem::rename(moved, pasteboards);
  EXPECT_EQ(Pasteboard::general()->string(), "after");
}

// A holder that keeps the lock does not keep a change waiting past the limit, and a caller that
// gives up (a stop signal) ends the wait at once; either change fails, changing nothing, and says
// which of the two ended it.
TEST_F(PasteboardTest, AWaitForTheLockEndsAtTheLimitOrWhenGivenUp) {
  const auto general = Pasteboard::general();
  ASSERT_TRUE(general->setString("before"));
  auto holder = LockedFile::open(Pasteboard::lockFilePath(Pasteboard::kGeneralName), O_RDWR);
  ASSERT_TRUE(holder);

  Pasteboard::setLimitsForTesting({.lockWaitSeconds = 0.05});
  EXPECT_FALSE(general->setString("after the limit"));
  EXPECT_NE(Pasteboard::lastFailure().find("stayed with another holder for 0.05 s"),
            std::string::npos)
      << Pasteboard::lastFailure();
  Pasteboard::setLimitsForTesting({.lockWaitSeconds = 3600});
  bool asked = false;
  Pasteboard::setLockWaitGiveUp([&] { return asked = true; });
  EXPECT_FALSE(general->setString("given up"));
  EXPECT_TRUE(asked);
  EXPECT_TRUE(Pasteboard::lastFailure().starts_with("gave up waiting for the lock"))
      << Pasteboard::lastFailure();
  Pasteboard::setLockWaitGiveUp(nullptr);
  Pasteboard::setLimitsForTesting({});

  EXPECT_EQ(general->string(), "before");
  holder.reset();
  EXPECT_TRUE(general->setString("after"));
  EXPECT_EQ(Pasteboard::lastFailure(), "");
  EXPECT_EQ(general->changeCount(), 2);
}

// A change that depends on what is there sees the items and holds the lock file beside the
// pasteboard's file from its look to its write, so no other process writes in between.
TEST_F(PasteboardTest, AChangeSeesTheItemsAndHoldsTheLockFromItsLookToItsWrite) {
  for (const bool persistent : {false, true}) {
    SCOPED_TRACE(persistent ? "persistent" : "in this process");
    Pasteboard::removeWithName(kShared);
    const auto board = Pasteboard::withName(kShared, true);
    ASSERT_TRUE(board->setPersistent(persistent));
    ASSERT_TRUE(board->setString("first"));
    ASSERT_TRUE(createDirectories(Pasteboard::lockFilePath(kShared).parent_path()));
    auto lockIsFree = [] {
      return LockedFile::open(Pasteboard::lockFilePath(kShared), O_RDWR | O_CREAT).has_value();
    };
    ASSERT_TRUE(lockIsFree());

    std::vector<Pasteboard::Item> seen;
    bool freeDuringTheChange = true;
    ASSERT_TRUE(board->changeItems([&](const std::vector<Pasteboard::Item>& items) {
      seen = items;
      freeDuringTheChange = lockIsFree();
      std::vector<Pasteboard::Item> next = items;
      next.push_back({{kUidType, Value(bytes("second"))}});
      return std::optional(std::move(next));
    }));
    EXPECT_EQ(seen, (std::vector<Pasteboard::Item>{
                        {{std::string(Pasteboard::kPlainTextType), Value("first")}}}));
    if (persistent) {
      EXPECT_FALSE(freeDuringTheChange) << "another process could write meanwhile";
    }
    EXPECT_TRUE(lockIsFree());
    EXPECT_EQ(board->numberOfItems(), 2u);
    EXPECT_EQ(board->changeCount(), 2);

    // Left as it is: not counted as a change.
    ASSERT_TRUE(board->changeItems([](const auto&) { return std::nullopt; }));
    EXPECT_EQ(board->changeCount(), 2);
    EXPECT_FALSE(board->changeItems([](const auto&) {
      return std::optional(std::vector<Pasteboard::Item>{{{kUidType, Value()}}});
    })) << "a null cannot be kept";
    EXPECT_EQ(board->numberOfItems(), 2u);
  }
}

constexpr int kWritesEach = 40;
// The child's exit status when it did all it was asked: a run that found no test, or skipped
// it, exits 0 and must not pass for one.
constexpr int kChildDone = 42;

// Runs this test program again as a child process with the same device folder, running only
// PasteboardChildProcess.Does with `mode`; answers its pid.
pid_t spawnChild(const char* mode) {
  platform::testing::ChildEnvironment environment(
      {"TIDORA_DEVICE_DIR=" + Sandbox::deviceFolder().string(),
       std::string("TIDORA_PASTEBOARD_CHILD=") + mode});
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=PasteboardChildProcess.Does";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environment.envp()) != 0) return -1;
  return child;
}

int exitStatusOf(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(PasteboardTest, AChildProcessReadsWhatTheParentWroteAndTheirWritesNeverTear) {
  const auto board = Pasteboard::withName(kShared, true);
  ASSERT_TRUE(board->setPersistent(true));
  ASSERT_TRUE(board->setData(bytes("from the parent"), kUidType));
  const pid_t reader = spawnChild("read");
  ASSERT_GT(reader, 0);
  EXPECT_EQ(exitStatusOf(reader), kChildDone) << "the child did not read what the parent wrote";

  // Both write at once, each change a read of the count and a write under the lock.
  const pid_t writer = spawnChild("write");
  ASSERT_GT(writer, 0);
  for (int i = 0; i < kWritesEach; ++i) {
    ASSERT_TRUE(board->setData(bytes("parent " + std::to_string(i)), "com.tidora.parent"));
  }
  EXPECT_EQ(exitStatusOf(writer), kChildDone) << "a write of the child failed (output above)";
  EXPECT_EQ(board->changeCount(), 1 + 2 * kWritesEach) << "a change was lost";
  EXPECT_FALSE(fileExists(Pasteboard::filePath(kShared).string() + ".corrupt"));
}

// Two processes that each add an item to what is there: every item of both is kept.
TEST_F(PasteboardTest, TwoProcessesAddingToThePasteboardLoseNoItem) {
  const auto board = Pasteboard::withName(kShared, true);
  ASSERT_TRUE(board->setPersistent(true));
  const pid_t adder = spawnChild("add");
  ASSERT_GT(adder, 0);
  for (int i = 0; i < kWritesEach; ++i) {
    ASSERT_TRUE(board->changeItems([&](const std::vector<Pasteboard::Item>& items) {
      std::vector<Pasteboard::Item> next = items;
      next.push_back({{"com.tidora.parent", Value(i)}});
      return std::optional(std::move(next));
    }));
  }
  EXPECT_EQ(exitStatusOf(adder), kChildDone) << "a change of the child failed (output above)";
  EXPECT_EQ(board->numberOfItems(), static_cast<size_t>(2 * kWritesEach)) << "an item was lost";
}

// Runs only as the child of the tests above.
TEST(PasteboardChildProcess, Does) {
  const char* mode = std::getenv("TIDORA_PASTEBOARD_CHILD");
  if (!mode) GTEST_SKIP() << "the child of another test";
  const auto board = Pasteboard::withName(kShared, false);
  ASSERT_NE(board, nullptr);
  ASSERT_TRUE(board->isPersistent());
  if (std::string_view(mode) == "read") {
    ASSERT_EQ(board->dataForPasteboardType(kUidType), bytes("from the parent"));
    ASSERT_EQ(board->changeCount(), 1);
  } else if (std::string_view(mode) == "add") {
    for (int i = 0; i < kWritesEach; ++i) {
      ASSERT_TRUE(board->changeItems([&](const std::vector<Pasteboard::Item>& items) {
        std::vector<Pasteboard::Item> next = items;
        next.push_back({{"com.tidora.child", Value(i)}});
        return std::optional(std::move(next));
      }));
    }
  } else {
    for (int i = 0; i < kWritesEach; ++i) {
      ASSERT_TRUE(board->setData(bytes("child " + std::to_string(i)), "com.tidora.child"));
    }
  }
  std::fflush(nullptr);
  std::_Exit(kChildDone);
}

}  // namespace
}  // namespace platform
