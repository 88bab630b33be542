// `tidora hits` as a person would run it: on a fresh home nothing waits; on a home holding a
// small store it lists those hits with the bodies their requests would post.
#include <gtest/gtest.h>

#include <fstream>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/TestSupport.h"
#include "sdk/analytics/MAIDataStore.h"

namespace tidora::app {
namespace {

struct Captured {
  int status;
  std::string out;
  std::string err;
};

Captured runCaptured() {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = runHits();
  return {status, ::testing::internal::GetCapturedStdout(),
          ::testing::internal::GetCapturedStderr()};
}

class HitsCommandTest : public ::testing::Test {
 protected:
  // A store at `path` holding `count` hits, saved; the caller closes it by letting it go.
  static std::shared_ptr<MAIDataStore> storeWithHits(const std::filesystem::path& path, int count) {
    auto store = MAIDataStore::dataStoreWithPath(path);
    if (!store) return nullptr;
    const double now = platform::Clock::now().secondsSince1970;
    for (int i = 0; i < count; ++i) {
      auto hit = store->addHit();
      hit->setTimestamp(platform::Date{now - 60.0 * (i + 1)});
      hit->setParameters(MAIParameters{{"t", "event"}, {"z", std::to_string(i)}});
      hit->setDispatchUrl("http://127.0.0.1:9/harvest");
    }
    return store->save() ? store : nullptr;
  }

  platform::testing::ScopedSandbox home_;
  platform::testing::ScopedVirtualClock clock_{1800000000.0};
};

TEST_F(HitsCommandTest, AFreshHomeHasNoHitsAndGetsNoStore) {
  const Captured run = runCaptured();
  EXPECT_EQ(run.status, kExitDone);
  EXPECT_EQ(run.out, "No hits are waiting.\n");
  EXPECT_TRUE(run.err.empty());
  EXPECT_FALSE(std::filesystem::exists(MAIDataStore::defaultPath()));
}

TEST_F(HitsCommandTest, StoredHitsAreListedOldestFirstWithTheirBodies) {
  {
    auto store = MAIDataStore::dataStoreWithPath(MAIDataStore::defaultPath());
    ASSERT_TRUE(store);
    const double now = platform::Clock::now().secondsSince1970;
    struct Stored {
      double age;
      MAIParameters params;
    };
    const Stored stored[] = {
        {90, {{"t", "event"}, {"ec", "operation"}, {"ea", "using"}, {"z", "2"}}},
        {7500, {{"t", "appview"}, {"cd", "Home screen"}, {"z", "1"}}},
    };
    for (const Stored& s : stored) {
      auto hit = store->addHit();
      hit->setTimestamp(platform::Date{now - s.age});
      hit->setParameters(s.params);
      hit->setDispatchUrl("http://127.0.0.1:9/harvest");
    }
    auto broken = store->addHit();
    broken->setTimestamp(platform::Date{now - 5});
    broken->setParametersData(platform::Data{'x'});
    broken->setDispatchUrl("http://127.0.0.1:9/harvest");
    ASSERT_TRUE(store->save());
  }
  platform::testing::CapturedSystemLog log;
  const Captured run = runCaptured();
  EXPECT_EQ(run.status, kExitDone) << run.err;
  const std::string& out = run.out;
  EXPECT_NE(out.find("3 hits are waiting in "), std::string::npos) << out;
  const size_t first = out.find("2 h 5 min ago");
  const size_t second = out.find("1 min ago");
  const size_t third = out.find("5 s ago");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(out.find("   POST http://127.0.0.1:9/harvest\n"), std::string::npos);
  EXPECT_NE(out.find("   cd=Home+screen&t=appview&ht=1799992500000&qt=7500000&z=1\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("   ea=using&ec=operation&t=event&ht=1799999910000&qt=90000&z=2\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("(its parameters cannot be read: it will be dropped, not sent)"),
            std::string::npos);
}

TEST_F(HitsCommandTest, AStoreThatCannotBeReadFailsWithOneLine) {
  std::ofstream(MAIDataStore::defaultPath()) << "not a store";
  const Captured run = runCaptured();
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_TRUE(run.out.empty());
  EXPECT_TRUE(run.err.starts_with("tidora: the hit store ")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  // Looking leaves the file where it is for the dispatcher to set aside.
  EXPECT_FALSE(std::filesystem::exists(MAIDataStore::defaultPath().string() + ".damaged"));
}

// Listing reads the store as it lies and changes nothing of it: in a folder it may not write
// (where opening the store to write failed "unable to open database file"), and as a writer left
// it without closing it, its log beside it (which an opening to write folded into the file and
// removed).
TEST_F(HitsCommandTest, TheStoreIsReadAsItLiesAndLeftAsItWas) {
  const std::filesystem::path library = MAIDataStore::defaultPath().parent_path();
  struct Case {
    const char* name;
    bool leftOpen;  // the store as a writer that did not end left it
    bool readOnly;  // the store's folder and file may not be written
  };
  for (const Case c :
       {Case{"a read-only home", false, true}, Case{"a writer's log beside it", true, false}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(library);
    if (c.leftOpen) {
      // The files of a live writer, copied as they are: what a writer that was killed leaves.
      const platform::testing::ScopedTempDir elsewhere;
      const auto path = elsewhere / MAIDataStore::kFileName;
      auto writer = storeWithHits(path, 3);
      ASSERT_TRUE(writer);
      ASSERT_TRUE(std::filesystem::exists(path.string() + "-wal"));
      std::filesystem::create_directories(library);
      for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::copy_file(path.string() + suffix,
                                   MAIDataStore::defaultPath().string() + suffix);
      }
    } else {
      ASSERT_TRUE(storeWithHits(MAIDataStore::defaultPath(), 3));
    }
    if (c.readOnly) {
      std::filesystem::permissions(MAIDataStore::defaultPath(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::remove);
      std::filesystem::permissions(library, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::remove);
    }
    const auto before = platform::testing::folderTree(library);
    const Captured run = runCaptured();
    std::filesystem::permissions(library, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(run.status, kExitDone) << run.err;
    EXPECT_NE(run.out.find("3 hits are waiting in "), std::string::npos) << run.out;
    EXPECT_EQ(platform::testing::folderTree(library), before);
  }
}

TEST(HitAgeTextTest, ReadsAsAPersonWouldSayIt) {
  const std::pair<double, const char*> cases[] = {
      {0, "0 s"},       {59.9, "59 s"},     {60, "1 min"},
      {3599, "59 min"}, {3600, "1 h"},      {3660, "1 h 1 min"},
      {86400, "1 d"},   {90000, "1 d 1 h"}, {-1, "from the future"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(hitAgeText(seconds), text) << seconds;
}

}  // namespace
}  // namespace tidora::app
