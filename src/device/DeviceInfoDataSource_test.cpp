// The device-model table against the maker's peer on 127.0.0.1: which copy is read, how the
// stored version is seeded, the launch's update check (first launch, no network, equal and
// older versions, error pages, odd answers) and the download (a usable table replaces the kept
// one; missing, broken, truncated, empty or badly shaped tables leave the old table and version
// in use; a swap that cannot happen does not move the version on), and the repair after an
// upgrade that ships a newer bundle table.
#include "src/device/DeviceInfoDataSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Reachability.h"
#include "src/common/ZNApp.h"
#include "src/device/DeviceDataSetting.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora {
namespace {

using platform::MakerServicePeer;
using platform::PeerFault;
using platform::Value;

constexpr double kWait = 10.0;
constexpr std::string_view kVersionKey = DeviceInfoDataSource::kLocalVersionKey;

int64_t bundleVersion() {
  return DeviceInfoDataSource::tableVersionOf(DeviceInfoDataSource::bundleDeviceFile());
}

Value bundleTable() {
  return DeviceInfoDataSource::bundleDeviceFile()["deviceData"];
}

// A usable table whose one extra model tells it apart from every other table here.
Value tableMarked(const std::string& marker) {
  Value table = bundleTable();
  Value entry = table["iPhone3,1"];
  entry.set("Name", marker);
  table.set("Marker" + marker, entry);
  return table;
}

std::optional<int64_t> storedVersion() {
  const Value stored = platform::UserDefaults::standard().object(kVersionKey);
  return stored.asInteger();
}

void storeVersion(std::optional<int64_t> version) {
  auto& defaults = platform::UserDefaults::standard();
  if (version) {
    defaults.setInteger(kVersionKey, *version);
  } else {
    defaults.remove(kVersionKey);
  }
  defaults.synchronize();
}

class DeviceInfoDataSourceTest : public ::testing::Test {
 protected:
  DeviceInfoDataSourceTest() {
    peer_.pointRoles(platform::HostRoles::shared());
    platform::Reachability::setOverride(platform::NetworkStatus::ReachableViaWiFi);
    setLaunchCount(3);
  }
  ~DeviceInfoDataSourceTest() override {
    platform::Reachability::setOverride(std::nullopt);
    platform::HostRoles::shared().clearOverrides();
  }

  void setLaunchCount(uint32_t count) { launchCount_ = count; }

  std::filesystem::path keptPath() const {
    return source_.getPlistPath(DeviceInfoDataSource::kKeptFileName);
  }
  std::filesystem::path temporaryPath() const {
    std::filesystem::path path = keptPath();
    path += ".tmp";
    return path;
  }
  void writeKept(const Value& table) {
    ASSERT_TRUE(source_.writeDeviceDataFromServerToDocument(table));
  }
  std::optional<Value> kept() const { return platform::readPropertyListFile(keptPath()); }

  // Runs the launch's update check and waits until it and any download have called back.
  void runUpdateCheck() {
    source_.getRemoteVersionInServer();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !source_.isUpdating(); }, kWait));
  }

  platform::testing::ScopedSandbox sandbox_;
  MakerServicePeer peer_;
  uint32_t launchCount_ = 0;
  DeviceInfoDataSource source_{
      [this] { return launchCount_; }};  // last: its requests are cut loose before the peer goes
};

