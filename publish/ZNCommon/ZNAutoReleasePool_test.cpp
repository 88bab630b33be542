/*
 * Checks which objects the pool owns and when it lets them go. Weak pointers do the watching,
 * since they show whether an object still exists without keeping it alive. The later tests cover a
 * destructor that calls back into the pool during a drain, and additions from several threads at
 * once.
 */
#include "publish/ZNCommon/ZNAutoReleasePool.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "publish/ZNCommon/Extensions/NSObject+ZNExtension.h"

namespace tidora {
namespace {

TEST(ZNAutoReleasePoolTest, HoldsObjectsUntilDrained) {
  ZNAutoReleasePool pool;
  auto object = std::make_shared<int>(1);
  std::weak_ptr<int> watch = object;
  pool.addObjectToPool(std::move(object), nullptr);
  EXPECT_FALSE(watch.expired()) << "the pool owns it now";
  pool.addObjectToPool(nullptr, nullptr);
  EXPECT_EQ(pool.count(), 1u);
  pool.drain();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(pool.count(), 0u);
}

TEST(ZNAutoReleasePoolTest, ReplacingLetsTheOldObjectGo) {
  ZNAutoReleasePool pool;
  std::weak_ptr<int> oldWatch;
  std::shared_ptr<int> current = autorelease(std::make_shared<int>(1), pool);
  oldWatch = current;
  // A field reassigned through the pool: the old value is released, the new one held.
  current = autorelease(std::make_shared<int>(2), pool, std::exchange(current, nullptr));
  // exchange() emptied `current` before the call, so only the argument and the pool still owned
  // the old value, and both have let go by the end of that statement.
  EXPECT_TRUE(oldWatch.expired());
  EXPECT_TRUE(pool.contains(current));
  EXPECT_EQ(pool.count(), 1u);

  // Replacing something the pool never held changes nothing else.
  pool.addObjectToPool(nullptr, std::make_shared<int>(3));
  EXPECT_EQ(pool.count(), 1u);
}

TEST(ZNAutoReleasePoolTest, ObjectsAreToldApartByIdentity) {
  struct Base {
    virtual ~Base() = default;
    int a = 0;
  };
  struct Other {
    virtual ~Other() = default;
    int b = 0;
  };
  struct Both : Base, Other {};
  ZNAutoReleasePool pool;
  auto both = std::make_shared<Both>();
  std::shared_ptr<Other> asOther = both;
  pool.addObjectToPool(both, nullptr);
  // The Other part lies at its own offset inside Both, so the two void pointers differ while their
  // ownership is shared; comparing addresses would count 2.
  pool.addObjectToPool(asOther, nullptr);
  EXPECT_EQ(pool.count(), 1u) << "one object, seen through two types";
  pool.addObjectToPool(nullptr, asOther);
  EXPECT_EQ(pool.count(), 0u);

  // Equal values are still different objects.
  pool.addObjectToPool(std::make_shared<int>(5), nullptr);
  pool.addObjectToPool(std::make_shared<int>(5), nullptr);
  EXPECT_EQ(pool.count(), 2u);
}

TEST(ZNAutoReleasePoolTest, TheLastOwnerReleasesWhatIsLeft) {
  std::weak_ptr<int> watch;
  {
    ZNAutoReleasePool pool;
    auto object = std::make_shared<int>(1);
    watch = object;
    pool.addObjectToPool(object, nullptr);
  }
  // `object` was declared after the pool and so went first, leaving the pool as last owner at the
  // closing brace.
  EXPECT_TRUE(watch.expired());
}

// An object that adds to the pool while it is being destroyed: draining must not hold the
// pool's lock while releasing.
struct AddsOnDestruction {
  explicit AddsOnDestruction(ZNAutoReleasePool& pool) : pool(pool) {}
  ~AddsOnDestruction() { pool.addObjectToPool(std::make_shared<int>(0), nullptr); }
  ZNAutoReleasePool& pool;
};

TEST(ZNAutoReleasePoolTest, ReleasingOutsideTheLockLetsDestructorsUseThePool) {
  ZNAutoReleasePool pool;
  pool.addObjectToPool(std::make_shared<AddsOnDestruction>(pool), nullptr);
  pool.drain();
  // The destructor adds its int to the set that drain() has already emptied, so the count goes 1,
  // 0, 1.
  EXPECT_EQ(pool.count(), 1u);
}

TEST(ZNAutoReleasePoolTest, ManyThreadsMayAddToOnePool) {
  ZNAutoReleasePool pool;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&pool] {
      for (int i = 0; i < 250; ++i) pool.addObjectToPool(std::make_shared<int>(i), nullptr);
    });
  }
  for (auto& thread : threads) thread.join();
  // 4 threads times 250 objects; the values repeat between threads, but each object is its own
  // entry.
  EXPECT_EQ(pool.count(), 1000u);
}

}  // namespace
}  // namespace tidora
