/*
 * Checks what the shared and the slot statistics report, save and reset, and which clicked URLs
 * get the click signal. Time moves only through wait(), so the expected milliseconds are exact
 * sums of the waits. Most checks compare the whole parameter dictionary, which also catches
 * entries that should be absent. Signals are decoded again with the expected key instead of being
 * compared as text. The fixture drops the shared singleton around each test, so no counter or
 * session id leaks into the next.
 */
#include "sdk/ads/VZASlotStatistics.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/ValueDescription.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/ApplicationNotifications.h"
#include "sdk/ads/SignalTestSupport.h"
#include "sdk/ads/VZASharedStatistics.h"
#include "tools/peers/AdSignalDecoder.h"

namespace tidora {
namespace {

using platform::UserDefaults;
using platform::Value;

// The roles isMarquoAdUrl() falls back on; TearDown() clears the override of each, so a role added
// in SetUp() belongs here too.
constexpr const char* kAdRoles[] = {"ads", "adsmedia", "adsstatic"};

// A sandboxed home and virtual clock (from the signal world, since clicks make click signals),
// the ad roles pointed at hosts of the test's own, and no shared statistics left from before.
class SlotStatisticsWorld : public testing::SignalWorld {
 protected:
  void SetUp() override {
    SignalWorld::SetUp();
    auto& roles = platform::HostRoles::shared();
    roles.setOverride("ads", "https://ads.example.test");
    // The path here, and the port and capitals of the next override, show that only the host
    // counts and that its case does not matter.
    roles.setOverride("adsmedia", "https://media.example.test/scripts/");
    roles.setOverride("adsstatic", "http://STATIC.example.test:8080");
    VZASharedStatistics::releaseSharedStatistics();
  }
  void TearDown() override {
    // Dropping the singleton saves its records, so it happens while the sandbox of the base class
    // still stands.
    VZASharedStatistics::releaseSharedStatistics();
    for (const char* role : kAdRoles) platform::HostRoles::shared().clearOverride(role);
    SignalWorld::TearDown();
  }

