// The server URL table: every getter's address under a host table, the same answers in every
// language, the language type that follows the "AppleLanguages" rule, and the bundle's host
// table naming every role the table uses.
#include "src/common/CommomURL.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/net/HttpClient.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora {
namespace {

using platform::Value;

// Every getter with the address it must answer, given the bases below.
std::vector<std::pair<std::string, std::string>> answers(CommomURL& urls) {
  // The pairs must keep the order of kExpected, because the two vectors are compared element by
  // element; the name in each pair tells which getter differs when the comparison fails.
  return {
      {"URL_APP_INFO", urls.get_URL_APP_INFO()},
      {"URL_CHEK_LAST_VER", urls.get_URL_CHEK_LAST_VER()},
      {"APN_URL1", urls.get_APN_URL1()},
      {"APN_URL2", urls.get_APN_URL2()},
      {"StrAd_Url", urls.get_StrAd_Url()},
      {"AdConfigUrl", urls.get_AdConfigUrl()},
      {"Start_Url", urls.get_Start_Url()},
      {"report_accelerate_mb", urls.get_report_accelerate_mb()},
      {"MICROBLOG_LIRRA_APPREDIRECTURI", urls.get_URL_MICROBLOG_LIRRA_APPREDIRECTURI()},
      {"DEF_URL_REMOTESWITCHCONFIG", urls.get_DEF_URL_REMOTESWITCHCONFIG()},
      {"DeviceData_Version_Url", urls.get_DeviceData_Version_Url()},
      {"DeviceData_Dic_Url", urls.get_DeviceData_Dic_Url()},
      {"BlackList_needUpdate_Url", urls.get_BlackList_needUpdate_Url()},
      {"BlackList_Zip_Url", urls.get_BlackList_Zip_Url()},
  };
}

// The app data addresses show a single "/" after the host although the fixture's base ends in one,
// so a match proves that at() strips it. "%@" and "%lu" are expected literally, as the getters
// leave them unfilled.
const std::vector<std::pair<std::string, std::string>> kExpected = {
    {"URL_APP_INFO", "http://data.test/datapellam/"},
    {"URL_CHEK_LAST_VER", "http://data.test/datapellam/getplistver.json?ver=%@"},
    {"APN_URL1", "http://push.test/rpc/report/device"},
    {"APN_URL2", "http://push2.test/rpc/report/device"},
    {"StrAd_Url",
     "http://service.test/zudovaz/ad.php?id=0&lang=%@&locale=%@&timestamp=%lu&@&d=%@&m=%@&dv=%@"
     "&idfa=%@"},
    {"AdConfigUrl", "http://service.test/zudovaz/displayad.json"},
    {"Start_Url", "http://activation.test/a?k=%@&a=%lu&d=%@&m=%@&v=%@&sm=%@&dm=%@&dv=%@&idfa=%@"},
    {"report_accelerate_mb", "http://data.test/rpc/td/report"},
    {"MICROBLOG_LIRRA_APPREDIRECTURI", "http://redirect.test"},
    {"DEF_URL_REMOTESWITCHCONFIG", "http://service.test/zudovaz/options/t/remoteconfig.php"},
    {"DeviceData_Version_Url", "http://service.test/zudovaz/checknewdevice.php"},
    {"DeviceData_Dic_Url", "http://service.test/zudovaz/plist/device/device.plist"},
    {"BlackList_needUpdate_Url", "http://service.test/zudovaz/checknewblack.php"},
    {"BlackList_Zip_Url", "http://service.test/zudovaz/blacklist.bundle.zip"},
};

// Gives each test a sandbox of its own and a CommomURL over a host table whose six roles are set
// by overrides.
class CommomURLTest : public ::testing::Test {
 protected:
  // The fixture never writes no-hosts.plist, so the addresses under test come from the overrides
  // below.
  CommomURLTest() : roles_(sandbox_ / "no-hosts.plist") {
    // A trailing "/" on a base must not double the path's own.
    roles_.setOverride(std::string(CommomURL::kAppDataRole), "http://data.test/");
    roles_.setOverride(std::string(CommomURL::kPushRole), "http://push.test");
    roles_.setOverride(std::string(CommomURL::kPush2Role), "http://push2.test");
    roles_.setOverride(std::string(CommomURL::kServiceRole), "http://service.test");
    roles_.setOverride(std::string(CommomURL::kActivationRole), "http://activation.test");
    roles_.setOverride(std::string(CommomURL::kLirraRedirectRole), "http://redirect.test");
  }
  // Bundle::setLanguage() is static, so a language set by a test would otherwise stay in force for
  // the tests that run later in the same process.
  ~CommomURLTest() override { platform::Bundle::setLanguage(""); }

