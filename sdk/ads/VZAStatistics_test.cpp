/*
 * Checks the timing manager, the typed statistics store and the class that joins them, mostly by
 * what survives a simulated new process. A typical persistence test fills an object, triggers a
 * save by synchronizing, posting the termination notification or destroying the object, then
 * resets the standard defaults and reads the record back. Time comes from a virtual clock, so
 * elapsed values are exact. The last test stands apart: it needs no sandbox and compares the
 * random number with two draws from an identically seeded generator.
 */
#include "sdk/ads/VZAStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/ValueDescription.h"
#include "platform/ui/ApplicationNotifications.h"
#include "sdk/ads/VZAStatisticsCore.h"
#include "sdk/ads/VZATimingManager.h"

namespace tidora {
namespace {

using platform::UserDefaults;
using platform::Value;

// A sandboxed home for the standard user defaults, and a virtual clock for the timings.
class StatisticsStoreTest : public ::testing::Test {
 protected:
  // Looked up on each call and not kept in a member, because restart() resets the standard
  // defaults in the middle of a test.
  static UserDefaults& defaults() { return UserDefaults::standard(); }
  static Value saved(const std::string& key) { return defaults().object(key); }
  static void terminate() {
    platform::NotificationCenter::defaultCenter().post(
        platform::ui::kApplicationWillTerminateNotification);
  }
  // The standard defaults as a new process reads them: only what reached the file.
  static void restart() { UserDefaults::resetStandardForTesting(); }

