// The remote configuration: its load and override gates, what the override does to the user
// defaults, the option it carries, and how an installed package reaches it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

using platform::Value;

constexpr double kNow = 1700000000;

class ZNAppRemoteConfigTest : public ::testing::Test {
 protected:
  ZNAppRemoteConfigTest()
      : updates_(app_.notificationCenter().addObserver(
            ZNApp::kRemoteConfigDidUpdateNotification, nullptr,
            [this](const platform::Notification&) { ++notices_; })) {}

  std::filesystem::path folder() const {
    return platform::Sandbox::caches() / ZNApp::kRemoteConfigFolder;
  }

  void writeConfig(const Value& config) {
    const auto bytes = platform::serializePropertyList(config, platform::PlistFormat::Xml);
    writeFile(std::string(bytes->begin(), bytes->end()));
  }

  void writeFile(std::string_view bytes) {
    ASSERT_TRUE(platform::createDirectories(folder()));
    ASSERT_TRUE(platform::writeFileAtomically(folder() / ZNApp::kRemoteConfigFileName, bytes));
  }

  static Value userDefaultsConfig(Value::Array remove, Value::Dictionary add) {
    return Value::Dictionary{{"userdefaults", Value::Dictionary{{"delete", std::move(remove)},
                                                                {"add", std::move(add)}}}};
  }

  platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kNow};
  ZNApp app_;
  int notices_ = 0;
  platform::ObserverToken updates_;
};

TEST_F(ZNAppRemoteConfigTest, LoadsAtMostEveryTwoMinutes) {
  writeConfig(Value::Dictionary{{"options", Value::Dictionary{{"a", 1}}}});
  struct Step {
    double advance;
    bool loads;
  };
  // The first load, one in the same second, 119 s and 120 s after the last, then after the
  // clock was set back an hour.
  const Step steps[] = {{0, true}, {0, true}, {119, false}, {1, true}, {-3600, true}, {60, false}};
  int expectedNotices = 0;
  for (const Step& step : steps) {
    clock_->advance(step.advance);
    EXPECT_EQ(app_.remoteConfig_TryLoad(), step.loads) << clock_->seconds() - kNow;
    expectedNotices += step.loads;
  }
  EXPECT_EQ(notices_, expectedNotices);
  EXPECT_EQ(app_.queryRemoteOption("a"), Value(1));
  EXPECT_TRUE(app_.queryRemoteOption("b").isNull());
}

TEST_F(ZNAppRemoteConfigTest, AMissingFileKeepsTheConfigurationAndADamagedOneDropsIt) {
  EXPECT_FALSE(app_.remoteConfig_TryLoad());
  EXPECT_EQ(notices_, 0);
  EXPECT_TRUE(app_.queryRemoteOption("a").isNull());

  writeConfig(Value::Dictionary{{"options", Value::Dictionary{{"a", 1}}}});
  clock_->advance(120);
  EXPECT_TRUE(app_.remoteConfig_TryLoad());

  // The package's folder goes: what was loaded stays in force, and no notice is posted.
  platform::removeItem(folder());
  clock_->advance(120);
  EXPECT_FALSE(app_.remoteConfig_TryLoad());
  EXPECT_EQ(app_.queryRemoteOption("a"), Value(1));
  EXPECT_EQ(notices_, 1);

  // A damaged file unloads it, and says so.
  for (const char* damaged : {"<plist><dict><key>options", "<plist><array/></plist>"}) {
    writeFile(damaged);
    clock_->advance(120);
    EXPECT_TRUE(app_.remoteConfig_TryLoad());
    EXPECT_TRUE(app_.remoteConfig().isNull()) << damaged;
    EXPECT_TRUE(app_.queryRemoteOption("a").isNull());
    clock_->advance(30);
    EXPECT_FALSE(app_.remoteConfig_TryOverrideUserDefaults());
  }
  EXPECT_EQ(notices_, 3);
}

