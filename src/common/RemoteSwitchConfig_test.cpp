// The remote switches against the maker's peer: channel builds take the defaults without asking,
// only a 200 answer holding a JSON object is stored, old switch files move to the current name,
// and the start-up's bounded wait ends when the switches arrive or after 2.0 s.
#include "src/common/RemoteSwitchConfig.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "publish/ZNCommon/Extensions/NSThread+ZNExtension.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora {
namespace {

using platform::FakeResponse;
using platform::MakerServicePeer;
using platform::PeerFault;
using platform::Value;

// The longest launch() lets the main loop run for one download; the wait ends as soon as the check
// is over.
constexpr double kWait = 5.0;
const std::string kPath(MakerServicePeer::kRemoteSwitches);

// Gives each test a sandbox, clock and service peer of its own. launch() stands for one app start,
// and calling it twice in a test acts as two starts over the same Documents folder.
class RemoteSwitchConfigTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the sandbox is in place when Documents is made
  // and the peer can already tell its address.
  RemoteSwitchConfigTest() {
    std::filesystem::create_directories(platform::Sandbox::documents());
    platform::HostRoles::shared().setOverride(std::string(platform::HostRoles::kService),
                                              peer_.baseUrl());
  }
  // The host roles are shared by the whole process. This body runs before peer_ is destroyed, so
  // the role stops naming the peer while it still exists.
  ~RemoteSwitchConfigTest() override {
    platform::HostRoles::shared().clearOverride(platform::HostRoles::kService);
  }

  // The facts are read when the manager asks, not copied here, so a test may change facts_ up to
  // its launch() call. The fixture must outlive the managers it hands this to.
  RemoteSwitchConfigManager::FactsSource facts() const {
    return [this] { return facts_; };
  }

  // Runs one launch's check and lets the download end.
  std::unique_ptr<RemoteSwitchConfigManager> launch() {
    auto manager = std::make_unique<RemoteSwitchConfigManager>(facts());
    manager->checkUpdateRemoteSwitchConfig(true);
    // With stored switches or on a channel build no download starts and the condition holds at
    // once. EXPECT is used because ASSERT needs a function returning void.
    EXPECT_TRUE(
        platform::RunLoop::main().runUntil([&] { return !manager->isCheckUpdateIng(); }, kWait));
    return manager;
  }

  static std::filesystem::path documents() { return platform::Sandbox::documents(); }
  static std::filesystem::path switchFile() { return documents() / "remote_cfg.cfg"; }
  // A missing or unreadable file reads as a null Value, so "nothing stored" can be compared like
  // any other content.
  static Value stored() { return platform::readPropertyListFile(switchFile()).value_or(Value()); }

  // Members go in reverse order, so the peer is gone before the clock and the sandbox are taken
  // down.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  MakerServicePeer peer_;
  RemoteSwitchAppFacts facts_{.version = "4.3.1", .language = "ja", .token = "ab12"};
};

TEST_F(RemoteSwitchConfigTest, ChannelBuildStoresTheDefaultsWithoutARequest) {
  // Any non-zero channel marks a channel build; the fixture's default is 0.
  facts_.channel = 7;
  auto manager = launch();
  const Value defaults = Value::Dictionary{{"i.s.a", true}, {"i.s.c", true}};
  EXPECT_EQ(manager->config().config(), defaults);
  EXPECT_TRUE(manager->config().isShowClearModule());
  EXPECT_EQ(stored(), defaults);
  EXPECT_TRUE(peer_.requestsFor(kPath).empty());
}

