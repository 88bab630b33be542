/*
 * Exercises requests and the objects they hold: the network extras, the keywords, the location and
 * the texts made from gender and birthday. A request keeps its extras in a map by class, and
 * additionalParameters is a view onto that map, so the extras tests work by registering and
 * removing entries and reading the answer back. Copies share that map and the keyword list with
 * their source, which the copy test pins down by changing one and reading the other. Where a
 * result depends on the device version, the clock, the log or the time zone, the test installs a
 * scoped replacement first.
 */
#include "sdk/ads/VZARequest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/RuntimeClasses.h"
#include "platform/foundation/TestSupport.h"
#include "sdk/ads/AdsTestSupport.h"

namespace tidora {
namespace {

using platform::Value;

// The id the notice must name under a default device profile.
constexpr char kDefaultDeviceId[] = "3c55310c0c4a762c2803f0f4203dfa65";

std::shared_ptr<VZARequestPrivate> asPrivate(const std::shared_ptr<VZARequest>& request) {
  return std::dynamic_pointer_cast<VZARequestPrivate>(request);
}

// Runs first in its own process (one process per suite): the notice comes with the first
// request and never again.
TEST(VZARequestNoticeTest, TheFirstRequestTellsHowToGetTestAdsOnce) {
  testing::ScopedAdsDeviceProfile profile{platform::DeviceProfile()};
  // The capture must be running before the first request, because the notice is written while that
  // request is made.
  platform::testing::CapturedSystemLog log;
  VZARequest::request();
  VZARequest::request();
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             std::string("<Marquo> To get test ads on this device, call: "
                                         "request.testDevices = [NSArray arrayWithObjects:@\"") +
                             kDefaultDeviceId + "\", nil];"});
}

TEST(VZARequestTest, NoticeWithoutAnIdentifierSaysTestAdsNeedANewerSystem) {
  struct Case {
    const char* version;
    const char* identifier;
    std::string notice;
  };
  const Case cases[] = {
      {"7.1.2", "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58",
       std::string("To get test ads on this device, call: request.testDevices = [NSArray "
                   "arrayWithObjects:@\"") +
           kDefaultDeviceId + "\", nil];"},
      {"7.1.2", "", "Test ads are only available on iOS6+."},
      {"5.1.1", "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58", "Test ads are only available on iOS6+."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.identifier);
    platform::DeviceProfile profile;
    profile.systemVersion = c.version;
    profile.advertisingIdentifier = c.identifier;
    testing::ScopedAdsDeviceProfile scoped(profile);
    // This builds the text alone, with no once-per-process limit and no log prefix, so every case
    // in the table can ask for it.
    EXPECT_EQ(VZARequestPrivate::testDeviceNotice(), c.notice);
  }
}

TEST(VZARequestTest, EveryRequestIsPrivateWithAnEmptyExtrasMap) {
  const std::shared_ptr<VZARequest> request = VZARequest::request();
  ASSERT_TRUE(asPrivate(request));
  EXPECT_TRUE(asPrivate(request)->networkExtrasMap()->empty());
  EXPECT_FALSE(request->additionalParameters());
  EXPECT_EQ(VZARequest::sdkVersion(), "zoza-kit-i-v3.9.1");
  EXPECT_TRUE(platform::RuntimeClasses::exists("VZARequest"));
}

TEST(VZARequestTest, AdditionalParametersLiveInTheExtrasAndZodHidesVuDoz) {
  const std::shared_ptr<VZARequest> request = VZARequest::request();
  request->setAdditionalParameters(Value::Dictionary{{"a", "1"}});
  // The second call replaces the first dictionary and does not merge into it, so "a" is gone.
  request->setAdditionalParameters(Value::Dictionary{{"b", "2"}});
  EXPECT_EQ(request->additionalParameters(), (Value::Dictionary{{"b", "2"}}));
  EXPECT_EQ(request->adNetworkExtrasFor<VZAVuDozExtras>()->additionalParameters(),
            (Value::Dictionary{{"b", "2"}}));

  auto zod = std::make_shared<ZODExtras>();
  request->registerAdNetworkExtras(zod);
  EXPECT_FALSE(request->additionalParameters());  // ZOD extras without parameters hide VuDoz
  zod->setAdditionalParameters(Value::Dictionary{{"z", "9"}});
  EXPECT_EQ(request->additionalParameters(), (Value::Dictionary{{"z", "9"}}));
  EXPECT_EQ(request->adNetworkExtrasFor<ZODExtras>(), zod);
  EXPECT_FALSE(request->adNetworkExtrasFor<VZACustomEventExtras>());

  request->removeAdNetworkExtrasFor(ZODExtras::kClassName);
  EXPECT_EQ(request->additionalParameters(), (Value::Dictionary{{"b", "2"}}));
  // Clearing the parameters empties the VuDoz extras but leaves them registered, as the last check
  // shows.
  request->setAdditionalParameters(std::nullopt);
  EXPECT_FALSE(request->additionalParameters());
  EXPECT_TRUE(request->adNetworkExtrasFor<VZAVuDozExtras>());
}

