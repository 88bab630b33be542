/*
 * Checks the chat-app helpers against a simulated device: a test sets the system version, claims
 * URL schemes or fills a pasteboard, then compares the helpers' answers. The device profile, the
 * application, the pasteboards and the helpers' caches outlive a single test, so the fixture
 * clears them before and after each one. Several tests are tables of cases whose name or input
 * appears in the failure message. A test that changes the system version after it has been read
 * must reset the caches before it can expect a new answer.
 */
#include "publish/ZNShare/SDK/Natter/NatterApiUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"

namespace tidora {
namespace {

using platform::Data;
using platform::Value;
using platform::ui::Application;
using platform::ui::URLSchemeClaim;

// Any other spelling names a different pasteboard, and the version cases would then publish where
// the helpers do not look.
constexpr char kInformation[] = "natter_sdk_infomation";

Data bytesOf(std::string_view text) {
  return Data(text.begin(), text.end());
}

// The result is dereferenced unchecked, so `value` must be something a property list can hold.
Data listOf(const Value& value, platform::PlistFormat format) {
  return *platform::serializePropertyList(value, format);
}

// A device with no app but this one (the machine's own URL handlers left out), a device folder
// of its own for the pasteboards, and the utilities' caches forgotten before and after.
class NatterApiUtilTest : public ::testing::Test {
 protected:
  // The empty scheme list goes in after forget(), because forget() resets the application that
  // holds it.
  void SetUp() override {
    forget();
    Application::shared().setInstalledURLSchemes({});
  }
  // The saved profile goes back before the caches are cleared, so nothing read from a test's
  // profile is left for the next test. The run loop's condition is never true, so its zero limit
  // alone ends the run.
  void TearDown() override {
    platform::DeviceProfile::setCurrent(savedProfile_);
    forget();
    platform::RunLoop::main().runUntil([] { return false; }, 0);
  }

  // Removing the named pasteboard is a step of its own because a persistent one outlives
  // resetForTesting, which the SDK version test relies on. Without the removal, one case's item
  // would reach the next.
  static void forget() {
    Application::shared().reset();
    platform::Pasteboard::removeWithName(kInformation);
    platform::Pasteboard::resetForTesting();
    NatterApiUtil::resetCachesForTesting();
  }

  // Changes the version in a copy of the current profile, so the other device settings stay. It
  // leaves the helpers' caches alone, which lets a test show that an old version is kept.
  static void setSystemVersion(const std::string& version) {
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.systemVersion = version;
    platform::DeviceProfile::setCurrent(profile);
  }