// Each row is one launch with no switch file. The file, the module flag and the emptiness are
// checked apart, because an empty object is stored and yet counts as no switches.
TEST_F(RemoteSwitchConfigTest, OnlyA200JsonObjectIsStored) {
  struct Case {
    const char* name;
    FakeResponse answer;
    Value expected;  // null: nothing stored, the module hidden
  };
  // Values keep the type they had in the JSON: 1 is expected back as the integer 1, and true as a
  // boolean.
  const Case cases[] = {
      {"switches on", FakeResponse::text(R"({"i.s.c": true, "i.s.a": 1})"),
       Value::Dictionary{{"i.s.a", int64_t{1}}, {"i.s.c", true}}},
      {"module off", FakeResponse::text(R"({"i.s.c": 0})"),
       Value::Dictionary{{"i.s.c", int64_t{0}}}},
      {"server error with a JSON object", FakeResponse::text(R"({"i.s.c": 1})", 500), Value()},
      {"not found page", FakeResponse::text("<html>gone</html>", 404), Value()},
      {"JSON array", FakeResponse::text("[1, 2]"), Value()},
      {"not JSON", FakeResponse::text("i.s.c=1"), Value()},
      // Stored as it came, but still empty: the next launch asks again.
      {"empty object", FakeResponse::text("{}"), Value::Dictionary{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by the row before would count as held switches, and this row's answer would
    // never be requested.
    std::filesystem::remove(switchFile());
    peer_.setAnswer("GET", kPath, c.answer);
    auto manager = launch();
    EXPECT_EQ(stored(), c.expected);
    EXPECT_EQ(manager->config().isShowClearModule(), c.expected["i.s.c"].asBool().value_or(false));
    // Null and {} both give false here: the first is no dictionary, the second has no entries.
    const bool held = c.expected.isDictionary() && c.expected.size() > 0;
    EXPECT_EQ(manager->config().isEmpty(), !held);
  }
}

TEST_F(RemoteSwitchConfigTest, ServerFaultLeavesTheSwitchesUnsetAndTheNextLaunchAsksAgain) {
  peer_.setFault(kPath, PeerFault::ServerErrorJson);
  auto first = launch();
  EXPECT_TRUE(first->config().isEmpty());
  // Without a file the second manager starts empty, which is what makes it ask again.
  EXPECT_FALSE(std::filesystem::exists(switchFile()));

  peer_.setFault(kPath, PeerFault::None);
  peer_.setRemoteSwitches(Value::Dictionary{{"i.s.c", int64_t{1}}});
  auto second = launch();
  EXPECT_TRUE(second->config().isShowClearModule());
  // The failed request counts too: one from each launch.
  EXPECT_EQ(peer_.requestsFor(kPath).size(), 2u);
}

TEST_F(RemoteSwitchConfigTest, NoNetworkLeavesTheModuleHidden) {
  // Replaces the address the constructor set with a loopback port where nothing is expected to
  // listen; the fixture's destructor clears the same role.
  platform::HostRoles::shared().setOverride(std::string(platform::HostRoles::kService),
                                            "http://127.0.0.1:1");
  auto manager = launch();
  EXPECT_TRUE(manager->config().isEmpty());
  EXPECT_FALSE(manager->config().isShowClearModule());
  EXPECT_FALSE(std::filesystem::exists(switchFile()));
}

TEST_F(RemoteSwitchConfigTest, AStoredAnswerIsNeverAskedForAgain) {
  // A switch that is off is still an entry, so the set counts as held and the second launch keeps
  // 0 although the peer now offers 1.
  peer_.setRemoteSwitches(Value::Dictionary{{"i.s.c", int64_t{0}}});
  launch();
  peer_.setRemoteSwitches(Value::Dictionary{{"i.s.c", int64_t{1}}});
  auto later = launch();
  EXPECT_FALSE(later->config().isShowClearModule());
  EXPECT_EQ(peer_.requestsFor(kPath).size(), 1u);
}

TEST_F(RemoteSwitchConfigTest, RequestCarriesTheAppFacts) {
  facts_.jailbroken = true;
  launch();
  const auto request = peer_.lastRequest(kPath);
  // The whole query is compared, so the order of the arguments matters as well. The product is the
  // one value that does not come from the facts.
  EXPECT_EQ(request.rawQuery, "ver=4.3.1&lang=ja&product=zudovaz&token=ab12&channel=0&jb=1");
}

// Needs no fixture, as the function only builds text. The facts without a token still give
// "token=" with nothing after it.
TEST(RemoteSwitchRequestArgs, JoinsWithQuestionMarkOrAmpersand) {
  const RemoteSwitchAppFacts facts{.version = "1.0", .language = "zh-Hans"};
  EXPECT_EQ(appendRequestArgs("http://h/p.php", facts),
            "http://h/p.php?ver=1.0&lang=zh-Hans&product=zudovaz&token=&channel=0&jb=0");
  EXPECT_EQ(appendRequestArgs("http://h/p.php?a=b", facts),
            "http://h/p.php?a=b&ver=1.0&lang=zh-Hans&product=zudovaz&token=&channel=0&jb=0");
}

TEST_F(RemoteSwitchConfigTest, OldSwitchFilesMoveToTheCurrentName) {
  const std::string newer = "remote_4.2.12151.346.cfg";
  const std::string older = "remote_4.1.11725.343.cfg";
  // A failed ASSERT in here leaves only the lambda; the test itself goes on.
  auto write = [](const std::string& name, bool showClear) {
    const auto bytes = platform::serializePropertyList(Value::Dictionary{{"i.s.c", showClear}},
                                                       platform::PlistFormat::Xml);
    ASSERT_TRUE(platform::writeFileAtomically(documents() / name, *bytes));
  };

  write(older, true);
  // Making the manager is enough to move and read the old file; no check is run, so the value can
  // only come from disk.
  EXPECT_TRUE(RemoteSwitchConfigManager(facts()).config().isShowClearModule());
  EXPECT_FALSE(std::filesystem::exists(documents() / older));

  // The newer of two old files wins; an existing current file keeps old ones where they are.
  std::filesystem::remove(switchFile());
  // The two files hold opposite values, so the flag read back tells which one was moved.
  write(newer, false);
  write(older, true);
  EXPECT_FALSE(RemoteSwitchConfigManager(facts()).config().isShowClearModule());
  EXPECT_TRUE(std::filesystem::exists(documents() / older));
  EXPECT_FALSE(std::filesystem::exists(documents() / newer));
  EXPECT_EQ(stored(), (Value::Dictionary{{"i.s.c", false}}));
  EXPECT_TRUE(peer_.requestsFor(kPath).empty());
}

TEST_F(RemoteSwitchConfigTest, StartUpWaitEndsWhenTheSwitchesArrive) {
  peer_.setRemoteSwitches(Value::Dictionary{{"i.s.c", int64_t{1}}});
  RemoteSwitchConfigManager manager(facts());
  manager.checkUpdateRemoteSwitchConfig(true);
  // The answer can only arrive through the main loop, which has not run yet. Were nothing loading
  // here, the wait below would pass without testing anything.
  ASSERT_TRUE(manager.isConfigEmptyAndLoading());
  // The condition also turns true when a download ends with nothing, so the flag is checked
  // afterwards to show that switches really came.
  EXPECT_TRUE(waitFor([&](const Value&) { return !manager.isConfigEmptyAndLoading(); }, 2.0));
  // Less than the limit on the virtual clock means the condition ended the wait, not the time-out.
  EXPECT_LT(clock_.elapsed(), 2.0);
  EXPECT_TRUE(manager.config().isShowClearModule());
}

TEST_F(RemoteSwitchConfigTest, StartUpWaitGivesUpAfterTwoSeconds) {
  // The peer holds its answer far longer than the wait, so that a busy machine, which slows the
  // loop that moves the clock, cannot let the answer in first; stopping the peer ends the hold.
  peer_.setTimeoutDelay(20.0);
  peer_.setFault(kPath, PeerFault::Timeout);
  // The request ends by its own time-out, which a virtual clock would otherwise wait for.
  platform::RunLoop::main().setBackgroundGrace(0.005);
  platform::RunLoop::main().setSelfLimitedGrace(0.005);
  RemoteSwitchConfigManager manager(facts());
  manager.checkUpdateRemoteSwitchConfig(true);
  const bool arrived =
      waitFor([&](const Value&) { return !manager.isConfigEmptyAndLoading(); }, 2.0);
  // The main loop is shared with later tests, so the shortened 0.005 graces are replaced before
  // anything is checked.
  platform::RunLoop::main().setBackgroundGrace(5.0);
  platform::RunLoop::main().setSelfLimitedGrace(30.0);
  EXPECT_FALSE(arrived);
  EXPECT_GE(clock_.elapsed(), 2.0);
  // Allows the wait to overshoot by 0.1, and a little more for rounding: doubles near 1700000000
  // lie about 2.4e-7 apart.
  EXPECT_LE(clock_.elapsed(), 2.1 + 1e-6);
  EXPECT_FALSE(manager.config().isShowClearModule());
}

}  // namespace
}  // namespace tidora
