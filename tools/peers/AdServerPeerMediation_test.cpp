// The ads peer's mediation side as the ads library reads it: each "mediation-" slot's
// configuration through the library's own parse (networks, adapters chosen or refused, time-out,
// ping templates, cache life), the waterfall scenario and the units its built-in adapter asks
// for, the mediation pings recorded and decoded, the test adapters' units, and the search
// script's text ads in the request's style.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HostRoles.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"
#include "sdk/ads/VZAMClassRegistry.h"
#include "sdk/ads/VZAMConfig.h"
#include "sdk/ads/VZAMUtilities.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "tools/peers/AdServerPeer.h"
#include "tools/peers/PeerTestAdapters.h"

namespace platform {
namespace {

using tidora::VZAMClassRegistry;
using tidora::VZAMConfig;

// The tests compare these two names with what the peer's configurations list, so the spelling must
// match the peer's exactly. They also tell the tests how to reach a network's unit: built-in units
// are slots with an ad address, and custom events keep theirs in the credentials.
constexpr const char* kBuiltInAdapter = "VZAMAdapterRuvoruViRuzIro";
constexpr const char* kCustomEventAdapter = "VZAMAdapterCustomEvents";

// Blocks until the answer is in. The peer keeps each request before its answer goes out, so a test
// can read mediationPings() straight after this returns, without waiting.
HttpResponse mediationPeerGet(const std::string& url) {
  return HttpClient::sendSync(HttpRequest::get(url));
}

// Each test gets a peer of its own, so its scenario, ping record and answer count start fresh. The
// class registry and the host roles are shared by the whole process, so whatever a test puts there
// has to be taken out in TearDown.
class AdServerPeerMediationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The peer's constructor cannot report a port it failed to bind, so this is where it shows. A
    // fatal failure in SetUp makes googletest skip the test body, while TearDown still runs.
    ASSERT_TRUE(peer.isRunning());
    // Must come before any configuration is parsed: the parse settles each network's adapter class
    // by what is registered at that moment.
    tidora::registerPeerTestAdapters();
    // The SDK's own adapters register themselves once they are in the library; until then a
    // stand-in keeps their networks' class choice what it will be.
    for (const char* name : {kBuiltInAdapter, kCustomEventAdapter}) {
      // A name that is already registered keeps its own class and stays out of standIns_, so
      // TearDown does not unregister an adapter this fixture did not put there.
      if (VZAMClassRegistry::classNamed(name)) continue;
      tidora::VZAMClassInfo standIn;
      // The factory hands back a null adapter. That is enough here, since these tests only parse
      // configurations and look classes up; a test that ran a mediation pass would need a real
      // one.
      standIn.makeAdapter = [](tidora::VZAMAdNetworkConnector&) {
        return std::unique_ptr<tidora::VZAMAdNetworkAdapter>();
      };
      VZAMClassRegistry::registerClass(name, std::move(standIn));
      standIns_.push_back(name);
    }
  }
  void TearDown() override {
    tidora::unregisterPeerTestAdapters();
    for (const std::string& name : standIns_) VZAMClassRegistry::unregisterClass(name);
    // Only the ping test sets this override. Clearing it here for every test covers the case where
    // an ASSERT leaves that test early, which would otherwise point later pings at a peer that is
    // gone.
    HostRoles::shared().clearOverride(tidora::VZAMUtilities::kPingHostRole);
  }

  // The configuration a slot answers, as the library parses it for the slot `slot`.
  std::shared_ptr<VZAMConfig> configOf(const std::string& slot, HttpResponse* response = nullptr) {
    // The status, header and content type checks record a failure and carry on, so one bad slot
    // reports everything that is wrong with it. Null comes back only when the body is not JSON or
    // the library refuses the configuration, and callers must test for it before use.
    HttpResponse answer = mediationPeerGet(peer.adUrl(slot));
    EXPECT_EQ(answer.statusCode, 200) << slot;
    EXPECT_EQ(answer.headers.get("X-Zoza-Mediation").value_or(""), "true") << slot;
    EXPECT_TRUE(answer.headers.get("Content-Type").value_or("").starts_with("application/json"));
    std::string error;
    const std::optional<Value> json = parseJson(answer.bodyString(), &error);
    EXPECT_TRUE(json) << slot << ": " << error;
    // Handed over before the early return, so the caller has the headers even when the body did
    // not parse.
    if (response) *response = answer;
    if (!json) return nullptr;
    auto parsed = VZAMConfig::parse(slot, *json);
    // The parse yields either a configuration or a request error. Once this branch is passed over,
    // the error is what remains, and its code goes into the failure message.
    if (auto* config = std::get_if<std::shared_ptr<VZAMConfig>>(&parsed)) return *config;
    ADD_FAILURE() << slot << " does not parse: " << std::get<tidora::VZARequestError>(parsed).code;
    return nullptr;
  }

