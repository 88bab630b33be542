/*
 * Exercises the registry's three static calls: register, look up and forget. All tests share one
 * table for the whole process, so they work under names of their own. The threaded test lets four
 * threads contend for the same lock but never for the same name, which is what makes its lookups
 * predictable.
 */
#include "sdk/ads/VZAMClassRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tidora {
namespace {

TEST(VZAMClassRegistryTest, RegisterReplaceAndForget) {
  const std::string name = "RegistryTestAdapter";
  EXPECT_FALSE(VZAMClassRegistry::classNamed(name));

  VZAMClassInfo first;
  first.networkExtrasClass = "FirstExtras";
  VZAMClassRegistry::registerClass(name, first);
  VZAMClassInfo second;
  second.speaksCurrentAdapterInterface = false;
  second.adapterVersion = [] { return std::string("2.0"); };
  VZAMClassRegistry::registerClass(name, second);

  auto found = VZAMClassRegistry::classNamed(name);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->speaksCurrentAdapterInterface);
  // A second registration replaces the whole entry and merges nothing, so the extras class of
  // `first` is gone.
  EXPECT_FALSE(found->networkExtrasClass);
  ASSERT_TRUE(found->adapterVersion);
  EXPECT_EQ(found->adapterVersion(), "2.0");
  // Names are exact.
  EXPECT_FALSE(VZAMClassRegistry::classNamed("registrytestadapter"));

  VZAMClassRegistry::unregisterClass(name);
  EXPECT_FALSE(VZAMClassRegistry::classNamed(name));
  // Forgetting a name that is no longer there does nothing.
  VZAMClassRegistry::unregisterClass(name);
}

TEST(VZAMClassRegistryTest, ThreadsRegisterAndLookUpAtOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread cycles through five names, 40 times each, so it both adds fresh entries and
        // replaces its own.
        const std::string name = "RegistryThread" + std::to_string(t) + "_" + std::to_string(i % 5);
        VZAMClassInfo info;
        info.networkExtrasClass = name;
        VZAMClassRegistry::registerClass(name, info);
        auto found = VZAMClassRegistry::classNamed(name);
        // Only this thread writes this name, so it finds its own registration.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->networkExtrasClass, name);
        if (i % 3 == 0) VZAMClassRegistry::unregisterClass(name);
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace tidora
