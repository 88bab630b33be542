/*
 * Drives the mediation waterfall through whole passes and compares what comes out at its two ends:
 * the outcomes, exit codes and durations a recording delegate hears, and the ping URLs a fake
 * connection factory catches. Fake adapters play the networks. A script registered for an
 * adapter's class name answers inside the request, an adapter without one stays silent until its
 * time-out, and a class that is not registered counts as having no adapter. Time is virtual, so
 * time-outs are reached by running the main loop for an exact span. Table-driven tests build a
 * manager for each row, and pings recorded by the fixture pile up across rows, so those tests
 * count from a saved offset.
 */
#include "sdk/ads/VZAMAdManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/FakeConnectionFactory.h"
#include "sdk/ads/FakeMediationAdapter.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZACustomEventError.h"
#include "sdk/ads/VZAMAdNetworkConnectorImpl.h"
#include "sdk/ads/VZAMConfig.h"
#include "sdk/ads/VZAMacros.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::Value;
using testing::FakeMediationAdapter;

// Stands in for the ping service, and also starts the templates written out in the tests, so
// pathOf can cut it off by its length alone.
constexpr const char* kPingHost = "http://127.0.0.1:9";

// The value of `key` in the query of `url`, or nullopt.
std::optional<std::string> queryValue(const std::string& url, const std::string& key) {
  // The value comes back as it stands in the URL, without percent-decoding. A key that is present
  // but empty gives "", a missing key gives nullopt, and several tests depend on that difference.
  const auto query = url.find('?');
  if (query == std::string::npos) return std::nullopt;
  size_t at = query + 1;
  while (at <= url.size()) {
    // Without a further '&', find answers npos and min brings it down to the end of the string.
    // The step to end + 1 then passes url.size() and ends the loop. For "?a=1&b=2" the pieces are
    // "a=1" and "b=2".
    const size_t end = std::min(url.find('&', at), url.size());
    const std::string pair = url.substr(at, end - at);
    // The '=' belongs to the comparison, so asking for "n" does not match "nr=0".
    if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
    at = end + 1;
  }
  return std::nullopt;
}

// The path of `url` after the host ("/imp", "/own"), without its query.
std::string pathOf(const std::string& url) {
  // Precondition: the URL starts with kPingHost. The prefix is not compared, and a URL shorter
  // than it makes substr throw.
  const std::string rest = url.substr(std::string(kPingHost).size());
  return rest.substr(0, rest.find('?'));
}

// A waterfall with a recording delegate, fake adapters "AdapterA" to "AdapterC", pings caught
// by a fake connection factory, the default ping templates on a loopback host, and a virtual
// clock.
class VZAMAdManagerTest : public ::testing::Test {
 protected:
  // The members already exist when this body runs, the manager included. The host override has to
  // stand before a pass starts, because the default ping templates are filled with that host.
  VZAMAdManagerTest() {
    testing::resetAdsSharedState();
    platform::HostRoles::shared().setOverride("adsping", kPingHost);
    manager_->setDelegate(delegate_);
  }
  // The manager goes first, while the adapters, the ping recorder and the host override are still
  // in place for whatever its teardown touches. The state shared between tests is cleared after
  // it.
  ~VZAMAdManagerTest() override {
    manager_.reset();
    VZAClickTrackerCollection::sharedInstance().cleanupTrackers();
    platform::HostRoles::shared().clearOverride("adsping");
    testing::resetAdsSharedState();
  }

  // The URLs pinged so far.
  std::vector<std::string> pings() const {
    std::vector<std::string> urls;
    for (size_t i = 0; i < pings_->count(); ++i) urls.push_back(pings_->at(i).request.url);
    return urls;
  }
  // Keeps the order in which the pings went out, so index 0 is the earliest ping to that path.
  std::vector<std::string> pingsTo(const std::string& path) const {
    std::vector<std::string> urls;
    for (const auto& url : pings())
      if (pathOf(url) == path) urls.push_back(url);
    return urls;
  }
  // Asks for the next network from a thread of its own, then lets the main loop run what that
  // posted.
  bool requestNextNetworkFromAnotherThread() {
    // The flag is set by a task posted to the main thread after requestNextAdNetwork has returned,
    // hence behind anything that call posted there. Once it is seen, the moved request has had its
    // turn. The closing runFor(0) runs what is due by then without moving time on.
    bool done = false;
    platform::runInBackground([this, &done] {
      manager_->requestNextAdNetwork();
      platform::runOnMain([&done] { done = true; });
    });
    if (!RunLoop::main().runUntil([&done] { return done; }, 5)) return false;
    RunLoop::main().runFor(0);
    return true;
  }
  // Compares whole lines of the adapters' call record, such as "AdapterA stop" or "AdapterB
  // present"; part of a line does not match.
  bool called(const std::string& call) const {
    const auto& calls = adapters_.board().calls;
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  // Throws instead of handing out null, so a test that expects a live adapter fails with its name.
  // It looks at the fixture's adapters; tests that register a set of their own per row go through
  // that set's board.
  FakeMediationAdapter& adapter(const std::string& name) {
    auto* found = adapters_.adapter(name);
    if (!found) throw std::runtime_error("no live adapter " + name);
    return *found;
  }
  // The adapter of `name` answers with `answer` inside its request.
  void answerAtOnce(const std::string& name, std::function<void(FakeMediationAdapter&)> answer) {
    adapters_.board().onRequest[name] = std::move(answer);
  }

  // Members are destroyed in reverse order of declaration, so the manager and the delegate are
  // declared last and go before the clock, the ping recorder and the adapters they use.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1796600000};
  testing::ScopedFakeConnectionFactory pings_;
  // Any other class name in a configuration, such as "Missing", finds no adapter and ends its
  // network with exit code 4.
  testing::ScopedFakeAdapters adapters_{{"AdapterA", "AdapterB", "AdapterC"}};
  // The manager holds its delegate weakly, so the fixture has to own it for as long as a test
  // expects to hear outcomes.
  std::shared_ptr<testing::RecordingMediationDelegate> delegate_ =
      std::make_shared<testing::RecordingMediationDelegate>();
  std::shared_ptr<VZAMAdManager> manager_ = VZAMAdManager::create();
};

// The adapters record this size as 320x50, as in "AdapterA banner 320x50".
const VZAAdType kBanner{kVZAAdSizeBanner};

// One network of a configuration.
std::string network(const std::string& id, const std::string& adapterClass,
                    const std::string& extra = "") {
  // network("n1", "AdapterA") gives {"id":"n1","data":"pub-n1","adapters":["AdapterA"]}. `extra`
  // is pasted in front of the closing brace as it is, so it has to bring its own leading comma.
  return R"({"id":")" + id + R"(","data":"pub-)" + id + R"(","adapters":[")" + adapterClass +
         "\"]" + extra + "}";
}