  // Built with the default port 0, so it takes a free one and does not collide with another peer
  // that is running.
  AdServerPeer peer;

 private:
  std::vector<std::string> standIns_;
};

// A network as a slot's configuration should hold it.
struct ExpectedNetwork {
  std::string nid;
  std::optional<std::string> adapterClass;  // nullopt: refused (missing or outdated)
  // nullopt for a custom event network: network 12 names its unit in the credentials' "parameter"
  // instead.
  std::optional<std::string> pubId;
  std::optional<std::string> customEventClass;  // the credentials' "class_name"
};

// A list that is missing and a list with nothing in it are different answers, and the library
// keeps them apart as nullopt and an empty array. The table has to tell them apart too.
enum class Templates { Absent, Empty, Own };

// Checks both ways: each case in the table is fetched and compared network by network, then the
// peer's own slot list is walked to find slots without a case.
TEST_F(AdServerPeerMediationTest, EachMediationSlotParsesToItsNetworks) {
  const struct {
    std::string slot;
    // True only for "mediation-type-mismatch", whose single network still asks for the ordinary
    // "peer-ad" unit.
    bool interstitial;
    double timeout;
    std::vector<ExpectedNetwork> networks;
    Templates impressions;
    Templates clicks;
    bool cached;
  } cases[] = {
      {"mediation-no-adapters",
       false,
       VZAMConfig::kDefaultAdNetworkTimeout,
       // The outdated adapter is found first and refused; the current one after it is not
       // looked at.
       {{"1", std::nullopt, "peer-ad", std::nullopt}, {"2", std::nullopt, "peer-ad", std::nullopt}},
       Templates::Absent,
       Templates::Absent,
       false},
      {"mediation-builtin-then-custom",
       false,
       VZAMConfig::kDefaultAdNetworkTimeout,
       {{"11", kBuiltInAdapter, "mediated-no-fill", std::nullopt},
        {"12", kCustomEventAdapter, std::nullopt, "PeerCustomEvent"}},
       Templates::Absent,
       Templates::Absent,
       false},
      {"mediation-timeout",
       false,
       1.0,
       {{"21", "PeerTestAdapter", "peer-silent", std::nullopt},
        {"22", "PeerTestAdapter", "peer-ad", std::nullopt}},
       Templates::Absent,
       Templates::Absent,
       false},
      {"mediation-refresh-fail",
       false,
       VZAMConfig::kDefaultAdNetworkTimeout,
       {{"31", "PeerTestAdapter", "peer-refresh-fail", std::nullopt},
        {"32", "PeerTestAdapter", "peer-ad", std::nullopt}},
       Templates::Absent,
       Templates::Absent,
       false},
      {"mediation-type-mismatch",
       true,
       VZAMConfig::kDefaultAdNetworkTimeout,
       {{"41", "PeerTestAdapter", "peer-ad", std::nullopt}},
       Templates::Absent,
       Templates::Absent,
       false},
      {"mediation-imp-empty",
       false,
       VZAMConfig::kDefaultAdNetworkTimeout,
       {{"51", "PeerTestAdapter", "peer-click", std::nullopt}},
       Templates::Empty,
       Templates::Own,
       false},
      {"mediation-imp-absent",
       false,
       VZAMConfig::kDefaultAdNetworkTimeout,
       {{"61", "PeerTestAdapter", "peer-ad", std::nullopt}},
       Templates::Absent,
       Templates::Absent,
       false},
      {"mediation-cached",
       false,
       VZAMConfig::kDefaultAdNetworkTimeout,
       {{"71", "PeerTestAdapter", "peer-ad", std::nullopt}},
       Templates::Absent,
       Templates::Absent,
       true},
  };
  // Looks only at presence and length, not at what the templates say. "mediation-imp-empty" gives
  // Empty for its impressions, a list of length 0, and Own for its clicks, a list with an entry.
  auto templatesOf = [](const std::optional<Value::Array>& list) {
    if (!list) return Templates::Absent;
    return list->empty() ? Templates::Empty : Templates::Own;
  };
  std::vector<std::string> covered;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    covered.push_back(c.slot);
    HttpResponse response;
    const std::shared_ptr<VZAMConfig> config = configOf(c.slot, &response);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->adType().isInterstitial(), c.interstitial);
    EXPECT_DOUBLE_EQ(config->adNetworkTimeout(), c.timeout);
    EXPECT_EQ(config->refreshInterval(), 60);
    EXPECT_EQ(templatesOf(config->impressionUrls()), c.impressions);
    EXPECT_EQ(templatesOf(config->clickUrls()), c.clicks);
    // Fatal on purpose: the loop below indexes the parsed networks by the expected count, so a
    // shorter list would be read past its end.
    ASSERT_EQ(config->adNetworkConfigs().size(), c.networks.size());
    for (size_t i = 0; i < c.networks.size(); ++i) {
      const tidora::VZAMAdNetworkConfig& network = *config->adNetworkConfigs()[i];
      const ExpectedNetwork& expected = c.networks[i];
      EXPECT_EQ(network.nid(), expected.nid);
      EXPECT_EQ(network.adapterClass(), expected.adapterClass) << expected.nid;
      EXPECT_EQ(network.pubId(), expected.pubId) << expected.nid;
      // Stays nullopt both when the network has no credentials and when they hold no "class_name",
      // so networks that go by a pub id alone match their expected nullopt.
      std::optional<std::string> className;
      if (network.credentials()) {
        const auto it = network.credentials()->find("class_name");
        if (it != network.credentials()->end()) className = it->second.asString();
      }
      EXPECT_EQ(className, expected.customEventClass) << expected.nid;
    }
    // Only the cache's own case is kept by the fetcher's cache; the others play afresh.
    EXPECT_EQ(tidora::VZANetworkUtilities::expirationDateFromHeaders(response.headers).has_value(),
              c.cached);
  }
  // Every mediation slot of the table has its case here ("mediation" and "mediation-html" are
  // the older ones, tested with the other slots).
  for (const AdServerSlot& slot : AdServerPeer::slots()) {
    // The prefix with its dash already leaves out plain "mediation"; "mediation-html" carries the
    // prefix and has to be named.
    if (!slot.name.starts_with("mediation-") || slot.name == "mediation-html") continue;
    // A new "mediation-" slot added to the peer fails here until the table above gets a case for
    // it.
    EXPECT_NE(std::find(covered.begin(), covered.end(), slot.name), covered.end()) << slot.name;
  }
}

