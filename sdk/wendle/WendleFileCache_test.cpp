// The SDK's small keepers: the file cache, the shared app-vault user id and the heart beat.
#include "sdk/wendle/WendleFileCache.h"

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "sdk/wendle/WendleHeartBeater.h"
#include "sdk/wendle/WendleSharedData.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {
namespace {

// The cache is one object for the process, so the first call settles its key and version. The
// sandbox comes first because the cache works on real files.
TEST(WendleFileCacheTest, ObjectsAreKeptPerPrefixKeyAndAgentVersion) {
  platform::testing::ScopedSandbox sandbox;
  WendleFileCache& cache = WendleFileCache::createInstanceWithApiKey("KEY", "120");
  // Made before the paths are checked: they must still carry KEY and 120, which shows that a
  // second call's key and version are ignored.
  EXPECT_EQ(&WendleFileCache::createInstanceWithApiKey("OTHER", "121"), &cache);
  EXPECT_EQ(WendleFileCache::instance(), &cache);
  EXPECT_EQ(cache.createFilePath("ads"),
            WendleUtil::filePathDirectory() / "wendleCache_ads_KEY_120.archive");
  // Without the version its underscore stays, so the name ends in "KEY_" and cannot meet that of a
  // versioned file.
  EXPECT_EQ(cache.createFilePath("ads", false),
            WendleUtil::filePathDirectory() / "wendleCache_ads_KEY_.archive");

  // Never saved: nil, and no file appears.
  EXPECT_TRUE(cache.get("ads").isNil());
  EXPECT_FALSE(std::filesystem::exists(cache.createFilePath("ads")));

  const platform::Value promos = platform::Value::Array{platform::Value("a"), platform::Value(2)};
  ASSERT_TRUE(cache.save(promos, "ads"));
  EXPECT_EQ(cache.get("ads"), platform::ArchiveObject(promos));
  EXPECT_TRUE(cache.get("ads", false).isNil());  // the version-free file is another one

  // True when there was a file to delete; the repeat finds none and answers false.
  EXPECT_TRUE(cache.remove("ads"));
  EXPECT_FALSE(cache.remove("ads"));
  EXPECT_TRUE(cache.get("ads").isNil());

  // A file that does not decode is deleted on reading.
  ASSERT_TRUE(platform::writeFileAtomically(cache.createFilePath("bad"), std::string_view("x")));
  EXPECT_TRUE(cache.get("bad").isNil());
  EXPECT_FALSE(std::filesystem::exists(cache.createFilePath("bad")));
}

// Each removal is preceded by a store of a real id, so an empty text and a missing value are both
// shown to clear something.
TEST(WendleSharedDataTest, AnEmptyOrMissingIdRemovesTheStoredOne) {
  platform::testing::ScopedSandbox sandbox;
  auto& shared = WendleSharedData::instance();
  EXPECT_FALSE(shared.storedAppVaultUserID());
  shared.storeAppVaultUserID("u-1");
  EXPECT_EQ(shared.storedAppVaultUserID(), "u-1");
  shared.storeAppVaultUserID("");
  EXPECT_FALSE(shared.storedAppVaultUserID());
  shared.storeAppVaultUserID("u-2");
  shared.storeAppVaultUserID(std::nullopt);
  EXPECT_FALSE(shared.storedAppVaultUserID());
}

// The beater is never reset once made, so the null check needs a process in which nothing has made
// it yet.
TEST(WendleHeartBeaterTest, BeatsEverySecondAndKeepsItsFirstInterval) {
  platform::testing::ScopedVirtualClock clock(1388534400.0);
  int beats = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      WendleHeartBeater::kHeartBeatNotification, nullptr,
      [&](const platform::Notification&) { ++beats; });
  EXPECT_EQ(WendleHeartBeater::instance(), nullptr);
  WendleHeartBeater& beater = WendleHeartBeater::createAndStartInstance(1.0);
  EXPECT_EQ(&WendleHeartBeater::createAndStartInstance(5.0), &beater);
  EXPECT_EQ(beater.interval(), 1.0);
  // Beats at 1, 2 and 3 seconds of virtual time end the wait at 3.0; an interval changed to 5.0 by
  // the second call would not.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return beats == 3; }, 10));
  EXPECT_DOUBLE_EQ(clock.elapsed(), 3.0);
}

}  // namespace
}  // namespace tidora
