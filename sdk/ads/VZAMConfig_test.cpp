/*
 * Checks how mediation JSON becomes a VZAMConfig, and what the publisher log says about networks
 * that have no usable adapter. The fixture puts three test classes into the process-wide registry
 * before each test and takes them out afterwards; the tests splice those names into JSON text and
 * parse it. Bodies expected to parse go through parseOk, while the failing ones call
 * VZAMConfig::parse directly to look at the error. Most tests are tables of cases, with a trace
 * that names the failing row.
 */
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAMConfig.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "sdk/ads/VZAMacros.h"

namespace tidora {
namespace {

using platform::Value;

// Registers a current adapter, an outdated one and a custom-event class (no adapter at all)
// under names no built-in uses, and watches the publisher log.
class VZAMConfigTest : public ::testing::Test {
 protected:
  static constexpr const char* kCurrent = "ConfigTestCurrentAdapter";
  static constexpr const char* kOutdated = "ConfigTestOutdatedAdapter";
  static constexpr const char* kCustomEventOnly = "ConfigTestCustomEvent";

  VZAMConfigTest() {
    VZAMClassInfo current;
    // Parsing asks only whether the factory is set and does not call it, so one that returns null
    // is enough to count as an adapter.
    current.makeAdapter = [](VZAMAdNetworkConnector&) {
      return std::unique_ptr<VZAMAdNetworkAdapter>();
    };
    VZAMClassRegistry::registerClass(kCurrent, current);
    // A copy that differs in one flag, so whatever is refused about this class is refused for that
    // flag alone.
    VZAMClassInfo outdated = current;
    outdated.speaksCurrentAdapterInterface = false;
    VZAMClassRegistry::registerClass(kOutdated, outdated);
    VZAMClassInfo customEvent;
    // makeAdapter stays unset here, which is what makes the class no adapter.
    customEvent.makeCustomEventBanner = [] { return std::shared_ptr<VZACustomEventBanner>(); };
    VZAMClassRegistry::registerClass(kCustomEventOnly, customEvent);
    // `log_` has its initializer at its declaration, so it already exists when this body runs,
    // although it is declared last.
    VZAMacros::setLogChecker(log_);
  }
  ~VZAMConfigTest() override {
    // The log checker and the registry are reached through static calls and do not belong to the
    // fixture, so the constructor's work has to be undone by hand or the names would still be
    // registered in later tests.
    VZAMacros::setLogChecker({});
    for (const char* name : {kCurrent, kOutdated, kCustomEventOnly}) {
      VZAMClassRegistry::unregisterClass(name);
    }
  }

  // The configuration of the JSON `body`; fails the test when it does not parse.
  std::shared_ptr<VZAMConfig> parseOk(const std::string& body) {
    auto result = VZAMConfig::parse("unit-1", jsonBody(body));
    // An ASSERT macro cannot be used in a function that returns a value, so the failure is
    // recorded and null returned. Callers must check the result with ASSERT_TRUE before using it.
    if (auto* error = std::get_if<VZARequestError>(&result)) {
      ADD_FAILURE() << body << " failed: " << error->localizedDescription();
      return nullptr;
    }
    return std::get<std::shared_ptr<VZAMConfig>>(result);
  }

  static Value jsonBody(const std::string& body) {
    auto value = platform::parseJson(body);
    // Malformed JSON in a test body marks the test as failed and then continues with a null value.
    EXPECT_TRUE(value) << body;
    return value.value_or(Value());
  }

