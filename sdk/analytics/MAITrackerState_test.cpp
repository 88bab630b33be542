/*
 * Checks how one tracker's state turns setter calls into hit parameters, a sampling decision and
 * collection URLs. Each test gets a state from create(), calls its setters, and reads the result
 * back through the model's parameter map, the getters or the captured system log. Tables of cases
 * build a new state for each row that needs one, so values pending from one row cannot leak into
 * the next. Where a call is refused, the tests look at both sides of the refusal: the old value
 * stays and one line is logged.
 */
#include "sdk/analytics/MAITrackerState.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/TestSupport.h"
#include "sdk/analytics/MAIHitBuilder.h"

namespace tidora {
namespace {

using platform::Value;

class MAITrackerStateTest : public ::testing::Test {
 protected:
  // Only the client id can be varied, because the sampling decision is taken from it; the other
  // arguments are the fixed identity that the first test spells out.
  std::unique_ptr<MAITrackerState> make(const std::string& clientId = "client-1") {
    return MAITrackerState::create("UA-1", clientId, "Tidora", "2.0");
  }
  // Gives kept properties and pending temporary values together, under their short wire names.
  // Temporary values go away through clearTemporaryValues(), which a test has to call itself.
  MAIParameters params(MAITrackerState& state) { return state.model().paramsWithValues(); }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::CapturedSystemLog log_;
};

TEST_F(MAITrackerStateTest, ANewStateCarriesItsIdentity) {
  auto state = make();
  ASSERT_TRUE(state);
  const MAIParameters p = params(*state);
  // The whole map is compared, so an extra parameter fails as well as a missing one. That also
  // shows that the default sample rate and the default anonymize setting add nothing to a hit.
  EXPECT_EQ(p, (MAIParameters{{"v", "1"},
                              {"_v", "mq3c7"},
                              {"sd", "24-bit"},
                              {"tid", "UA-1"},
                              {"cid", "client-1"},
                              {"an", "Tidora"},
                              {"av", "2.0"}}));
  EXPECT_TRUE(state->sampled());
  EXPECT_FALSE(state->anonymize());
  EXPECT_TRUE(state->useHttps());
  EXPECT_EQ(state->httpsDispatchUrl(), "https://marquo.tidora.invalid/harvest");
  EXPECT_EQ(state->httpDispatchUrl(), "http://marquo.tidora.invalid/harvest");
  // The identity cannot be changed through the model.
  EXPECT_FALSE(state->model().setValue("clientId", "other"));
  EXPECT_EQ(state->clientId(), "client-1");
  // The one line comes from the refused setValue() above. Creating a state from good arguments
  // therefore logs nothing.
  EXPECT_TRUE(log_.lines().size() == 1);
}

TEST_F(MAITrackerStateTest, CreationChecksItsArgumentsInOrder) {
  struct Case {
    std::string trackingId, clientId, appName, message;
  };
  // Each row fills in the argument the row before stopped at. The second row lacks both the app
  // name and the client id and reports the name, which proves that the name is checked first.
  const Case cases[] = {
      {"", "", "", "Tracking ID must not be nil or empty."},
      {"UA", "", "", "Application name must not be nil or empty."},
      {"UA", "", "App", "Client ID must not be nil or empty."},
  };
  for (const Case& c : cases) {
    log_.clear();
    EXPECT_EQ(MAITrackerState::create(c.trackingId, c.clientId, c.appName, std::nullopt), nullptr);
    // Exactly one line: the checks stop at the first bad argument instead of listing them all.
    ASSERT_EQ(log_.lines().size(), 1u);
    EXPECT_NE(log_.lines()[0].find("ERROR: " + c.message), std::string::npos) << c.message;
  }
  // The version is the one optional argument. Without it the state is still made and "av" is left
  // out, not sent empty.
  auto noVersion = MAITrackerState::create("UA", "c", "App", std::nullopt);
  ASSERT_TRUE(noVersion);
  EXPECT_FALSE(params(*noVersion).count("av"));
}

TEST_F(MAITrackerStateTest, SamplingFollowsTheRateAndTheClientId) {
  struct Case {
    double rate;
    std::optional<std::string> sf;  // nullopt: left out (100 is assumed)
    bool corrected;
  };
  // Rates outside the range go to the nearer end: 150 becomes 100, so "sf" is left out, and -1
  // becomes 0. NAN also has to end at 0; it compares false with both bounds, so a plain range test
  // would let it through.
  const Case cases[] = {
      {100, std::nullopt, false}, {50, "50", false}, {33.3, "33.3", false}, {0, "0", false},
      {150, std::nullopt, true},  {-1, "0", true},   {NAN, "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    auto state = make();
    // Drops whatever came before, so that the count below covers setSampleRate() alone.
    log_.clear();
    state->setSampleRate(c.rate);
    auto p = params(*state);
    EXPECT_EQ(p.count("sf") ? std::optional(p.at("sf")) : std::nullopt, c.sf);
    EXPECT_EQ(log_.lines().size(), c.corrected ? 1u : 0u);
  }
  auto state = make();
  log_.clear();
  state->setSampleRate(150);
  EXPECT_NE(log_.lines()[0].find("Invalid sample rate 150.00 supplied - truncated to 100.00."),
            std::string::npos);

  // The decision is a pure function of the client id: of many installs, about a third are in
  // at 33.3, nobody at 0 and everybody at 100, and each install decides the same way again.
  int in = 0;
  // The ids are fixed and the hash is stable, so the number counted below is the same on every run
  // and the test cannot fail by chance.
  for (int i = 0; i < 3000; ++i) {
    auto install = make("client-" + std::to_string(i));
    install->setSampleRate(0);
    EXPECT_FALSE(install->sampled());
    install->setSampleRate(33.3);
    const bool first = install->sampled();
    install->setSampleRate(33.3);
    EXPECT_EQ(install->sampled(), first);
    in += first;
    install->setSampleRate(100);
    EXPECT_TRUE(install->sampled());
  }
  // A third of 3000 is about 1000 installs. The bounds leave 200 either way, enough for an uneven
  // hash but not for one that puts nearly all installs on one side.
  EXPECT_GT(in, 800);
  EXPECT_LT(in, 1200);
  // A known hash keeps installs where they were across versions of the program.
  EXPECT_EQ(MAITrackerState::stableHash(""), 2166136261u);
  // One round of FNV-1a: the offset basis 0x811c9dc5 xor 0x61 gives 0x811c9da4, which is
  // multiplied by 16777619 and cut to 32 bits. Another hash would move installs in and out of the
  // sample.
  EXPECT_EQ(MAITrackerState::stableHash("a"), 0xe40c292cu);
}

TEST_F(MAITrackerStateTest, DispatchUrlsKeepToTheirSchemes) {
  struct Case {
    bool https;
    std::string url;
    bool taken;
    std::string message;
  };
  // Two kinds of refusal have their own messages: text that does not parse is "Malformed", while
  // "/harvest" parses but has no scheme and so counts as "Non-HTTP". Accepted URLs are stored as
  // written, capitals in the scheme included.
  const Case cases[] = {
      {true, "http://127.0.0.1:8080/harvest", false,
       "Non-HTTPS URL http://127.0.0.1:8080/harvest rejected."},
      {true, "HTTPS://collector.test/harvest", true, ""},
      {true, "not a url", false, "Malformed HTTPS URL not a url rejected."},
      {false, "http://127.0.0.1:8080/harvest", true, ""},
      {false, "Http://x.test/h", true, ""},
      {false, "https://x.test/h", false, "Non-HTTP URL https://x.test/h rejected."},
      {false, "/harvest", false, "Non-HTTP URL /harvest rejected."},
      {false, "", false, "Malformed HTTP URL  rejected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto state = make();
    // Taken before the setter runs, since a refused URL must leave exactly this value in place.
    const std::string before = c.https ? state->httpsDispatchUrl() : state->httpDispatchUrl();
    log_.clear();
    c.https ? state->setHttpsDispatchUrl(c.url) : state->setHttpDispatchUrl(c.url);
    EXPECT_EQ(c.https ? state->httpsDispatchUrl() : state->httpDispatchUrl(),
              c.taken ? c.url : before);
    if (!c.taken) {
      ASSERT_EQ(log_.lines().size(), 1u);
      EXPECT_NE(log_.lines()[0].find("ERROR: " + c.message), std::string::npos) << log_.lines()[0];
    }
  }
  auto state = make();
  state->setHttpDispatchUrl("http://127.0.0.1:1/harvest");
  // The flag only selects which stored URL dispatchUrl() answers. Switching it back brings the
  // HTTPS one back unchanged.
  state->setUseHttps(false);
  EXPECT_EQ(state->dispatchUrl(), "http://127.0.0.1:1/harvest");
  state->setUseHttps(true);
  EXPECT_EQ(state->dispatchUrl(), state->httpsDispatchUrl());
}

TEST_F(MAITrackerStateTest, ACampaignUrlFillsTheNextHitOnly) {
  auto state = make();
  // Fills six fields that the second campaign does not carry, so that the test can see them
  // removed and not merged.
  state->setCampaignUrl(
      "app://x?mtm_medium=m&mtm_campaign=c&mtm_term=t&mtm_content=cc&zclid=z&vdoz_t=v");
  state->setCampaignUrl("app://open?mtm_source=news&mclid=42&campaignId=no");
  auto p = params(*state);
  EXPECT_EQ(p.at("cs"), "news");
  EXPECT_EQ(p.at("mclid"), "42");
  // The first six names are left over from the first URL. "ci" is here because campaignId is not a
  // recognised query name and must write nothing.
  for (const char* gone : {"cm", "cn", "ck", "cc", "zclid", "vdoz_t", "ci"}) {
    EXPECT_FALSE(p.count(gone)) << gone;
  }
  // Text that is no URL clears the campaign; a referrer goes with the next hit.
  state->setCampaignUrl("not a url");
  state->setReferrerUrl("https://ref.test/");
  p = params(*state);
  EXPECT_FALSE(p.count("cs"));
  EXPECT_EQ(p.at("dr"), "https://ref.test/");
  // The text is stored even when it is no URL; only the parameters are dropped.
  EXPECT_EQ(state->campaignUrl(), "not a url");
  state->model().clearTemporaryValues();
  EXPECT_FALSE(params(*state).count("dr"));
}

TEST_F(MAITrackerStateTest, HitWritersFillTheirFields) {
  auto transaction = MAITransaction::transactionWithId("T-1", "shop");
  // Amounts are in millionths and are sent without padding: 12500000 becomes "12.5" and -250000
  // becomes "-.25", with no zero before the point. The shipping of 0 is left out, and so is the
  // currency code.
  transaction->setRevenueMicros(12500000);
  transaction->setShippingMicros(0);
  transaction->setTaxMicros(-250000);
  transaction->setCurrencyCode("EUR");
  auto item = MAITransactionItem::itemWithCode("sku", "Cleaner", "tools", 1990000, 2);

  struct Case {
    const char* name;
    std::function<void(MAITrackerState&)> write;
    MAIParameters sent;  // the parameters beyond the identity
  };
  // A fatal exception sends no "exf", as fatal is the assumed value. Times become whole
  // milliseconds: 0.9996 s is 999.6 ms and gives "1000", 0.0004 s is 0.4 ms and gives "0". A time
  // that is not finite drops "mtt" but keeps the name.
  const Case cases[] = {
      {"event",
       [](auto& s) { s.setEventParameters("c", "a", "l", 7); },
       {{"ec", "c"}, {"ea", "a"}, {"el", "l"}, {"ev", "7"}}},
      {"event without value",
       [](auto& s) { s.setEventParameters("c", "a", std::nullopt, Value()); },
       {{"ec", "c"}, {"ea", "a"}}},
      {"transaction",
       [&](auto& s) { s.setTransactionParameters(*transaction); },
       {{"ti", "T-1"}, {"ta", "shop"}, {"tr", "12.5"}, {"tt", "-.25"}}},
      {"item",
       [&](auto& s) { s.setItemParameters(*item, *transaction); },
       {{"ti", "T-1"},
        {"ip", "1.99"},
        {"iq", "2"},
        {"in", "Cleaner"},
        {"ic", "sku"},
        {"iv", "tools"}}},
      {"fatal exception",
       [](auto& s) { s.setExceptionParameters("boom", true); },
       {{"exd", "boom"}}},
      {"exception",
       [](auto& s) { s.setExceptionParameters("boom", false); },
       {{"exd", "boom"}, {"exf", "0"}}},
      {"timing 1.5 s",
       [](auto& s) { s.setTimingParameters("load", 1.5, "net", "home"); },
       {{"mtv", "load"}, {"mtt", "1500"}, {"mtc", "net"}, {"mtl", "home"}}},
      {"timing rounds",
       [](auto& s) { s.setTimingParameters("t", 0.9996, std::nullopt, std::nullopt); },
       {{"mtv", "t"}, {"mtt", "1000"}}},
      {"timing below half a ms",
       [](auto& s) { s.setTimingParameters("t", 0.0004, std::nullopt, std::nullopt); },
       {{"mtv", "t"}, {"mtt", "0"}}},
      {"timing not a number",
       [](auto& s) { s.setTimingParameters("t", NAN, std::nullopt, std::nullopt); },
       {{"mtv", "t"}}},
      {"timing infinite",
       [](auto& s) { s.setTimingParameters("t", INFINITY, std::nullopt, std::nullopt); },
       {{"mtv", "t"}}},
      {"social",
       [](auto& s) { s.setSocialParameters("net", "like", "page"); },
       {{"sn", "net"}, {"sa", "like"}, {"st", "page"}}},
      {"properties",
       [](auto& s) {
         s.setAppId("app");
         s.setAppScreen("Home");
         s.setSessionControl("start");
         s.setAdHitId("123");
         s.setAnonymize(true);
       },
       {{"aid", "app"}, {"cd", "Home"}, {"sc", "start"}, {"a", "123"}, {"aip", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = make();
    // Read before the write, so that erasing these names afterwards leaves only what the writer
    // added.
    const MAIParameters identity = params(*state);
    c.write(*state);
    MAIParameters sent = params(*state);
    for (const auto& [name, value] : identity) sent.erase(name);
    EXPECT_EQ(sent, c.sent);
  }
  auto state = make();
  state->setAnonymize(true);
  EXPECT_TRUE(state->anonymize());
  state->setAppScreen("Home");
  EXPECT_EQ(state->appScreen(), "Home");
}

}  // namespace
}  // namespace tidora
