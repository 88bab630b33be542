/*
 * Exercises the keychain through real files in a sandbox home that the fixture holds for the
 * length of one test. Most tests build a Keychain on storePath(), change it, and then look either
 * through the same instance, which answers from memory, or through a new one, which has to read
 * the file. Others prepare the file or its folder by hand before the first call, because an
 * instance loads the store once, on first use. Statuses, file modes, files set aside and the kept
 * failure message are checked along with the items.
 */
#include "platform/crypto/Keychain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// GoogleTest makes a new fixture object for each test, so each one gets its own home_ and no items
// carry over.
class KeychainTest : public ::testing::Test {
 protected:
  // The "store" folder is not made here. The first successful change creates it; a test that
  // writes the file itself has to create the folder before that.
  fs::path storePath() const { return home_ / "store" / "keychain.plist"; }

  // Masks off the file type bits, leaving the permissions. The check is EXPECT because ASSERT
  // cannot be used in a function that returns a value; if stat fails, the zeroed struct makes the
  // result 0.
  static mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  }

  testing::ScopedSandbox home_;
};

// The zero byte and 0xff would not survive being handled as text, so reading this back shows that
// items are kept as raw bytes.
const Data kToken = {'t', 0x00, 0xff, 'k'};
const Data kOther = {1, 2, 3};

TEST_F(KeychainTest, StoresReplacesAndRemovesItems) {
  Keychain keychain(storePath());
  EXPECT_FALSE(keychain.get("svc", "alice"));
  EXPECT_EQ(keychain.set("svc", "alice", kToken), KeychainStatus::Success);
  EXPECT_EQ(keychain.set("svc", "bob", Data{}), KeychainStatus::Success);
  EXPECT_EQ(keychain.set("other", "alice", kOther), KeychainStatus::Success);
  EXPECT_EQ(keychain.get("svc", "alice"), kToken);
  // An empty item is still an item: the optional must hold a value that is empty, which differs
  // from the nullopt of a missing account.
  EXPECT_EQ(keychain.get("svc", "bob"), Data{});
  EXPECT_EQ(keychain.get("other", "alice"), kOther);

  EXPECT_EQ(keychain.set("svc", "alice", kOther), KeychainStatus::Success);
  EXPECT_EQ(keychain.get("svc", "alice"), kOther);
  EXPECT_EQ(keychain.add("svc", "alice", kToken), KeychainStatus::DuplicateItem);
  // add() tries its emplace on a copy of the items and returns before commit(), so the refused
  // token reaches neither memory nor file.
  EXPECT_EQ(keychain.get("svc", "alice"), kOther);
  EXPECT_EQ(keychain.add("svc", "carol", kToken), KeychainStatus::Success);
  // The names come out sorted because the accounts live in a std::map; carol was added last and
  // bob holds no bytes, and neither matters.
  EXPECT_EQ(keychain.accounts("svc"), (std::vector<std::string>{"alice", "bob", "carol"}));
  EXPECT_TRUE(keychain.accounts("nobody").empty());

  EXPECT_EQ(keychain.remove("svc", "alice"), KeychainStatus::Success);
  EXPECT_FALSE(keychain.get("svc", "alice"));
  EXPECT_EQ(keychain.remove("svc", "alice"), KeychainStatus::ItemNotFound);
  // Here the service itself is unknown, while the line above has a known service without that
  // account. Both give the same status.
  EXPECT_EQ(keychain.remove("nobody", "alice"), KeychainStatus::ItemNotFound);
  EXPECT_EQ(keychain.get("other", "alice"), kOther);
}

TEST_F(KeychainTest, EmptyServiceOrAccountIsAParamError) {
  Keychain keychain(storePath());
  const std::vector<std::pair<std::string, std::string>> names = {{"", "a"}, {"s", ""}, {"", ""}};
  for (const auto& [service, account] : names) {
    SCOPED_TRACE(service + "/" + account);
    EXPECT_EQ(keychain.set(service, account, kToken), KeychainStatus::Param);
    EXPECT_EQ(keychain.add(service, account, kToken), KeychainStatus::Param);
    EXPECT_EQ(keychain.remove(service, account), KeychainStatus::Param);
  }
  // The name check comes before loading and writing, so refused calls leave no file behind.
  EXPECT_FALSE(fs::exists(storePath()));
}

