// What the app-list tests share: a sandbox home, a virtual clock, a bundle of their own holding
// a small URL-scheme library and system filter, the maker's peer behind every host role, and an
// environment that holds no instance from an earlier test. Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "src/common/AppInfoCache.h"
#include "src/common/AppInfoManagerEnvironment.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora::testing {

inline std::string plistText(const platform::Value& value) {
  const auto bytes = platform::serializePropertyList(value, platform::PlistFormat::Xml);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A valid library of `version` with two apps that have URL schemes and one unique name.
inline platform::Value sampleLibrary(const std::string& version) {
  using platform::Value;
  return Value::Dictionary{
      {"version", version},
      {"list", Value::Array{Value::Dictionary{{"url", "chat,chat2"}, {"proname", "Chat"}},
                            Value::Dictionary{{"url", "maps"}, {"proname", "maps.app"}},
                            Value::Dictionary{{"url", "notes"}, {"proname", "Notes"}}}},
      {"unique_appnames", Value::Array{"Camera.app"}},
  };
}

class AppInfoTest : public ::testing::Test {
 protected:
  static constexpr double kStart = 1700000000.0;

  void SetUp() override {
    ASSERT_TRUE(peer_.isRunning());
    peer_.pointRoles(platform::HostRoles::shared());
    bundle_.write("url__proname.plist", plistText(sampleLibrary("100")));
    bundle_.write("sysproc_filter_to_show.plist",
                  plistText(platform::Value::Dictionary{
                      {"systemd", platform::Value::Dictionary{{"en", "System manager"}}}}));
    platform::Bundle::setMainPath(bundle_.path());
    environment().disposeEnvironment();
  }

  void TearDown() override {
    environment().disposeEnvironment();
    AppInfoCache::resumeWrites();
    // Delayed saves and request releases of this test must not run in the next one.
    platform::RunLoop::main().runFor(5.0);
    platform::Bundle::setMainPath({});
    platform::HostRoles::shared().clearOverrides();
    platform::ui::Application::shared().reset();
  }

  static AppInfoManagerEnvironment& environment() {
    return AppInfoManagerEnvironment::sharedSingleton();
  }

  bool runUntil(const std::function<bool()>& done, double seconds = 10.0) {
    return platform::RunLoop::main().runUntil(done, seconds);
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kStart};
  platform::testing::ScopedTempDir bundle_;
  platform::MakerServicePeer peer_;
};

}  // namespace tidora::testing
