#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sdk/ads/FakeAdapterConnector.h"
#include "sdk/ads/VZAMAdapterCustomEvents.h"
#include "sdk/ads/VZAMAdapterRuvoruViRuzIro.h"
#include "sdk/ads/VZAMClassRegistry.h"
#include "sdk/ads/VZARequest.h"

namespace tidora {
namespace {

// A mediation configuration names the built-in adapters like any other: the registry knows
// them from its first use, with their version and the extras class each reads, and makes
// adapters of the right class.
TEST(BuiltInAdaptersTest, TheRegistryKnowsBothBuiltInAdaptersByName) {
  struct Case {
    const char* name;
    const char* extrasClass;
    bool (*isOfClass)(VZAMAdNetworkAdapter&);
  };
  const Case cases[] = {
      {"VZAMAdapterRuvoruViRuzIro", "VZAVuDozExtras",
       [](VZAMAdNetworkAdapter& a) {
         return dynamic_cast<VZAMAdapterRuvoruViRuzIro*>(&a) != nullptr;
       }},
      {"VZAMAdapterCustomEvents", "VZACustomEventExtras",
       [](VZAMAdNetworkAdapter& a) {
         return dynamic_cast<VZAMAdapterCustomEvents*>(&a) != nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<VZAMClassInfo> info = VZAMClassRegistry::classNamed(c.name);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->speaksCurrentAdapterInterface);
    ASSERT_TRUE(info->adapterVersion);
    EXPECT_EQ(info->adapterVersion(), VZARequest::sdkVersion());
    EXPECT_EQ(info->networkExtrasClass, c.extrasClass);
    EXPECT_FALSE(info->makeCustomEventBanner);
    EXPECT_FALSE(info->makeCustomEventInterstitial);
    ASSERT_TRUE(info->makeAdapter);
    testing::FakeAdapterConnector connector;
    const std::unique_ptr<VZAMAdNetworkAdapter> adapter = info->makeAdapter(connector);
    ASSERT_TRUE(adapter);
    EXPECT_TRUE(c.isOfClass(*adapter));
    EXPECT_TRUE(adapter->isBannerAnimationOK(3));
  }
}

}  // namespace
}  // namespace tidora