TEST_F(KeychainTest, ItemsSurviveIntoANewInstance) {
  {
    Keychain keychain(storePath());
    ASSERT_EQ(keychain.set("svc", "alice", kToken), KeychainStatus::Success);
    ASSERT_EQ(keychain.set("svc", "bob", kOther), KeychainStatus::Success);
    ASSERT_EQ(keychain.set("gone", "x", kOther), KeychainStatus::Success);
    ASSERT_EQ(keychain.remove("svc", "bob"), KeychainStatus::Success);
    // Removing the last account of a service drops the service too. Without that, "gone" would
    // stay as an empty dictionary and the exact comparison of the root below would fail.
    ASSERT_EQ(keychain.remove("gone", "x"), KeychainStatus::Success);
  }
  Keychain reopened(storePath());
  EXPECT_EQ(reopened.get("svc", "alice"), kToken);
  EXPECT_FALSE(reopened.get("svc", "bob"));
  EXPECT_EQ(reopened.accounts("svc"), std::vector<std::string>{"alice"});
  EXPECT_TRUE(reopened.accounts("gone").empty());

  // On disk it is a binary property list of service -> account -> data.
  const auto bytes = readFile(storePath());
  ASSERT_TRUE(bytes);
  // Guards the next line, which reads eight bytes from the start.
  ASSERT_GE(bytes->size(), 8u);
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "bplist00");
  const auto root = parsePropertyList(*bytes);
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, Value(Value::Dictionary{{"svc", Value::Dictionary{{"alice", kToken}}}}));
}

TEST_F(KeychainTest, FileIsOwnerOnly) {
  Keychain keychain(Keychain::defaultPath());
  ASSERT_EQ(keychain.set("svc", "alice", kToken), KeychainStatus::Success);
  EXPECT_EQ(modeOf(Keychain::defaultPath()), 0600u);
  // Holds because the keychain created this folder itself; a folder that already exists keeps the
  // mode it has.
  EXPECT_EQ(modeOf(Keychain::defaultPath().parent_path()), 0700u);
  ASSERT_EQ(keychain.set("svc", "bob", kToken), KeychainStatus::Success);
  EXPECT_EQ(modeOf(Keychain::defaultPath()), 0600u);

  // A store left readable by others is closed up on the next change.
  ASSERT_EQ(::chmod(Keychain::defaultPath().c_str(), 0644), 0);
  // A removal rewrites the whole file just as set() does, and the replacement is written with mode
  // 0600 whatever the old file had.
  ASSERT_EQ(keychain.remove("svc", "bob"), KeychainStatus::Success);
  EXPECT_EQ(modeOf(Keychain::defaultPath()), 0600u);
}

struct CorruptCase {
  const char* name;
  Data bytes;
  bool keptAside;
};