  // Shared with the log checker, so a test reads here the lines logged while it parses.
  std::shared_ptr<testing::PublisherLogLines> log_ = std::make_shared<testing::PublisherLogLines>();
};

TEST_F(VZAMConfigTest, SettingsAreReadKeyByKeyAndMalformedOnesLeaveTheDefaults) {
  // Each row states all three results, so a row about one key also shows that the other two keep
  // their defaults of 0, 10.0 and 8.
  struct Case {
    std::string settings;
    double refresh;
    double timeout;
    int animation;
  };
  // The refresh rows sit on both sides of the threshold: 29999 is the last period that counts and
  // 30000 the first that means no refresh. A fraction is cut, not rounded, so 60.9 gives 60.
  const Case cases[] = {
      {R"({})", 0, 10.0, 8},
      {R"({"refresh": 60})", 60, 10.0, 8},
      {R"({"refresh": "29999"})", 29999, 10.0, 8},
      {R"({"refresh": 30000})", 0, 10.0, 8},
      {R"({"refresh": 45000})", 0, 10.0, 8},
      {R"({"refresh": 60.9})", 60, 10.0, 8},
      // Far beyond an int: still no refresh, not a wrapped figure.
      {R"({"refresh": "99999999999"})", 0, 10.0, 8},
      {R"({"refresh": 99999999999})", 0, 10.0, 8},
      // A negative period would reload without pause.
      {R"({"refresh": -5})", 0, 10.0, 8},
      {R"({"refresh": "12abc"})", 12, 10.0, 8},
      {R"({"ad_network_timeout_millis": 2500})", 0, 2.5, 8},
      {R"({"ad_network_timeout_millis": "1500"})", 0, 1.5, 8},
      {R"({"ad_transition_anim": 9})", 0, 10.0, 8},
      {R"({"ad_transition_anim": -1})", 0, 10.0, 8},
      {R"({"ad_transition_anim": "3"})", 0, 10.0, 3},
      {R"({"ad_transition_anim": 0})", 0, 10.0, 0},
      // Wrong kinds are skipped one by one; the good key next to them still counts.
      {R"({"refresh": [60], "ad_network_timeout_millis": {"ms": 1}, "ad_transition_anim": "5"})", 0,
       10.0, 5},
      {R"({"refresh": null, "ad_network_timeout_millis": 300, "ad_transition_anim": [1]})", 0, 0.3,
       8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    // The empty "ad_networks" array has to be there: without it the parse returns an error and
    // there is no config whose settings could be checked.
    auto config = parseOk(R"({"ad_networks": [], "settings": )" + c.settings + "}");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->refreshInterval(), c.refresh);
    // The timeout comes from a division, so it is compared with a tolerance; the refresh periods
    // are whole numbers and compare exactly.
    EXPECT_DOUBLE_EQ(config->adNetworkTimeout(), c.timeout);
    EXPECT_EQ(config->bannerAnimationType(), c.animation);
  }
}

TEST_F(VZAMConfigTest, SettingsThatAreNoObjectAreIgnored) {
  // An array, a text and a number. The first two mention a refresh of 60, which must not be dug
  // out of the wrong kind of value.
  for (const char* settings : {R"([{"refresh": 60}])", R"("refresh=60")", "60"}) {
    SCOPED_TRACE(settings);
    auto config = parseOk(std::string(R"({"ad_networks": [], "settings": )") + settings + "}");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->refreshInterval(), 0);
    EXPECT_EQ(config->adNetworkTimeout(), 10.0);
    EXPECT_EQ(config->bannerAnimationType(), 8);
  }
}

TEST_F(VZAMConfigTest, PingListsKeepAbsentApartFromEmpty) {
  // The three keys cover the three cases: an empty list, a list with an element that is no text,
  // and a value that is no list.
  auto config = parseOk(R"({"ad_networks": [], "settings": {
      "imp_urls": [], "click_urls": ["http://a/c", 7], "nofill_urls": "http://a/n"}})");
  ASSERT_TRUE(config);
  ASSERT_TRUE(config->impressionUrls());
  EXPECT_TRUE(config->impressionUrls()->empty());
  // Kept as given; the waterfall pings only the strings.
  EXPECT_EQ(config->clickUrls(), (Value::Array{"http://a/c", 7}));
  // A bare string is not taken as a list of one; it counts as absent.
  EXPECT_FALSE(config->noFillUrls());

  // With nothing but the required key, the optional parts must all be nullopt, not empty values.
  auto bare = parseOk(R"({"ad_networks": []})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->impressionUrls());
  EXPECT_FALSE(bare->clickUrls());
  EXPECT_FALSE(bare->noFillUrls());
  EXPECT_FALSE(bare->zdata());
  EXPECT_EQ(bare->appKey(), "unit-1");
  EXPECT_TRUE(bare->adNetworkConfigs().empty());
}