  static platform::Url url(const std::string& text) {
    auto parsed = platform::Url::parse(text);
    // A bad URL fails the test but does not stop it: the caller goes on with "about:blank", which
    // never counts as a click.
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(*platform::Url::parse("about:blank"));
  }
  void wait(double seconds) { clock_->advance(seconds); }
  // Posts the notice that the app is about to end, while the statistics under test are still
  // alive.
  static void terminate() {
    platform::NotificationCenter::defaultCenter().post(
        platform::ui::kApplicationWillTerminateNotification);
  }
  static std::string text(const std::optional<Value::Dictionary>& parameters) {
    return parameters ? platform::description(Value(*parameters)) : "(none)";
  }
};

// ---- Shared statistics ----

TEST_F(SlotStatisticsWorld, SharedRequestsCountFromZeroAndSequenceFromOne) {
  auto& shared = VZASharedStatistics::sharedInstance();
  EXPECT_EQ(&shared, &VZASharedStatistics::sharedInstance());
  // Starting at -1 makes the first increment answer 0, the number the first request reports.
  EXPECT_EQ(shared.adRequestCount(), -1);

  EXPECT_EQ(shared.incrementAdRequestCount(), 0);
  const auto first = shared.parameters();
  ASSERT_TRUE(first);
  // The other counters stand at 0 and must be missing here, while "preqs" is sent although it is 0
  // as well.
  EXPECT_EQ(*first,
            (Value::Dictionary{
                {"session_id", shared.sessionIdAsString()}, {"seq_num", "1"}, {"preqs", 0}}))
      << text(first);

  EXPECT_EQ(shared.incrementAdRequestCount(), 1);
  // Each parameters() call advances the sequence by itself, so the calls here take 1, 2 and 4, and
  // the ping between them takes 3.
  const auto second = shared.parameters();
  EXPECT_EQ(second->at("seq_num"), Value("2"));
  EXPECT_EQ(second->at("preqs"), Value(1));
  EXPECT_EQ(second->at("session_id"), Value(std::to_string(shared.sessionId())));

  // A mediation ping advances the same sequence.
  EXPECT_EQ(shared.incrementAndReturnSequenceNumberAsString(), "3");
  EXPECT_EQ(shared.parameters()->at("seq_num"), Value("4"));
  // One step below the top of the range, so the next number needs all 64 bits; printed as signed
  // it would read "-1".
  shared.setSeqNum(UINT64_MAX - 1);
  EXPECT_EQ(shared.incrementAndReturnSequenceNumberAsString(), "18446744073709551615");
}

TEST_F(SlotStatisticsWorld, SharedCountersAreSentWhenNotZeroAndPtimeOnceStarted) {
  auto& shared = VZASharedStatistics::sharedInstance();
  shared.incrementParameterCount("oar");
  shared.incrementParameterCount("oar");
  shared.incrementParameterCount("bas_off");
  // Without an explicit end the timing can be read while it runs. A "pcl" started with one gives
  // no time until it is ended.
  shared.startTimingNamed("ptime", false);
  shared.timingNamed("ptime")->setValue("x", "ptime_note");
  wait(2.5);

  const auto parameters = shared.parameters();
  EXPECT_EQ(parameters->at("oar"), Value(2)) << text(parameters);
  EXPECT_EQ(parameters->at("bas_off"), Value(1));
  EXPECT_FALSE(parameters->contains("bas_on"));
  EXPECT_EQ(parameters->at("preqs"), Value(-1)) << "always sent";
  EXPECT_EQ(parameters->at("ptime"), Value("2500"));
  EXPECT_EQ(parameters->at("ptime_note"), Value("x")) << "user data goes along";

  wait(1);
  // The 2.5 seconds before the last report count again, 2500 + 1000 = 3500, because reporting does
  // not remove "ptime".
  EXPECT_EQ(shared.parameters()->at("ptime"), Value("3500")) << "ptime runs for the process";
}

TEST_F(SlotStatisticsWorld, ANewProcessKeepsNoCountsAndDrawsANewSession) {
  // Kept as a copy outside the block, since the reference to the singleton is dead once it is
  // released.
  std::string firstSession;
  {
    auto& shared = VZASharedStatistics::sharedInstance();
    firstSession = shared.sessionIdAsString();
    shared.incrementParameterCount("bas_on");
    shared.incrementAdRequestCount();
    // Started only so that its absence from the saved timing record below proves something.
    shared.startTimingNamed("ptime", false);
    shared.synchronize();
    EXPECT_EQ(UserDefaults::standard().object("marquo_stats_shared"),
              Value(Value::Dictionary{{"oar", 0}, {"bas_on", 1}, {"bas_off", 0}}))
        << "preqs is never saved";
    EXPECT_EQ(UserDefaults::standard().object("marquo_timing_shared"), Value(Value::Dictionary{}))
        << "nor ptime";
  }
  VZASharedStatistics::releaseSharedStatistics();
  UserDefaults::resetStandardForTesting();

  auto& again = VZASharedStatistics::sharedInstance();
  EXPECT_NE(again.sessionIdAsString(), firstSession);
  // Sequence numbers are not carried over; together with the new session id the count begins
  // again.
  EXPECT_EQ(again.seqNum(), 0u);
  const auto parameters = again.parameters();
  // "bas_on" was saved as 1 but is not sent, because a new instance sets its counters back to 0
  // after loading. "preqs" is -1 as no request was counted yet.
  EXPECT_EQ(*parameters,
            (Value::Dictionary{
                {"session_id", again.sessionIdAsString()}, {"seq_num", "1"}, {"preqs", -1}}))
      << text(parameters);
}

// ---- Slot parameters ----

TEST_F(SlotStatisticsWorld, AnAdShownAndNeverClickedSendsLoadTimesOnly) {
  VZASlotStatistics slot;
  slot.setIdentifier("a1f07c2e9b4d361");
  EXPECT_EQ(slot.identifier(), "a1f07c2e9b4d361");
  // Both timings start together but end apart: "prnl" after 0.25 s gives 250, "prl" after 0.25 + 1
  // s gives 1250.
  slot.startTimingNamed("prl", true);
  slot.startTimingNamed("prnl", true);
  wait(0.25);
  slot.endTimingNamed("prnl");
  wait(1);
  slot.endTimingNamed("prl");
  // Runs for 7 seconds with no click to end it; parameters() drops it because there is no "pcl".
  slot.startTimingNamed("ppcl", true);
  wait(7);

  const auto parameters = slot.parameters();
  EXPECT_EQ(*parameters, (Value::Dictionary{{"prl", "1250"}, {"prnl", "250"}})) << text(parameters);
  EXPECT_TRUE(slot.timingMgr().timings().empty()) << "every listed timing is reported once";
  // The first call used everything up, so a second one right after it has nothing to report.
  EXPECT_EQ(*slot.parameters(), Value::Dictionary{});
}

TEST_F(SlotStatisticsWorld, AClickIsReportedWithTheNextRequest) {
  VZASlotStatistics slot;
  slot.setIdentifier("slot-click");
  slot.startTimingNamed("ppcl", true);
  wait(3);
  // The host is none of the ad server's, so this click is counted and its ticket kept, but no date
  // is stored.
  slot.updateStatsAndReturnSpamClickURL(url("http://shop.example.org/x/imp/tk1/y"));
  wait(2);
  // A second click before the request restarts "pcl"; "ppcl" measures to the last click.
  slot.updateStatsAndReturnSpamClickURL(url("http://shop.example.org/x/imp/tk2/y"));
  wait(4);
  slot.endTimingNamed("pcl");  // the landing page closed
  slot.incrementPageNavigationCount();
  slot.incrementSSLPageNavigationCount();
  slot.incrementSSLPageNavigationCount();
  slot.setBreakOutToSafari();

  const auto parameters = slot.parameters();
  // "ppcl" is 3 + 2 s because the second click moved its end; "pcl" is the 4 s since that click.
  // Only "tk2" is left, as the first ticket went with the first "pcl", while "pcc" counts both
  // clicks.
  EXPECT_EQ(*parameters, (Value::Dictionary{{"ppcl", "5000"},
                                            {"pcl", "4000"},
                                            {"pit", "imp/tk2"},
                                            {"pcc", 2},
                                            {"plpnc", 1},
                                            {"plpsnc", 2},
                                            {"pcbo", 1}}))
      << text(parameters);
  // Reporting sets the counters back to 0, so the next request does not count the same clicks
  // again.
  for (const char* counter : {"pcc", "plpnc", "plpsnc", "pcbo", "pclb"}) {
    EXPECT_EQ(slot.statistics().numberForKey(counter), Value(0)) << counter;
  }
}

TEST_F(SlotStatisticsWorld, AClickThatLeftTheAppSendsItsAgeInsteadOfItsTiming) {
  VZASlotStatistics slot;
  slot.setIdentifier("slot-left");
  // An ad server URL with a query, which is what makes the click store its date.
  slot.updateStatsAndReturnSpamClickURL(url("https://ads.example.test/c/x?ai=k3y"));
  slot.setClickBackgroundedApp();
  wait(90);

  const auto parameters = slot.parameters();
  // A number and not text, unlike the timings. "pcl" was never ended, so this value can come only
  // from the stored date: 90 s * 1000.
  EXPECT_EQ(parameters->at("pcl"), Value(90000)) << text(parameters);
  EXPECT_EQ(parameters->at("pclb"), Value(1));
  EXPECT_FALSE(parameters->contains("date")) << "the click's date stays inside";

  // Without a click that left the app, a running "pcl" sends neither its age nor its date.
  VZASlotStatistics other;
  other.setIdentifier("slot-stayed");
  other.updateStatsAndReturnSpamClickURL(url("https://ads.example.test/c/x?ai=k3y"));
  wait(5);
  const auto stayed = other.parameters();
  // The "pcl" still waits for its explicit end and so measures 0, which leaves the click count
  // alone in the parameters.
  EXPECT_EQ(*stayed, (Value::Dictionary{{"pcc", 1}})) << text(stayed);
}

TEST_F(SlotStatisticsWorld, SlotRecordsCarryOverAndAppOpenFlagsAreNeverSent) {
  {
    VZASlotStatistics slot;
    slot.setIdentifier("slot-saved");
    slot.setAppOpenInterstitialTimeOut();
    slot.setAppOpenInterstitialNoFill();
    slot.incrementClickCount();
    slot.startTimingNamed("pcl", true);
    wait(2);
    slot.endTimingNamed("pcl");
    // Posted inside the block, before the slot goes out of scope.
    terminate();
  }
  UserDefaults::resetStandardForTesting();

  VZASlotStatistics again;
  // Giving the identifier is what loads the saved record; until then the new slot is empty.
  again.setIdentifier("slot-saved");
  // The two flags are in no list that parameters() goes through, so they are neither sent nor set
  // back to 0.
  EXPECT_EQ(again.statistics().numberForKey("aoi_timedout"), Value(1));
  EXPECT_EQ(again.statistics().numberForKey("aoi_nofill"), Value(1));
  // An ended "pcl" outlives its process with its 2 seconds, whereas the shared "ptime" is not
  // saved at all.
  const auto parameters = again.parameters();
  EXPECT_EQ(*parameters, (Value::Dictionary{{"pcl", "2000"}, {"pcc", 1}})) << text(parameters);
}

// ---- The click rule ----

TEST_F(SlotStatisticsWorld, TheClickRuleAppendsTheSignalOnlyForTheAdServer) {
  const struct {
    const char* what;
    const char* click;
    bool counted;
    bool signal;      // "ms=" appended, keyed with "k3y"
    const char* pit;  // nullptr: none
  } cases[] = {
      {"web command", "vmsg://h/close?ai=k3y", false, false, nullptr},
      {"blank page", "about:blank", false, false, nullptr},
      {"ad server with ai", "https://ads.example.test/c/x?ai=k3y", true, true, nullptr},
      {"sub-domain of a media host", "https://cdn.media.example.test/c?x=1&ai=k3y", true, true,
       nullptr},
      {"static host, role given in capitals", "http://static.example.test/c?ai=k3y", true, true,
       nullptr},
      {"ad server, no query", "https://ads.example.test/c/imp/tk/z", true, false, "imp/tk"},
      {"ad server, empty ai", "https://ads.example.test/c?ai=&x=1", true, false, nullptr},
      {"ad server, no ai", "https://ads.example.test/c?x=1", true, false, nullptr},
      {"look-alike host", "https://badads.example.test/c?ai=k3y", true, false, nullptr},
      {"entry in the middle", "https://ads.example.test.evil.org/c?ai=k3y", true, false, nullptr},
      {"other host", "https://shop.example.org/a/imp/tk/b?ai=k3y", true, false, "imp/tk"},
  };
  for (const auto& c : cases) {
    // A new slot for each case, so "pcc" can only be 0 or 1 and no "pcl" is left from the case
    // before. It gets no identifier, as the click rule needs none.
    VZASlotStatistics slot;
    const platform::Url clicked = url(c.click);
    const platform::Url answer = slot.updateStatsAndReturnSpamClickURL(clicked);
    const auto pcl = slot.timingNamed("pcl");
    EXPECT_EQ(slot.valueForParameter("pcc"), c.counted ? 1u : 0u) << c.what;
    EXPECT_EQ(pcl != nullptr, c.counted) << c.what;
    if (!c.signal) {
      EXPECT_EQ(answer.absoluteString(), clicked.absoluteString()) << c.what;
    } else {
      // Holds because each signal case has a query already and no "&adurl=" tail, so the signal
      // lands at the very end.
      const std::string prefix = clicked.absoluteString() + "&ms=";
      ASSERT_TRUE(answer.absoluteString().starts_with(prefix))
          << c.what << ": " << answer.absoluteString();
      std::string error;
      // Decoding with "k3y" shows that the signal was keyed with the "ai" of the URL, not merely
      // that something was appended.
      EXPECT_TRUE(
          platform::decodeAdSignal(answer.absoluteString().substr(prefix.size()), "k3y", &error))
          << c.what << ": " << error;
    }
    if (pcl) {
      EXPECT_TRUE(pcl->explicitEnd()) << c.what;
      // Value() is null: a path without a ticket must leave "pit" unset, not empty.
      EXPECT_EQ(pcl->valueForKey("pit"), c.pit ? Value(c.pit) : Value()) << c.what;
    }
  }
}

TEST_F(SlotStatisticsWorld, TheSignalGoesBeforeTheLandingPageTail) {
  VZASlotStatistics slot;
  const platform::Url answer = slot.updateStatsAndReturnSpamClickURL(
      url("https://ads.example.test/c/q?ai=k3y&adurl=http://shop.example.org/?a=1"));
  const std::string& text = answer.absoluteString();
  const size_t signal = text.find("&ms=");
  ASSERT_NE(signal, std::string::npos) << text;
  // With the check on the ending, this shows that the signal went in between and that both the
  // query and the landing page URL stayed as written.
  EXPECT_TRUE(text.starts_with("https://ads.example.test/c/q?ai=k3y&ms=")) << text;
  EXPECT_TRUE(text.ends_with("&adurl=http://shop.example.org/?a=1")) << text;
  // The date is on the timing from the click on; parameters() takes it off before reporting.
  EXPECT_TRUE(slot.timingNamed("pcl")->valueForKey("date").isDate());
}

TEST_F(SlotStatisticsWorld, TheClickSignalIsKeyedWithTheAiTheServerReads) {
  // The ad server decodes the query before it reads "ai": the signal must decode with that value.
  const struct {
    const char* ai;   // as written in the click URL
    const char* key;  // as the server reads it
  } cases[] = {
      {"k%2F1", "k/1"},
      {"a+b%2Bc", "a b+c"},
      {"%E4%B8%AD%e6%96%87", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"100%25", "100%"},
      {"plain-key", "plain-key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ai);
    VZASlotStatistics slot;
    const std::string clicked = std::string("https://ads.example.test/c/x?ai=") + c.ai + "&sa=l";
    const std::string answer = slot.updateStatsAndReturnSpamClickURL(url(clicked)).absoluteString();
    // Only the key is decoded. The clicked URL itself must come back with its "ai" escaped as it
    // was.
    ASSERT_TRUE(answer.starts_with(clicked + "&ms=")) << answer;
    // The 4 is the length of "&ms=".
    const std::string signal = answer.substr(clicked.size() + 4);
    if (signal == "7") continue;  // one in 256 cannot be enciphered
    std::string error;
    EXPECT_TRUE(platform::decodeAdSignal(signal, c.key, &error)) << error;
    // Compares the text, since one side is a string_view. Where both forms are equal, as for
    // "plain-key", decoding with the written form has to succeed, so the check makes sense only
    // where they differ.
    if (std::string_view(c.ai) != c.key) {
      EXPECT_FALSE(platform::decodeAdSignal(signal, c.ai)) << "keyed as written";
    }
  }
}

TEST_F(SlotStatisticsWorld, TheAdServerHostsComeFromTheCoreScriptElseFromTheRoles) {
  const struct {
    const char* what;
    // A missing list and an empty one are separate cases, and both fall back to the roles. ",," is
    // neither: it replaces the roles with empty entries and so matches nothing.
    std::optional<std::string> asDomains;  // nullopt: not set
    const char* host;
    bool adServer;
  } cases[] = {
      {"role host itself", std::nullopt, "ads.example.test", true},
      {"sub-domain of a role host", std::nullopt, "x.ads.example.test", true},
      {"look-alike of a role host", std::nullopt, "badads.example.test", false},
      {"role's parent domain", std::nullopt, "example.test", false},
      {"empty list falls back", "", "media.example.test", true},
      {"listed domain", "zoza.test,other.test", "other.test", true},
      {"listed domain's sub-domain", "zoza.test,other.test", "a.b.zoza.test", true},
      {"look-alike of a listed domain", "zoza.test", "badzoza.test", false},
      {"the list replaces the roles", "zoza.test", "ads.example.test", false},
      {"entries with a leading dot", ".zoza.test", "www.zoza.test", true},
      {"entries in capitals", "Zoza.TEST", "www.zoza.test", true},
      {"empty entries match nothing", ",,", "anything.test", false},
      {"an entry ending the list empty", "zoza.test,", "zoza.test", true},
  };
  for (const auto& c : cases) {
    if (c.asDomains) {
      UserDefaults::standard().setObject("as_domains", *c.asDomains);
    } else {
      // The defaults outlive each pass, so a list set by an earlier case has to be removed here.
      UserDefaults::standard().remove("as_domains");
    }
    VZASlotStatistics slot;
    EXPECT_EQ(slot.isMarquoAdUrl(url(std::string("https://") + c.host + "/c?ai=1")), c.adServer)
        << c.what;
  }
  UserDefaults::standard().remove("as_domains");
  VZASlotStatistics slot;
  // Without a host the answer is no before any entry is compared.
  EXPECT_FALSE(slot.isMarquoAdUrl(url("file:///c?ai=1"))) << "no host";
}

// ---- Adapter timings ----

TEST_F(SlotStatisticsWorld, EachMediatedNetworkAddsItsDurationAndExitCode) {
  VZASlotStatistics slot;
  EXPECT_EQ(slot.adapterDurationsParameter(), std::nullopt);
  EXPECT_EQ(slot.adapterExitCodesParameter(), std::nullopt);
  // Ending with no timing started must record nothing, or the two lists would hold an entry for a
  // network that never ran.
  slot.endTimingAdapterWithExitCode(5);
  EXPECT_EQ(slot.adapterExitCodesParameter(), std::nullopt) << "no network was timed";

  slot.startTimingAdapter();
  wait(1.2);
  slot.endTimingAdapterWithExitCode(0);
  // Starting again replaces the first network's timing, so the second entry is 500 and not a
  // running total.
  slot.startTimingAdapter();
  wait(0.5);
  slot.endTimingAdapterWithExitCode(-1);
  EXPECT_EQ(slot.adapterDurationsParameter(), "1200,500");
  // The entries keep the order of the networks, so the first code belongs to the 1200 ms and the
  // second, -1 as unsigned, to the 500 ms.
  EXPECT_EQ(slot.adapterExitCodesParameter(), "0,4294967295");
  EXPECT_EQ(*slot.parameters(), Value::Dictionary{}) << "never in the request's parameters";
  // Still there after parameters(); only the reset below removes the entries.
  EXPECT_EQ(slot.adapterDurationsParameter(), "1200,500");

  slot.resetTimingAdapters();
  EXPECT_EQ(slot.adapterDurationsParameter(), std::nullopt);
  EXPECT_EQ(slot.adapterExitCodesParameter(), std::nullopt);
}

}  // namespace
}  // namespace tidora