TEST(VZARequestTest, MisuseIsLoggedAndChangesNothing) {
  platform::testing::CapturedSystemLog log;
  const std::shared_ptr<VZARequest> request = VZARequest::request();
  // The first request of the process logs its notice, and this drops it in case this test is the
  // one that made it.
  log.clear();
  request->registerAdNetworkExtras(nullptr);
  request->addKeyword("");
  // A refused keyword must not leave an empty list behind: an empty list would be sent as an empty
  // "kw", whereas an unset one sends nothing.
  EXPECT_FALSE(request->keywords());
  EXPECT_TRUE(asPrivate(request)->networkExtrasMap()->empty());

  VZACustomEventExtras custom;
  custom.setExtras(Value::Dictionary{{"k", 1}}, std::nullopt);
  EXPECT_TRUE(custom.allExtras().empty());
  // Two lines for three mistakes: the refused keyword is ignored without a message.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"<Marquo> Must specify extras for registerAdNetworkExtras:.",
                                      "<Marquo> Must specify a label for extras."}));
}

TEST(VZARequestTest, CustomEventExtrasByLabel) {
  VZACustomEventExtras custom;
  custom.setExtras(Value::Dictionary{{"k", 1}}, "one");
  custom.setExtras("two's", "two");
  EXPECT_EQ(custom.extrasForLabel("one"), Value(Value::Dictionary{{"k", 1}}));
  // Setting a null value removes the label, so of the two entries only "two" is left to count.
  custom.setExtras(Value(), "one");
  EXPECT_TRUE(custom.extrasForLabel("one").isNull());
  EXPECT_EQ(custom.allExtras().size(), 1u);
  custom.removeAllExtras();
  EXPECT_TRUE(custom.extras().empty());
}

TEST(VZARequestTest, CopiesShareTheExtrasMapAndKeywords) {
  const std::shared_ptr<VZARequest> source = VZARequest::request();
  source->setTestDevices(std::vector<std::string>{kDefaultDeviceId});
  source->setTesting(true);
  source->setGender(2);
  source->setBirthdayWithMonth(3, 14, 1990);
  source->setLocationWithDescription("Harbour Street");
  source->addKeyword("cleaner");
  source->setMediationExtras(Value::Dictionary{{"m", 1}});
  auto zod = std::make_shared<ZODExtras>();
  zod->setAdditionalParameters(Value::Dictionary{{"z", "9"}});
  source->registerAdNetworkExtras(zod);
  const auto vudozBefore = source->adNetworkExtrasFor<VZAVuDozExtras>();

  const std::shared_ptr<VZARequest> copy = source->copy();
  ASSERT_TRUE(asPrivate(copy));
  // The map and the keyword list are compared as pointers: both requests must hold the same
  // objects, not equal ones.
  EXPECT_EQ(asPrivate(copy)->networkExtrasMap(), asPrivate(source)->networkExtrasMap());
  EXPECT_EQ(copy->keywords(), source->keywords());
  EXPECT_EQ(copy->testDevices(), source->testDevices());
  EXPECT_TRUE(copy->isTesting());
  EXPECT_EQ(copy->gender(), 2);
  EXPECT_EQ(copy->birthday(), source->birthday());
  EXPECT_EQ(copy->location(), source->location());
  EXPECT_EQ(copy->mediationExtras(), source->mediationExtras());

  // Copying registered fresh VuDoz extras holding what additionalParameters answered (the ZOD
  // ones), in the map both share.
  const auto vudozAfter = source->adNetworkExtrasFor<VZAVuDozExtras>();
  ASSERT_TRUE(vudozAfter);
  EXPECT_NE(vudozAfter, vudozBefore);
  EXPECT_EQ(vudozAfter->additionalParameters(), (Value::Dictionary{{"z", "9"}}));

  // What either registers or adds later, the other sees.
  copy->addKeyword("booster");
  EXPECT_EQ(*source->keywords(), (std::vector<std::string>{"cleaner", "booster"}));
  auto custom = std::make_shared<VZACustomEventExtras>();
  copy->registerAdNetworkExtras(custom);
  EXPECT_EQ(source->adNetworkExtrasFor<VZACustomEventExtras>(), custom);
  source->removeAdNetworkExtrasFor(VZACustomEventExtras::kClassName);
  EXPECT_FALSE(copy->adNetworkExtrasFor<VZACustomEventExtras>());
}