TEST_F(VZAMConfigTest, AdTypeStrings) {
  struct Case {
    std::string adType;  // the JSON value, or empty for no "ad_type"
    bool interstitial;
    VZAAdSize size;
  };
  // The "interstitial" row expects the invalid size as well, so only the flag tells it apart from
  // an unknown type.
  const Case cases[] = {
      {R"("banner")", false, kVZAAdSizeBanner},
      {R"("mrec")", false, kVZAAdSizeMediumRectangle},
      {R"("fullbanner")", false, kVZAAdSizeFullBanner},
      {R"("leaderboard")", false, kVZAAdSizeLeaderboard},
      {R"("skyscraper")", false, kVZAAdSizeSkyscraper},
      {R"("interstitial")", true, kVZAAdSizeInvalid},
      {R"("Banner")", false, kVZAAdSizeInvalid},
      {R"("smart")", false, kVZAAdSizeInvalid},
      {R"("")", false, kVZAAdSizeInvalid},
      {"", false, kVZAAdSizeInvalid},
      // The server sends text; anything else says no more than a missing key.
      {"1", false, kVZAAdSizeInvalid},
      {R"(["interstitial"])", false, kVZAAdSizeInvalid},
      {"null", false, kVZAAdSizeInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adType);
    const std::string body = c.adType.empty()
                                 ? R"({"ad_networks": []})"
                                 : R"({"ad_networks": [], "ad_type": )" + c.adType + "}";
    auto config = parseOk(body);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->adType().isInterstitial(), c.interstitial);
    EXPECT_TRUE(VZAAdSizeEqualToSize(config->adType().adSize(), c.size));
    // The static peek must agree with the full parse on the same body.
    EXPECT_EQ(VZAMConfig::peekAdTypeFromConfig(jsonBody(body)).isInterstitial(), c.interstitial);
  }
}

TEST_F(VZAMConfigTest, NumericIdAndTheFirstKnownAdapter) {
  // An unknown name, a current adapter and an outdated one, in that order: the search has to pass
  // over the first and stop before it reaches the third.
  auto config =
      parseOk(std::string(R"({"ad_networks": [{"id": 17, "adapters": ["NoSuchAdapter", ")") +
              kCurrent + R"(", ")" + kOutdated + R"("], "data": "pub-17"}]})");
  ASSERT_TRUE(config);
  ASSERT_EQ(config->adNetworkConfigs().size(), 1u);
  const auto& network = *config->adNetworkConfigs()[0];
  EXPECT_EQ(network.nid(), "17");
  EXPECT_EQ(network.adapterClass(), kCurrent);
  ASSERT_TRUE(network.adapterClassInfo());
  EXPECT_TRUE(network.adapterClassInfo()->makeAdapter);
  // The candidate list keeps the names the registry does not know, and those after the chosen one.
  EXPECT_EQ(network.adapterList(),
            (std::vector<std::string>{"NoSuchAdapter", kCurrent, kOutdated}));
  // The plain string "pub-17" has been wrapped into a dictionary.
  EXPECT_EQ(network.credentials(), (Value::Dictionary{{"pubid", "pub-17"}}));
  EXPECT_EQ(network.pubId(), "pub-17");
  // An unknown name ahead of a known one is no reason for a message.
  EXPECT_TRUE(log_->lines.empty());
}