TEST_F(DeviceInfoDataSourceTest, UpdateCheckTakesOnlyANewerUsableTable) {
  ASSERT_TRUE(peer_.isRunning());
  const int64_t base = bundleVersion();
  const Value oldTable = tableMarked("old");
  const Value newTable = tableMarked("new");
  Value bundleShaped = Value::Dictionary{{"deviceData", newTable},
                                         {"version", Value::Dictionary{{"d.v.l", base + 1}}}};
  Value withTextEntry = newTable;
  withTextEntry.set("iPhone5,2", "iPhone 5");
  Value withoutName = newTable;
  Value nameless =
      Value::Dictionary{{"DeviceInformation", newTable["iPhone3,1"]["DeviceInformation"]}};
  withoutName.set("iPhone5,2", nameless);

  struct Case {
    const char* name;
    int64_t served;  // the version the service announces
    Value table;     // what the service serves as the table
    PeerFault versionFault;
    PeerFault tableFault;
    std::optional<std::string> versionBody;  // a raw answer in place of {"d.v": served}
    bool downloads;
    bool replaced;  // the kept copy and the stored version move to the served ones
  };
  const Case cases[] = {
      {"newer usable table", base + 1, newTable, PeerFault::None, PeerFault::None, {}, true, true},
      {"same version", base, newTable, PeerFault::None, PeerFault::None, {}, false, false},
      {"older version", base - 1, newTable, PeerFault::None, PeerFault::None, {}, false, false},
      {"version page missing",
       base + 1,
       newTable,
       PeerFault::NotFoundPage,
       PeerFault::None,
       {},
       false,
       false},
      {"version server error",
       base + 1,
       newTable,
       PeerFault::ServerErrorJson,
       PeerFault::None,
       {},
       false,
       false},
      {"answer is an array", base + 1, newTable, PeerFault::None, PeerFault::None,
       "[{\"d.v\": 9999999}]", false, false},
      {"answer is not JSON", base + 1, newTable, PeerFault::None, PeerFault::None, "d.v=2147483000",
       false, false},
      {"answer without d.v", base + 1, newTable, PeerFault::None, PeerFault::None,
       "{\"v\": 2147483000}", false, false},
      {"table missing",
       base + 1,
       newTable,
       PeerFault::None,
       PeerFault::NotFoundPage,
       {},
       true,
       false},
      {"table server error",
       base + 1,
       newTable,
       PeerFault::None,
       PeerFault::ServerErrorJson,
       {},
       true,
       false},
      {"table truncated",
       base + 1,
       newTable,
       PeerFault::None,
       PeerFault::TruncatedBody,
       {},
       true,
       false},
      {"table empty",
       base + 1,
       Value::Dictionary{},
       PeerFault::None,
       PeerFault::None,
       {},
       true,
       false},
      {"table with a text entry",
       base + 1,
       withTextEntry,
       PeerFault::None,
       PeerFault::None,
       {},
       true,
       false},
      {"table entry without a name",
       base + 1,
       withoutName,
       PeerFault::None,
       PeerFault::None,
       {},
       true,
       false},
      {"table in the bundle file's shape",
       base + 1,
       bundleShaped,
       PeerFault::None,
       PeerFault::None,
       {},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.clearFaults();
    peer_.clearRequests();
    peer_.setDeviceTableVersion(c.served);
    if (c.versionBody) {
      platform::FakeResponse raw = platform::FakeResponse::text(*c.versionBody);
      peer_.setAnswer("GET", std::string(MakerServicePeer::kDeviceVersion), raw);
    }
    peer_.setDeviceTable(c.table);
    peer_.setFault(MakerServicePeer::kDeviceVersion, c.versionFault);
    peer_.setFault(MakerServicePeer::kDeviceTable, c.tableFault);
    writeKept(oldTable);
    storeVersion(base);
    // A temporary file a failed download left behind must not be taken for the new table.
    ASSERT_TRUE(platform::writeFileAtomically(temporaryPath(), std::string_view("<plist>")));

    runUpdateCheck();

    EXPECT_EQ(peer_.requestsFor(MakerServicePeer::kDeviceVersion).size(), 1u);
    EXPECT_EQ(peer_.requestsFor(MakerServicePeer::kDeviceTable).size(), c.downloads ? 1u : 0u);
    const Value& expected = c.replaced ? newTable : oldTable;
    EXPECT_EQ(kept(), std::optional<Value>(expected));
    EXPECT_EQ(source_.getDeviceDataDictionary(), expected) << "the next read";
    EXPECT_EQ(storedVersion(), c.replaced ? base + 1 : base);
    if (c.downloads) {
      EXPECT_FALSE(platform::fileExists(temporaryPath()));
      EXPECT_EQ(source_.remoteVersion(), c.served);
    }
  }
}

TEST_F(DeviceInfoDataSourceTest, NoRequestOnAFirstLaunchOrWithoutNetwork) {
  const int64_t base = bundleVersion();
  struct Case {
    const char* name;
    int64_t launchCount;
    bool reachable;
    bool keptStays;
    int64_t storedAfter;
  };
  const Case cases[] = {
      // The first launch of an installed version starts over from the bundle's table.
      {"first launch", 1, true, false, base},
      {"no network", 4, false, true, base + 5},
  };
  peer_.setDeviceTableVersion(base + 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.clearRequests();
    setLaunchCount(c.launchCount);
    platform::Reachability::setOverride(c.reachable ? platform::NetworkStatus::ReachableViaWiFi
                                                    : platform::NetworkStatus::NotReachable);
    writeKept(tableMarked("kept"));
    storeVersion(base + 5);

    runUpdateCheck();

    EXPECT_TRUE(peer_.requests().empty());
    EXPECT_EQ(kept().has_value(), c.keptStays);
    EXPECT_EQ(storedVersion(), c.storedAfter);
  }
}

TEST_F(DeviceInfoDataSourceTest, TheLaunchCheckAsksFiveSecondsLater) {
  platform::testing::ScopedVirtualClock clock(1400000000.0);
  source_.scheduleLaunchCheck();
  platform::RunLoop::main().runFor(4.9);
  EXPECT_TRUE(peer_.requests().empty());
  ASSERT_TRUE(platform::RunLoop::main().runUntil(
      [&] { return !peer_.requestsFor(MakerServicePeer::kDeviceVersion).empty(); }, 1.0));
  EXPECT_GE(clock.elapsed(), DeviceInfoDataSource::kLaunchCheckDelay);
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !source_.isUpdating(); }, kWait));
}