TEST(VZARequestTest, LocationsOnlyFromPreciseCoordinatesOrADescription) {
  const std::shared_ptr<VZARequest> request = VZARequest::request();
  request->setLocationWithLatitude(37.5f, -122.25f, 20);
  ASSERT_TRUE(request->location());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float latitude;
    float longitude;
  };
  // The refused values cover an exact zero on either axis, a value so near zero that it counts as
  // zero, angles just past 90 and 180, and numbers that are not finite. One bad coordinate is
  // enough to refuse the pair.
  const Case refused[] = {{0, 10},       {10, 0},      {90.5f, 10}, {10, -180.5f},
                          {nan, 10},     {10, nan},    {inf, 10},   {10, -inf},
                          {1e-8f, 10},   {nan, nan}};
  for (const Case& c : refused) {
    SCOPED_TRACE(std::to_string(c.latitude) + "," + std::to_string(c.longitude));
    request->setLocationWithLatitude(37.5f, -122.25f, 20);
    request->setLocationWithLatitude(c.latitude, c.longitude, 5);
    EXPECT_FALSE(request->location());  // the earlier location is dropped too
    EXPECT_FALSE(VZALocation::create(c.latitude, c.longitude, 5));
  }
  // The limits themselves are allowed, and so is a radius of zero.
  EXPECT_TRUE(VZALocation::create(90, 180, 0));
  EXPECT_TRUE(VZALocation::create(-90, -180, 0));

  request->setLocationWithDescription("");
  EXPECT_FALSE(request->location());
  request->setLocationWithDescription("Harbour Street");
  ASSERT_TRUE(request->location());
  EXPECT_EQ(request->location()->description(), "Harbour Street");
  EXPECT_FALSE(request->location()->isPreciseLocation());
  EXPECT_FALSE(request->location()->dictionaryRepresentation());
}

TEST(VZARequestTest, LocationDictionaryEqualityAndCopies) {
  // A fixed clock makes the creation time known. In the dictionary 1000.5 seconds becomes
  // 1000500000 (times a million), latitude 37.5 becomes 375000000 (times ten million), longitude
  // -122.25 becomes -1222500000 by the same factor, and a radius of 20 becomes 20000 (times a
  // thousand).
  platform::testing::ScopedVirtualClock clock(1000.5);
  const auto location = VZALocation::create(37.5f, -122.25f, 20);
  ASSERT_TRUE(location);
  EXPECT_EQ(location->description(), "37.500000,-122.250000");
  EXPECT_EQ(location->timestamp(), 1000.5);
  EXPECT_EQ(location->dictionaryRepresentation(),
            (Value::Dictionary{{"time", 1000500000.0},
                               {"lat", 375000000},
                               {"long", -1222500000},
                               {"radius", 20000.0}}));
  // Worked out once: a later timestamp does not change it.
  location->setTimestamp(5);
  EXPECT_EQ((*location->dictionaryRepresentation())["time"], Value(1000500000.0));

  clock->advance(60);
  const auto later = VZALocation::create(37.5f, -122.25f, 20);
  // The two differ in time, 5 against 1060.5, so equality must leave the timestamp out. A radius
  // of 21 instead of 20 does break it.
  EXPECT_TRUE(location->isEqual(*later));
  EXPECT_FALSE(location->isEqual(*VZALocation::create(37.5f, -122.25f, 21)));
  // The texts match here, yet a described location is not equal to one made from coordinates.
  EXPECT_FALSE(location->isEqual(*VZALocation::createWithDescription("37.500000,-122.250000")));
  EXPECT_TRUE(VZALocation::createWithDescription("a")->isEqual(
      *VZALocation::createWithDescription("a")));
  EXPECT_FALSE(VZALocation::createWithDescription("a")->isEqual(
      *VZALocation::createWithDescription("b")));

  const auto copied = location->copy();
  ASSERT_TRUE(copied);
  // The copy is a separate object that keeps the timestamp set on the original, 5, and does not
  // take the current time.
  EXPECT_NE(copied, location);
  EXPECT_TRUE(copied->isEqual(*location));
  EXPECT_EQ(copied->timestamp(), 5);
  const auto described = VZALocation::createWithDescription("Quay")->copy();
  ASSERT_TRUE(described);
  EXPECT_EQ(described->description(), "Quay");
}

