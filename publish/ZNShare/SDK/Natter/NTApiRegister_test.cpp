// The registration record the chat app reads: this app's entry rewritten at every launch, the
// first launch kept, other apps' entries left as they are, and the icon the bundle names.
#include "publish/ZNShare/SDK/Natter/NTApiRegister.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PasteboardTestSupport.h"
#include "publish/ZNShare/SDK/Natter/NatterApiUtil.h"

namespace tidora {
namespace {

using platform::Value;

// Two ids that differ, so a test can tell an entry written for this app from one that must be left
// alone.
constexpr const char* kRegisteringAppId = "nt5d0e3b7a91f2c648";
constexpr const char* kNeighbourAppId = "nt0123456789abcdef";

// `entries` goes in unescaped, so callers pass well-formed key and value pairs.
std::string plist(const std::string& entries) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)" + entries +
         "</dict></plist>";
}

// Every test starts with reset pasteboards, a bundle of its own and a clock standing at a known
// second. Members are built before the constructor's body runs, so writeBundle can already use the
// temporary folder and the counter declared at the end.
class NTApiRegisterTest : public ::testing::Test {
 protected:
  NTApiRegisterTest() {
    platform::Pasteboard::resetForTesting();
    // The two names differ in case, so the entry's "Tidora" can only be the display name.
    writeBundle("<key>CFBundleIdentifier</key><string>com.vantrel.tidora</string>"
                "<key>CFBundleName</key><string>tidora</string>"
                "<key>CFBundleDisplayName</key><string>Tidora</string>",
                {{"Icon.png", "plain icon"}, {"Icon@2x.png", "double icon"}});
  }
  ~NTApiRegisterTest() override {
    // Runs before the members are destroyed, so the main bundle stops pointing at the temporary
    // folder while that folder's owner still exists.
    platform::Bundle::setMainPath({});
    platform::Pasteboard::resetForTesting();
  }

  // A bundle of its own: Info.plist with `entries`, and the files given (name, contents).
  void writeBundle(const std::string& entries,
                   const std::vector<std::pair<std::string, std::string>>& files) {
    // A fresh folder for each call: the constructor takes bundle-1, and the icon test's six cases
    // take bundle-2 to bundle-7, so a file written for one case cannot satisfy another.
    const std::string folder = "bundle-" + std::to_string(++bundles_);
    bundles_dir_.write(std::filesystem::path(folder) / "Info.plist", plist(entries));
    for (const auto& [name, contents] : files) {
      bundles_dir_.write(std::filesystem::path(folder) / name, contents);
    }
    platform::Bundle::setMainPath(bundles_dir_.path() / folder);
  }

  std::shared_ptr<platform::Pasteboard> board() {
    return platform::Pasteboard::withName("natter_register", true);
  }
  // A missing or unreadable record comes back empty, so a lookup with at() throws and fails the
  // test instead of reading a null.
  Value::Dictionary record() {
    return NTApiRegister::getRegisterDictionary(*board()).value_or(Value::Dictionary{});
  }
  // A failed assertion here leaves only this helper; the calling test carries on.
  void setRecord(const Value& value) {
    board()->setPersistent(true);
    ASSERT_TRUE(board()->setData(
        *platform::serializePropertyList(value, platform::PlistFormat::Binary), "content"));
  }

  const platform::testing::ScopedSandbox sandbox_;
  // Launch times are then exact: 1388534400 at first, and 1388620800 after the 86400 seconds one
  // test advances.
  platform::testing::ScopedVirtualClock clock_{1388534400};
  platform::testing::ScopedTempDir bundles_dir_;
  int bundles_ = 0;
};