// A source that goes while its version check is still out is not called back: the answer
// would otherwise land in freed memory.
TEST_F(DeviceInfoDataSourceTest, ASourceThatGoesIsNotCalledBack) {
  peer_.setTimeoutDelay(0.05);
  peer_.setFault(MakerServicePeer::kDeviceVersion, PeerFault::Timeout);
  {
    DeviceInfoDataSource leaving([] { return 3u; });
    leaving.getRemoteVersionInServer();
    ASSERT_TRUE(leaving.isUpdating());
  }
  EXPECT_TRUE(platform::RunLoop::main().runUntil(
      [] { return httpRequestWithASI::defaultASINetworkQueue().operationCount() == 0; }, kWait));
  EXPECT_EQ(peer_.requestsFor(MakerServicePeer::kDeviceVersion).size(), 1u);
}

// The swap must not report success it did not have: when the downloaded file cannot take the
// kept copy's place, the version stays, so the next launch downloads again.
TEST_F(DeviceInfoDataSourceTest, AFailedSwapKeepsTheOldVersion) {
  const int64_t base = bundleVersion();
  storeVersion(base);
  peer_.setDeviceTableVersion(base + 1);
  peer_.setDeviceTable(tableMarked("new"));
  // A folder with something in it stands where the kept copy goes: no rename can replace it.
  const std::filesystem::path blocker = keptPath();
  ASSERT_TRUE(platform::createDirectories(blocker));
  ASSERT_TRUE(platform::writeFileAtomically(blocker / "inside", std::string_view("x")));

  runUpdateCheck();

  ASSERT_EQ(peer_.requestsFor(MakerServicePeer::kDeviceTable).size(), 1u);
  EXPECT_EQ(storedVersion(), base);
  EXPECT_FALSE(platform::fileExists(temporaryPath()));
  EXPECT_EQ(source_.getDeviceDataDictionary(), bundleTable());
}