TEST_F(ZNAppRemoteConfigTest, TheOverrideDeletesThenAddsAndPinsItsValues) {
  defaults().setString("gone", "old");
  defaults().setString("both", "old");
  writeConfig(userDefaultsConfig({"gone", "both", 7, Value::Array{"x"}},
                                 {{"both", "added"}, {"pinned", 3}}));
  app_.remoteConfig_TryLoad();

  auto done = app_.remoteConfig_TryOverrideUserDefaults();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->removed, (std::vector<std::string>{"gone", "both"}));
  EXPECT_EQ(done->set, (std::vector<std::string>{"both", "pinned"}));
  EXPECT_TRUE(defaults().object("gone").isNull());
  EXPECT_EQ(defaults().object("both"), Value("added"));
  EXPECT_EQ(defaults().integerForKey("pinned"), 3);
  // Saved, not only set in memory.
  platform::UserDefaults::resetStandardForTesting();
  EXPECT_EQ(defaults().integerForKey("pinned"), 3);

  // The user changes a pinned value: 29 s later it holds, 30 s later it is back.
  defaults().setInteger("pinned", 4);
  clock_->advance(29);
  EXPECT_FALSE(app_.remoteConfig_TryOverrideUserDefaults());
  EXPECT_EQ(defaults().integerForKey("pinned"), 4);
  clock_->advance(1);
  EXPECT_TRUE(app_.remoteConfig_TryOverrideUserDefaults());
  EXPECT_EQ(defaults().integerForKey("pinned"), 3);
  // In the same second it goes ahead again, as after a clock set back.
  EXPECT_TRUE(app_.remoteConfig_TryOverrideUserDefaults());
  clock_->advance(-100);
  EXPECT_TRUE(app_.remoteConfig_TryOverrideUserDefaults());
}

TEST_F(ZNAppRemoteConfigTest, TheUploadIntervalOption) {
  struct Case {
    Value option;
    uint32_t interval;
  };
  const Case cases[] = {{Value(), 300}, {0, 300},      {-5, 300}, {900, 900},
                        {"600", 600},   {"soon", 300}, {12.9, 12}};
  for (const Case& c : cases) {
    Value::Dictionary options;
    if (!c.option.isNull()) options[ZNApp::kStatisticsUploadIntervalOption] = c.option;
    writeConfig(Value::Dictionary{{"options", options}});
    clock_->advance(120);
    ASSERT_TRUE(app_.remoteConfig_TryLoad());
    app_.remoteConfigDidUpdate();
    EXPECT_EQ(app_.statisticsUploadMinInterval(), c.interval);
  }
}

TEST_F(ZNAppRemoteConfigTest, AnInstalledPackageIsAnnouncedAndTheConfigurationReloaded) {
  std::vector<std::string> paths;
  auto packages = app_.notificationCenter().addObserver(
      ZNApp::kPackageDidUpdateNotification, &app_, [&paths](const platform::Notification& n) {
        EXPECT_TRUE(platform::isMainThread());
        paths.push_back(n.userInfo["path"].asString().value_or(""));
      });
  writeConfig(Value::Dictionary{{"options", Value::Dictionary{{"v", 1}}}});
  app_.remoteConfig_TryLoad();
  writeConfig(Value::Dictionary{{"options", Value::Dictionary{{"v", 2}}}});

  // From the pass's thread, as LightUpdate calls it.
  const std::string live = (platform::Sandbox::documents() / "livemessage").string();
  platform::runInBackground([&] {
    app_.luDidUpdatePackage(live, Value(), true);
    app_.luDidUpdatePackage(folder().string(), Value(), false);  // not installed: nothing
    app_.luDidUpdatePackage(folder().string(), Value(), true);
  });
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return paths.size() == 2; }, 5));
  EXPECT_EQ(paths, (std::vector<std::string>{live, folder().string()}));
  // Within two minutes of the last load the reload waits for the gate.
  EXPECT_EQ(app_.queryRemoteOption("v"), Value(1));

  clock_->advance(120);
  platform::runInBackground([&] { app_.luDidUpdatePackage(folder().string(), Value(), true); });
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return paths.size() == 3; }, 5));
  platform::RunLoop::main().runUntil([&] { return app_.queryRemoteOption("v") == Value(2); }, 5);
  EXPECT_EQ(app_.queryRemoteOption("v"), Value(2));
}

}  // namespace
}  // namespace tidora