TEST_F(AdServerPeerMediationTest, MediationSlotsNameOnlyUnitsThePeerServes) {
  // Every test adapter's pub id and custom event's parameter is one of the peer's units: a
  // unit it does not know would fail the network for the wrong reason.
  for (const AdServerSlot& slot : AdServerPeer::slots()) {
    // Unlike the table test, this one takes in the plain "mediation" slot as well.
    const bool mediation = slot.name == "mediation" || slot.name.starts_with("mediation-");
    if (!mediation || slot.name == "mediation-html") continue;
    SCOPED_TRACE(slot.name);
    const std::shared_ptr<VZAMConfig> config = configOf(std::string(slot.name));
    ASSERT_TRUE(config);
    for (const auto& network : config->adNetworkConfigs()) {
      std::optional<std::string> unit = network->pubId();
      // Goes by the first adapter listed rather than adapterClass(), which is nullopt for a
      // refused network. That way the units of "mediation-no-adapters" are checked too.
      if (network->adapterList().front() == kCustomEventAdapter) {
        unit = network->credentials()->at("parameter").asString();
      }
      ASSERT_TRUE(unit) << network->nid();
      // The unit's address depends on who asks for it. "mediated-no-fill" belongs to the built-in
      // adapter and is fetched as a slot, while "peer-ad" is fetched as
      // "/adapter-ad?unit=peer-ad". Unknown adapter units answer 404, which the status check
      // catches.
      const HttpResponse answer = mediationPeerGet(
          network->adapterList().front() == kBuiltInAdapter
              ? peer.adUrl(*unit)
              : peer.baseUrl() + std::string(AdServerPeer::kAdapterAdPath) + "?unit=" + *unit);
      EXPECT_EQ(answer.statusCode, 200) << *unit;
    }
  }
}