TEST_F(VZAMConfigTest, MissingAdaptersAreLoggedOnceAndTheNetworkStaysWithoutClass) {
  // The first network lists two unknown names, the second has no "adapters" key at all.
  auto config = parseOk(R"({"ad_networks": [
      {"id": "a", "adapters": ["NoSuchAdapter", "NorThisOne"]},
      {"id": "b"}]})");
  ASSERT_TRUE(config);
  ASSERT_EQ(config->adNetworkConfigs().size(), 2u);
  EXPECT_EQ(config->adNetworkConfigs()[0]->nid(), "a");
  EXPECT_FALSE(config->adNetworkConfigs()[0]->adapterClass());
  EXPECT_FALSE(config->adNetworkConfigs()[0]->adapterClassInfo());
  EXPECT_FALSE(config->adNetworkConfigs()[1]->adapterClass());
  const char* tail =
      ". Remember to link all required ad network adapters and SDKs, and set -ObjC -all_load in "
      "the 'Other Linker Flags' setting of your build target.";
  // Comparing the whole list proves one message per network, not per name, in the order of the
  // response.
  EXPECT_EQ(log_->lines,
            (std::vector<std::string>{
                std::string("Cannot find an ad network adapter with the name(s): "
                            "(\n    NoSuchAdapter,\n    NorThisOne\n)") +
                    tail,
                std::string("Cannot find an ad network adapter with the name(s): (null)") + tail}));
}

TEST_F(VZAMConfigTest, TheMissingAdapterMessageNamesTheAdaptersValueAsSent) {
  struct Case {
    std::string adapters;  // the JSON value, or empty for no "adapters"
    std::string names;
  };
  // A missing key prints as (null) but a JSON null as <null>. In the last row the 7 shows up in
  // the message although it never becomes a candidate name, because the text is made from the raw
  // value and not from adapterList().
  const Case cases[] = {
      {"", "(null)"},
      {"null", "<null>"},
      {R"("NoSuchAdapter")", "NoSuchAdapter"},
      {"[]", "(\n)"},
      {R"(["No Such", 7])", "(\n    \"No Such\",\n    7\n)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adapters);
    // `log_` lives for the whole test, so the lines of the previous case have to go first.
    log_->lines.clear();
    const std::string extra = c.adapters.empty() ? "" : R"(, "adapters": )" + c.adapters;
    auto config = parseOk(R"({"ad_networks": [{"id": "n")" + extra + "}]}");
    ASSERT_TRUE(config);
    // The network is kept in every case, even when "adapters" is of the wrong kind.
    ASSERT_EQ(config->adNetworkConfigs().size(), 1u);
    EXPECT_FALSE(config->adNetworkConfigs()[0]->adapterClass());
    EXPECT_EQ(log_->lines,
              (std::vector<std::string>{
                  "Cannot find an ad network adapter with the name(s): " + c.names +
                  ". Remember to link all required ad network adapters and SDKs, and set -ObjC "
                  "-all_load in the 'Other Linker Flags' setting of your build target."}));
  }
}

TEST_F(VZAMConfigTest, AnOutdatedOrNonAdapterClassGivesNoClass) {
  // The first known name decides, even when a later one would serve.
  for (const std::string first : {kOutdated, kCustomEventOnly}) {
    SCOPED_TRACE(first);
    log_->lines.clear();
    // The usable adapter comes second in both rounds, so an empty result shows that the search did
    // not go on to it.
    auto config = parseOk(R"({"ad_networks": [{"id": "n", "adapters": [")" + first + R"(", ")" +
                          kCurrent + R"("]}]})");
    ASSERT_TRUE(config);
    ASSERT_EQ(config->adNetworkConfigs().size(), 1u);
    EXPECT_FALSE(config->adNetworkConfigs()[0]->adapterClass());
    EXPECT_FALSE(config->adNetworkConfigs()[0]->adapterClassInfo());
    // Both names appear in the message although only the first was judged, since it prints the
    // whole "adapters" value. The custom event class gets the same text as the outdated adapter.
    EXPECT_EQ(log_->lines,
              (std::vector<std::string>{"Ad Network adapter (\n    " + first + ",\n    " +
                                        kCurrent +
                                        "\n) implements an old API. Please update to the latest "
                                        "version. Requests to this ad network will not be made "
                                        "until you update."}));
  }
}