  // Taken while the fixture is constructed, before SetUp and the test body, so it holds the
  // profile from before the test's changes.
  const platform::DeviceProfile savedProfile_ = platform::DeviceProfile::current();
  const platform::testing::ScopedSandbox sandbox_;
  const platform::testing::ScopedVirtualClock clock_{1717236000.0};
};

TEST_F(NatterApiUtilTest, TheSystemVersionIsItsLeadingNumberAboveSixPointNine) {
  struct Case {
    const char* version;
    bool iOS7plus;
  };
  // The limit itself is excluded: "6.9.1" reads as 6.9 and is false, while "6.95" is true. "10.3"
  // shows that numbers are compared, since as text it would sort before "6.9". The empty text and
  // "x7" have no leading number and count as false.
  const Case cases[] = {
      {"6.9.1", false}, {"6.9", false}, {"7.0", true},  {"7.0.4", true},
      {"7.1.2", true},  {"6.1", false}, {"10.3", true}, {"", false},
      {"x7", false},    {"7", true},    {"6.95", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    setSystemVersion(c.version);
    // Without this the first row's 6.9 would be kept and every later row would answer false.
    NatterApiUtil::resetCachesForTesting();
    EXPECT_EQ(NatterApiUtil::isiOS7plus(), c.iOS7plus);
  }
}

// A version read once is kept for the process, but a text that gave no version is read again.
TEST_F(NatterApiUtilTest, TheSystemVersionIsReadOnceItIsKnown) {
  setSystemVersion("");
  EXPECT_FALSE(NatterApiUtil::isiOS7plus());
  setSystemVersion("7.0");
  EXPECT_TRUE(NatterApiUtil::isiOS7plus()) << "no version yet: read again";
  setSystemVersion("6.1");
  EXPECT_TRUE(NatterApiUtil::isiOS7plus()) << "kept";
  NatterApiUtil::resetCachesForTesting();
  EXPECT_FALSE(NatterApiUtil::isiOS7plus());
}

// No profile is set here, so the test holds only while the profile in force describes a screen of
// two pixels per point.
TEST_F(NatterApiUtilTest, ThePhonesScreenIsTwoPixelsPerPoint) {
  EXPECT_TRUE(NatterApiUtil::is2xScreen());
}

TEST_F(NatterApiUtilTest, PropertyListsTravelInTheBinaryFormat) {
  // The message mixes values a careless format could change: digits that must stay text, bytes
  // starting with 0x89, which is not valid UTF-8 there, and a title in multi-byte characters.
  const Value message = Value::Dictionary{
      {"nt0123456789abcdef", Value::Dictionary{{"command", "1010"},
                                               {"fileData", bytesOf("\x89PNG\r\n")},
                                               {"title", "\xE4\xBD\xA0\xE5\xA5\xBD"}}}};
  const std::optional<Data> data = NatterApiUtil::dataFromPropertyList(message);
  ASSERT_TRUE(data);
  // A binary property list starts with these eight characters, so they tell it from the XML form.
  EXPECT_EQ(std::string(data->begin(), data->begin() + 8), "bplist00");
  EXPECT_EQ(NatterApiUtil::propertyListFromData(data), message);

  const Data xml = listOf(Value::Array{"a", 1}, platform::PlistFormat::Xml);
  EXPECT_EQ(NatterApiUtil::propertyListFromData(xml), (Value::Array{"a", 1}))
      << "the format is found from the bytes";

  struct Case {
    const char* name;
    std::optional<Data> data;
  };
  // A binary property list keeps its trailer, which locates the objects, at the end. The half list
  // still has the right first bytes but has lost that trailer.
  const Case unreadable[] = {
      {"nil", std::nullopt},
      {"empty", Data{}},
      {"text", bytesOf("version=2.7.5")},
      {"a cut binary list", Data(data->begin(), data->begin() + data->size() / 2)},
  };
  for (const Case& c : unreadable) {
    EXPECT_EQ(NatterApiUtil::propertyListFromData(c.data), std::nullopt) << c.name;
  }
  EXPECT_EQ(NatterApiUtil::dataFromPropertyList(std::nullopt), std::nullopt);
}

TEST_F(NatterApiUtilTest, URLsAreBuiltFromTheirParts) {
  const std::optional<std::string> nil;
  const std::string id = "nt0123456789abcdef";
  struct Case {
    const char* name;
    std::optional<std::string> url;
    std::optional<std::string> expected;
  };
  // Only a missing id gives nil: an empty one counts as present and yields "://". For the extra
  // part, empty and missing both give the plain address.
  const Case cases[] = {
      {"chat app", NatterApiUtil::getNatterUrl(id), "natter://app/nt0123456789abcdef/"},
      {"chat app, nil id", NatterApiUtil::getNatterUrl(nil), nil},
      {"with a request", NatterApiUtil::getNatterUrl(id, "sendreq/?"),
       "natter://app/nt0123456789abcdef/sendreq/?"},
      {"with an empty extra", NatterApiUtil::getNatterUrl(id, ""),
       "natter://app/nt0123456789abcdef/"},
      {"with a nil extra", NatterApiUtil::getNatterUrl(id, nil),
       "natter://app/nt0123456789abcdef/"},
      {"with an extra, nil id", NatterApiUtil::getNatterUrl(nil, "sendreq/?"), nil},
      {"app", NatterApiUtil::getAppUrl(id), "nt0123456789abcdef://"},
      {"app, empty id", NatterApiUtil::getAppUrl(""), "://"},
      {"app, nil id", NatterApiUtil::getAppUrl(nil), nil},
      {"platform", NatterApiUtil::getAppUrlWithPlatformId(id),
       "nt0123456789abcdef://platformId=natter"},
      {"platform, nil id", NatterApiUtil::getAppUrlWithPlatformId(nil), nil},
  };
  for (const Case& c : cases) EXPECT_EQ(c.url, c.expected) << c.name;
}

TEST_F(NatterApiUtilTest, AnAppsURLBeginsWithItsIdAndTheSchemeSeparator) {
  const std::optional<std::string> nil;
  struct Case {
    std::optional<std::string> url;
    std::optional<std::string> appId;
    bool isAppUrl;
  };
  const Case cases[] = {
      {"nt01://sendresp/?code=0", "nt01", true},
      {"nt01://", "nt01", true},
      {"NT01://sendresp/", "nt01", false},  // the id as registered, case included
      {"nt012://", "nt01", false},
      {"xnt01://", "nt01", false},
      {"nt01:sendresp", "nt01", false},
      {"natter://app/nt01/", "nt01", false},
      {nil, "nt01", false},
      {"nt01://", nil, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NatterApiUtil::isAppOpenUrl(c.url, c.appId), c.isAppUrl)
        << c.url.value_or("nil") << " for " << c.appId.value_or("nil");
  }
}

// The probes ask the device: only a claimed scheme (another app playing its part) opens.
TEST_F(NatterApiUtilTest, TheProbesAskWhetherTheSchemesOpen) {
  // Declared before the claims whose callback writes into it, so it outlives them.
  std::vector<std::string> received;
  const auto receive = [&](const std::string& url) { received.push_back(url); };

  // With no scheme claimed yet, a refused launch must also leave no entry among the opened URLs.
  EXPECT_FALSE(NatterApiUtil::isNTAppSupportApi());
  EXPECT_FALSE(NatterApiUtil::isAppInstalled("nt01"));
  EXPECT_FALSE(NatterApiUtil::launchApp("nt01"));
  EXPECT_TRUE(Application::shared().openedURLs().empty());

  const URLSchemeClaim chat = Application::shared().claimURLScheme("natter", receive);
  const URLSchemeClaim other = Application::shared().claimURLScheme("nt01", receive);
  EXPECT_TRUE(NatterApiUtil::isNTAppSupportApi());
  EXPECT_TRUE(NatterApiUtil::isAppInstalled("nt01"));
  EXPECT_FALSE(NatterApiUtil::isAppInstalled("nt02"));
  EXPECT_FALSE(NatterApiUtil::isAppInstalled(std::nullopt));
  EXPECT_FALSE(NatterApiUtil::launchApp(std::nullopt));
  EXPECT_FALSE(NatterApiUtil::launchApp("nt02"));
  EXPECT_TRUE(NatterApiUtil::launchApp("nt01"));
  // The URL may arrive on a later turn of the run loop, so the test waits for it, up to the limit.
  // The exact list then also shows that the probes and the refused launches delivered nothing.
  platform::RunLoop::main().runUntil([&] { return !received.empty(); }, 1);
  EXPECT_EQ(received, std::vector<std::string>{"nt01://"});
}

TEST_F(NatterApiUtilTest, TheSDKVersionIsWhatTheChatAppPublishes) {
  constexpr auto binary = platform::PlistFormat::Binary;
  struct Case {
    const char* name;
    bool published;             // the chat app made the pasteboard
    std::optional<Value> item;  // its "content" item; nullopt: no item
    std::optional<std::string> version;
  };
  // The item must be a serialized list, as bytes or as text: a live dictionary is refused even
  // with the right key. The version inside must be text, so the number 2.7 gives none.
  const Case cases[] = {
      {"no pasteboard", false, std::nullopt, std::nullopt},
      {"a version", true, listOf(Value::Dictionary{{"version", "2.7.5"}}, binary), "2.7.5"},
      {"a version in XML", true,
       listOf(Value::Dictionary{{"version", "3.0"}}, platform::PlistFormat::Xml), "3.0"},
      {"the list as text", true,
       std::string(R"(<plist><dict><key>version</key><string>3.1</string></dict></plist>)"), "3.1"},
      {"no version", true, listOf(Value::Dictionary{{"build", "2.7.5"}}, binary), std::nullopt},
      {"a version that is a number", true, listOf(Value::Dictionary{{"version", 2.7}}, binary),
       std::nullopt},
      {"a list that is no dictionary", true, listOf(Value::Array{"version", "2.7.5"}, binary),
       std::nullopt},
      {"bytes that are no list", true, bytesOf("version=2.7.5"), std::nullopt},
      {"a dictionary that is no list", true, Value::Dictionary{{"version", "2.7.5"}}, std::nullopt},
      {"an empty pasteboard", true, std::nullopt, std::nullopt},
  };
  // Each case runs without and with the chat app, because the scheme matters only when no version
  // is published: "2.7.5" is the answer both times, while a missing version gives "" and then
  // "1.0".
  for (const bool chatAppOpens : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (chatAppOpens ? ", chat app" : ", no chat app"));
      // SetUp runs once for the whole test, so each of the 20 passes has to restore the clean
      // device itself.
      forget();
      Application::shared().setInstalledURLSchemes({});
      // Declared outside the if so that a claim made there lasts until the end of the pass.
      URLSchemeClaim chat;
      if (chatAppOpens) chat = Application::shared().claimURLScheme("natter", [](auto&) {});
      if (c.published) {
        const auto board = platform::Pasteboard::withName(kInformation, true);
        // Persistence carries the pasteboard through the reset below, which stands for this app's
        // start after the chat app has published.
        ASSERT_TRUE(board->setPersistent(true));
        if (c.item) {
          ASSERT_TRUE(board->setValue(*c.item, "content"));
        }
      }
      platform::Pasteboard::resetForTesting();  // as this app finds it when it starts

      EXPECT_EQ(NatterApiUtil::_internal_getSDKVersion(), c.version);
      const std::string fallback = chatAppOpens ? "1.0" : "";
      EXPECT_EQ(NatterApiUtil::getSDKVersion(), c.version.value_or(fallback));
      // Comes after both version calls, and looks up without creating, so a pasteboard made by
      // either call would show here.
      EXPECT_EQ(platform::Pasteboard::withName(kInformation, false) != nullptr, c.published)
          << "looked up, never made";
    }
  }
}

}  // namespace
}  // namespace tidora