TEST_F(DeviceInfoDataSourceTest, ReadsTheKeptCopyOnlyWhenItHoldsModels) {
  const int64_t base = bundleVersion();
  struct Case {
    const char* name;
    std::optional<std::string> keptBytes;  // none: no kept copy
    bool useKept;
    bool versionKept;
  };
  const auto xml = platform::serializePropertyList(tableMarked("kept"), platform::PlistFormat::Xml);
  ASSERT_TRUE(xml);
  const std::string keptXml(xml->begin(), xml->end());
  const Case cases[] = {
      {"no kept copy", std::nullopt, false, true},
      {"usable kept copy", keptXml, true, true},
      {"empty dictionary", "<plist version=\"1.0\"><dict/></plist>", false, false},
      {"an array", "<plist version=\"1.0\"><array><string>a</string></array></plist>", false,
       false},
      {"damaged", keptXml.substr(0, keptXml.size() / 2), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source_.deleteDeviceDataFileFromDocument();
    if (c.keptBytes) {
      ASSERT_TRUE(platform::writeFileAtomically(keptPath(), std::string_view(*c.keptBytes)));
    }
    storeVersion(base + 3);

    EXPECT_EQ(source_.getDeviceDataDictionary(), c.useKept ? tableMarked("kept") : bundleTable());
    EXPECT_EQ(storedVersion(), c.versionKept ? std::optional<int64_t>(base + 3) : std::nullopt);
    EXPECT_EQ(platform::fileExists(keptPath()), c.keptBytes.has_value()) << "the file stays";
  }
}

TEST_F(DeviceInfoDataSourceTest, SeedsTheStoredVersionFromTheBundle) {
  const int64_t base = bundleVersion();
  struct Case {
    const char* name;
    int64_t launchCount;
    std::optional<int64_t> storedBefore;
    int64_t storedAfter;
    bool keptStays;
  };
  const Case cases[] = {
      {"nothing stored", 2, std::nullopt, base, true},
      {"zero stored", 2, 0, base, true},
      {"negative stored", 2, -4, base, true},
      {"a downloaded version", 2, base + 9, base + 9, true},
      {"first launch forgets the download", 1, base + 9, base, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setLaunchCount(c.launchCount);
    writeKept(tableMarked("kept"));
    storeVersion(c.storedBefore);

    source_.setInitialLastest_versionLocal();

    EXPECT_EQ(storedVersion(), c.storedAfter);
    EXPECT_EQ(platform::fileExists(keptPath()), c.keptStays);
  }
}

TEST_F(DeviceInfoDataSourceTest, ResetAfterAnUpgradeTakesTheNewerBundleTable) {
  const int64_t base = bundleVersion();
  struct Case {
    const char* name;
    int64_t storedBefore;
    bool hasKept;
    int64_t storedAfter;
    std::optional<Value> keptAfter;
  };
  const Value old = tableMarked("old");
  const Case cases[] = {
      {"older version with a kept copy", base - 1, true, base, bundleTable()},
      {"older version without a kept copy", base - 1, false, base, std::nullopt},
      {"same version", base, true, base, old},
      {"newer downloaded version", base + 1, true, base + 1, old},
  };
  // The framework object reaches the reset through its hook.
  DeviceDataSetting::installDeviceDataReset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source_.deleteDeviceDataFileFromDocument();
    if (c.hasKept) writeKept(old);
    storeVersion(c.storedBefore);

    ZNApp::currentApp().resetDeviceDataInfomation();

    EXPECT_EQ(storedVersion(), c.storedAfter);
    EXPECT_EQ(kept(), c.keptAfter);
  }
  ZNApp::currentApp().setDeviceDataReset(nullptr);
}

}  // namespace
}  // namespace tidora