TEST_F(VZAMConfigTest, NetworkFieldsAndSkippedElements) {
  // Seven elements, of which the first four are no objects. The three networks then vary the kinds
  // of "id", "data", "allocation_id" and "imp_urls".
  auto config = parseOk(std::string(R"({"zdata": "zz", "ad_networks": [
      "not a network", 5, null, [],
      {"id": "obj", "adapters": [")") +
                        kCurrent + R"(", 3],
       "data": {"pubid": "p1", "vzroll_share_location": "1", "nested": {"k": [1, 2]}},
       "allocation_id": "alloc-1", "imp_urls": ["http://a/i"]},
      {"id": 2.5, "data": 42, "allocation_id": 99, "imp_urls": "http://a/i"},
      {"id": "cred", "data": {"class_name": "Ev", "label": "L"}, "allocation_id": null}]})");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->zdata(), Value("zz"));
  const auto& networks = config->adNetworkConfigs();
  // Only the three objects count, and the skipped elements leave no gaps, so the indexes below
  // start at "obj".
  ASSERT_EQ(networks.size(), 3u);

  EXPECT_EQ(networks[0]->nid(), "obj");
  // The number 3 in "adapters" was dropped.
  EXPECT_EQ(networks[0]->adapterList(), (std::vector<std::string>{kCurrent}));
  // Credentials are kept as sent, nested values and keys the SDK does not read here included.
  EXPECT_EQ(networks[0]->credentials(),
            (Value::Dictionary{{"pubid", "p1"},
                               {"vzroll_share_location", "1"},
                               {"nested", Value::Dictionary{{"k", Value::Array{1, 2}}}}}));
  EXPECT_EQ(networks[0]->pubId(), "p1");
  EXPECT_EQ(networks[0]->allocationId(), Value("alloc-1"));
  EXPECT_EQ(networks[0]->impressionURLs(), (Value::Array{"http://a/i"}));

  // A fractional id keeps its fraction in the text.
  EXPECT_EQ(networks[1]->nid(), "2.5");
  // The number 42 is neither an object nor a string, so there are no credentials and hence no
  // publisher id.
  EXPECT_FALSE(networks[1]->credentials());
  EXPECT_FALSE(networks[1]->pubId());
  // The allocation id keeps its kind: a number stays a number and is not turned into text.
  EXPECT_EQ(networks[1]->allocationId(), Value(99));
  EXPECT_FALSE(networks[1]->impressionURLs());

  // This network does have credentials, but they hold no "pubid".
  EXPECT_FALSE(networks[2]->pubId());
  // A JSON null counts as no allocation id.
  EXPECT_FALSE(networks[2]->allocationId());
}

