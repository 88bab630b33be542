/*
 * Exercises the plan manager through its public methods: list and name map, edits, threads,
 * defaults, the file, expiry and statistics. A fixture pins the clock to kNow, the time zone to
 * Berlin and the plans file to a sandbox, so due times and formatted texts are predictable. Most
 * tests build plans with the plan() helper and compare object pointers, because the manager
 * identifies plans by object and not by name. The file tests write a property list, load it, and
 * often save and load again to prove that the state survives.
 */
#include "src/device/ZNChargePlanManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TestSupport.h"
#include "publish/QVStat/QVStat.h"
#include "src/device/ZNChargePlanTextManager.h"

namespace tidora {
namespace {

using platform::Date;
using platform::Value;
using Dict = Value::Dictionary;
using PlanPtr = ZNChargePlanManager::PlanPtr;

// In seconds since 1970, so due times are written as offsets: kNow - 1 has just passed and kNow +
// 7200 is two hours ahead.
constexpr double kNow = 1772445600;  // Monday 2026-03-02 10:00:00 UTC

// Each call makes a new object, so two calls with one name give two distinct plans. Without `days`
// the plan is a one-shot, and the default type 0 is the memory kind.
PlanPtr plan(const std::string& name, bool enable = true, int32_t type = 0,
             std::optional<Date> due = Date{kNow}, Value::Array days = {}) {
  return ZNChargePlanItem::planWithName(name, type, due, enable,
                                        ZNChargePlanWeekInterval::intervalWithWeekDays(days));
}

std::vector<std::string> names(const std::vector<PlanPtr>& plans) {
  std::vector<std::string> out;
  for (const PlanPtr& p : plans) out.push_back(p->name);
  return out;
}

// googletest builds a new fixture for each test, so no plans file, clock value or zone setting
// carries over from one test to the next.
class ChargePlanManagerTest : public testing::Test {
 protected:
  // Only forms the path; the file exists once a test or the manager has written it.
  std::filesystem::path file() const { return sandbox_.path() / "clean_plan.dat"; }
  void writeFile(const Value& root) const {
    auto bytes = platform::serializePropertyList(root, platform::PlistFormat::Xml);
    // A failed ASSERT here leaves just this helper; the calling test carries on with whatever file
    // is there.
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(platform::writeFileAtomically(file(), *bytes));
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTimeZone zone_{"Europe/Berlin"};
  platform::testing::ScopedVirtualClock clock_{kNow};
};

TEST_F(ChargePlanManagerTest, ListsEachPlanObjectOnceAndMapsNamesToTheLatest) {
  ZNChargePlanManager manager;
  EXPECT_TRUE(manager.isEmpty());
  EXPECT_TRUE(manager.enable());
  const PlanPtr first = plan("a");
  // Same name as `first` but switched off: the name must lead here although the plan is disabled,
  // while allEnabledPlans must skip it.
  const PlanPtr twin = plan("a", false);
  const PlanPtr other = plan("b", true);
  EXPECT_FALSE(manager.addPlan(nullptr));
  EXPECT_TRUE(manager.addPlan(first));
  // The same object a second time is refused, so the count below is 3 and not 4.
  EXPECT_FALSE(manager.addPlan(first));
  EXPECT_TRUE(manager.addPlan(twin));
  EXPECT_TRUE(manager.addPlan(other));

  EXPECT_EQ(manager.planCount(), 3u);
  EXPECT_EQ(names(manager.planArray()), (std::vector<std::string>{"a", "a", "b"}));
  EXPECT_EQ(manager.planForName("a"), twin);
  EXPECT_EQ(manager.planForName("zzz"), nullptr);
  EXPECT_EQ(manager.allEnabledPlans(), (std::vector<PlanPtr>{first, other}));
  EXPECT_TRUE(manager.containsPlan(twin));
  // A fresh object named "b" is not the listed "b", since membership goes by pointer.
  EXPECT_FALSE(manager.containsPlan(plan("b")));
  EXPECT_FALSE(manager.containsPlan(nullptr));

  // Copies for readers: changing one leaves the listed plan alone.
  std::vector<ZNChargePlanItem> copies = manager.allPlans();
  ASSERT_EQ(copies.size(), 3u);
  // allPlans returns values, so this write lands in the local vector alone.
  copies[0].enable = false;
  EXPECT_TRUE(first->enable);
}

// Removing a plan takes its name out of the map only when the name leads to that very plan.
TEST_F(ChargePlanManagerTest, RemovingAPlanLeavesOtherPlansFindableByName) {
  // One row per way a removal can meet the name map; the last two fields tell what
  // planForName("a") must give afterwards.
  struct Case {
    const char* name;
    bool removeListed;  // the listed "a" (else an unlisted object named "a")
    bool addTwinAfter;  // a second listed "a" added after the first
    size_t countAfter;
    bool nameLeadsToTwin;
    bool nameFound;
  };
  // With the twin, the list is a, b, a and the name leads to the second "a". Removing the first
  // leaves 2 plans and the map entry alone, as it points to another object.
  const Case cases[] = {
      {"the listed plan", true, false, 1, false, false},
      {"an unlisted plan of the same name", false, false, 2, false, true},
      {"an older plan whose name a later one took", true, true, 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZNChargePlanManager manager;
    const PlanPtr listed = plan("a");
    const PlanPtr twin = plan("a");
    manager.addPlan(listed);
    // A bystander: its name must still be found at the end, whichever plan was removed.
    manager.addPlan(plan("b"));
    if (c.addTwinAfter) manager.addPlan(twin);
    // In the unlisted case the argument is a new object, so the pointer search finds nothing and
    // both listed plans stay.
    manager.removePlan(c.removeListed ? listed : plan("a"));
    // Run in every case to show that null changes neither the count nor the map.
    manager.removePlan(nullptr);
    EXPECT_EQ(manager.planCount(), c.countAfter);
    const PlanPtr found = manager.planForName("a");
    EXPECT_EQ(found != nullptr, c.nameFound);
    if (c.nameFound) {
      EXPECT_EQ(found, c.nameLeadsToTwin ? twin : listed);
    }
    EXPECT_NE(manager.planForName("b"), nullptr);
  }
}

// An edit through the manager changes the listed plan in place; a renamed plan is found by its
// new name only, and copies taken for another thread keep their own days while the edit changes
// the listed plan's.
TEST_F(ChargePlanManagerTest, EditsReachTheListedPlanAndNotTheCopiesTakenBefore) {
  ZNChargePlanManager manager;
  const PlanPtr listed = plan("a", true, 0, Date{kNow}, {1, 2});
  manager.addPlan(listed);
  // Taken before the edit, these must keep the name "a" and the two days 1 and 2.
  const std::vector<PlanPtr> before = manager.enabledPlanCopies();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_NE(before[0], listed);

  manager.updatePlan(listed, [](ZNChargePlanItem& item) {
    item.name = "renamed";
    // The copy needs a rule object of its own for this to stay apart: a shared one would show day
    // 5 in both. The listed plan goes from {1, 2} to {1, 2, 5}, hence 3 days. The cast to a
    // reference throws if the rule is of another kind.
    dynamic_cast<ZNChargePlanWeekInterval&>(*item.interval).selectWeekDay(5, true);
  });

  EXPECT_EQ(manager.planForName("renamed"), listed);
  EXPECT_EQ(manager.planForName("a"), nullptr);
  EXPECT_EQ(before[0]->name, "a");
  EXPECT_EQ(before[0]->selectedWeekDayCount(), 2);
  EXPECT_EQ(listed->selectedWeekDayCount(), 3);
  EXPECT_EQ(manager.allPlans()[0].selectedWeekDayCount(), 3);

  // The name is unchanged here, so updatePlan leaves the map alone; the effect shows in the
  // enabled copies, which are now none.
  manager.updatePlan(listed, [](ZNChargePlanItem& item) { item.enable = false; });
  EXPECT_TRUE(manager.enabledPlanCopies().empty());
}

// Replacing the plans is one step for a reader on another thread (the registration pass): it
// sees the old plans or the new ones, never a manager emptied half-way, which would hand over
// no reminders at all.
TEST_F(ChargePlanManagerTest, ReplacingThePlansIsOneStepForOtherThreads) {
  ZNChargePlanManager manager;
  // The first plan is in place before the reader starts, so even its first look must find an
  // enabled plan.
  manager.setPlans({{"old", 1, true}});
  std::atomic<bool> done{false};
  // Counts failures instead of asserting in the reader thread; the main thread checks the total
  // after the join.
  std::atomic<int> emptySeen{0};
  std::thread reader([&] {
    while (!done.load()) {
      if (manager.enabledPlanCopies().empty()) emptySeen.fetch_add(1);
    }
  });
  // Every replacement holds one enabled plan, so an empty result could only come from a state
  // between old and new. The many rounds give the two threads the chance to meet.
  for (int i = 0; i < 20000; ++i) manager.setPlans({{"plan" + std::to_string(i % 2), 1, true}});
  // Must come before the join, since the reader loops until it sees the flag.
  done.store(true);
  reader.join();
  EXPECT_EQ(emptySeen.load(), 0);
}

// A cleared plan must not be found by name, or its reminder would still ring.
TEST_F(ChargePlanManagerTest, ClearAllForgetsNamesToo) {
  ZNChargePlanManager manager;
  manager.addPlan(plan("a"));
  manager.addPlan(plan("b"));
  manager.clearAll();
  EXPECT_TRUE(manager.isEmpty());
  EXPECT_EQ(manager.planForName("a"), nullptr);
  EXPECT_EQ(manager.planForName("b"), nullptr);

  // The manager stays usable after clearAll, and setPlans fills list and map anew.
  manager.setPlans({{"c", 1, true}});
  EXPECT_EQ(names(manager.planArray()), (std::vector<std::string>{"c"}));
  EXPECT_EQ(manager.planForName("a"), nullptr);
  ASSERT_NE(manager.planForName("c"), nullptr);
  // Shows that the whole value was carried into the new object, not just its name.
  EXPECT_EQ(manager.planForName("c")->notifyType, 1);
}

TEST_F(ChargePlanManagerTest, DefaultsAreAStorageAndAMemoryReminder) {
  const auto manager = ZNChargePlanManager::createDefault();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->enable());
  const std::vector<PlanPtr> plans = manager->planArray();
  ASSERT_EQ(plans.size(), 2u);
  struct Expected {
    int32_t type;
    const char* time;
    bool enable;
    std::vector<int> days;
  };
  // In list order, which is the order createDefault adds the plans: storage first, memory second.
  const Expected expected[] = {{1, "1970-01-01 21:30:00", true, {3, 6}},
                               {0, "1970-01-01 12:30:00", false, {0, 1, 2, 3, 4, 5, 6}}};
  for (size_t i = 0; i < plans.size(); ++i) {
    SCOPED_TRACE(i);
    const ZNChargePlanItem& p = *plans[i];
    // createDefault passes no name, so each plan receives a generated one of 36 characters; the
    // two must differ, or the map could lead to one plan only.
    EXPECT_EQ(p.name.size(), 36u);
    EXPECT_EQ(manager->planForName(p.name), plans[i]);
    EXPECT_EQ(p.notifyType, expected[i].type);
    ASSERT_TRUE(p.notifyTime);
    // Formatted in the same local zone the text was parsed in, so the wall-clock time comes back
    // unchanged whatever the zone.
    EXPECT_EQ(platform::formatDate(*p.notifyTime, "yyyy-MM-dd HH:mm:ss"), expected[i].time);
    EXPECT_EQ(p.enable, expected[i].enable);
    EXPECT_TRUE(p.shake);
    const auto* week = dynamic_cast<const ZNChargePlanWeekInterval*>(p.interval.get());
    ASSERT_NE(week, nullptr);
    EXPECT_EQ(week->allSelectedWeekDays(), expected[i].days);
  }
  EXPECT_NE(plans[0]->name, plans[1]->name);
  // Building the defaults must not write them; the file appears only on an explicit save.
  EXPECT_FALSE(platform::fileExists(file()));
}

TEST_F(ChargePlanManagerTest, SavedPlansComeBackInOrderWithTheirTypes) {
  ZNChargePlanManager manager;
  const PlanPtr storage = plan("storage", true, 1, Date{kNow + 7200}, {2, 4});
  // New plans have shake on, so only an off value shows that the field is really stored and read
  // back.
  storage->shake = false;
  manager.addPlan(storage);
  manager.addPlan(plan("memory", false, 0, Date{kNow - 60}));
  // Off for the same reason: a new manager starts with reminders on, so a lost switch would go
  // unnoticed otherwise.
  manager.setEnable(false);
  manager.saveToFile(file());

  // The file: booleans stay booleans, the type an integer, and only the two root keys.
  const auto root = platform::readPropertyListFile(file());
  ASSERT_TRUE(root);
  ASSERT_EQ(root->size(), 2u);
  // Checked in the raw file because the loader also accepts plain numbers for "enable" and would
  // hide a change of type.
  EXPECT_TRUE((*root)["enable"].isBool());
  const Value& first = (*root)["plans"][0];
  EXPECT_TRUE(first["enable"].isBool());
  EXPECT_TRUE(first["shake"].isBool());
  EXPECT_TRUE(first["notifyType"].isInteger());
  EXPECT_TRUE(first["notifyTime"].isDate());

  const auto loaded = ZNChargePlanManager::loadFromFile(file());
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->enable());
  const std::vector<PlanPtr> plans = loaded->planArray();
  ASSERT_EQ(plans.size(), 2u);
  const std::vector<PlanPtr> saved = manager.planArray();
  for (size_t i = 0; i < plans.size(); ++i) {
    SCOPED_TRACE(i);
    // Comparing the dictionary forms covers every field the file holds; the pointers differ, since
    // loading makes new objects.
    EXPECT_EQ(plans[i]->toDict(), saved[i]->toDict());
  }
  // The file has no name map; it is rebuilt as the entries are added.
  EXPECT_EQ(loaded->planForName("storage"), plans[0]);
}

TEST_F(ChargePlanManagerTest, LoadingReadsWhatTheFileHolds) {
  // A small entry without times, to show that a plan loads even when those keys are absent.
  const Dict entry = {{"name", "p"}, {"notifyType", 1}, {"enable", true}};
  struct Case {
    const char* name;
    std::optional<std::string> raw;  // written as is (nullopt: `root` as a property list)
    Value root;
    bool loads;
    size_t plans;
    bool enable;
  };
  // In the mixed array 5, "p" and the nested array are dropped and one dictionary remains, so 1
  // plan. The string "1" is no number, so the switch reads as off. A wrong type inside the root
  // costs only that part, while a wrong root makes the load fail.
  const Case cases[] = {
      {"no plans, reminders on", std::nullopt, Dict{{"enable", true}}, true, 0, true},
      {"no switch: reminders off", std::nullopt, Dict{{"plans", Value::Array{entry}}}, true, 1,
       false},
      {"entries that are not dictionaries are skipped", std::nullopt,
       Dict{{"plans", Value::Array{5, "p", entry, Value::Array{entry}}}, {"enable", 1}}, true, 1,
       true},
      {"plans that are not an array", std::nullopt, Dict{{"plans", entry}, {"enable", "1"}}, true,
       0, false},
      {"root that is not a dictionary", std::nullopt, Value::Array{entry}, false, 0, false},
      {"not a property list", "plans = none", Value(), false, 0, false},
      {"an empty file", "", Value(), false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.raw) {
      ASSERT_TRUE(platform::writeFileAtomically(file(), std::string_view(*c.raw)));
    } else {
      writeFile(c.root);
    }
    const auto loaded = ZNChargePlanManager::loadFromFile(file());
    // ASSERT, so that a wrong outcome ends the test before `loaded` is dereferenced below.
    ASSERT_EQ(loaded != nullptr, c.loads);
    // Reads the path again through the fallback, which must give a manager in every case, with the
    // defaults wherever the plain load gave null.
    const auto managed = ZNChargePlanManager::loadFromFileOrDefault(file());
    ASSERT_NE(managed, nullptr);
    if (!c.loads) {
      EXPECT_EQ(managed->planCount(), 2u);  // the defaults
      continue;
    }
    EXPECT_EQ(loaded->planCount(), c.plans);
    EXPECT_EQ(loaded->enable(), c.enable);
  }
  // A missing file is the remaining way to get null, and it leads to the same two defaults.
  platform::removeItem(file());
  EXPECT_EQ(ZNChargePlanManager::loadFromFile(file()), nullptr);
  EXPECT_EQ(ZNChargePlanManager::loadFromFileOrDefault(file())->planCount(), 2u);
}

// A binary plans file (which the loader also reads) can hold dates the XML plans file cannot:
// such a time reads as missing, so the next save still writes the file and the user's change
// is kept instead of every later save failing.
TEST_F(ChargePlanManagerTest, ATimeTheFileCannotHoldReadsAsMissingSoSavesStillWork) {
  struct Case {
    const char* name;
    const char* field;
    double seconds;
  };
  // Read as seconds, 1e13 is more than 300,000 years after 1970 and -1e12 more than 30,000 years
  // before it, both far outside the years 1 to 9999.
  const Case cases[] = {
      {"a due time that is not a number", "notifyTime", std::nan("")},
      {"a due time after the year 9999", "notifyTime", 1e13},
      {"a creation time before the year 1", "createTime", -1e12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dict entry = {{"name", "damaged"},
                  {"notifyType", 1},
                  {"enable", true},
                  {"notifyTime", Date{kNow}},
                  {"createTime", Date{kNow}}};
    // Replaces one date and leaves the other valid, so the result can be traced to that field.
    entry[c.field] = Date{c.seconds};
    const Value root = Dict{{"plans", Value::Array{entry}}, {"enable", true}};
    // Binary, because these dates could not be put into an XML file in the first place.
    auto bytes = platform::serializePropertyList(root, platform::PlistFormat::Binary);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(platform::writeFileAtomically(file(), *bytes));

    const auto loaded = ZNChargePlanManager::loadFromFile(file());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->planCount(), 1u);
    const ZNChargePlanItem damaged = loaded->allPlans()[0];
    EXPECT_EQ(c.field == std::string("notifyTime") ? damaged.notifyTime : damaged.createTime,
              std::nullopt);
    // This change is the probe: the file on disk says true, so reading false afterwards proves
    // that the save went through. Had it failed, the old file would still be there.
    loaded->setEnable(false);
    loaded->saveToFile(file());

    const auto saved = ZNChargePlanManager::loadFromFile(file());
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(saved->enable());
    ASSERT_EQ(saved->planCount(), 1u);
    EXPECT_EQ(saved->allPlans()[0].name, "damaged");
  }
}

// Names too (a binary file can hold any bytes): one with a NUL, which the XML plans file cannot
// store, becomes a new name, and one that is not UTF-8 is read as the XML file will store it, so
// saving keeps working and the plan keeps its name across a save. Other characters stay.
TEST_F(ChargePlanManagerTest, ANameTheFileCannotHoldIsReplacedSoSavesStillWork) {
  // The explicit length 10 keeps the bytes after the NUL; built from the bare literal, the string
  // would end at "nul".
  const std::string names[] = {std::string("nul\0inside", 10), "not utf-8 \xff\xfe",
                               "control\x01char", "tab\tand\nline"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Dict entry = {{"name", name}, {"notifyType", 1}, {"enable", true}};
    const Value root = Dict{{"plans", Value::Array{entry}}, {"enable", true}};
    auto bytes = platform::serializePropertyList(root, platform::PlistFormat::Binary);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(platform::writeFileAtomically(file(), *bytes));

    const auto loaded = ZNChargePlanManager::loadFromFile(file());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->planCount(), 1u);
    // What the first load made of the name, which may differ from what was written; from here on
    // it must not change again.
    const std::string loadedName = loaded->allPlans()[0].name;
    loaded->setEnable(false);
    // Writes XML over the binary file, so the next load reads the name as the XML form holds it.
    loaded->saveToFile(file());

    const auto saved = ZNChargePlanManager::loadFromFile(file());
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(saved->enable());
    ASSERT_EQ(saved->planCount(), 1u);
    // Compared with loadedName and not with `name`: the name may be replaced once, on the first
    // load, but not on each save.
    EXPECT_EQ(saved->allPlans()[0].name, loadedName);
    EXPECT_NE(saved->planForName(loadedName), nullptr);
  }
}

// Passed one-shot plans are switched off and announced; every other plan is left alone.
TEST_F(ChargePlanManagerTest, ExpirySwitchesOffPassedOneShotPlans) {
  struct Case {
    const char* name;
    PlanPtr plan;
    bool expires;
  };
  // Enabled, past its time and with no weekdays selected, so only the rule set on the next line
  // can keep it from expiring.
  const PlanPtr emptyRule = plan("empty rule", true, 0, Date{kNow - 60});
  emptyRule->interval = std::make_shared<ZNChargePlanEmptyInterval>();
  const PlanPtr noTime = plan("no time", true, 0, std::nullopt);
  // The rows around kNow fix the strict comparison: kNow - 1 expires, kNow and kNow + 1 do not.
  // 259200 is three days in seconds, so a long overdue plan expires as well.
  const Case cases[] = {
      {"one-shot passed a second ago", plan("passed", true, 1, Date{kNow - 1}), true},
      {"one-shot due three days ago", plan("long passed", true, 0, Date{kNow - 259200}), true},
      {"one-shot due now", plan("now", true, 0, Date{kNow}), false},
      {"one-shot still ahead", plan("ahead", true, 0, Date{kNow + 1}), false},
      {"already off", plan("off", false, 0, Date{kNow - 1}), false},
      {"repeating with a past time", plan("weekly", true, 0, Date{kNow - 1}, {1}), false},
      {"a rule without days to count", emptyRule, false},
      {"no time", noTime, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZNChargePlanManager manager;
    manager.addPlan(c.plan);
    // Read before the check, which may clear the flag; it lets one expression cover plans that
    // were off from the start.
    const bool wasOn = c.plan->enable;
    std::vector<std::string> posts;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto refresh =
        center.addObserver("chargePlanRefreshView", nullptr, [&](const platform::Notification& n) {
          // Observers identify the plan by its address, so the posted object must be the listed
          // plan itself and not a copy.
          EXPECT_EQ(n.object, c.plan.get());
          EXPECT_EQ(n.userInfo["planName"].asString(), c.plan->name);
          EXPECT_FALSE(c.plan->enable);  // switched off before anyone hears of it
          posts.push_back(n.name);
        });
    auto changed = center.addObserver(
        "cp.ct", nullptr, [&](const platform::Notification& n) { posts.push_back(n.name); });
    manager.checkAllPleansEnable();
    // A plan ends up on only if it was on and does not expire; "already off" stays off without any
    // post.
    EXPECT_EQ(c.plan->enable, wasOn && !c.expires);
    const std::vector<std::string> announced = {"chargePlanRefreshView", "cp.ct"};
    // Compares the whole sequence, so a missing, doubled or swapped post fails, as does any post
    // for a plan left alone.
    EXPECT_EQ(posts, c.expires ? announced : std::vector<std::string>{});
  }
}

TEST_F(ChargePlanManagerTest, ReportsEachEnabledPlanToTheStatistics) {
  const platform::testing::ScopedTempDir bundle;
  bundle.write("en.lproj/Localizable.strings",
               R"("calendar_weekdays" = "Su;Mo;Tu;We;Th;Fr;Sa"; "alarm_times_none" = "Once";)");
  platform::Bundle::setMainPath(bundle.path());
  platform::Bundle::setLanguage("en");
  // Drops week-day texts that an earlier test may have cached, so that they are read from the
  // bundle set above.
  ZNChargePlanTextManager::forgetWeekDayTextsForTesting();
  ZNChargePlanManager manager;
  manager.addPlan(plan("off", false, 0, Date{kNow}));
  manager.reportAlarmStatus();  // statistics not running: nothing happens

  const auto stat = QVStat::initSharedInstanceWithArgs(QVStatInitArgs{});
  // Of the two defaults only the storage plan is enabled, so this report adds one record.
  const auto defaults = ZNChargePlanManager::createDefault();
  defaults->reportAlarmStatus();
  // The extra 0.9 s must not show: the time is printed in whole seconds as 10:00:00, not rounded
  // up to 10:00:01.
  manager.addPlan(plan("memory", true, 0, Date{kNow + 0.9}));
  // Type 5 is neither kind and falls to Memory; the missing time is reported as "(null)".
  manager.addPlan(plan("other kind", true, 5, std::nullopt));
  manager.reportAlarmStatus();
  // Fetched before the shared instance is released, and checked only after the global state is put
  // back, so a failed check cannot leave that state to later tests.
  const std::vector<QVStatRecord> records = stat->records();
  QVStat::releaseSharedInstance();
  ZNChargePlanTextManager::forgetWeekDayTextsForTesting();
  platform::Bundle::setLanguage("");
  platform::Bundle::setMainPath({});

  struct Expected {
    std::string action;
    std::string time;
    std::string internal;
  };
  // 21:30 in Berlin in January 1970 is 20:30 UTC, one hour behind. Days 3 and 6 pick "We" and "Sa"
  // from the list that starts with index 0 at "Su", and a plan without days reads "Once".
  const Expected expected[] = {
      {"CurrentExistAlermStatus[Storage]", "1970-01-01 20:30:00 +0000", "We,Sa"},
      {"CurrentExistAlermStatus[Memory]", "2026-03-02 10:00:00 +0000", "Once"},
      {"CurrentExistAlermStatus[Memory]", "(null)", "Once"},
  };
  // Three records in all: the plan named "off" and the disabled default memory plan add none.
  ASSERT_EQ(records.size(), std::size(expected));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].name, expected[i].action);
    EXPECT_EQ(Value(records[i].values)["Time"].asString(), expected[i].time);
    EXPECT_EQ(Value(records[i].values)["internal"].asString(), expected[i].internal);
  }
}

}  // namespace
}  // namespace tidora
