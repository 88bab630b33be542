/*
 * Tests expiry, sweeping and the single-object caches on a virtual clock that starts on a whole
 * second, which makes the rounding of lifetimes visible. Lookups are tested by setting the clock
 * directly, sweeps by running the main run loop for a stretch of time. The fixture gives each test
 * its own ZNCache, but single caches go through the process-wide one, where their UUID keys keep
 * them apart.
 */
#include "publish/ZNCommon/ZNCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

constexpr double kStart = 1700000000.0;

class ZNCacheTest : public ::testing::Test {
 protected:
  // A sweep thread still at work when the test ends would outlive the process's statics.
  void TearDown() override {
    platform::RunLoop& loop = platform::RunLoop::main();
    loop.runUntil([&loop] { return loop.backgroundWorkInFlight() == 0; }, 1);
  }

  platform::testing::ScopedVirtualClock clock_{kStart};
  const std::shared_ptr<ZNCache> cache_ = ZNCache::create();
};

TEST_F(ZNCacheTest, EntriesExpireAfterTheirWholeSecondsEvenBeforeASweep) {
  const struct {
    double startFraction;  // where within the second the entry is added
    double lifetime;
    double checkAfter;
    bool present;
  } cases[] = {
      {0.0, 5, 0, true},      {0.0, 5, 5, true},    {0.0, 5, 5.99, true},    {0.0, 5, 6, false},
      {0.7, 5, 5.29, true},   {0.7, 5, 5.3, false},  // the lifetime counts from the whole second
      {0.0, 5.9, 5.99, true}, {0.0, 5.9, 6, false},  // and is cut to whole seconds
      {0.0, 0.5, 0.99, true}, {0.0, 0.5, 1, false}, {0.0, 1e300, 1e9, true},  // a lifetime too long
                                                                              // to count is kept,
                                                                              // not wrapped
  };
  for (const auto& c : cases) {
    clock_->set(kStart + c.startFraction);
    // A std::string is built explicitly, as std::any would otherwise hold a const char pointer.
    cache_->addObject(std::string("value"), "key", c.lifetime);
    // For the row {0.7, 5, 5.3}: the entry expires after second 5 counted from kStart, and the
    // check falls at second 6, so it is gone. At 5.29 the clock reads 5.99, still within second 5.
    clock_->set(kStart + c.startFraction + c.checkAfter);
    EXPECT_EQ(cache_->containsKey("key"), c.present)
        << "lifetime " << c.lifetime << " checked after " << c.checkAfter;
    if (!c.present) {
      // containsKey() goes through objectForKey(), which erases the expired entry, so no sweep is
      // needed for this.
      EXPECT_EQ(cache_->count(), 0u) << "an expired entry is dropped when read";
    }
    cache_->removeObjectForKey("key");
  }
}

TEST_F(ZNCacheTest, EmptyObjectsAndNonPositiveLifetimesRemoveTheKey) {
  for (double lifetime : {0.0, -1.0}) {
    cache_->addObject(1, "key", 60);
    cache_->addObject(2, "key", lifetime);
    EXPECT_FALSE(cache_->containsKey("key")) << lifetime;
  }
  cache_->addObject(1, "key", 60);
  cache_->addObject(std::any(), "key", 60);
  EXPECT_FALSE(cache_->containsKey("key"));
}

TEST_F(ZNCacheTest, AnswersTheLatestObjectByType) {
  cache_->addObject(std::string("first"), "key", 60);
  cache_->addObject(std::string("second"), "key", 60);
  cache_->addObject(42, "number", 60);
  EXPECT_EQ(cache_->objectForKey<std::string>("key"), "second");
  // The typed lookup uses the pointer form of any_cast, which gives null for another type where
  // the value form would throw.
  EXPECT_EQ(cache_->objectForKey<int>("key"), std::nullopt);
  EXPECT_EQ(cache_->objectForKey<int>("number"), 42);
  EXPECT_EQ(cache_->objectForKey<int>("missing"), std::nullopt);
  cache_->removeObjectForKey("number");
  EXPECT_FALSE(cache_->containsKey("number"));
  EXPECT_EQ(cache_->count(), 1u);
}

TEST_F(ZNCacheTest, SweepDropsExpiredEntriesAndStopsWhenEmpty) {
  cache_->addObject(1, "short", 5);
  cache_->addObject(2, "long", 100);
  EXPECT_TRUE(cache_->isSweepRunning());

  // One second past the first sweep: at 30 seconds `short`, with 5, has expired, while `long`,
  // with 100, has not.
  platform::RunLoop::main().runFor(ZNCache::kSweepInterval + 1);
  EXPECT_EQ(cache_->count(), 1u) << "the first sweep dropped only the expired entry";
  EXPECT_TRUE(cache_->isSweepRunning()) << "an entry remains, so the sweep goes on";

  // `long` survives the sweeps at about 60 and 90 seconds and goes with the one at about 120; the
  // loop has then run for 151 seconds in all.
  platform::RunLoop::main().runFor(4 * ZNCache::kSweepInterval);
  EXPECT_EQ(cache_->count(), 0u);
  EXPECT_FALSE(cache_->isSweepRunning());

  cache_->addObject(3, "again", 5);
  EXPECT_TRUE(cache_->isSweepRunning()) << "a new entry starts the sweep again";
}