TEST_F(NTApiRegisterTest, TheEntryIsRewrittenEachLaunchAndOtherAppsStayAsTheyWere) {
  // Another app's entry of an odd shape: the chat app's business, not ours.
  setRecord(Value(Value::Dictionary{{kNeighbourAppId, Value(Value::Array{Value(1), Value("x")})}}));

  ASSERT_TRUE(NTApiRegister::registerApp(kRegisteringAppId, "shares boosts"));
  // A parsed copy, so it still holds the first launch's values when the second record is compared
  // with it.
  Value::Dictionary first = record();
  const Value& entry = first[kRegisteringAppId];
  EXPECT_EQ(entry["appID"], Value(kRegisteringAppId));
  EXPECT_EQ(entry["appIdentifier"], Value("com.vantrel.tidora"));
  EXPECT_EQ(entry["appName"], Value("Tidora"));
  // Times are stored as text in whole seconds; a numeric Value is not what is expected here.
  EXPECT_EQ(entry["firstLaunchTime"], Value("1388534400"));
  EXPECT_EQ(entry["lastLaunchedTime"], Value("1388534400"));
  EXPECT_EQ(entry["appDescriptionSDK"], Value("shares boosts"));
  EXPECT_EQ(first[kNeighbourAppId], Value(Value::Array{Value(1), Value("x")}));
  EXPECT_TRUE(board()->isPersistent());

  // The next launch: the first launch stays, the last moves on, the description goes.
  clock_->advance(86400);
  ASSERT_TRUE(NTApiRegister::registerApp(kRegisteringAppId));
  const Value::Dictionary second = record();
  EXPECT_EQ(second.at(kRegisteringAppId)["firstLaunchTime"], Value("1388534400"));
  EXPECT_EQ(second.at(kRegisteringAppId)["lastLaunchedTime"], Value("1388620800"));
  // The entry is built anew, not merged into the old one: only the first launch time is carried
  // over.
  EXPECT_FALSE(second.at(kRegisteringAppId).dictionaryPtr()->contains("appDescriptionSDK"));
  EXPECT_EQ(second.at(kNeighbourAppId), first[kNeighbourAppId]);
}

// Another app registers at the same moment, in a process of its own: both entries are kept.
TEST_F(NTApiRegisterTest, AnotherAppRegisteringMeanwhileKeepsItsEntry) {
  // Begins with a valid empty dictionary, so the two entries found at the end come from the two
  // writers below.
  setRecord(Value(Value::Dictionary{}));
  {
    platform::testing::OtherPasteboardProcess other("natter_register");
    other.changeItems([](std::vector<platform::Pasteboard::Item> items) {
      Value::Dictionary record;
      if (!items.empty()) {
        // Adds to whatever is there, as a well-behaved neighbour would. If this app wrote first,
        // its entry is parsed and kept; if not, the record starts empty. Either order must end
        // with both entries.
        if (auto parsed = NatterApiUtil::propertyListFromData(items.front()["content"].asData())) {
          if (parsed->dictionaryPtr()) record = *parsed->dictionaryPtr();
        }
      }
      record[kNeighbourAppId] = Value(Value::Dictionary{{"appID", Value(kNeighbourAppId)}});
      return std::vector{platform::Pasteboard::Item{
          {"content", Value(*NatterApiUtil::dataFromPropertyList(Value(std::move(record))))}}};
    });
    ASSERT_TRUE(NTApiRegister::registerApp(kRegisteringAppId));
    // The record has to be read inside the same locked step that writes it. A copy read earlier
    // and written back later would erase an entry added in between.
    EXPECT_EQ(other.takeLooksOutsideTheLock(), 0);
    EXPECT_TRUE(other.done());
  }
  const Value::Dictionary both = record();
  EXPECT_TRUE(both.contains(kRegisteringAppId));
  EXPECT_TRUE(both.contains(kNeighbourAppId));
}

TEST_F(NTApiRegisterTest, ADescriptionGoesWithTheEntryOnlyWhenItsLengthFits) {
  // Both edges from each side: 0 and 1025 are left out, 1 and 1024 are kept. The cases share one
  // record, so the 1025 case also shows that the description kept just before it does not survive.
  const struct {
    std::string description;
    bool kept;
  } cases[] = {
      {"", false},
      {"a", true},
      {std::string(1024, 'd'), true},
      {std::string(1025, 'd'), false},
      // Counted in UTF-16 units, as the chat app counts: 512 two-unit characters fit.
      {[] {
         std::string text;
         // Four bytes and two UTF-16 units each: 512 of them make 2048 bytes but exactly 1024
         // units, so a count of bytes would wrongly drop this one.
         for (int i = 0; i < 512; ++i) text += "\xF0\x9F\x98\x80";
         return text;
       }(),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description.size());
    // A description that does not fit is only left out; the registration itself still succeeds.
    ASSERT_TRUE(NTApiRegister::registerApp(kRegisteringAppId, c.description));
    const Value::Dictionary now = record();
    EXPECT_EQ(now.at(kRegisteringAppId).dictionaryPtr()->contains("appDescriptionSDK"), c.kept);
  }
}