TEST_F(VZAMConfigTest, ResponsesThatFailWithCode7) {
  const std::string standard = VZARequestError::localizedStringForErrorCode(7);
  const std::string noId =
      "The VuDoz Mediation response was invalid: An ad network config has no network id.";
  const std::string badId =
      "The VuDoz Mediation response was invalid: An ad network config has an invalid network "
      "id.";
  struct Case {
    std::string body;
    std::string message;
  };
  // The first six rows lack a usable "ad_networks" array and get the standard text for the code.
  // The others have the array but a network whose id is missing or of the wrong kind, and each
  // gets its own message.
  const Case cases[] = {
      {R"([{"ad_networks": []}])", standard},
      {R"("ad_networks")", standard},
      {"null", standard},
      {R"({})", standard},
      {R"({"ad_networks": {"id": "a"}})", standard},
      {R"({"ad_networks": "[]"})", standard},
      {R"({"ad_networks": [{"adapters": []}]})", noId},
      {R"({"ad_networks": [{"id": null}]})", badId},
      {R"({"ad_networks": [{"id": ["a"]}]})", badId},
      {R"({"ad_networks": [{"id": {"a": 1}}]})", badId},
      // A network without adapter before it does not save the response.
      {R"({"ad_networks": [{"id": "ok", "adapters": ["NoSuchAdapter"]}, {"id": []}]})", badId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Calls parse directly, since parseOk would record the expected error as a test failure.
    auto result = VZAMConfig::parse("unit-1", jsonBody(c.body));
    ASSERT_TRUE(std::holds_alternative<VZARequestError>(result));
    const auto& error = std::get<VZARequestError>(result);
    EXPECT_EQ(error.domain, VZARequestError::kDomain);
    EXPECT_EQ(error.code, kVZAErrorMediationDataError);
    EXPECT_EQ(error.localizedDescription(), c.message);
  }
}

TEST_F(VZAMConfigTest, IntValTakesNumbersAndTextOnly) {
  struct Case {
    Value value;
    bool taken;
    int result;  // what `out` holds afterwards; it starts at -7
  };
  // The rows with 1 << 40 and -99999999999 lie outside 32 bits and must come back as the nearest
  // limit. Text without a number is taken as 0, while null, arrays and dictionaries are refused.
  const Case cases[] = {
      {Value(42), true, 42},
      {Value(-3.9), true, -3},
      {Value(true), true, 1},
      {Value("  15 seconds"), true, 15},
      {Value("none"), true, 0},
      {Value(int64_t{1} << 40), true, INT_MAX},
      {Value(-(int64_t{1} << 40)), true, INT_MIN},
      {Value("-99999999999"), true, INT_MIN},
      {Value(), false, -7},
      {Value(Value::Array{1}), false, -7},
      {Value(Value::Dictionary{}), false, -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::toJson(c.value));
    // No accepted row yields -7, so finding it afterwards proves that a refused value left `out`
    // alone.
    int out = -7;
    EXPECT_EQ(VZAMConfig::intVal(out, c.value), c.taken);
    EXPECT_EQ(out, c.result);
  }
}

TEST_F(VZAMConfigTest, Descriptions) {
  // The three networks cover the three forms of the data part: a publisher id, credentials without
  // one, and no credentials.
  auto config = parseOk(std::string(R"({"zdata": "zd", "ad_type": "banner",
      "settings": {"refresh": 60, "ad_transition_anim": 2}, "ad_networks": [
      {"id": "a", "adapters": [")") +
                        kCurrent + R"("], "data": "pub"},
      {"id": "b", "data": {"label": "L", "parameter": 5}},
      {"id": "c"}]})");
  ASSERT_TRUE(config);
  const auto& networks = config->adNetworkConfigs();
  ASSERT_EQ(networks.size(), 3u);
  EXPECT_EQ(networks[0]->description(), std::string("nid:a adapter:") + kCurrent + " data:pub");
  // The network names no adapters, hence (null), and the space before the closing brace belongs to
  // the format.
  EXPECT_EQ(networks[1]->description(), "nid:b adapter:(null) data:{label:L parameter:5 }");
  EXPECT_EQ(networks[2]->description(), "nid:c adapter:(null) data:{}");

  const std::string text = config->description();
  // The text before this marker holds the object's address, which changes from run to run, so only
  // the part after it can be compared exactly.
  const auto header = text.find(">:\n");
  ASSERT_NE(header, std::string::npos) << text;
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(text.rfind("<VZAMConfig: ", 0), 0u) << text;
  // The 3 skips the marker's own characters. The network parts are taken from descriptions already
  // checked above, so this covers the header fields, the separators and the order.
  EXPECT_EQ(text.substr(header + 3),
            "zdata:zd adTypeString:VZAAdType is banner with size: kVZAAdSizeBanner "
            "refresh:60.000000 transition:2 ad_networks:(\n    " +
                networks[0]->description() + ",\n    " + networks[1]->description() + ",\n    " +
                networks[2]->description() + "\n)");
}

}  // namespace
}  // namespace tidora
