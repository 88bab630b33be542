// The activation ping against the maker's peer: the arguments it sends, that only a 200 answer
// marks the installation as announced, that it is sent again at each launch until then and
// never after, and that the ping keeps itself alive until its answer has been handled.
#include "src/common/kAppCPA.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "src/common/CommomURL.h"
#include "src/common/ZNApp.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora {
namespace {

using platform::MakerServicePeer;

// Bounds the wait in launch(), so a ping that never lets go of itself fails its test instead of
// hanging the run.
constexpr double kWait = 5.0;

// Gives the first value stored under the key. A missing key yields a marker naming it, so a failed
// comparison shows which argument was absent instead of an empty string.
std::string queryValue(const platform::FakeRequest& request, const std::string& key) {
  for (const auto& [name, value] : request.query) {
    if (name == key) return value;
  }
  return "<missing " + key + ">";
}

class kAppCPATest : public ::testing::Test {
 protected:
  // roles_ takes its path from sandbox_. Members are built in declaration order, so sandbox_ must
  // stay declared above roles_, and roles_ above urls_.
  kAppCPATest() : roles_(sandbox_ / "no-hosts.plist") {
    // The profile is shared by the whole process, so it is kept here before being replaced and put
    // back in the destructor.
    savedProfile_ = platform::DeviceProfile::current();
    platform::DeviceProfile profile;
    profile.model = "iPhone6,1";
    profile.systemVersion = "7.0.4";
    profile.advertisingIdentifier = "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58";
    platform::DeviceProfile::setCurrent(profile);
    machine_->setSampleLaptop();
    // The "|" in this identifier needs escaping in a URL, which gives the identity test something
    // to check in the raw query.
    platform::UserDefaults::standard().setString("deviceIdentifier", "0242ac110002|Ab9Zq");
    // urls_ has already been built from roles_ here, so the tests count on it seeing later changes
    // to the roles.
    peer_.pointRoles(roles_);
  }
  ~kAppCPATest() override { platform::DeviceProfile::setCurrent(savedProfile_); }

  // One launch's ping, dropped by its starter as the app does. Answers whether the ping let go
  // of itself once its answer had been handled.
  bool launch() {
    std::shared_ptr<kAppCPA> ping = kAppCPA::create(app_, urls_);
    ping->startPing();
    // The weak pointer is taken before the reset. From then on the test holds no ownership, so
    // expiry means nobody else does either. A launch that has nothing to send also answers true,
    // which is why the tests count requests separately.
    std::weak_ptr<kAppCPA> watch = ping;
    ping.reset();
    return platform::RunLoop::main().runUntil([&] { return watch.expired(); }, kWait);
  }

  int64_t activated() const {
    return platform::UserDefaults::standard().integerForKey(kAppCPA::kActivatedKey);
  }

  platform::testing::ScopedSandbox sandbox_;
  std::shared_ptr<platform::FakeSystemSource> machine_ =
      std::make_shared<platform::FakeSystemSource>();
  platform::ScopedSystemSource scopedMachine_{machine_};
  platform::DeviceProfile savedProfile_;
  MakerServicePeer peer_;
  platform::HostRoles roles_;
  CommomURL urls_{roles_};
  ZNApp app_;
};

TEST_F(kAppCPATest, PingCarriesTheAppAndDeviceIdentity) {
  ASSERT_TRUE(peer_.isRunning());
  ASSERT_TRUE(launch());
  ASSERT_EQ(peer_.requestsFor(MakerServicePeer::kActivation).size(), 1u);
  const platform::FakeRequest request = peer_.lastRequest(MakerServicePeer::kActivation);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(queryValue(request, "k"), "6d2f9a0c4e1b7385d0a6f2c9e4b18357");
  EXPECT_EQ(queryValue(request, "a"), std::to_string(app_.appId()));
  EXPECT_EQ(queryValue(request, "d"), "0242ac110002|Ab9Zq");
  // The decoded value would look the same however it travelled, so the escaping is checked on the
  // raw text.
  EXPECT_NE(request.rawQuery.find("d=0242ac110002%7CAb9Zq&"), std::string::npos)
      << request.rawQuery;
  EXPECT_EQ(queryValue(request, "m"), app_.pureWifiMacAddress());
  EXPECT_EQ(queryValue(request, "v"), app_.appInternalVersion());
  // The machine, not the profile's phone; its names' spaces and brackets travel escaped.
  const std::string system = "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64";
  EXPECT_EQ(queryValue(request, "sm"), system);
  EXPECT_EQ(queryValue(request, "dm"), "Quill Book 14");
  EXPECT_EQ(queryValue(request, "dv"), system);
  EXPECT_NE(request.rawQuery.find("&dm=Quill%20Book%2014&"), std::string::npos) << request.rawQuery;
  EXPECT_EQ(queryValue(request, "idfa"), ZNApp::advertisingIdentifier());
  // queryValue() stops at the first match, so the count is what catches an extra or repeated
  // argument.
  ASSERT_EQ(request.query.size(), 9u);
  EXPECT_EQ(request.query.front().first, "k");
  EXPECT_EQ(request.query.back().first, "idfa");
}

TEST_F(kAppCPATest, OnlyA200AnswerEndsThePings) {
  struct Case {
    int status;
    bool activates;
  };
  const Case cases[] = {{200, true}, {204, false}, {302, false}, {404, false}, {500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ASSERT_TRUE(peer_.isRunning());
    // The 200 case leaves the key stored. Without this removal the later cases would send no ping
    // at all.
    platform::UserDefaults::standard().remove(kAppCPA::kActivatedKey);
    peer_.clearRequests();
    peer_.setActivationStatus(c.status);

    ASSERT_TRUE(launch());
    EXPECT_EQ(activated(), c.activates ? 1 : 0);
    ASSERT_TRUE(launch());
    // After a 200 the second launch adds nothing, so one request is seen; after a 404, say, both
    // launches ping and two are seen.
    EXPECT_EQ(peer_.requestsFor(MakerServicePeer::kActivation).size(), c.activates ? 1u : 2u)
        << "a second launch pings again only while no 200 came";
  }
}

TEST_F(kAppCPATest, ActivationIsSavedAndOutlivesTheProcessDefaults) {
  ASSERT_TRUE(launch());
  ASSERT_EQ(activated(), 1);
  // What a later launch reads: the saved file, not this process's memory.
  platform::UserDefaults::resetStandardForTesting();
  EXPECT_EQ(activated(), 1);
  ASSERT_TRUE(launch());
  EXPECT_EQ(peer_.requestsFor(MakerServicePeer::kActivation).size(), 1u);
}

TEST_F(kAppCPATest, UnreachableServiceLeavesTheInstallationUnannounced) {
  // Nothing is expected to listen on this port, so the ping ends without an HTTP status and must
  // still let go of itself.
  roles_.setOverride(std::string(CommomURL::kActivationRole), "http://127.0.0.1:1");
  ASSERT_TRUE(launch());
  EXPECT_EQ(activated(), 0);
  EXPECT_FALSE(platform::UserDefaults::standard().object(kAppCPA::kActivatedKey).asInteger());
}

TEST_F(kAppCPATest, AnyNonZeroStoredValueCountsAsActivated) {
  platform::UserDefaults::standard().setInteger(kAppCPA::kActivatedKey, 7);
  ASSERT_TRUE(launch());
  EXPECT_TRUE(peer_.requestsFor(MakerServicePeer::kActivation).empty());
}

}  // namespace
}  // namespace tidora