TEST_F(NTApiRegisterTest, ARecordThatIsNoDictionaryGivesWayAndNoIdWritesNothing) {
  EXPECT_FALSE(NTApiRegister::registerApp(std::nullopt, "x"));
  // board() creates the pasteboard if need be, so the check is on its content, not on whether it
  // exists.
  EXPECT_FALSE(board()->dataForPasteboardType("content"));

  // Two ways to be no dictionary: the first text does not parse at all, the second parses to an
  // array.
  for (const std::string& junk : {std::string("not a property list"),
                                  std::string(R"(<plist version="1.0"><array/></plist>)")}) {
    SCOPED_TRACE(junk);
    board()->setPersistent(true);
    // Set as raw bytes because setRecord can only write values that serialize.
    ASSERT_TRUE(board()->setData(platform::Data(junk.begin(), junk.end()), "content"));
    ASSERT_TRUE(NTApiRegister::registerApp(kRegisteringAppId));
    const Value::Dictionary now = record();
    // Exactly one entry: nothing of the junk is carried into the new record.
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now.at(kRegisteringAppId)["appID"], Value(kRegisteringAppId));
  }
}

// On this machine's 2x screen, the icon list's "@2x" name; names without an extension name no
// file, so the bundle's plain icon is sent instead.
TEST_F(NTApiRegisterTest, TheIconIsTheOneTheBundleNamesForTheScreen) {
  // The expected "@2x" names hold only on such a screen, so the test stops here on another.
  ASSERT_TRUE(NatterApiUtil::is2xScreen());
  const struct {
    const char* name;
    std::string entries;
    std::vector<std::pair<std::string, std::string>> files;
    // Kept apart from the bytes because the name is given even when no such file exists: "Icon@2x"
    // is named for the list without extensions, while the bytes "plain" come from Icon.png.
    const char* iconFile;   // what getIconString names, in the bundle
    const char* iconBytes;  // nullptr: no "appIcon"
  } cases[] = {
      {"list with extensions",
       "<key>CFBundleIconFiles</key><array><string>Icon.png</string><string>Icon@2x.png</string>"
       "</array>",
       {{"Icon.png", "plain"}, {"Icon@2x.png", "double"}},
       "Icon@2x.png",
       "double"},
      {"list without extensions",
       "<key>CFBundleIconFiles</key><array><string>Icon</string><string>Icon@2x</string></array>",
       {{"Icon.png", "plain"}},
       "Icon@2x",
       "plain"},
      {"no name qualifies: the last",
       "<key>CFBundleIconFiles</key><array><string>a.png</string><string>b.png</string></array>",
       {{"b.png", "bee"}},
       "b.png",
       "bee"},
      {"an empty list: the default", "<key>CFBundleIconFiles</key><array/>",
       {{"Icon@2x.png", "double"}}, "Icon@2x.png", "double"},
      {"a single icon file", "<key>CFBundleIconFile</key><string>Solo.png</string>",
       {{"Solo.png", "solo"}}, "Solo.png", "solo"},
      {"no icon at all", "<key>CFBundleName</key><string>tidora</string>", {}, "Icon@2x.png",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the fixture's bundle, whose two icons would otherwise hide a wrong choice behind
    // the fallback.
    writeBundle(c.entries, c.files);
    EXPECT_EQ(NTApiRegister::getIconString(),
              (platform::Bundle::main().path() / c.iconFile).string());
    // Built directly, without going through the pasteboard; nullopt stands for an app that has no
    // earlier entry.
    const Value::Dictionary entry = NTApiRegister::buildAppDictionary(kRegisteringAppId, std::nullopt);
    if (c.iconBytes) {
      const std::string bytes = c.iconBytes;
      EXPECT_EQ(entry.at("appIcon"), Value(platform::Data(bytes.begin(), bytes.end())));
    } else {
      // With no icon file to read, the key is absent, not present with empty data.
      EXPECT_FALSE(entry.contains("appIcon"));
    }
  }
}

}  // namespace
}  // namespace tidora