// `settings` is the inside of the settings object, without braces or a leading comma; `extra`
// follows the network list and needs a leading comma. Both are pasted unchecked, so a slip there
// yields a body that is not valid JSON.
std::string configBody(const std::vector<std::string>& networks, const std::string& settings = "",
                       const std::string& extra = "") {
  std::string list;
  for (const auto& entry : networks) list += (list.empty() ? "" : ",") + entry;
  return R"({"ad_type":"banner","zdata":"z1","settings":{)" + settings +
         R"(},"ad_networks":[)" + list + "]" + extra + "}";
}

// Runs one full pass per row and checks that the codes told to the delegate, the final outcome,
// the number of adapters built and the no-fill ping agree with one another.
TEST_F(VZAMAdManagerTest, EachNetworkEndsWithTheExitCodeOfHowItWent) {
  using Answer = std::function<void(FakeMediationAdapter&)>;
  const Answer noFill = [](FakeMediationAdapter& a) { a.failBanner(testing::noFillError()); };
  const Answer customFailure = [](FakeMediationAdapter& a) {
    a.failBanner(testing::customEventError());
  };
  const Answer deliver = [](FakeMediationAdapter& a) { a.deliverBanner(); };
  struct Row {
    const char* name;
    std::vector<std::string> networks;
    std::map<std::string, Answer> answers;  // none: the network stays silent
    std::vector<int> exitCodes;
    std::string outcome;
    // Lower than the number of networks where some were skipped, since a network without an
    // adapter class never gets as far as building one.
    int adaptersMade;
  };
  // The last row traced: "Missing" is skipped (4), AdapterA fails inside its request (1), AdapterB
  // stays silent until its time-out (3). The list is then empty, so the pass ends with "failed 9",
  // two adapters having been made for three networks.
  const std::vector<Row> rows = {
      {"two networks without adapters",
       {network("n1", "MissingOne"), network("n2", "MissingTwo")},
       {},
       {4, 4},
       "failed 9",
       0},
      {"no fill, then an ad",
       {network("n1", "AdapterA"), network("n2", "AdapterB")},
       {{"AdapterA", noFill}, {"AdapterB", deliver}},
       {1, 0},
       "received",
       2},
      {"a custom event's failure, then an ad",
       {network("n1", "AdapterA"), network("n2", "AdapterB")},
       {{"AdapterA", customFailure}, {"AdapterB", deliver}},
       {2, 0},
       "received",
       2},
      {"no answer, then an ad",
       {network("n1", "AdapterA"), network("n2", "AdapterB")},
       {{"AdapterB", deliver}},
       {3, 0},
       "received",
       2},
      {"skipped, failed and silent: nothing left",
       {network("n1", "Missing"), network("n2", "AdapterA"), network("n3", "AdapterB")},
       {{"AdapterA", noFill}},
       {4, 1, 3},
       "failed 9",
       2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Hides the fixture's set for this row, so the counts in `made` and the scripts in `onRequest`
    // start empty.
    testing::ScopedFakeAdapters adapters({"AdapterA", "AdapterB"});
    for (const auto& [name, answer] : row.answers) adapters.board().onRequest[name] = answer;
    auto delegate = std::make_shared<testing::RecordingMediationDelegate>();
    auto manager = VZAMAdManager::create();
    manager->setDelegate(delegate);
    // The ping recorder is shared by the rows; this offset keeps pings of earlier rows out of the
    // check below.
    const size_t pingsBefore = pings_->count();
    manager->mediateForAdType(kBanner, testing::mediationConfig(configBody(row.networks)));
    // Long enough for any row: a silent network is given up after 10 seconds when the
    // configuration names no time-out, and no row has more than one silent network.
    RunLoop::main().runFor(60);
    EXPECT_EQ(delegate->exitCodes, row.exitCodes);
    ASSERT_FALSE(delegate->outcomes.empty());
    EXPECT_EQ(delegate->outcomes.back(), row.outcome);
    int made = 0;
    for (const auto& [name, count] : adapters.board().made) made += count;
    EXPECT_EQ(made, row.adaptersMade);
    EXPECT_FALSE(manager->requesting());
    std::vector<std::string> noFills;
    for (size_t i = pingsBefore; i < pings_->count(); ++i) {
      const std::string url = pings_->at(i).request.url;
      if (pathOf(url) == "/nofill") noFills.push_back(url);
    }
    if (row.outcome == "failed 9") {
      ASSERT_EQ(noFills.size(), 1u);
      std::string codes;
      // The ping carries the codes in the order the networks were tried, joined by commas: {4, 1,
      // 3} is expected as "4,1,3".
      for (int code : row.exitCodes) codes += (codes.empty() ? "" : ",") + std::to_string(code);
      EXPECT_EQ(queryValue(noFills[0], "xec"), codes);
      // "unit-1" is the app key testing::mediationConfig supplies when it is called without a
      // second argument.
      EXPECT_EQ(queryValue(noFills[0], "ad_ref"), "unit-1");
      EXPECT_EQ(queryValue(noFills[0], "zdata"), "z1");
    } else {
      // A pass that delivered must not also count as one without an ad, even if earlier networks
      // in it had no fill.
      EXPECT_TRUE(noFills.empty());
    }
  }
}

// Checks both sides of the time-out to the millisecond, and that a time-out of zero or below still
// lets the request return before the network is given up.
TEST_F(VZAMAdManagerTest, ASilentNetworkIsGivenUpAfterExactlyTheConfiguredTime) {
  struct Row {
    const char* name;
    std::string settings;
    double seconds;
  };
  const std::vector<Row> rows = {
      {"no setting", "", 10},
      {"2500 ms", R"("ad_network_timeout_millis":2500)", 2.5},
      {"0 ms", R"("ad_network_timeout_millis":0)", 0},
      {"negative", R"("ad_network_timeout_millis":-5000)", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ScopedFakeAdapters adapters({"AdapterA", "AdapterB"});
    auto delegate = std::make_shared<testing::RecordingMediationDelegate>();
    auto manager = VZAMAdManager::create();
    manager->setDelegate(delegate);
    // Read before the pass starts. The clock is virtual, so later times can be compared with it
    // exactly.
    const double start = platform::Clock::now().secondsSince1970;
    manager->mediateForAdType(
        kBanner, testing::mediationConfig(configBody(
                     {network("n1", "AdapterA"), network("n2", "AdapterB")}, row.settings)));
    // Never inside the request itself.
    EXPECT_TRUE(delegate->exitCodes.empty());
    // For 2500 ms the loop first runs 2.499 seconds, in which nothing may happen, then the last
    // millisecond, in which the network is given up. A timer that fires early fails the first
    // half, a late one the second.
    if (row.seconds > 0) {
      RunLoop::main().runFor(row.seconds - 0.001);
      EXPECT_TRUE(delegate->exitCodes.empty());
      EXPECT_EQ(adapters.board().made["AdapterB"], 0);
      RunLoop::main().runFor(0.001);
    } else {
      // A time-out of zero is due at once but still needs a turn of the loop, which this gives
      // without moving time on.
      RunLoop::main().runFor(0);
    }
    // At least one and not exactly one: with a time-out of zero the second network can be given up
    // in the same turn of the loop.
    ASSERT_GE(delegate->exitCodes.size(), 1u);
    EXPECT_EQ(delegate->exitCodes[0], 3);
    // The delegate gets durations in milliseconds, so 2.5 seconds is expected as 2500.
    EXPECT_EQ(delegate->durations[0], std::lround(row.seconds * 1000));
    // The silent network was told to stop and let go; the next one was asked when the first
    // was given up.
    const auto& calls = adapters.board().calls;
    // A call that was not recorded yields calls.size(), which is why a comparison with the size
    // below tests for presence.
    const auto at = [&calls](const std::string& call) {
      return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    // The order is fixed as 0, 1, 2: the first adapter is asked, then told to stop, and the second
    // is asked after that. The release of the first adapter is checked for presence alone, not for
    // its place.
    EXPECT_EQ(at("AdapterA banner 320x50"), 0);
    EXPECT_EQ(at("AdapterA stop"), 1);
    EXPECT_EQ(at("AdapterB banner 320x50"), 2);
    EXPECT_LT(at("AdapterA gone"), static_cast<long>(calls.size()));
    ASSERT_TRUE(manager->lastRequestTime());
    // By now this is the time of the second request, which falls at the very moment the first
    // network was given up.
    EXPECT_DOUBLE_EQ(manager->lastRequestTime()->secondsSince1970, start + row.seconds);
    // The second network is silent too and gets a full time-out of its own; the extra millisecond
    // carries the loop safely past it.
    RunLoop::main().runFor(row.seconds + 0.001);
    EXPECT_EQ(delegate->exitCodes, (std::vector<int>{3, 3}));
    EXPECT_EQ(delegate->outcomes.back(), "failed 9");
  }
}

// The lists are looked up from the network to the configuration to the default, and a list that is
// present but empty ends the search: it switches the pings off instead of falling through.
TEST_F(VZAMAdManagerTest, ImpressionsPingTheNetworksOwnTemplatesElseTheConfigurationsElseTheDefault) {
  struct Row {
    const char* name;
    std::string networkExtra;
    std::string settings;
    std::vector<std::string> paths;
  };
  const std::vector<Row> rows = {
      {"no templates: the default once", "", "", {"/imp"}},
      {"an empty list: nothing", "", R"("imp_urls":[])", {}},
      {"the configuration's strings, in order",
       "",
       R"("imp_urls":["http://127.0.0.1:9/c1?n=@vz_adnetid@",7,"http://127.0.0.1:9/c2"])",
       {"/c1", "/c2"}},
      {"the network's own list first",
       R"(,"imp_urls":["http://127.0.0.1:9/own"])",
       R"("imp_urls":["http://127.0.0.1:9/c1"])",
       {"/own"}},
      {"the network's empty list: nothing",
       R"(,"imp_urls":[])",
       R"("imp_urls":["http://127.0.0.1:9/c1"])",
       {}},
  };
  // The ad arrives inside the request, so the impression is already pinged when mediateForAdType
  // returns and no row has to run the loop.
  answerAtOnce("AdapterA", [](FakeMediationAdapter& a) { a.deliverBanner(); });
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto manager = VZAMAdManager::create();
    manager->setDelegate(delegate_);
    const size_t before = pings_->count();
    manager->mediateForAdType(
        kBanner, testing::mediationConfig(configBody(
                     {network("n1", "AdapterA", row.networkExtra + R"(,"allocation_id":"al")")},
                     row.settings)));
    std::vector<std::string> paths;
    for (size_t i = before; i < pings_->count(); ++i)
      paths.push_back(pathOf(pings_->at(i).request.url));
    EXPECT_EQ(paths, row.paths);
    if (row.paths == std::vector<std::string>{"/imp"}) {
      const std::string url = pings_->last().request.url;
      EXPECT_EQ(queryValue(url, "ad_ref"), "unit-1");
      EXPECT_EQ(queryValue(url, "zdata"), "z1");
      EXPECT_EQ(queryValue(url, "ad_network_id"), "n1");
      // 0 because this is the network's first ad and not a refresh. The exit codes are a single
      // "0", as the one network asked delivered.
      EXPECT_EQ(queryValue(url, "nr"), "0");
      EXPECT_EQ(queryValue(url, "xec"), "0");
      EXPECT_EQ(queryValue(url, "js"), VZARequest::sdkVersion());
    }
    if (row.paths == std::vector<std::string>{"/c1", "/c2"}) {
      // Placeholders in a template of the configuration are filled with the figures of the network
      // that delivered.
      EXPECT_EQ(queryValue(pings_->at(before).request.url, "n"), "n1");
    }
  }
}

// zdata 17 and allocation id 42 are JSON numbers here; the pings must carry them as "17" and "42"
// and not drop them for being no strings.
TEST_F(VZAMAdManagerTest, ServerValuesThatAreNoStringsGoIntoPingsAsTheirJsonText) {
  answerAtOnce("AdapterA", [](FakeMediationAdapter& a) { a.deliverBanner(); });
  manager_->mediateForAdType(
      kBanner,
      testing::mediationConfig(
          R"({"zdata":17,"settings":{"imp_urls":["http://127.0.0.1:9/i?z=@vz_zdata@&a=@vz_allocid@&d=@vz_devid@"]},)"
          R"("ad_networks":[{"id":"n1","adapters":["AdapterA"],"allocation_id":42}]})"));
  const auto urls = pingsTo("/i");
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(queryValue(urls[0], "z"), "17");
  EXPECT_EQ(queryValue(urls[0], "a"), "42");
  EXPECT_EQ(queryValue(urls[0], "d"), "");
}

TEST_F(VZAMAdManagerTest, ABannersRefreshesPingWithTheRefreshFlagAndItsClicksPingOnce) {
  answerAtOnce("AdapterA", [](FakeMediationAdapter& a) { a.deliverBanner(); });
  manager_->mediateForAdType(kBanner,
                             testing::mediationConfig(configBody({network("n1", "AdapterA")})));
  // A second ad from the same adapter without a new pass is the network's own refresh. It counts
  // because a banner's connector stays the requesting one after it has delivered.
  adapter("AdapterA").deliverBanner();
  const auto impressions = pingsTo("/imp");
  ASSERT_EQ(impressions.size(), 2u);
  EXPECT_EQ(queryValue(impressions[0], "nr"), "0");
  EXPECT_EQ(queryValue(impressions[1], "nr"), "1");
  // The refresh reached the slot too, since the network is still the one asked.
  EXPECT_EQ(std::count(delegate_->outcomes.begin(), delegate_->outcomes.end(), "received"), 2);

  // Every report of a tap, and later taps, ping the click once.
  auto& a = adapter("AdapterA");
  // One tap can reach the connector as a click, as a full-screen modal and as leaving the
  // application. The manager remembers the connector whose click was pinged last, so these four
  // reports make one ping.
  a.connector().adapterClickDidOccurInBanner(a, nullptr);
  a.connector().adapterWillPresentFullScreenModal(a);
  a.connector().adapterWillLeaveApplication(a);
  a.connector().adapterClickDidOccurInBanner(a, nullptr);
  const auto clicks = pingsTo("/clk");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(queryValue(clicks[0], "ad_network_id"), "n1");
  // The ad clicked is the refreshed one, so the click carries the refresh flag. The exit codes
  // belong to impressions and passes without an ad: nullopt here means the click URL has no such
  // key at all.
  EXPECT_EQ(queryValue(clicks[0], "nr"), "1");
  EXPECT_EQ(queryValue(clicks[0], "xec"), std::nullopt);
}

// Once a banner shows, a failure of its own refresh must not restart the waterfall: AdapterB is
// still in the list but stays unasked, and no further exit code is added.
TEST_F(VZAMAdManagerTest, ABannersFailedRefreshKeepsItsAdAndAsksNoFurtherNetwork) {
  answerAtOnce("AdapterA", [](FakeMediationAdapter& a) { a.deliverBanner(); });
  manager_->mediateForAdType(
      kBanner, testing::mediationConfig(
                   configBody({network("n1", "AdapterA"), network("n2", "AdapterB")})));
  // A shared pointer kept here makes the later comparison one of identity: the connector on show
  // must be the same object, not an equal successor.
  const auto shown = manager_->receivedConnector();
  ASSERT_TRUE(shown);
  adapter("AdapterA").failBanner(testing::noFillError());
  // Gives a request for the next network that was merely put off the time to show itself.
  RunLoop::main().runFor(60);
  EXPECT_EQ(adapters_.board().made["AdapterB"], 0);
  EXPECT_EQ(delegate_->exitCodes, (std::vector<int>{0}));
  EXPECT_EQ(manager_->receivedConnector(), shown);
  // The failure ends the connector's role as the requesting one but not as the received one. That
  // split explains the rest of the test: answers stop reaching the slot, while impressions of the
  // ad on show are still pinged.
  EXPECT_FALSE(manager_->requestingConnector());
  EXPECT_FALSE(adapter("AdapterA").stopped());
  EXPECT_EQ(delegate_->outcomes.back(), "received");

  // Later ads of that network are still counted, but no longer reach the slot.
  const size_t received = std::count(delegate_->outcomes.begin(), delegate_->outcomes.end(), "received");
  adapter("AdapterA").deliverBanner();
  EXPECT_EQ(std::count(delegate_->outcomes.begin(), delegate_->outcomes.end(), "received"),
            static_cast<long>(received));
  const auto impressions = pingsTo("/imp");
  ASSERT_EQ(impressions.size(), 2u);
  EXPECT_EQ(queryValue(impressions[1], "nr"), "1");
}

// A `requesting` flag left set would make the next configuration be stored without being acted on.
// So each row ends a pass in a different way and then proves that a second configuration gets its
// network asked.
TEST_F(VZAMAdManagerTest, EveryWayOutOfAPassLetsTheNextConfigurationStartItsOwn) {
  struct Row {
    const char* name;
    std::vector<std::string> networks;
    // Runs after mediateForAdType has returned. The first row needs nothing here, since with no
    // adapter to ask its pass is already over by then.
    std::function<void(VZAMAdManager&)> then;  // after the pass began
    std::vector<int> exitCodes;
  };
  const std::vector<Row> rows = {
      {"only networks without adapters",
       {network("n1", "MissingOne"), network("n2", "MissingTwo")},
       [](VZAMAdManager&) {},
       {4, 4}},
      {"a cancel while a network is asked",
       {network("n1", "AdapterA")},
       [](VZAMAdManager& m) { m.cancel(); },
       {3}},
      {"dropped pending actions while a network is asked",
       {network("n1", "AdapterA")},
       [](VZAMAdManager& m) { m.cancelPendingActions(); },
       {3}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ScopedFakeAdapters adapters({"AdapterA", "AdapterB"});
    adapters.board().onRequest["AdapterB"] = [](FakeMediationAdapter& a) { a.deliverBanner(); };
    auto delegate = std::make_shared<testing::RecordingMediationDelegate>();
    auto manager = VZAMAdManager::create();
    manager->setDelegate(delegate);
    manager->mediateForAdType(kBanner, testing::mediationConfig(configBody(row.networks)));
    row.then(*manager);
    EXPECT_FALSE(manager->requesting());
    EXPECT_FALSE(manager->isTimerRunning());
    // Giving up a network that is being asked still closes its timing with 3, the code of a
    // time-out, so the statistics have no open entry.
    EXPECT_EQ(delegate->exitCodes, row.exitCodes);
    manager->mediateForAdType(kBanner,
                              testing::mediationConfig(configBody({network("n9", "AdapterB")})));
    // This is the proof that the new pass really began; with the flag still set, AdapterB would
    // never have been made.
    EXPECT_EQ(adapters.board().made["AdapterB"], 1);
    EXPECT_EQ(delegate->outcomes.back(), "received");
  }
}

// The slot hands its delegate back after a cancel (to hear its next pass); an adapter of the
// cancelled pass that goes on talking must not reach it.
TEST_F(VZAMAdManagerTest, ACancelledNetworkStaysDetachedWhenTheDelegateIsSetAgain) {
  manager_->mediateForAdType(kBanner,
                             testing::mediationConfig(configBody({network("n1", "AdapterA")})));
  ASSERT_TRUE(manager_->requesting());
  // AdapterA has no script, so its request is still open here. The cancel has to cut its connector
  // off from the manager as well as from the delegate.
  manager_->cancel();
  // setDelegate passes the delegate on to the connectors the manager holds. If cancel had kept the
  // old connector there, this line would reconnect it.
  manager_->setDelegate(delegate_);
  // Taken after the cancel, whose own events are thereby left out of the comparison.
  const size_t heard = delegate_->events.size();
  FakeMediationAdapter& stale = adapter("AdapterA");
  stale.connector().adapterWillPresentFullScreenModal(stale);
  stale.connector().adapterWillLeaveApplication(stale);
  stale.deliverBanner();
  EXPECT_EQ(delegate_->events.size(), heard);
  EXPECT_TRUE(pingsTo("/imp").empty());
}

// Two connectors are live at once: the received one of the first pass and the requesting one of
// the second. Answers of the first must not stop the timer that guards the second, or a silent
// network would leave the pass waiting without end.
TEST_F(VZAMAdManagerTest, AnEarlierNetworksOwnRefreshLeavesTheNetworkAskedItsTimer) {
  answerAtOnce("AdapterA", [](FakeMediationAdapter& a) { a.deliverBanner(); });
  manager_->mediateForAdType(kBanner,
                             testing::mediationConfig(configBody({network("n1", "AdapterA")})));
  ASSERT_EQ(delegate_->outcomes.back(), "received");
  // The slot reloads: a new pass asks a network that stays silent.
  manager_->mediateForAdType(
      kBanner, testing::mediationConfig(configBody(
                   {network("n2", "AdapterB")}, R"("ad_network_timeout_millis":2000)")));
  ASSERT_TRUE(manager_->requesting());
  // Half of the 2 second time-out. The second runFor(1) below brings the total to exactly 2, so a
  // timer restarted by the refresh in between would not have fired yet.
  RunLoop::main().runFor(1);
  // The network on show refreshes, with an ad and with a failure, while B is asked.
  adapter("AdapterA").deliverBanner();
  // This failure belongs to the network on show. It must neither end the request to AdapterB nor
  // add an exit code, hence {0, 3} at the end and not a 1 in between.
  adapter("AdapterA").failBanner(testing::noFillError());
  EXPECT_TRUE(manager_->requesting());
  EXPECT_TRUE(manager_->isTimerRunning());
  EXPECT_EQ(pingsTo("/imp").size(), 2u) << "the refresh is still counted";
  RunLoop::main().runFor(1);
  EXPECT_EQ(delegate_->exitCodes, (std::vector<int>{0, 3}));
  EXPECT_TRUE(called("AdapterB stop"));
  EXPECT_EQ(delegate_->outcomes.back(), "failed 9");
}

// All three answers come inside the request, so the pass runs as nested calls within
// mediateForAdType, and the last owner is dropped from the innermost one. The manager has to stay
// alive until those calls have unwound.
TEST_F(VZAMAdManagerTest, AdaptersMayAnswerInsideTheRequestAndTheSlotMayDropTheWaterfall) {
  answerAtOnce("AdapterA", [](FakeMediationAdapter& a) { a.failBanner(testing::noFillError()); });
  answerAtOnce("AdapterB", [](FakeMediationAdapter& a) { a.failBanner(testing::customEventError()); });
  answerAtOnce("AdapterC", [](FakeMediationAdapter& a) { a.failBanner(testing::noFillError()); });
  // The slot lets the glue, and with it the waterfall, go when it hears of the failure.
  delegate_->onOutcome = [this] { manager_.reset(); };
  // Watches the manager without keeping it. It must have expired once the call is back, which also
  // shows that no connector or timer holds on to it.
  std::weak_ptr<VZAMAdManager> weak = manager_;
  manager_->mediateForAdType(
      kBanner, testing::mediationConfig(configBody({network("n1", "AdapterA"),
                                                     network("n2", "AdapterB"),
                                                     network("n3", "AdapterC")})));
  EXPECT_EQ(delegate_->exitCodes, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(delegate_->outcomes.back(), "failed 9");
  EXPECT_TRUE(weak.expired());
  // Each failed network's adapter went once its call was over.
  for (const char* name : {"AdapterA", "AdapterB", "AdapterC"}) {
    EXPECT_TRUE(called(std::string(name) + " gone")) << name;
  }
}

// An interstitial is received when it has loaded but seen only later, so delivery tells the slot
// and the impression waits for the adapter's report that it is being presented.
TEST_F(VZAMAdManagerTest, AnInterstitialIsReceivedOnceAndCountedWhenItShows) {
  answerAtOnce("AdapterA", [](FakeMediationAdapter& a) { a.failInterstitial(testing::noFillError()); });
  answerAtOnce("AdapterB", [](FakeMediationAdapter& a) { a.deliverInterstitial(); });
  manager_->mediateForAdType(
      VZAAdType::forInterstitial(),
      testing::mediationConfig(configBody({network("n1", "AdapterA"), network("n2", "AdapterB")})));
  EXPECT_EQ(delegate_->exitCodes, (std::vector<int>{1, 0}));
  EXPECT_EQ(delegate_->outcomes.back(), "interstitial");
  EXPECT_TRUE(delegate_->lastInterstitial);
  // An interstitial has no refreshes of its own to wait for, so its connector gives up the
  // requesting role on delivery and remains as the received one, which presenting needs.
  EXPECT_FALSE(manager_->requestingConnector());
  ASSERT_TRUE(manager_->receivedConnector());
  EXPECT_TRUE(pingsTo("/imp").empty()) << "not shown yet";

  manager_->presentInterstitialFromRootViewController(nullptr);
  EXPECT_TRUE(called("AdapterB present"));
  auto& b = adapter("AdapterB");
  // The fake merely records the call to present; the test has to send the report that triggers the
  // impression itself.
  b.connector().adapterWillPresentInterstitial(b);
  EXPECT_EQ(pingsTo("/imp").size(), 1u);
  // A second answer is no longer the requesting network's: nothing changes.
  b.deliverInterstitial();
  EXPECT_EQ(std::count(delegate_->outcomes.begin(), delegate_->outcomes.end(), "interstitial"), 1);
}

// The answer tells the caller whether the network takes care of the new size. It is false with
// nothing on show and false while the adapter does not take resizes; the third call, after the
// adapter is switched over, is true and reaches it as 300x250.
TEST_F(VZAMAdManagerTest, AResizeGoesToTheShownNetworkWhenItsAdapterTakesIt) {
  answerAtOnce("AdapterA", [](FakeMediationAdapter& a) { a.deliverBanner(); });
  EXPECT_FALSE(manager_->changeAdTypeTo(VZAAdType(kVZAAdSizeMediumRectangle))) << "nothing shown";
  manager_->mediateForAdType(kBanner,
                             testing::mediationConfig(configBody({network("n1", "AdapterA")})));
  EXPECT_FALSE(manager_->changeAdTypeTo(VZAAdType(kVZAAdSizeMediumRectangle)));
  adapters_.board().resizes["AdapterA"] = true;
  EXPECT_TRUE(manager_->changeAdTypeTo(VZAAdType(kVZAAdSizeMediumRectangle)));
  EXPECT_TRUE(called("AdapterA resize 300x250"));
}

TEST_F(VZAMAdManagerTest, ARequestForTheNextNetworkMadeOffTheMainThreadRunsOnIt) {
  // Takes one entry per request to AdapterB, so comparing with {true} checks both the thread and
  // that it was asked exactly once.
  std::vector<bool> askedOnMain;
  answerAtOnce("AdapterB", [&askedOnMain](FakeMediationAdapter&) {
    askedOnMain.push_back(platform::isMainThread());
  });
  manager_->mediateForAdType(
      kBanner, testing::mediationConfig(
                   configBody({network("n1", "AdapterA"), network("n2", "AdapterB")})));
  // AdapterA is silent and still being asked, so AdapterB can be reached early only through the
  // request made from the other thread.
  ASSERT_EQ(adapters_.board().made["AdapterB"], 0);
  ASSERT_TRUE(requestNextNetworkFromAnotherThread());
  EXPECT_EQ(askedOnMain, (std::vector<bool>{true}));
}

TEST_F(VZAMAdManagerTest, APassWithNoNetworkLeftEndsOnTheMainThreadWhereverItWasAskedFor) {
  // The only network stays silent: its list is empty while it is asked.
  manager_->mediateForAdType(kBanner,
                             testing::mediationConfig(configBody({network("n1", "AdapterA")})));
  // A network leaves the list when it is asked, not when it answers. The next request therefore
  // finds nothing left and has to end the pass, which is the branch under test.
  ASSERT_TRUE(manager_->prioritizedAdNetCfgs().empty());
  ASSERT_TRUE(manager_->requesting());
  std::vector<bool> toldOnMain;
  delegate_->onOutcome = [&toldOnMain] { toldOnMain.push_back(platform::isMainThread()); };
  ASSERT_TRUE(requestNextNetworkFromAnotherThread());
  EXPECT_EQ(toldOnMain, (std::vector<bool>{true}));
  EXPECT_EQ(delegate_->outcomes, (std::vector<std::string>{"failed 9"}));
  EXPECT_EQ(pingsTo("/nofill").size(), 1u);
  // The silent network never answered, so its timer would still be running if ending the pass did
  // not clear the wait.
  EXPECT_FALSE(manager_->requesting());
  EXPECT_FALSE(manager_->isTimerRunning());
}

TEST_F(VZAMAdManagerTest, PingsFillEachStringTemplateInOrderWithAFreshSequenceNumber) {
  // One short key per placeholder, so that a value filled into the wrong place shows up under the
  // wrong key.
  const std::string all = "?q=@vz_seqnum@&z=@vz_zdata@&l=@vz_adlocid@&n=@vz_adnetid@"
                          "&a=@vz_allocid@&r=@vz_adnetrefresh@&x=@vz_xec@&t=@vz_adt@";
  const std::string host = kPingHost;
  struct Row {
    const char* name;
    std::optional<Value::Array> templates;
    std::optional<std::string> defaultUrl;
    std::vector<std::string> paths;
  };
  const std::vector<Row> rows = {
      {"no list: the default once", std::nullopt, host + "/d" + all, {"/d"}},
      {"no list and no default: nothing", std::nullopt, std::nullopt, {}},
      {"an empty list: nothing", Value::Array{}, host + "/d" + all, {}},
      {"strings only, in order; text that forms no URL is passed over",
       Value::Array{host + "/a" + all, 7, "no url @vz_seqnum@", Value::Array{"x"},
                    host + "/b" + all},
       host + "/d" + all,
       {"/a", "/b"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t before = pings_->count();
    // zdata is left out on purpose and the refresh flag is set; the loop below expects "" and "1"
    // for them.
    VZAMAdManager::pingMediationUrls(row.templates, row.defaultUrl, "net", "alloc", std::nullopt,
                                     "unit", true, "120,40", "1,3");
    std::vector<std::string> paths;
    // A URL without a sequence number reads as -1 and so fails the greater-than check even on the
    // first ping. The numbers need to rise but not to be consecutive.
    long lastSequence = -1;
    for (size_t i = before; i < pings_->count(); ++i) {
      const std::string url = pings_->at(i).request.url;
      paths.push_back(pathOf(url));
      const long sequence = std::stol(queryValue(url, "q").value_or("-1"));
      EXPECT_GT(sequence, lastSequence) << url;
      lastSequence = sequence;
      // A missing zdata reads as empty; every other figure sits where its placeholder was.
      EXPECT_EQ(queryValue(url, "z"), "");
      EXPECT_EQ(queryValue(url, "l"), "unit");
      EXPECT_EQ(queryValue(url, "n"), "net");
      EXPECT_EQ(queryValue(url, "a"), "alloc");
      EXPECT_EQ(queryValue(url, "r"), "1");
      EXPECT_EQ(queryValue(url, "x"), "1,3");
      EXPECT_EQ(queryValue(url, "t"), "120,40");
    }
    // Also covers the rows that ping nothing: their loop does not run, and this comparison with an
    // empty list is their whole check.
    EXPECT_EQ(paths, row.paths);
  }
}

// The bound applies to the filled URL and not to the template: 100 places of 1024 bytes come to
// 102400 bytes, well over 65536, although the template itself is short.
TEST_F(VZAMAdManagerTest, APingWhoseFilledUrlWouldPassTheBoundIsDroppedWithALine) {
  const auto log = std::make_shared<testing::PublisherLogLines>();
  VZAMacros::setLogChecker(log);
  const std::string host = kPingHost;
  std::string manyPlaces;
  for (int i = 0; i < 100; ++i) manyPlaces += "&z=@vz_zdata@";
  // 100 places of a 1 KB answer: past the bound; the small template beside it still goes.
  VZAMAdManager::pingMediationUrls(
      Value::Array{host + "/big?" + manyPlaces, host + "/small?z=@vz_zdata@"}, std::nullopt, "net",
      "alloc", std::string(1024, 'q'), "unit", false, std::nullopt, std::nullopt);
  // The log checker is shared state. It is taken out before the first assertion that can leave the
  // test early, so that it cannot stay installed for later tests.
  VZAMacros::setLogChecker({});
  EXPECT_EQ(pingsTo("/big").size(), 0u);
  ASSERT_EQ(pingsTo("/small").size(), 1u);
  EXPECT_EQ(queryValue(pingsTo("/small")[0], "z"), std::string(1024, 'q'));
  // One line for the dropped ping and none for the one that was sent.
  ASSERT_EQ(log->lines.size(), 1u);
  EXPECT_EQ(log->lines[0],
            "Mediation ping not sent: filled, its URL would be longer than 65536 bytes");
}

// Domain and code must both match. The SDK's own domain with the mediation no-fill code gives 2,
// and so does code 1 from another domain.
TEST_F(VZAMAdManagerTest, AFailureIsANoFillOnlyForTheSdksOwnNoFillError) {
  struct Row {
    std::string domain;
    int code;
    int exitCode;
  };
  const Row rows[] = {
      {VZARequestError::kDomain, kVZAErrorNoFill, 1},
      {VZARequestError::kDomain, kVZAErrorMediationNoFill, 2},
      {VZARequestError::kDomain, 0, 2},
      {kVZACustomEventErrorDomain, 1, 2},
      {"elsewhere", 1, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.domain + " " + std::to_string(row.code));
    // The delegate is shared by the rows, so its list is emptied to leave exactly one code per
    // call.
    delegate_->exitCodes.clear();
    manager_->updateAdapterTimingsForError(platform::Error(row.domain, row.code));
    EXPECT_EQ(delegate_->exitCodes, (std::vector<int>{row.exitCode}));
  }
}

TEST_F(VZAMAdManagerTest, EachShownNetworkPingsItsFirstClickOnlyAndANetworkNotShownNone) {
  answerAtOnce("AdapterA", [](FakeMediationAdapter& a) { a.deliverBanner(); });
  answerAtOnce("AdapterB", [](FakeMediationAdapter& a) { a.deliverBanner(); });
  const auto click = [this](const std::string& name) {
    auto& a = adapter(name);
    a.connector().adapterClickDidOccurInBanner(a, nullptr);
  };
  manager_->mediateForAdType(kBanner,
                             testing::mediationConfig(configBody({network("n1", "AdapterA")})));
  click("AdapterA");
  click("AdapterA");
  // The slot reloads and another network's ad replaces the first.
  manager_->mediateForAdType(kBanner,
                             testing::mediationConfig(configBody({network("n2", "AdapterB")})));
  // After its delivery the banner's connector holds both roles, so the click that follows comes
  // from the ad on show.
  ASSERT_EQ(manager_->receivedConnector(), manager_->requestingConnector());
  click("AdapterB");
  // A network asked but not shown reports a click: not its ad, so no ping, and the shown
  // network's click stays counted.
  manager_->mediateForAdType(kBanner,
                             testing::mediationConfig(configBody({network("n3", "AdapterC")})));
  // AdapterC is asked but shows nothing. Its click must not be pinged, nor take the place of the
  // remembered connector; otherwise the next click of AdapterB would look like a first one and the
  // list would read n1, n2, n2.
  click("AdapterC");
  click("AdapterB");
  std::vector<std::optional<std::string>> clicked;
  for (const auto& url : pingsTo("/clk")) clicked.push_back(queryValue(url, "ad_network_id"));
  EXPECT_EQ(clicked, (std::vector<std::optional<std::string>>{"n1", "n2"}));
}

// The second configuration replaces the stored one but not the list of networks: n2 of the first
// is still asked, while n3 of the second never is.
TEST_F(VZAMAdManagerTest, AConfigurationArrivingWhileANetworkIsAskedServesTheRestOfThePass) {
  answerAtOnce("AdapterB", [](FakeMediationAdapter& a) { a.deliverBanner(); });
  manager_->mediateForAdType(
      kBanner, testing::mediationConfig(
                   configBody({network("n1", "AdapterA"), network("n2", "AdapterB")})));
  ASSERT_TRUE(manager_->requesting());
  // An unchanged number of events shows that the delegate was told of no new pass and no new
  // request when the configuration came in.
  const size_t eventsBefore = delegate_->events.size();
  const auto next = testing::mediationConfig(
      R"({"zdata":"z2","settings":{"imp_urls":["http://127.0.0.1:9/new?z=@vz_zdata@&l=@vz_adlocid@"]},)"
      R"("ad_networks":[{"id":"n3","adapters":["AdapterC"]}]})",
      "unit-2");
  manager_->mediateForAdType(kBanner, next);
  // Nothing new is asked and the pass's timings go on.
  EXPECT_EQ(delegate_->events.size(), eventsBefore);
  EXPECT_EQ(manager_->config(), next);
  ASSERT_EQ(manager_->prioritizedAdNetCfgs().size(), 1u);
  EXPECT_EQ(manager_->prioritizedAdNetCfgs()[0]->nid(), "n2");

  // Exactly the default time-out: AdapterA is given up (3), and AdapterB is asked and delivers
  // within the same span (0).
  RunLoop::main().runFor(10);
  EXPECT_EQ(delegate_->exitCodes, (std::vector<int>{3, 0}));
  EXPECT_EQ(adapters_.board().made["AdapterC"], 0);
  // The network that delivered is pinged under the configuration now held.
  const auto impressions = pingsTo("/new");
  ASSERT_EQ(impressions.size(), 1u);
  // n2 comes from the first configuration, yet template, zdata and app key are read from the one
  // held when the ping goes out. That gives /new with "z2" and "unit-2", and no ping to the
  // default /imp.
  EXPECT_EQ(queryValue(impressions[0], "z"), "z2");
  EXPECT_EQ(queryValue(impressions[0], "l"), "unit-2");
  EXPECT_TRUE(pingsTo("/imp").empty());
}

}  // namespace
}  // namespace tidora