// The peer counts its answers to this slot and writes the number into zdata. A client that shows
// "peer-cached-1" twice used its stored copy; seeing 1 and then 2 here shows that both plain
// requests reached the peer, despite the max-age of the first answer.
TEST_F(AdServerPeerMediationTest, TheCachedSlotNumbersItsAnswersForTheCacheToShow) {
  HttpResponse first;
  HttpResponse second;
  const std::shared_ptr<VZAMConfig> one = configOf("mediation-cached", &first);
  const std::shared_ptr<VZAMConfig> two = configOf("mediation-cached", &second);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(tidora::VZAMUtilities::pingText(*one->zdata()), "peer-cached-1");
  EXPECT_EQ(tidora::VZAMUtilities::pingText(*two->zdata()), "peer-cached-2");
  // No "Date": the life of the stored answer runs on the client's own clock.
  EXPECT_EQ(first.headers.get("Cache-Control").value_or(""), "max-age=300");
  EXPECT_FALSE(first.headers.get("Date"));
}

TEST_F(AdServerPeerMediationTest, TheWaterfallScenarioMeetsEveryExitCode) {
  const std::string unit(AdServerPeer::kAppAdUnit);
  // Without the scenario the app's unit is a banner.
  EXPECT_EQ(mediationPeerGet(peer.adUrl(unit)).headers.get("X-Zoza-Mediation").value_or(""),
            "false");
  // Takes effect with the next request, so the same address that just answered a banner now
  // answers a configuration.
  peer.setScenario(AdServerScenario::Waterfall);
  const std::shared_ptr<VZAMConfig> config = configOf(unit);
  ASSERT_TRUE(config);
  EXPECT_DOUBLE_EQ(config->adNetworkTimeout(), 1.0);
  const auto& networks = config->adNetworkConfigs();
  // Fatal because networks 0 to 4 are indexed below. Their order is the order in which a pass
  // tries them, so it would collect the codes 4, 1, 2, 3, 0.
  ASSERT_EQ(networks.size(), 5u);
  // 4: no adapter at all.
  EXPECT_FALSE(networks[0]->adapterClass());
  // 1, 3 and 0: the built-in adapter on a unit without an ad, a slow one, one that serves.
  for (const size_t i : {size_t{1}, size_t{3}, size_t{4}}) {
    EXPECT_EQ(networks[i]->adapterClass(), kBuiltInAdapter) << i;
  }
  // No fill is a 200 with an empty body. An error status would make the network count as failed,
  // not as having no ad.
  const HttpResponse noFill = mediationPeerGet(peer.adUrl(*networks[1]->pubId()));
  EXPECT_EQ(noFill.statusCode, 200);
  EXPECT_TRUE(noFill.body.empty());
  // The slow unit waits 3 seconds against a time-out of 1. If the wait ever dropped to the
  // time-out or below, the network could answer in time and the timed-out code would not be met.
  // The unit is checked by name only, which spares the test that wait.
  EXPECT_GT(AdServerPeer::kMediatedSlowSeconds, config->adNetworkTimeout());
  EXPECT_EQ(*networks[3]->pubId(), "mediated-slow");
  const HttpResponse banner = mediationPeerGet(peer.adUrl(*networks[4]->pubId()));
  EXPECT_EQ(banner.statusCode, 200);
  // "false" marks an ordinary ad. The unit that ends the waterfall must not answer with another
  // configuration.
  EXPECT_EQ(banner.headers.get("X-Zoza-Mediation").value_or(""), "false");
  EXPECT_NE(banner.bodyString().find("mediated-banner"), std::string::npos);
  // 2: a custom event class nobody has, the test adapters registered or not.
  EXPECT_EQ(networks[2]->adapterClass(), kCustomEventAdapter);
  const std::optional<std::string> className =
      networks[2]->credentials()->at("class_name").asString();
  ASSERT_TRUE(className);
  EXPECT_FALSE(VZAMClassRegistry::classNamed(*className));
  // Only the app's unit plays the scenario.
  EXPECT_EQ(mediationPeerGet(peer.adUrl("banner")).headers.get("X-Zoza-Mediation").value_or(""),
            "false");
}

