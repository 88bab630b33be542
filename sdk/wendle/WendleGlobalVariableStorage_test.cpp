/*
 * Checks the store's defaults, the cleaning of the API key and push token, and the gathering of
 * launch options. Every store here is made locally instead of taken from sharedInstance(), so no
 * value passes from one test to another and their order does not matter.
 */
#include "sdk/wendle/WendleGlobalVariableStorage.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

// The app version is not among these checks, since its default depends on the main bundle of the
// running process.
TEST(WendleGlobalVariableStorageTest, DefaultsOfANewProcess) {
  WendleGlobalVariableStorage storage;
  EXPECT_EQ(storage.apiKey(), std::nullopt);
  EXPECT_EQ(storage.pauseSecondsBeforeStartingNewSession(), 10);
  EXPECT_EQ(storage.pauseTime(), std::nullopt);
  EXPECT_TRUE(storage.sessionReportsOnCloseEnabled());
  EXPECT_TRUE(storage.sessionReportsOnPauseEnabled());
  EXPECT_FALSE(storage.backgroundSessionEnabled());
  EXPECT_FALSE(storage.crashReportingEnabled());
  EXPECT_TRUE(storage.eventLoggingEnabled());
  EXPECT_EQ(storage.age(), -1);
  EXPECT_EQ(storage.userID(), std::nullopt);
  EXPECT_EQ(storage.gender(), std::nullopt);
  EXPECT_FALSE(storage.startSessionCalled());
  EXPECT_TRUE(storage.launchOptions().empty());
  EXPECT_EQ(storage.pushToken(), std::nullopt);
  EXPECT_TRUE(storage.macAddressEnabled());
  EXPECT_TRUE(storage.udidEnabled());
  EXPECT_EQ(storage.savedResponseUrl(), std::nullopt);
}

TEST(WendleGlobalVariableStorageTest, ApiKeyLosesEverySpace) {
  WendleGlobalVariableStorage storage;
  // Has leading, inner, doubled and trailing spaces, so trimming just the ends would not pass.
  storage.setApiKey(" AB12 CD34  EF ");
  EXPECT_EQ(storage.apiKey(), "AB12CD34EF");
  // Only spaces: a tab is kept, as the phone kept it.
  storage.setApiKey("A\tB");
  EXPECT_EQ(storage.apiKey(), "A\tB");
}

TEST(WendleGlobalVariableStorageTest, PushTokenIsItsDescriptionWithoutBracketsAndSpaces) {
  struct Case {
    platform::Data token;
    const char* description;
    const char* stored;
  };
  // The lengths surround the grouping by four: two bytes make no full group, five spill into a
  // second, eight fill two exactly, and none leaves bare brackets.
  for (const Case& c : std::vector<Case>{
           {{0x12, 0xAB}, "<12ab>", "12ab"},
           {{0x00, 0x11, 0x22, 0x33, 0x44}, "<00112233 44>", "0011223344"},
           {{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04},
            "<deadbeef 01020304>",
            "deadbeef01020304"},
           {{}, "<>", ""},
       }) {
    EXPECT_EQ(WendleGlobalVariableStorage::tokenDescription(c.token), c.description);
    WendleGlobalVariableStorage storage;
    storage.setPushToken(c.token);
    // For the empty token this needs a present, empty text; nullopt would not compare equal to "".
    EXPECT_EQ(storage.pushToken(), c.stored);
  }
}

TEST(WendleGlobalVariableStorageTest, LaunchOptionsKeepEveryValueOfAKey) {
  WendleGlobalVariableStorage storage;
  storage.addLaunchOption("url", "tidora://a");
  storage.addLaunchOption("url", "tidora://b");
  storage.addLaunchOption("source", "push");
  const auto options = storage.launchOptions();
  // Counts keys, not values: three calls, two keys. The list below must keep the order of the
  // calls.
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options.at("url"), (std::vector<platform::Value>{"tidora://a", "tidora://b"}));
}

}  // namespace
}  // namespace tidora