TEST_F(ZNCacheTest, AddingWhileTheSweepRunsStartsNoSecondSweep) {
  // The main run loop is shared by the whole process, so the test compares against the count found
  // here and does not assume zero.
  const size_t before = platform::RunLoop::main().pendingCount();
  cache_->addObject(1, "a", 100);
  EXPECT_EQ(platform::RunLoop::main().pendingCount(), before + 1);
  cache_->addObject(2, "b", 100);
  cache_->addObject(3, "a", 100);
  EXPECT_EQ(platform::RunLoop::main().pendingCount(), before + 1);
}

TEST_F(ZNCacheTest, ADisposedCacheStopsSweeping) {
  cache_->addObject(1, "key", 1000);
  cache_->disposeAndRelease();
  EXPECT_TRUE(cache_->isDisposed());
  // The sweep already scheduled still fires at 30 seconds; it finds the cache disposed and
  // schedules no successor.
  platform::RunLoop::main().runFor(ZNCache::kSweepInterval + 1);
  EXPECT_FALSE(cache_->isSweepRunning());
  // The entry has a lifetime of 1000 seconds, so that last sweep leaves it in place.
  EXPECT_EQ(cache_->count(), 1u);
}

// A single cache that counts how often it makes its object.
class CountingCache : public ZNSingleCache {
 public:
  explicit CountingCache(double expire, bool makesNothing = false)
      : ZNSingleCache(expire), makesNothing_(makesNothing) {}
  int created() const { return created_.load(); }

 protected:
  std::any onCreateObj() override {
    // Counted before the early return, so attempts that make nothing count as well.
    const int n = ++created_;
    if (makesNothing_) return {};
    return std::string("made ") + std::to_string(n);
  }

 private:
  const bool makesNothing_;
  std::atomic<int> created_{0};
};

TEST_F(ZNCacheTest, SingleCacheMakesItsObjectOnceUntilItExpires) {
  CountingCache single(10);
  EXPECT_EQ(std::any_cast<std::string>(single.obj()), "made 1");
  // After exactly 10 seconds the object is still in its last valid second; the one second added
  // below expires it.
  clock_->advance(10);
  EXPECT_EQ(std::any_cast<std::string>(single.obj()), "made 1");
  clock_->advance(1);
  EXPECT_EQ(std::any_cast<std::string>(single.obj()), "made 2");
  EXPECT_EQ(single.created(), 2);

  single.setObj(std::string("set"));
  EXPECT_EQ(std::any_cast<std::string>(single.obj()), "set");
  // An empty any removes the entry, so the next read has to make the object again.
  single.setObj(std::any());
  EXPECT_EQ(std::any_cast<std::string>(single.obj()), "made 3");
}

TEST_F(ZNCacheTest, SingleCacheThatMakesNothingStoresNothing) {
  CountingCache single(10, /*makesNothing=*/true);
  EXPECT_FALSE(single.obj().has_value());
  EXPECT_FALSE(ZNCache::sharedInstance().containsKey(single.key()));
  // The base class makes nothing by default, so a plain single cache stays empty until setObj() is
  // called.
  EXPECT_FALSE(ZNSingleCache::cacheWithExpire(10)->obj().has_value());
}

TEST_F(ZNCacheTest, SingleCacheMakesItsObjectOnceUnderConcurrentReads) {
  CountingCache single(60);
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) readers.emplace_back([&] { single.obj(); });
  for (auto& reader : readers) reader.join();
  // One reader makes the object under the creation mutex; the others find it on their first or
  // second lookup.
  EXPECT_EQ(single.created(), 1);
}

TEST_F(ZNCacheTest, SingleCacheRemovesItsKeyWhenItGoes) {
  std::string key;
  {
    auto single = ZNSingleCache::cacheWithExpire(60);
    single->setObj(7);
    // Copied out because the string belongs to the single cache, which is destroyed at the end of
    // this block.
    key = single->key();
    EXPECT_TRUE(ZNCache::sharedInstance().containsKey(key));
  }
  EXPECT_FALSE(ZNCache::sharedInstance().containsKey(key));
}

TEST_F(ZNCacheTest, SelectorCacheCallsItsCreatorWithTheContext) {
  auto single = Sel_ZNSingleCache::cacheWithExpire(
      60, [](const std::any& context) { return std::any(std::any_cast<int>(context) * 2); }, 21);
  // The context 21 reaches the creator, which doubles it to 42.
  EXPECT_EQ(std::any_cast<int>(single->obj()), 42);
  EXPECT_FALSE(Sel_ZNSingleCache::cacheWithExpire(60, nullptr, 21)->obj().has_value());
}

}  // namespace
}  // namespace tidora