TEST_F(KeychainTest, UnreadableStoreStartsEmptyAndIsKeptAside) {
  const Data valid = *serializePropertyList(
      Value(Value::Dictionary{{"svc", Value::Dictionary{{"alice", kToken}}}}), PlistFormat::Binary);
  // The rows fail at different points. Garbage lacks the format's header, and the truncated half
  // has lost the trailer a binary property list ends with. The array parses correctly but is
  // refused by decode(), which needs a dictionary at the root.
  const std::vector<CorruptCase> cases = {
      {"garbage", Data{'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'}, true},
      {"truncated", Data(valid.begin(), valid.begin() + static_cast<long>(valid.size() / 2)), true},
      {"array root", *serializePropertyList(Value(Value::Array{kToken}), PlistFormat::Binary),
       true},
      // Every write replaces the whole file at once: an empty one is none the app wrote.
      {"empty file", Data{}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name doubles as a folder name, so each store and its ".corrupt" copy stay apart
    // from the other rows.
    const fs::path path = home_ / c.name / "keychain.plist";
    ASSERT_TRUE(createDirectories(path.parent_path()));
    ASSERT_TRUE(writeFileAtomically(path, c.bytes));

    Keychain keychain(path);
    // This first call is what loads the file and moves it aside; the constructor reads nothing, so
    // looking for the copy any earlier would find none.
    EXPECT_FALSE(keychain.get("svc", "alice"));
    EXPECT_TRUE(keychain.accounts("svc").empty());
    const fs::path aside = path.string() + ".corrupt";
    EXPECT_EQ(fs::exists(aside), c.keptAside);
    if (c.keptAside) {
      EXPECT_EQ(readFile(aside), c.bytes);
    }

    // The store is usable again at once, and what it writes reads back.
    ASSERT_EQ(keychain.set("svc", "bob", kOther), KeychainStatus::Success);
    // A second instance is used because the first would answer from memory even if the file were
    // wrong.
    EXPECT_EQ(Keychain(path).get("svc", "bob"), kOther);
  }
}

TEST_F(KeychainTest, EntriesOfTheWrongShapeAreDroppedAlone) {
  const Value root = Value::Dictionary{
      {"svc", Value::Dictionary{{"alice", kToken}, {"text", "not data"}, {"n", 5}}},
      {"flat", "not a dictionary"},
  };
  ASSERT_TRUE(createDirectories(storePath().parent_path()));
  ASSERT_TRUE(writeFileAtomically(storePath(), *serializePropertyList(root, PlistFormat::Binary)));
  Keychain keychain(storePath());
  // Of the three entries under "svc" only alice holds data; the string and the number are skipped,
  // and so is "flat", whose value is not a dictionary.
  EXPECT_EQ(keychain.get("svc", "alice"), kToken);
  EXPECT_EQ(keychain.accounts("svc"), std::vector<std::string>{"alice"});
  EXPECT_TRUE(keychain.accounts("flat").empty());
  // The root is a dictionary, so decoding succeeds and the file is not treated as damaged.
  EXPECT_FALSE(fs::exists(storePath().string() + ".corrupt"));
}

// A failed write changes nothing and keeps why, naming the store, for a caller that ignores the
// status (as the clients do) and must say it later; the next change written forgets it.
TEST_F(KeychainTest, FailedWriteLeavesTheStoreAsItWasAndKeepsWhy) {
  // A regular file where the store's folder should be: every write must fail.
  ASSERT_TRUE(writeFileAtomically(home_ / "blocked", std::string_view("x")));
  const fs::path file = home_ / "blocked" / "keychain.plist";
  Keychain keychain(file);
  EXPECT_FALSE(keychain.lastChangeFailure());
  EXPECT_EQ(keychain.set("svc", "alice", kToken), KeychainStatus::IoError);
  // commit() adopts the new items only after the file is written, so the failed token must not
  // show up in memory either.
  EXPECT_FALSE(keychain.get("svc", "alice"));
  EXPECT_TRUE(keychain.accounts("svc").empty());
  // The fallback to an empty string lets a missing message fail the search below instead of
  // dereferencing an empty optional.
  const std::string why = keychain.lastChangeFailure().value_or("");
  EXPECT_NE(why.find("the keychain's folder " + (home_ / "blocked").string() + " is a file"),
            std::string::npos)
      << why;
  // What finds nothing to change writes nothing, and leaves the failure as it was.
  EXPECT_EQ(keychain.remove("svc", "alice"), KeychainStatus::ItemNotFound);
  // remove() returned before commit(), the one place that sets or clears the message.
  EXPECT_TRUE(keychain.lastChangeFailure());

  // With the blocking file gone, the same instance can create the folder and write; a failure does
  // not stick to it.
  ASSERT_TRUE(removeItem(home_ / "blocked"));
  EXPECT_EQ(keychain.set("svc", "alice", kToken), KeychainStatus::Success);
  EXPECT_FALSE(keychain.lastChangeFailure());
}

TEST_F(KeychainTest, SharedFollowsTheSandbox) {
  auto first = Keychain::shared();
  EXPECT_EQ(first, Keychain::shared());
  EXPECT_EQ(first->file(), home_ / "Library" / "Keychain" / "keychain.plist");
  ASSERT_EQ(first->set("svc", "alice", kToken), KeychainStatus::Success);

  const fs::path elsewhere = home_ / "elsewhere";
  Sandbox::setHome(elsewhere);
  auto second = Keychain::shared();
  // `first` still owns the old instance, so its address cannot have been reused and unequal
  // pointers do mean two keychains.
  EXPECT_NE(first, second);
  EXPECT_FALSE(second->get("svc", "alice"));
  // The home is a static setting outside the fixture, so it is pointed back at home_ before the
  // test ends.
  Sandbox::setHome(home_.path());
}

// Each set() copies the items, changes the copy and commits it, all under one lock. If the lock
// were released between those steps, two threads could start from the same copy and the later
// commit would drop the earlier item.
TEST_F(KeychainTest, ConcurrentWritersLoseNothing) {
  Keychain keychain(storePath());
  constexpr int kThreads = 4;
  constexpr int kItemsEach = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing it; the keychain is
    // shared by reference and must outlive the joins.
    threads.emplace_back([&keychain, t] {
      for (int i = 0; i < kItemsEach; ++i) {
        const std::string account = std::to_string(t) + "-" + std::to_string(i);
        EXPECT_EQ(
            keychain.set("svc", account, Data{static_cast<uint8_t>(t), static_cast<uint8_t>(i)}),
            KeychainStatus::Success);
        EXPECT_TRUE(keychain.get("svc", account));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Account names run from "0-0" to "3-7" without repeats, so a new instance must find 4 * 8 = 32
  // of them in the file.
  EXPECT_EQ(Keychain(storePath()).accounts("svc").size(), size_t{kThreads * kItemsEach});
}

}  // namespace
}  // namespace platform
