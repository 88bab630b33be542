/*
 * Exercises the parameter dictionary a request builds, and how an invalid-request error carries
 * it. The fixture resets the shared statistics, network checker and device readings around each
 * test, since they are shared objects whose state would leak from one test to the next. A typical
 * test sets something on a fresh request, calls parameters() and compares; ownEntries can first
 * strip the common keys so that a test sees what its own setting added. A call to parameters() is
 * not free of effects: it moves the sequence number on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/RuntimeClasses.h"
#include "sdk/ads/SignalTestSupport.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZANetworkChecker.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZARequestError.h"
#include "sdk/ads/VZASharedStatistics.h"

namespace tidora {
namespace {

using platform::Value;

// The id this device must have under the fixture's profile; listing it among the test devices is
// what makes a request a test request below.
constexpr char kParametersDeviceId[] = "3c55310c0c4a762c2803f0f4203dfa65";

// The signal world (sandboxed home, virtual clock, reachable network), with the shared
// statistics, the network checker and the device readings begun afresh and let go at the end.
class VZARequestParametersWorld : public testing::SignalWorld {
 protected:
  // The base world comes up first, so the shared objects are reset with its clock, home and
  // network already in place.
  void SetUp() override {
    SignalWorld::SetUp();
    VZAIdentifierUtilities::sharedInstance().resetForTesting();
    VZASharedStatistics::releaseSharedStatistics();
    VZANetworkChecker::sharedChecker().resetForTesting();
  }
  void TearDown() override {
    VZANetworkChecker::sharedChecker().resetForTesting();
    VZASharedStatistics::releaseSharedStatistics();
    VZAIdentifierUtilities::sharedInstance().resetForTesting();
    // Removed here as well as in the analytics test, so a registration left by that test's last
    // case cannot reach the next test.
    platform::RuntimeClasses::remove("MAIVuDozInfo");
    SignalWorld::TearDown();
  }

  static std::shared_ptr<VZARequestPrivate> newRequest() {
    return std::dynamic_pointer_cast<VZARequestPrivate>(VZARequest::request());
  }

  // The keys every request carries whatever its settings: the device keys, "js", the
  // statistics, the signal and, once the network was seen, "net".
  static std::set<std::string> everyRequestsKeys() {
    std::set<std::string> keys = {"js", "net", "session_id", "seq_num", "preqs", "ptime", "ms"};
    for (const auto& [key, value] : VZAIdentifierUtilities::sharedInstance().parameters()) {
      keys.insert(key);
    }
    return keys;
  }

  // The entries of `parameters` beyond those every request carries.
  static Value::Dictionary ownEntries(const Value::Dictionary& parameters) {
    const std::set<std::string> common = everyRequestsKeys();
    Value::Dictionary own;
    for (const auto& [key, value] : parameters) {
      if (!common.count(key)) own.emplace(key, value);
    }
    return own;
  }
};

TEST_F(VZARequestParametersWorld, ADefaultRequestCarriesDeviceStatisticsAndSignal) {
  const auto request = newRequest();
  // The sequence number, preqs and ms are copied from this result into the expected one, so the
  // comparison cannot vouch for their values; ms and the sequence number get checks of their own
  // below.
  Value::Dictionary first = request->parameters();

  Value::Dictionary expected = VZAIdentifierUtilities::sharedInstance().parameters();
  expected["js"] = "zoza-kit-i-v3.9.1";
  expected["session_id"] = VZASharedStatistics::sharedInstance().sessionIdAsString();
  expected["seq_num"] = first["seq_num"];
  expected["preqs"] = first["preqs"];
  expected["ms"] = first["ms"];
  EXPECT_EQ(Value(first), Value(expected)) << "the network is unknown until its first report";
  ASSERT_TRUE(first["ms"].isString());
  EXPECT_EQ(first["ms"].asString()->size(), 342u);

  // Running the main loop briefly lets the network checker's first report arrive; until then "net"
  // is missing from the dictionary.
  platform::RunLoop::main().runFor(0.01);
  Value::Dictionary second = request->parameters();
  EXPECT_EQ(second["net"], Value("wi"));
  ASSERT_TRUE(first["seq_num"].isString() && second["seq_num"].isString());
  // The sequence number is carried as text, so it is parsed before adding one: after "9" must come
  // "10".
  EXPECT_EQ(std::stoull(*second["seq_num"].asString()),
            std::stoull(*first["seq_num"].asString()) + 1);
  EXPECT_EQ(second["session_id"], first["session_id"]);
}

TEST_F(VZARequestParametersWorld, TargetingBecomesItsOwnKeys) {
  struct Case {
    const char* name;
    std::function<void(VZARequestPrivate&)> set;
    Value::Dictionary own;
  };
  // Each case names a setting and the exact extra keys it must cause. An empty dictionary means
  // the setting must leave no trace, as with gender 7, a location given only as a description, or
  // a publisher id of blanks.
  const Case cases[] = {
      {"nothing set", [](VZARequestPrivate&) {}, {}},
      {"testing", [](VZARequestPrivate& r) { r.setTesting(true); }, {{"testing", "1"}}},
      {"this device a test device",
       [](VZARequestPrivate& r) {
         // The device's id stands second, so a check of the first entry alone would not find it.
         r.setTestDevices(std::vector<std::string>{"0123", kParametersDeviceId});
       },
       {{"adtest", "on"}}},
      {"other test devices",
       [](VZARequestPrivate& r) { r.setTestDevices(std::vector<std::string>{"0123"}); },
       {}},
      {"extras and mediation extras",
       [](VZARequestPrivate& r) {
         r.setAdditionalParameters(Value::Dictionary{{"color_bg", "ffffff"}});
         r.setMediationExtras(Value::Dictionary{{"network", "x"}});
       },
       {{"extras", Value::Dictionary{{"color_bg", "ffffff"}}},
        {"mediation_extras", Value::Dictionary{{"network", "x"}}}}},
      {"female", [](VZARequestPrivate& r) { r.setGender(2); }, {{"cust_gender", "2"}}},
      {"gender unknown", [](VZARequestPrivate& r) { r.setGender(7); }, {}},
      {"birthday", [](VZARequestPrivate& r) { r.setBirthdayWithMonth(3, 9, 1985); },
       {{"cust_age", "19850309"}}},
      {"keywords set empty",
       [](VZARequestPrivate& r) { r.setKeywords(std::make_shared<std::vector<std::string>>()); },
       {{"kw", Value::Array{}}}},
      {"keywords",
       [](VZARequestPrivate& r) {
         r.addKeyword("tide");
         r.addKeyword("moon");
       },
       {{"kw", Value::Array{"tide", "moon"}}}},
      {"described location", [](VZARequestPrivate& r) { r.setLocationWithDescription("Pier 3"); },
       {}},
      {"publisher id trimmed",
       [](VZARequestPrivate& r) {
         auto extras = std::make_shared<ZODExtras>();
         extras->setPublisherProvidedID(" \tpub-42\n");
         r.registerAdNetworkExtras(extras);
       },
       {{"ppid", "pub-42"}}},
      {"publisher id blank",
       [](VZARequestPrivate& r) {
         auto extras = std::make_shared<ZODExtras>();
         extras->setPublisherProvidedID(" \n ");
         r.registerAdNetworkExtras(extras);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new request for each case keeps one case's settings out of the next.
    const auto request = newRequest();
    c.set(*request);
    EXPECT_EQ(Value(ownEntries(request->parameters())), Value(c.own));
  }

  // Handled outside the table because the expected entry comes from the request's own location
  // object, whose dictionary includes the time of its creation.
  const auto located = newRequest();
  located->setLocationWithLatitude(37.5f, -122.25f, 20);
  const Value::Dictionary own = ownEntries(located->parameters());
  ASSERT_EQ(own.count("uloc"), 1u);
  EXPECT_EQ(own.at("uloc"), Value(*located->location()->dictionaryRepresentation()));
}

TEST_F(VZARequestParametersWorld, TestDevicesNeedANewEnoughSystem) {
  struct Case {
    const char* version;
    const char* advertisingIdentifier;
    bool testDevice;
  };
  // The identifier alone is not enough: 5.1.1 has one and still fails, while 6.0 with the same
  // identifier passes.
  const Case cases[] = {
      {"7.1.2", "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58", true},
      {"6.0", "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58", true},
      {"5.1.1", "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58", false},
      {"7.1.2", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.advertisingIdentifier);
    changeProfile([&](platform::DeviceProfile& profile) {
      profile.systemVersion = c.version;
      profile.advertisingIdentifier = c.advertisingIdentifier;
    });
    // The readings must be dropped after the profile change, or the ones from the previous profile
    // could still be used.
    VZAIdentifierUtilities::sharedInstance().resetForTesting();
    const auto request = newRequest();
    EXPECT_FALSE(request->isATestDevice()) << "no list, no test device";
    request->setTestDevices(std::vector<std::string>{"", kParametersDeviceId});
    EXPECT_EQ(request->isATestDevice(), c.testDevice);
  }
}

TEST_F(VZARequestParametersWorld, TheAnalyticsJoinCountsOnlyAsADictionary) {
  struct Case {
    const char* name;
    bool registered;
    Value answer;
    bool joined;
  };
  // Only a dictionary is passed on. A string or a null answer from the registered class counts as
  // if the class were absent.
  const Case cases[] = {
      {"absent", false, Value(), false},
      {"a dictionary", true, Value(Value::Dictionary{{"cid", "555.777"}}), true},
      {"a string", true, Value("555.777"), false},
      {"nothing", true, Value(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The registry outlives the iteration, so the former case's entry is removed before this one
    // decides whether to add its own.
    platform::RuntimeClasses::remove("MAIVuDozInfo");
    if (c.registered) {
      platform::RuntimeClasses::add("MAIVuDozInfo", [answer = c.answer] { return answer; });
    }
    Value::Dictionary parameters = newRequest()->parameters();
    EXPECT_EQ(parameters.count("analytics_join_id"), c.joined ? 1u : 0u);
    if (c.joined) {
      EXPECT_EQ(parameters["analytics_join_id"], c.answer);
    }
  }
}

TEST_F(VZARequestParametersWorld, TheSignalIsOneEntry) {
  Value::Dictionary signal = VZARequestPrivate::spamSignals();
  ASSERT_EQ(signal.size(), 1u);
  ASSERT_TRUE(signal["ms"].isString());
  EXPECT_EQ(signal["ms"].asString()->size(), 342u);

  // Without a device identifier the library still answers, with its code for that.
  changeProfile([](platform::DeviceProfile& profile) { profile.advertisingIdentifier = ""; });
  VZAIdentifierUtilities::sharedInstance().resetForTesting();
  EXPECT_EQ(Value(VZARequestPrivate::spamSignals()), Value(Value::Dictionary{{"ms", "5"}}));
}

TEST_F(VZARequestParametersWorld, AnInvalidRequestErrorCarriesTheParameters) {
  const auto request = newRequest();
  request->setGender(1);
  // The error calls parameters() itself while being built, so the gender must be set before this
  // line to show up in it.
  const VZARequestError invalid = VZARequestError::errorWithCode(0, request);
  const Value::Dictionary* details = invalid.userInfo.dictionaryPtr();
  ASSERT_NE(details, nullptr);
  // This samples keys instead of comparing the whole dictionary, because another parameters() call
  // would give a new sequence number.
  for (const char* key : {"js", "app_name", "u_w", "session_id", "seq_num", "ms"}) {
    EXPECT_EQ(details->count(key), 1u) << key;
  }
  EXPECT_EQ(invalid.userInfo["cust_gender"], Value("1"));
  EXPECT_EQ(invalid.userInfo["NSLocalizedDescription"],
            Value(VZARequestError::localizedStringForErrorCode(0)));

  // Other codes carry the message alone.
  EXPECT_EQ(VZARequestError::errorWithCode(1, request).userInfo.dictionaryPtr()->size(), 2u);
}

}  // namespace
}  // namespace tidora