TEST_F(AdServerPeerMediationTest, MediationPingsAreRecordedAndPrintedDecoded) {
  // Set before the default templates are asked for in the table below, so that the pings made from
  // them go to this peer and not to the usual ping host.
  HostRoles::shared().setOverride(std::string(tidora::VZAMUtilities::kPingHostRole),
                                  peer.baseUrl());
  // A configuration's own click template, as "mediation-imp-empty" gives it.
  const std::shared_ptr<VZAMConfig> own = configOf("mediation-imp-empty");
  ASSERT_TRUE(own && own->clickUrls() && own->clickUrls()->size() == 1);
  const std::optional<std::string> ownClick = (*own->clickUrls())[0].asString();
  ASSERT_TRUE(ownClick);
  std::vector<std::string> lines;
  std::mutex linesMutex;
  // The peer calls the sink from its connections' threads, hence the lock. It is set only after
  // the configuration was fetched, so that request adds no line and the count of lines can equal
  // the count of pings.
  peer.setLineSink([&](const std::string& line) {
    std::lock_guard lock(linesMutex);
    lines.push_back(line);
  });

  const struct {
    std::optional<std::string> urlTemplate;
    // nullopt for the no-fill ping, which reports on a whole pass and not on one network.
    std::optional<std::string> networkId;
    bool refresh;
    // One code per network tried, in order. "4,1,2,3,0" is what the waterfall scenario leads to,
    // and the peer's line spells each code out after the raw list.
    std::optional<std::string> exitCodes;
    std::string event;
    bool own;
    std::string spelt;  // the line's reading of the exit codes; empty: none
  } cases[] = {
      {tidora::VZAMUtilities::defaultImpressionUrlTemplate(), "85", false, "4,1,2,3,0",
       "impression", false, "xec=4,1,2,3,0 (no adapter, no fill, failed, timed out, served)"},
      {tidora::VZAMUtilities::defaultClickUrlTemplate(), "85", true, std::nullopt, "click", false,
       ""},
      {tidora::VZAMUtilities::defaultNoFillUrlTemplate(), std::nullopt, false, "4,4", "no fill",
       false, "xec=4,4 (no adapter, no adapter)"},
      {ownClick, "51", false, "0", "click", true, "xec=0 (served)"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.urlTemplate) << c.event;
    // Every case offers the same full set of values, and a template takes those it has a place
    // for. That is why the checks below differ from one template to another.
    const std::optional<Url> url = tidora::VZAMUtilities::mediationUrlFrom(
        *c.urlTemplate, std::string(AdServerPeer::kAppAdUnit), c.refresh, "peer-allocation-9",
        c.networkId, "peer-zdata", "session-1", "7", c.exitCodes, "120,80");
    ASSERT_TRUE(url) << *c.urlTemplate;
    EXPECT_EQ(mediationPeerGet(url->absoluteString()).statusCode, 200);
  }
  // The sink holds references to this test's locals, so it is taken off before they are read
  // without the lock and before they go out of scope.
  peer.setLineSink(nullptr);

  const std::vector<AdServerMediationPing> pings = peer.mediationPings();
  // Fatal because both lists are indexed together with the cases below. The configuration request
  // made earlier is not a ping and is not counted.
  ASSERT_EQ(pings.size(), std::size(cases));
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < pings.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.event + (c.own ? " (own)" : ""));
    EXPECT_EQ(pings[i].event, c.event);
    EXPECT_EQ(pings[i].own, c.own);
    EXPECT_EQ(pings[i].field("ad_ref"), std::string(AdServerPeer::kAppAdUnit));
    EXPECT_EQ(pings[i].field("zdata"), "peer-zdata");
    EXPECT_EQ(pings[i].field("seq_num"), "7");
    if (c.event != "no fill") {
      EXPECT_EQ(pings[i].field("ad_network_id"), c.networkId);
      EXPECT_EQ(pings[i].field("nr"), c.refresh ? "1" : "0");
    }
    // The default click template is not held to exit codes or latencies, and its case gives no
    // codes. The configuration's own click template does carry them.
    if (c.event != "click" || c.own) {
      EXPECT_EQ(pings[i].field("xec"), c.exitCodes);
      EXPECT_EQ(pings[i].field("adt"), "120,80");
    }
    EXPECT_NE(
        lines[i].find("mediation " + c.event + " ping" + (c.own ? " (own template)" : "") + " {"),
        std::string::npos)
        << lines[i];
    if (!c.spelt.empty()) {
      EXPECT_NE(lines[i].find(c.spelt), std::string::npos) << lines[i];
    }
  }
  // The own template fills the allocation id; the default click template has none to fill.
  EXPECT_EQ(pings[3].field("alloc"), "peer-allocation-9");
  EXPECT_EQ(pings[1].field("alloc"), std::nullopt);

  // A value that would break the ping's one line is written so as not to; the record keeps it.
  std::string last;
  peer.setLineSink([&](const std::string& line) {
    std::lock_guard lock(linesMutex);
    last = line;
  });
  // "%0A" decodes to a line feed, which the line shows as the four characters \x0a while the
  // record keeps the real one. In "4,x" the known code gets its name, and the unknown one is spelt
  // "code x" instead of being dropped.
  EXPECT_EQ(mediationPeerGet(peer.baseUrl() + "/nofill?zdata=a%0Ab&xec=4,x").statusCode, 200);
  peer.setLineSink(nullptr);
  EXPECT_EQ(last.find('\n'), std::string::npos);
  EXPECT_NE(last.find("zdata=a\\x0ab; xec=4,x (no adapter, code x)}"), std::string::npos) << last;
  EXPECT_EQ(peer.mediationPings().back().field("zdata"), "a\nb");
}