  // As fixture members, the sandbox and the clock outlive the locals of a test body, so stores and
  // managers that save in their destructors still write inside the sandbox.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000};
};

// ---- VZATimingManager ----

TEST_F(StatisticsStoreTest, TimingsAreSavedWithoutTransientNamesAndReloadedOverWhatIsThere) {
  // Filled inside the block but compared after it, when the manager and its timings are gone.
  Value savedPcl;
  {
    VZATimingManager manager;
    // Set before the identifier, because setting the identifier loads the record and the load
    // consults the transient names.
    manager.setTransientTimings({"ptime"});
    manager.setIdentifier("slot-1");
    EXPECT_EQ(manager.userDefaultsKey(), "marquo_timing_slot-1");
    auto pcl = manager.addTimingWithCategory("pcl");
    pcl->setExplicitEnd(true);
    pcl->start();
    pcl->setValue("ticket", "pit");
    manager.addTimingWithCategory("ptime")->start();
    manager.addTimingWithCategory("ppcl");
    savedPcl = pcl->dictionaryRepresentation();
    manager.synchronize();
  }
  restart();
  // The started "ptime" is absent because it is transient. "ppcl" was never started, so its saved
  // form equals that of a fresh timing: both clock values 0 and no user data.
  EXPECT_EQ(
      saved("marquo_timing_slot-1"),
      Value(Value::Dictionary{{"pcl", savedPcl},
                              {"ppcl", VZATiming::create("ppcl")->dictionaryRepresentation()}}));

  VZATimingManager again;
  again.setTransientTimings({"ptime"});
  // These three are in memory before the load: a transient name, a name that the record also has,
  // and a name that it lacks.
  auto ptime = again.addTimingWithCategory("ptime");
  again.addTimingWithCategory("pcl");
  again.addTimingWithCategory("kept");
  // Moves the clock on after the save, so that a timing reloaded with its old start value shows a
  // measurable 4 seconds.
  clock_->advance(4);
  again.setIdentifier("slot-1");

  EXPECT_EQ(again.categories(), (std::vector<std::string>{"kept", "pcl", "ppcl", "ptime"}));
  // The same object as before the load: the record has no "ptime" entry, so nothing touched the
  // one in memory.
  EXPECT_EQ(again.timingForCategory("ptime"), ptime);
  const auto pcl = again.timingForCategory("pcl");
  EXPECT_EQ(pcl->dictionaryRepresentation(), savedPcl);
  // The dictionary form does not carry the explicit-end flag, so the reloaded timing has it off
  // although it was on when saved. That is what lets it measure up to the present below instead of
  // giving 0.
  EXPECT_FALSE(pcl->explicitEnd());
  EXPECT_EQ(pcl->elapsedMilliseconds(), 4000u);  // reloaded running, it runs on
}

TEST_F(StatisticsStoreTest, LoadingDropsTransientNamesAndEntriesOfTheWrongKind) {
  // Written straight to the defaults, since a manager with "ptime" transient would not save that
  // entry, nor produce the malformed ones. "text" and "number" are not dictionaries, and "odd" has
  // an end that is no number, so none of the three can be turned into a timing.
  defaults().setObject("marquo_timing_u",
                       Value::Dictionary{
                           {"ptime", Value::Dictionary{{"category", "ptime"}, {"start", 1.0}}},
                           {"good", Value::Dictionary{{"category", "good"}, {"start", 2.0}}},
                           {"text", "not a timing"},
                           {"number", 12},
                           {"odd", Value::Dictionary{{"category", "odd"}, {"end", "soon"}}},
                       });
  VZATimingManager manager;
  manager.setTransientTimings({"ptime"});
  manager.addTimingWithCategory("ptime");
  manager.addTimingWithCategory("odd");
  manager.setIdentifier("u");
  // Here the record does hold "ptime", and the one in memory is gone after the load, unlike in the
  // test above where the record lacked it. "odd" is still listed because an unusable saved entry
  // leaves the timing in memory in place.
  EXPECT_EQ(manager.categories(), (std::vector<std::string>{"good", "odd"}));
  EXPECT_EQ(manager.timingForCategory("good")->startSeconds(), 2.0);
  EXPECT_EQ(manager.timingForCategory("odd")->startSeconds(), 0.0);

  // A record that is no dictionary at all is no record.
  defaults().setObject("marquo_timing_v", Value::Array{"x"});
  VZATimingManager other;
  other.setIdentifier("v");
  EXPECT_TRUE(other.categories().empty());
}

TEST_F(StatisticsStoreTest, TimingsAreSavedAtTerminationAndDestructionUnderTheCurrentIdentifier) {
  auto manager = std::make_unique<VZATimingManager>();
  manager->addTimingWithCategory("prl");
  manager->synchronize();  // no identifier: no record
  EXPECT_FALSE(manager->userDefaultsKey());
  EXPECT_TRUE(defaults().dictionaryRepresentation().empty());

  // Two identifiers in a row show that the timings move along with the manager: "prl" ends up in
  // the second record and the first is never created.
  manager->setIdentifier("first");
  manager->setIdentifier("second");
  EXPECT_TRUE(saved("marquo_timing_first").isNull());  // setting one does not save
  terminate();
  // Rereads the file, so the checks prove that the termination save reached it and not just the
  // defaults in memory.
  restart();
  EXPECT_TRUE(saved("marquo_timing_first").isNull());
  EXPECT_TRUE(saved("marquo_timing_second").contains("prl"));

  // Emptied first so that the save on destruction can be told from the one at termination: the
  // record must change from holding "prl" to an empty dictionary, not stay as it was or vanish.
  manager->removeAllTimings();
  manager.reset();
  restart();
  EXPECT_EQ(saved("marquo_timing_second"), Value(Value::Dictionary{}));
  terminate();  // a destroyed manager no longer listens
}

TEST_F(StatisticsStoreTest, TheCollectionKeepsOneTimingPerName) {
  VZATimingManager manager;
  // A null timing is ignored; the list compared below holds just the three real ones.
  manager.addTiming(nullptr);
  auto a = VZATiming::create("a");
  manager.addTiming(a);
  auto b = manager.addTimingWithCategory("b");
  auto c = manager.addTimingWithCategory("c");
  EXPECT_EQ(manager.timings(), (std::vector<std::shared_ptr<VZATiming>>{a, b, c}));

  // A different object with the same name takes the place of the first, so identity is compared
  // here, not the category.
  auto otherA = VZATiming::create("a");
  manager.addTiming(otherA);
  EXPECT_EQ(manager.timingForCategory("a"), otherA);
  auto newB = manager.addTimingWithCategory("b");
  EXPECT_NE(newB, b);
  EXPECT_EQ(manager.timingForCategory("b"), newB);

  // Passes the first "a" although the second is the one stored. Removal goes by the category name,
  // so the stored one is removed all the same.
  manager.removeTiming(a);  // what is stored under its name goes
  EXPECT_EQ(manager.timingForCategory("a"), nullptr);
  manager.removeTiming(nullptr);
  // A name with no timing is skipped and does not stop the removal of "b".
  manager.removeTimingsForCategories({"b", "missing"});
  EXPECT_EQ(manager.categories(), std::vector<std::string>{"c"});
  manager.removeTimingForCategory("c");
  EXPECT_TRUE(manager.timings().empty());
}

// ---- VZAStatisticsCore ----

TEST_F(StatisticsStoreTest, TypedSettersStoreOnlyTheirKindAndGettersDoNotCheck) {
  const Value kString("text"), kInteger(7), kReal(0.5), kBool(true), kDate(platform::Date{100}),
      kArray(Value::Array{1}), kDictionary(Value::Dictionary{{"a", 1}}), kData(platform::Data{1}),
      kNull;
  using Setter = void (VZAStatisticsCore::*)(const Value&, const std::string&);
  // Each row gives a setter and the values it may store; whatever the row does not list must be
  // refused. The rows hold addresses, so the lookup below goes by identity and does not depend on
  // how values of different kinds compare.
  const struct {
    const char* setter;
    Setter set;
    std::vector<const Value*> accepted;
  } cases[] = {
      {"string", &VZAStatisticsCore::setString, {&kString}},
      {"number", &VZAStatisticsCore::setNumber, {&kInteger, &kReal, &kBool}},
      {"date", &VZAStatisticsCore::setDate, {&kDate}},
      {"array", &VZAStatisticsCore::setArray, {&kArray}},
      {"dictionary", &VZAStatisticsCore::setDictionary, {&kDictionary}},
  };
  for (const auto& c : cases) {
    for (const Value* value :
         {&kString, &kInteger, &kReal, &kBool, &kDate, &kArray, &kDictionary, &kData, &kNull}) {
      SCOPED_TRACE(std::string(c.setter) + " given " + platform::description(*value));
      // A fresh store per pair, seeded with a string, so a refused value shows up as the seed
      // still being there. A refusal must neither overwrite nor erase.
      VZAStatisticsCore store;
      store.setString("before", "k");
      (store.*c.set)(*value, "k");
      const bool accepted =
          std::find(c.accepted.begin(), c.accepted.end(), value) != c.accepted.end();
      EXPECT_EQ(store.stringForKey("k"), accepted ? *value : Value("before"));
    }
  }
  VZAStatisticsCore store;
  // One string read through getters of other kinds comes back unchanged, since the getters share
  // one unchecked lookup.
  store.setString("text", "k");
  EXPECT_EQ(store.numberForKey("k"), Value("text"));
  EXPECT_EQ(store.dictionaryForKey("k"), Value("text"));
  EXPECT_TRUE(store.dateForKey("missing").isNull());
}

TEST_F(StatisticsStoreTest, AddingToACounterReadsItsIntValue) {
  // A value that is no number counts as 0, so the string "5" plus 1 gives 1, not 6. The real 2.9
  // is cut to 2 and gives 3, and true counts as 1 and gives 3 with 2 added. The wide number is
  // 2^32 + 4, whose low 32 bits are 4, so adding 1 gives 5.
  const struct {
    const char* what;
    Value stored;
    int32_t add;
    int32_t result;
  } cases[] = {
      {"missing", Value(), 1, 1},
      {"minus one", -1, 1, 0},
      {"a real", 2.9, 1, 3},
      {"a bool", true, 2, 3},
      {"a string", "5", 1, 1},
      {"past the int range", std::numeric_limits<int32_t>::max(), 1,
       std::numeric_limits<int32_t>::min()},
      {"a wide number", int64_t{1} << 32 | 4, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VZAStatisticsCore store;
    if (!c.stored.isNull()) {
      // Both setters are called for each row, and the one whose kind does not match does nothing,
      // so numbers and the string go through the same code.
      store.setNumber(c.stored, "n");
      store.setString(c.stored, "n");
    }
    EXPECT_EQ(store.addValue(c.add, "n"), c.result);
    // The sum is stored as an integer in place of what was there, even when that was a string, a
    // real or a boolean.
    EXPECT_EQ(store.numberForKey("n"), Value(c.result));
  }
}

TEST_F(StatisticsStoreTest, AppendingGrowsAnArrayAndLeavesOtherValues) {
  VZAStatisticsCore store;
  // A null must not create an empty array, so the key stays missing until the first real value
  // arrives.
  store.appendValue(Value(), "list");
  EXPECT_TRUE(store.arrayForKey("list").isNull());
  store.appendValue("a", "list");
  store.appendValue(2, "list");
  EXPECT_EQ(store.arrayForKey("list"), Value(Value::Array{"a", 2}));
  store.setNumber(3, "number");
  store.appendValue("x", "number");
  EXPECT_EQ(store.numberForKey("number"), Value(3));
  store.removeObjectForKey("number");
  EXPECT_TRUE(store.numberForKey("number").isNull());
  store.removeAllObjects();
  EXPECT_TRUE(store.arrayForKey("list").isNull());
}

// A transient key set before the load is removed by it; one set after stays in memory and is
// never saved. Entries of a kind the store never holds are ignored.
TEST_F(StatisticsStoreTest, StatisticsSaveAndLoadWithoutTransientKeysOrForeignEntries) {
  // Holds a transient key and a data value, which a store with these settings would not write
  // itself, so the load has to filter both out.
  defaults().setObject("marquo_stats_shared",
                       Value::Dictionary{{"oar", 2},
                                         {"preqs", 9},
                                         {"name", "n"},
                                         {"when", platform::Date{5}},
                                         {"list", Value::Array{1}},
                                         {"map", Value::Dictionary{{"k", "v"}}},
                                         {"blob", platform::Data{1, 2}},
                                         {"flag", false}});
  defaults().synchronize();
  {
    VZAStatisticsCore store;
    store.setTransientStats({"preqs"});
    // Three starting points for the merge: a transient key that the load drops, a key whose saved
    // value 2 replaces the 1, and a key that the record lacks and that keeps its 3.
    store.setNumber(-1, "preqs");
    store.setNumber(1, "oar");
    store.setNumber(3, "bas_on");
    store.setIdentifier("shared");
    EXPECT_EQ(store.userDefaultsKey(), "marquo_stats_shared");
    EXPECT_TRUE(store.numberForKey("preqs").isNull());
    EXPECT_EQ(store.numberForKey("oar"), Value(2));
    EXPECT_EQ(store.numberForKey("bas_on"), Value(3));
    EXPECT_TRUE(store.numberForKey("blob").isNull());
    EXPECT_EQ(store.numberForKey("flag"), Value(false));
    // Set again after the load, so it lives in memory, but the save must leave it out.
    store.setNumber(0, "preqs");
    store.removeObjectForKey("list");
    terminate();
  }
  restart();
  // The save replaces the record as a whole, so "list", removed from the store, and "blob",
  // ignored on load, disappear from the defaults too.
  EXPECT_EQ(saved("marquo_stats_shared"),
            Value(Value::Dictionary{{"bas_on", 3},
                                    {"flag", false},
                                    {"map", Value::Dictionary{{"k", "v"}}},
                                    {"name", "n"},
                                    {"oar", 2},
                                    {"when", platform::Date{5}}}));

  VZAStatisticsCore empty;
  empty.setIdentifier("nothing");
  // With nothing stored the record is still written, as an empty dictionary and not as a missing
  // key.
  empty.synchronize();
  restart();
  EXPECT_EQ(saved("marquo_stats_nothing"), Value(Value::Dictionary{}));
  defaults().setObject("marquo_stats_odd", "not a record");
  VZAStatisticsCore odd;
  odd.setIdentifier("odd");
  EXPECT_TRUE(odd.stringForKey("odd").isNull());
}

TEST_F(StatisticsStoreTest, AStoreCanKeepItsRecordInOtherDefaults) {
  platform::testing::ScopedTempDir dir;
  // Declared outside the block because the store keeps a pointer to it and uses it once more when
  // destroyed.
  UserDefaults own(dir / "own.plist");
  {
    VZAStatisticsCore store;
    // Must come before the identifier, which loads from whichever defaults are set at that moment.
    // The save happens when the block ends.
    store.setUserDefaults(own);
    store.setIdentifier("VZAObjectPrivate");
    store.setDate(platform::Date{7}, "expireDate");
  }
  EXPECT_EQ(own.object("marquo_stats_VZAObjectPrivate"),
            Value(Value::Dictionary{{"expireDate", platform::Date{7}}}));
  EXPECT_TRUE(saved("marquo_stats_VZAObjectPrivate").isNull());
}

// ---- VZAStatistics ----

class PlainStatistics : public VZAStatistics {
 public:
  // Without these calls neither part would load or save. Both can use the same identifier because
  // their records have different prefixes, "marquo_stats_" and "marquo_timing_".
  PlainStatistics() {
    statistics().setIdentifier("plain");
    timingMgr().setIdentifier("plain");
  }
};

TEST_F(StatisticsStoreTest, NamedTimingsCountersAndFlags) {
  PlainStatistics stats;
  EXPECT_FALSE(stats.allTimingNames());
  EXPECT_FALSE(stats.allCounterNames());
  EXPECT_FALSE(stats.parameters());

  stats.startTimingNamed("pcl", true);
  auto first = stats.timingNamed("pcl");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->explicitEnd());
  EXPECT_TRUE(first->isActive());
  clock_->advance(1);
  // Makes a new timing and does not rewind the old one, so the pointer held in "first" still
  // refers to the earlier timing.
  stats.startTimingNamed("pcl", false);  // a second click restarts it
  EXPECT_NE(stats.timingNamed("pcl"), first);
  EXPECT_FALSE(stats.timingNamed("pcl")->explicitEnd());
  clock_->advance(2);
  stats.endTimingNamed("pcl");
  stats.endTimingNamed("missing");
  clock_->advance(5);
  // 2000 shows that neither the second before the restart nor the five after the end are counted.
  EXPECT_EQ(stats.timingNamed("pcl")->elapsedMilliseconds(), 2000u);
  stats.removeTimingNamed("pcl");
  EXPECT_EQ(stats.timingNamed("pcl"), nullptr);

  EXPECT_EQ(stats.valueForParameter("pcc"), 0u);
  stats.incrementParameterCount("pcc");
  stats.incrementParameterCount("pcc");
  EXPECT_EQ(stats.valueForParameter("pcc"), 2u);
  stats.resetParameterCount("pcc");
  // Resetting a counter leaves a stored 0, whereas resetting a flag, further down, removes the key
  // altogether.
  EXPECT_EQ(stats.statistics().numberForKey("pcc"), Value(0));
  stats.statistics().setNumber(-1, "preqs");
  // -1 read as unsigned wraps to 2^64 - 1.
  EXPECT_EQ(stats.valueForParameter("preqs"), std::numeric_limits<uint64_t>::max());
  stats.statistics().setString("x", "text");
  EXPECT_EQ(stats.valueForParameter("text"), 0u);

  stats.setFlagWithParameterName("pclb");
  EXPECT_EQ(stats.statistics().numberForKey("pclb"), Value(1));
  stats.resetFlagWithParameterName("pclb");
  EXPECT_TRUE(stats.statistics().numberForKey("pclb").isNull());
}

TEST_F(StatisticsStoreTest, BothRecordsAreWrittenWhenTheAppTerminates) {
  PlainStatistics stats;
  stats.incrementParameterCount("pcc");
  stats.startTimingNamed("prl", true);
  // The object is still alive here, so both records can only come from the termination observers,
  // not from the destructors.
  terminate();
  restart();
  EXPECT_EQ(saved("marquo_stats_plain"), Value(Value::Dictionary{{"pcc", 1}}));
  EXPECT_TRUE(saved("marquo_timing_plain").contains("prl"));
}

TEST(VZAStatisticsRandomTest, RandomNumbersTakeTheLowHalfFirst) {
  char state[64];
  // Gives random() a private state buffer and keeps the previous state, which is put back before
  // the check so that other code in the process continues its own sequence.
  char* const outer = initstate(20261213, state, sizeof state);
  const auto low = static_cast<uint32_t>(random());
  const auto high = static_cast<uint32_t>(random());
  // The same seed again, so the function under test draws the same two numbers as above, in the
  // same order.
  srandom(20261213);
  const uint64_t value = VZAStatistics::randomUInt64();
  setstate(outer);
  EXPECT_EQ(value, (uint64_t{high} << 32) | low);
}

}  // namespace
}  // namespace tidora