TEST(VZARequestTest, TargetingTexts) {
  // Birthdays are made and printed in the local time zone, so the test fixes one well away from
  // UTC, where mixing the two would shift the day: midnight in Tokyo is 15:00 UTC on the day
  // before.
  platform::testing::ScopedTimeZone zone("Asia/Tokyo");
  const std::shared_ptr<VZARequest> request = VZARequest::request();
  const auto privateRequest = asPrivate(request);
  struct Case {
    int gender;
    std::optional<std::string> text;
  };
  // One request serves all cases, so 3 after 2 also shows that an unknown value gives no text
  // instead of keeping the earlier one.
  for (const Case& c : {Case{0, std::nullopt}, Case{1, "1"}, Case{2, "2"}, Case{3, std::nullopt},
                        Case{-1, std::nullopt}}) {
    request->setGender(c.gender);
    EXPECT_EQ(privateRequest->genderString(), c.text);
  }

  EXPECT_FALSE(privateRequest->birthdayString());
  request->setBirthdayWithMonth(2, 29, 2000);
  EXPECT_EQ(privateRequest->birthdayString(), "20000229");
  EXPECT_EQ(platform::hour(*request->birthday()), 0);  // midnight on the local clock
  // Month 13 of 1999 is January 2000, so the year moves on as well.
  request->setBirthdayWithMonth(13, 1, 1999);  // out-of-range months carry over
  EXPECT_EQ(privateRequest->birthdayString(), "20000101");

  EXPECT_EQ(VZARequestPrivate::requestTypeFromString("vudoz"), 2);
  EXPECT_EQ(VZARequestPrivate::requestTypeFromString("zdx"), 3);
  EXPECT_EQ(VZARequestPrivate::requestTypeFromString("zirozid"), 1);
  // The match is case-sensitive, and an unknown name gives 0.
  EXPECT_EQ(VZARequestPrivate::requestTypeFromString("VUDOZ"), 0);
}

TEST(VZARequestTest, DescriptionListsWhatIsSet) {
  const std::shared_ptr<VZARequest> request = VZARequest::request();
  const std::string bare = request->description();
  EXPECT_EQ(bare.rfind("VZARequest<", 0), 0u);
  // With nothing set, the text stops right after its opening, with no empty gender or keyword
  // lines.
  EXPECT_EQ(bare.substr(bare.size() - 3), ">: ");

  request->setGender(1);
  request->setLocationWithDescription("Quay");
  request->addKeyword("a");
  request->setAdditionalParameters(Value::Dictionary{{"k", "v"}});
  const std::string full = request->description();
  // Matching one long piece checks the order of the lines and the layout of lists, not only that
  // each value appears.
  EXPECT_NE(full.find(">: \ngender:Male\nlocation:Quay\nkeywords:(\n    a\n)"
                      "\nadditionalParameters:{\n    k = v;\n}"),
            std::string::npos)
      << full;
  request->setGender(2);
  EXPECT_NE(request->description().find("\ngender:Female"), std::string::npos);
}

TEST(VZARequestTest, MinimumSystemVersionTest) {
  struct Case {
    const char* version;
    long major;
    long minor;
    bool atLeast;
  };
  // Parts are compared as numbers, major first: 4.10 passes against 4.3 because 10 is above 3, and
  // 5.0 passes although its minor part is lower. A missing minor part counts as 0, so "4" fails.
  const Case cases[] = {
      {"4.3", 4, 3, true},  {"4.2.1", 4, 3, false}, {"5.0", 4, 3, true},
      {"4", 4, 3, false},   {"10.0", 4, 3, true},   {"4.10", 4, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    platform::DeviceProfile profile;
    profile.systemVersion = c.version;
    testing::ScopedAdsDeviceProfile scoped(profile);
    EXPECT_EQ(VZARequestPrivate::deviceAtLeastMinimumOSMajorVersion(c.major, c.minor), c.atLeast);
  }
}

}  // namespace
}  // namespace tidora