// The answer's JSON scripts a test adapter: "answer" says what to do, "html" is the ad, and the
// two "after" numbers set up a later refresh or click.
TEST_F(AdServerPeerMediationTest, AdapterUnitsTellTheTestAdaptersWhatToDo) {
  const struct {
    std::string unit;
    bool refresh;
    int status;
    std::string answer;
    bool html;
    // "peer-refresh-fail" shows the sequence: the first request delivers an ad with 5 here, and
    // the request with "&refresh=1" then answers "error" with no number, so the refresh chain
    // ends.
    std::optional<double> refreshAfter;
    std::optional<double> clickAfter;
  } cases[] = {
      {"peer-ad", false, 200, "ad", true, std::nullopt, std::nullopt},
      {"peer-no-fill", false, 200, "no-fill", false, std::nullopt, std::nullopt},
      {"peer-error", false, 200, "error", false, std::nullopt, std::nullopt},
      {"peer-silent", false, 200, "silent", false, std::nullopt, std::nullopt},
      {"peer-refresh-ok", false, 200, "ad", true, 5, std::nullopt},
      // A refresh that delivers asks for the next one.
      {"peer-refresh-ok", true, 200, "ad", true, 5, std::nullopt},
      {"peer-refresh-fail", false, 200, "ad", true, 5, std::nullopt},
      {"peer-refresh-fail", true, 200, "error", false, std::nullopt, std::nullopt},
      {"peer-click", false, 200, "ad", true, std::nullopt, 2},
      {"peer-nobody-knows", false, 404, "", false, std::nullopt, std::nullopt},
      {"<script>", false, 404, "", false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit + (c.refresh ? " refresh" : ""));
    const HttpResponse response =
        mediationPeerGet(peer.baseUrl() + std::string(AdServerPeer::kAdapterAdPath) +
                         "?unit=" + percentEncode(c.unit) + (c.refresh ? "&refresh=1" : ""));
    EXPECT_EQ(response.statusCode, c.status);
    // Unknown units have no JSON to read, so the status is all there is to check.
    if (c.status != 200) continue;
    const std::optional<Value> json = parseJson(response.bodyString());
    ASSERT_TRUE(json && json->isDictionary());
    EXPECT_EQ((*json)["answer"].asString(), c.answer);
    EXPECT_EQ((*json)["html"].isString(), c.html);
    // The markup names its unit in parentheses, which lets a tester see on the page which unit
    // served it.
    if (c.html) {
      EXPECT_NE((*json)["html"].asString()->find("(" + c.unit + ")"), std::string::npos);
    }
    // A missing key reads as nullopt, so this one comparison also proves that units without a
    // refresh do not send the number.
    EXPECT_EQ((*json)["refresh_after"].asReal(), c.refreshAfter);
    EXPECT_EQ((*json)["click_after"].asReal(), c.clickAfter);
  }
}