  // The order of these members matters: roles_ is built from a path in sandbox_, and urls_ keeps a
  // reference to roles_. Destruction runs in reverse, so the URL table goes before the host table
  // it refers to.
  platform::testing::ScopedSandbox sandbox_;
  platform::HostRoles roles_;
  CommomURL urls_{roles_};
};

TEST_F(CommomURLTest, EachLanguageGetsItsTypeAndTheSameAddresses) {
  struct Case {
    const char* appleLanguage;  // first of "AppleLanguages"; empty: none stored
    const char* bundleLanguage;
    int32_t type;
  };
  // A stored "AppleLanguages" wins over the bundle language: {"en", "zh-Hans", 2} gives 2, while
  // {"", "zh-Hans", 0} falls back to the bundle and gives 0. "zh-Hans-CN" and "zh-hans" give 2
  // because neither the suffix nor the case is forgiven.
  const Case cases[] = {
      {"zh-Hans", "en", 0}, {"zh-Hant", "en", 1},    {"en", "zh-Hans", 2},
      {"ja", "zh-Hant", 2}, {"zh-Hans-CN", "en", 2}, {"zh-Hant-TW", "zh-Hans", 2},
      {"zh-hans", "en", 2}, {"", "zh-Hans", 0},      {"", "zh-Hant", 1},
      {"", "ja", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.appleLanguage) + " / " + c.bundleLanguage);
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    if (*c.appleLanguage) {
      // The second entry must not count: with "zh-Hans" first the type is 0 in spite of the "en"
      // behind it.
      defaults.setObject("AppleLanguages", Value::Array{c.appleLanguage, "en"});
    } else {
      // Without the removal, the language stored by an earlier case would still win and the bundle
      // language would not be tried.
      defaults.remove("AppleLanguages");
    }
    platform::Bundle::setLanguage(c.bundleLanguage);

    // Has to come before the direct getLanguageType() call below. urls_ is shared by the cases, so
    // a langugeType() that follows a change of language here must have been stored by the
    // refreshing getters.
    EXPECT_EQ(answers(urls_), kExpected);
    EXPECT_EQ(urls_.langugeType(), c.type) << "the first getters refresh the language type";
    EXPECT_EQ(urls_.versionType(), 2);
    EXPECT_EQ(urls_.getLanguageType(), c.type);
    EXPECT_EQ(urls_.getCurrentVersion(), 2);
    EXPECT_EQ(answers(urls_), kExpected) << "a second call answers the same";
  }
}

TEST_F(CommomURLTest, MissingRoleLeavesOnlyThePath) {
  // Neither a file nor an override backs this table, so at() is left with the path alone; the
  // redirect getter, whose path is empty, then gives an empty string.
  platform::HostRoles empty(sandbox_ / "none.plist");
  CommomURL urls(empty);
  EXPECT_EQ(urls.get_AdConfigUrl(), "/zudovaz/displayad.json");
  EXPECT_EQ(urls.get_URL_MICROBLOG_LIRRA_APPREDIRECTURI(), "");
}

TEST(CommomURLBundleTest, BundleHostTableNamesEveryRoleWithAPlaceholderHost) {
  // Uses the table in the app's bundle instead of overrides. A role added to CommomURL is checked
  // here only once it is in the list below too.
  platform::HostRoles bundle(platform::Bundle::main().path() / "hosts.plist");
  ASSERT_TRUE(bundle.loadErrors().empty());
  for (std::string_view role :
       {CommomURL::kAppDataRole, CommomURL::kPushRole, CommomURL::kPush2Role,
        CommomURL::kServiceRole, CommomURL::kActivationRole, CommomURL::kLirraRedirectRole}) {
    SCOPED_TRACE(std::string(role));
    const auto base = bundle.baseUrl(role);
    ASSERT_TRUE(base.has_value());
    // A search that starts at position 0 can match only there, which makes this a test of the
    // prefix.
    EXPECT_EQ(base->rfind("http://", 0), 0u) << *base;
    // ".invalid" is 8 characters long and is a reserved top-level domain that never resolves. A
    // base with a port, a path or a trailing slash fails the comparison as well.
    EXPECT_EQ(base->substr(base->size() - 8), ".invalid") << *base;
  }
}

TEST(CommomURLPeerTest, PlainAddressesReachTheirEndpointsOnThePeer) {
  platform::testing::ScopedSandbox sandbox;
  platform::MakerServicePeer peer;
  ASSERT_TRUE(peer.isRunning());
  const auto hosts = sandbox / "hosts.plist";
  // The peer writes the host table itself, before HostRoles is given the path, so that the roles
  // lead to the running peer.
  ASSERT_TRUE(peer.writeHostsPlist(hosts));
  platform::HostRoles roles(hosts);
  CommomURL urls(roles);
  // None of these addresses has a format placeholder, so each can be sent just as its getter
  // answers it.
  const std::pair<std::string, std::string_view> cases[] = {
      {urls.get_DEF_URL_REMOTESWITCHCONFIG(), platform::MakerServicePeer::kRemoteSwitches},
      {urls.get_AdConfigUrl(), platform::MakerServicePeer::kAdConfig},
      {urls.get_BlackList_needUpdate_Url(), platform::MakerServicePeer::kBlacklistVersion},
      {urls.get_BlackList_Zip_Url(), platform::MakerServicePeer::kBlacklistPackage},
      {urls.get_DeviceData_Version_Url(), platform::MakerServicePeer::kDeviceVersion},
      {urls.get_DeviceData_Dic_Url(), platform::MakerServicePeer::kDeviceTable},
  };
  for (const auto& [url, path] : cases) {
    SCOPED_TRACE(url);
    const platform::HttpResponse response =
        platform::HttpClient::sendSync(platform::HttpRequest::get(url));
    EXPECT_TRUE(response.succeeded()) << response.statusCode << " " << response.errorMessage;
    // The loop sends one request per address: a count of 0 would mean that the getter's path is
    // not the peer's, and 2 that the request was repeated.
    EXPECT_EQ(peer.requestsFor(path).size(), 1u);
  }
}

}  // namespace
}  // namespace tidora
