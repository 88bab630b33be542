// The ad configuration and the close list: what counts as a configuration, what an answer
// records, the fetch against the maker's peer, and the close list across restarts.
#include "src/common/KAdMgrHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora {
namespace {

using platform::MakerServicePeer;
using platform::PeerFault;
using platform::Value;

// Each row pairs an answer's text with the configuration it must give, or with nullopt when it
// must be refused.
TEST(AdConfigParse, AcceptsOnlyAnObjectWithABooleanEAndAnIntegerT) {
  struct Case {
    const char* text;
    std::optional<AdConfig> expected;
  };
  // The accepted rows show that a missing key takes its default and that an unknown kind, 3,
  // passes the parser. The refused ones cover a wrong type for either key, with 1 not taken for
  // true and 1.5 not for an integer, then valid JSON that is no object, and text that is no JSON.
  const Case cases[] = {
      {R"({"e": true, "t": 1})", AdConfig{true, 1}},
      {R"({"e": false, "t": 2})", AdConfig{false, 2}},
      {R"({"t": 3})", AdConfig{false, 3}},
      {R"({})", AdConfig{false, 0}},
      {R"({"e": "yes", "t": 1})", std::nullopt},
      {R"({"e": 1, "t": 1})", std::nullopt},
      {R"({"e": true, "t": "1"})", std::nullopt},
      {R"({"e": true, "t": 1.5})", std::nullopt},
      {R"([{"e": true, "t": 1}])", std::nullopt},
      {R"("e")", std::nullopt},
      {"<html><body>Not Found</body></html>", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseAdConfig(c.text);
    // Must stop on a mismatch, because the lines below read both optionals. Once they agree, an
    // empty result has nothing more to compare.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (!parsed) continue;
    // Field by field, since AdConfig defines no comparison.
    EXPECT_EQ(parsed->display, c.expected->display);
    EXPECT_EQ(parsed->kind, c.expected->kind);
  }
}

// Gives each test its own sandbox and ends with no helper alive, so the next test's first
// Instance() reads the close list of its own sandbox.
class KAdMgrHelperTest : public ::testing::Test {
 protected:
  ~KAdMgrHelperTest() override {
    // Runs while sandbox_ still exists, because members are destroyed after this body. Pending
    // close-list writes therefore end before their folder goes away.
    KAdMgrHelper::resetInstance();
    // Keeps a URL scheme installed by one test from reaching the next.
    platform::ui::Application::shared().reset();
  }

  // Answers arrive on the main loop, so the test has to run that loop while it waits. False means
  // the condition did not hold within 5 seconds.
  bool waitFor(const std::function<bool()>& done) {
    return platform::RunLoop::main().runUntil(done, 5.0);
  }

  // Reads the file itself and not the helper's list, so a test sees what was really saved. A
  // missing file and one that does not parse both give nullopt.
  std::optional<Value::Dictionary> closeListFile() const {
    const auto bytes = platform::readFile(KAdMgrHelper::smadCloseListFilePath());
    return bytes ? parseAdCloseList(*bytes) : std::nullopt;
  }

  // Puts chosen bytes where the helper looks for its files.
  static void writeDocument(const std::string& name, std::string_view bytes) {
    ASSERT_TRUE(platform::writeFileAtomically(platform::Sandbox::documents() / name, bytes));
  }

  platform::testing::ScopedSandbox sandbox_;
};

// An answer is recorded and announced on the next turn; an answer that is no configuration
// changes nothing, not even the records.
TEST_F(KAdMgrHelperTest, ConfigurationIsRecordedAndAnnounced) {
  KAdMgrHelper& helper = KAdMgrHelper::Instance();
  int posted = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      KAdMgrHelper::kConfigNotification, nullptr, [&](const platform::Notification&) { ++posted; });

  // The string "true" is no boolean, so the whole answer is refused although its "t" is fine.
  EXPECT_FALSE(helper.GetSrvADConfig(R"({"e": "true", "t": 2})"));
  EXPECT_FALSE(helper.GetSrvADConfig("not json"));
  // Gives a notification queued by mistake the chance to arrive; without this turn the count of 0
  // would prove nothing.
  platform::RunLoop::main().runFor(0.01);
  EXPECT_EQ(posted, 0);
  auto& defaults = platform::UserDefaults::standard();
  EXPECT_TRUE(defaults.object(KAdMgrHelper::kLastIsDisplayKey).isNull());
  EXPECT_TRUE(defaults.object(KAdMgrHelper::kLastConfigTimeKey).isNull());

  ASSERT_TRUE(helper.GetSrvADConfig(R"({"e": true, "t": 2})"));
  EXPECT_TRUE(helper.bDisplayADView());
  EXPECT_EQ(helper.iTagKAD(), 2);
  // The notification is due on the next turn, so the count must still be 0 here and reach 1 after
  // the loop has run.
  EXPECT_EQ(posted, 0) << "posted inside the call instead of on the next turn";
  platform::RunLoop::main().runFor(0.01);
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(defaults.object(KAdMgrHelper::kLastIsDisplayKey), Value(true));
  EXPECT_EQ(defaults.object(KAdMgrHelper::kLastDisplayModelKey), Value(2));
  const auto time = defaults.stringForKey(KAdMgrHelper::kLastConfigTimeKey);
  ASSERT_TRUE(time);
  // The time is stored as decimal text with a fraction, not as a whole number.
  EXPECT_NE(time->find('.'), std::string::npos) << *time;

  // A later bad answer leaves the good one in place.
  EXPECT_FALSE(helper.GetSrvADConfig(R"({"e": false, "t": [1]})"));
  // The refused answer had a valid "e" of false; that display is still true shows that no part of
  // it was applied.
  EXPECT_TRUE(helper.bDisplayADView());
}

TEST_F(KAdMgrHelperTest, FetchAppliesOnlyA2xxConfiguration) {
  // An empty `outcome` means the configuration applied. A leading "URL" stands for the peer's
  // address, which is known only once the peer runs.
  struct Case {
    const char* name;
    PeerFault fault;
    Value config;
    std::string outcome;
  };
  const Value good = Value::Dictionary{{"e", true}, {"t", 2}};
  // An error page is said as what the service at the configuration's address answered.
  const Case cases[] = {
      {"ok", PeerFault::None, good, ""},
      {"not found page", PeerFault::NotFoundPage, good, "URL answered with status 404"},
      {"server error with a JSON object", PeerFault::ServerErrorJson, good,
       "URL answered with status 500"},
      {"\"e\" of another type", PeerFault::None, Value::Dictionary{{"e", "true"}, {"t", 2}},
       "the answer is no ad configuration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakerServicePeer peer;
    ASSERT_TRUE(peer.isRunning());
    // Points the app's service address at this case's peer; clearOverrides at the end of the round
    // undoes it.
    peer.pointRoles(platform::HostRoles::shared());
    peer.setAdConfig(c.config);
    peer.setFault(MakerServicePeer::kAdConfig, c.fault);
    // Starts each case from false and 0. Otherwise the values applied by the first case would
    // still stand in the refused ones.
    KAdMgrHelper::resetInstance();
    // The record lives in the user defaults, which resetting the helper does not clear.
    platform::UserDefaults::standard().remove(KAdMgrHelper::kLastDisplayModelKey);

    // Empty until the callback runs, which tells "no result yet" from the empty text of a success.
    std::optional<std::string> outcome;
    KAdMgrHelper::Instance().HttpRequestSrvADConfig(
        [&](bool applied, const std::string& reason) { outcome = applied ? "" : reason; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    std::string expected = c.outcome;
    // Dropping the three letters keeps the blank after them: "URL answered with status 404"
    // becomes the peer's address followed by " answered with status 404".
    if (expected.starts_with("URL ")) {
      expected =
          "the maker's service at " + peer.url(MakerServicePeer::kAdConfig) + expected.substr(3);
    }
    EXPECT_EQ(*outcome, expected);
    // One condition drives the three checks below: on success display is true, the kind is 2 and
    // the record exists; on failure they are false, 0 and absent.
    const bool applied = c.outcome.empty();
    EXPECT_EQ(KAdMgrHelper::Instance().bDisplayADView(), applied);
    EXPECT_EQ(KAdMgrHelper::Instance().iTagKAD(), applied ? 2 : 0);
    EXPECT_EQ(
        platform::UserDefaults::standard().object(KAdMgrHelper::kLastDisplayModelKey).isNull(),
        !applied);
    platform::HostRoles::shared().clearOverrides();
  }
}

TEST_F(KAdMgrHelperTest, FetchWithoutAnAnswerShowsNoAds) {
  // A local port on which nothing is expected to listen, so the connection is refused and the
  // request ends in the failure callback without any status.
  platform::HostRoles::shared().setOverride("service", "http://127.0.0.1:1");
  std::optional<std::string> outcome;
  KAdMgrHelper::Instance().HttpRequestSrvADConfig(
      [&](bool applied, const std::string& reason) { outcome = reason; });
  ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
  platform::HostRoles::shared().clearOverrides();
  EXPECT_EQ(*outcome,
            "the maker's service at http://127.0.0.1:1/zudovaz/displayad.json refused the "
            "connection");
  // With no answer the helper keeps the state it was made with.
  EXPECT_FALSE(KAdMgrHelper::Instance().bDisplayADView());
}

TEST_F(KAdMgrHelperTest, CloseListSurvivesARestart) {
  KAdMgrHelper::Instance().smadAddAdidToCloseList("17");
  KAdMgrHelper::Instance().smadAddAdidToCloseList("");
  // Stands for a restart: it waits for the queued writes, so the helper made on the next line
  // reads a complete file.
  KAdMgrHelper::resetInstance();
  EXPECT_TRUE(KAdMgrHelper::Instance().smadIsAdidInCloseList("17"));
  EXPECT_FALSE(KAdMgrHelper::Instance().smadIsAdidInCloseList("18"));
  EXPECT_FALSE(KAdMgrHelper::Instance().smadIsAdidInCloseList(""));
  // Exactly one entry: the empty id reached neither the list nor the file.
  EXPECT_EQ(closeListFile(), (Value::Dictionary{{"17", true}}));
}

TEST_F(KAdMgrHelperTest, DamagedCloseListStartsEmptyAndTheNextCloseRewritesIt) {
  // Three kinds of damage: XML cut off in the middle, text that is no property-list dictionary,
  // and a well-formed property list whose root is an array.
  for (const char* damaged :
       {"<?xml version=\"1.0\"?><plist><dict><key>17", "[1, 2]",
        "<plist version=\"1.0\"><array><string>17</string></array></plist>"}) {
    SCOPED_TRACE(damaged);
    writeDocument(KAdMgrHelper::kCloseListFileName, damaged);
    // The helper reads the file only when it is made, so the reset has to follow the writing. No
    // earlier write can replace the damaged file, because each round waits for its own.
    KAdMgrHelper::resetInstance();
    EXPECT_TRUE(KAdMgrHelper::Instance().closeList().empty());
    KAdMgrHelper::Instance().smadAddAdidToCloseList("21");
    KAdMgrHelper::Instance().waitForCloseListWrites();
    // Only the new id is there, since an addition writes the whole list and not a change to the
    // old file.
    EXPECT_EQ(closeListFile(), (Value::Dictionary{{"21", true}}));
  }
}

// The list went on changing on the main thread while a global queue wrote the same dictionary,
// so a write could run over a half-changed list, and an older write could land after a newer
// one. Each write now takes a copy and one writer writes them in order: after a burst of closes
// the file holds every id, and no temporary file is left beside it.
TEST_F(KAdMgrHelperTest, BurstOfClosesLeavesEveryIdInTheFile) {
  KAdMgrHelper& helper = KAdMgrHelper::Instance();
  constexpr int kCloses = 300;
  // Queues 300 writes, each with one id more than the one before. If an older write landed last,
  // the file would hold fewer than 300.
  for (int id = 0; id < kCloses; ++id) helper.smadAddAdidToCloseList(std::to_string(id));
  helper.waitForCloseListWrites();
  const auto file = closeListFile();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), static_cast<size_t>(kCloses));
  EXPECT_EQ(*file, helper.closeList());
  // The exact listing would also show a temporary file left in the folder.
  EXPECT_EQ(platform::listDirectory(sandbox_ / "Documents"),
            std::vector<std::string>{KAdMgrHelper::kCloseListFileName});
}

TEST_F(KAdMgrHelperTest, PromotedAppCountsAsInstalledWhenItsSchemeIs) {
  auto& application = platform::ui::Application::shared();
  // Before any scheme is installed no app can open the URL, so the ad may show.
  EXPECT_TRUE(KAdMgrHelper::smadShouldShowAdViewBySchemeURLStr("peerad://"));
  EXPECT_TRUE(KAdMgrHelper::smadShouldShowAdViewBySchemeURLStr(""));
  application.addInstalledURLScheme("peerad");
  EXPECT_FALSE(KAdMgrHelper::smadShouldShowAdViewBySchemeURLStr("peerad://"));
  // Letter case and whatever follows the scheme make no difference.
  EXPECT_FALSE(KAdMgrHelper::smadShouldShowAdViewBySchemeURLStr("PeerAd://open?id=17"));
  // The scheme must match as a whole; beginning with an installed one is not enough.
  EXPECT_TRUE(KAdMgrHelper::smadShouldShowAdViewBySchemeURLStr("peerad2://"));
}

TEST_F(KAdMgrHelperTest, UncalledHelpers) {
  EXPECT_EQ(KAdMgrHelper::ConverDisplayFromIntegerValue(1), "orvanta_kad");
  EXPECT_EQ(KAdMgrHelper::ConverDisplayFromIntegerValue(2), "marquo_ad");
  EXPECT_EQ(KAdMgrHelper::ConverDisplayFromIntegerValue(3), "no_ad");
  // No file exists yet in this sandbox, and that reads as 0 days.
  EXPECT_EQ(KAdMgrHelper::smadReadDaysFromFile(), 0);
  ASSERT_TRUE(KAdMgrHelper::smadWriteConfigToFile(5));
  EXPECT_EQ(KAdMgrHelper::smadReadDaysFromFile(), 5);
  // The name is spelled out because its constant is private to the implementation file; the two
  // must change together. The 5 written before is gone, so the damaged file reads as 0.
  writeDocument("smartAdCongig.plist", "damaged");
  EXPECT_EQ(KAdMgrHelper::smadReadDaysFromFile(), 0);
  EXPECT_TRUE(KAdMgrHelper::smadShouldShowAdViewByDate());
}

}  // namespace
}  // namespace tidora