TEST_F(AdServerPeerMediationTest, SearchAdsNameTheQueryInTheRequestsStyle) {
  const struct {
    std::string name;
    std::string query;  // the search script's ad address query
    // Values that do not pass fall back to defaults: a headersize of 18 is kept, while 0 and 9999
    // both give 16px; a bthick of -3 gives 0px, "groove" gives none, and "#zzzzzz" gives the
    // default title colour. The query itself is kept, but escaped.
    std::vector<std::string> present;
    // Searched for in the whole page, so listing "<script>" also means that the peer's own markup
    // for this page may not use that tag.
    std::vector<std::string> absent;
  } cases[] = {
      {"the whole style",
       "q=red%20shoes&bgcolor=%23ffeedd&hcolor=%23aa0000&dcolor=%23333333&acolor=%23006600"
       "&font=Georgia&headersize=18&bcolor=%230000ff&btype=dashed&bthick=2",
       {"Ads for \u201cred shoes\u201d", "background:#ffeedd", "font-size:18px;color:#aa0000",
        "id=\"description\" style=\"color:#333333\"", "id=\"anchor\" href=", "color:#006600",
        "border:2px dashed #0000ff", "font-family:'Georgia'"},
       {}},
      {"a gradient in place of the solid colour",
       "q=tea&gradientfrom=%23ffffff&gradientto=%23000000&btype=none&bthick=0&headersize=0",
       {"background:linear-gradient(#ffffff,#000000)", "border:0px none #000000", "font-size:16px"},
       {}},
      {"a query and style that would break the page",
       "q=%3Cscript%3Ealert(1)%3C%2Fscript%3E%22&bgcolor=red;x:y&hcolor=%23zzzzzz"
       "&font=x';}body{&headersize=9999&btype=groove&bthick=-3",
       {"&lt;script&gt;alert(1)&lt;/script&gt;&quot;", "background:#ffffff", "color:#1a0dab",
        "font-family:'sans-serif'", "font-size:16px", "border:0px none #000000"},
       {"<script>", "red;x:y", "groove", "x';}"}},
      {"no query at all", "", {"Ads for \u201ceverything\u201d"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case leaves a bare "?" with nothing after it, and the page then names "everything"
    // as its query.
    const HttpResponse response = mediationPeerGet(peer.baseUrl() + "/srch/ad?" + c.query);
    ASSERT_EQ(response.statusCode, 200);
    const std::string page = response.bodyString();
    for (const std::string& text : c.present) {
      EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
    }
    for (const std::string& text : c.absent) {
      EXPECT_EQ(page.find(text), std::string::npos) << text << "\n" << page;
    }
  }
}

// Both addresses answer in the default mode first; the mode is switched at the end because it
// holds for both scripts from the next request on.
TEST_F(AdServerPeerMediationTest, TheSearchScriptIsTheCoreScriptAskingForSearchAds) {
  const HttpResponse search =
      mediationPeerGet(peer.baseUrl() + std::string(AdServerPeer::kSearchCoreScriptPath));
  const HttpResponse core =
      mediationPeerGet(peer.baseUrl() + std::string(AdServerPeer::kCoreScriptPath));
  ASSERT_EQ(search.statusCode, 200);
  EXPECT_EQ(search.bodyString(), peer.searchScriptText(AdCoreScriptMode::Ok));
  EXPECT_EQ(core.bodyString(), peer.coreScriptText(AdCoreScriptMode::Ok));
  // The peer writes "on" or "off" into one side of a comparison, and the script works out the
  // flag: "on" === "on" is true, "off" === "on" is false. Checking the exact text catches a
  // placeholder that was left unfilled.
  EXPECT_NE(search.bodyString().find("var SEARCH = \"on\" === \"on\";"), std::string::npos);
  EXPECT_NE(core.bodyString().find("var SEARCH = \"off\" === \"on\";"), std::string::npos);
  // Failing modes fail the search script alike.
  peer.setCoreScriptMode(AdCoreScriptMode::NotFound);
  EXPECT_EQ(mediationPeerGet(peer.baseUrl() + std::string(AdServerPeer::kSearchCoreScriptPath))
                .statusCode,
            404);
}

}  // namespace
}  // namespace platform
